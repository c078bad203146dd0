#include "shell/FeatureWindows.h"
#include "shell/main/MainWindow.h"

namespace qhfb {

void attachDivisionWindows(MainWindow& w) { (void)w; }

bool shootDivisionWindows(MainWindow& w, const SaveShot& save) {
    (void)w;
    (void)save;
    return true;
}

}  // namespace qhfb
