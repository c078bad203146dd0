#include "shell/FeatureWindows.h"
#include "shell/main/MainWindow.h"

namespace qhfb {

void attachPresetWindows(MainWindow& w) { (void)w; }

bool shootPresetWindows(MainWindow& w, const SaveShot& save) {
    (void)w;
    (void)save;
    return true;
}

}  // namespace qhfb
