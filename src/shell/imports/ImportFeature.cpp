#include "shell/FeatureWindows.h"
#include "shell/main/MainWindow.h"

namespace qhfb {

void attachImportWindows(MainWindow& w) { (void)w; }

bool shootImportWindows(MainWindow& w, const SaveShot& save) {
    (void)w;
    (void)save;
    return true;
}

}  // namespace qhfb
