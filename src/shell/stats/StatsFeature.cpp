#include "shell/FeatureWindows.h"
#include "shell/main/MainWindow.h"

namespace qhfb {

void attachStatsWindows(MainWindow& w) { (void)w; }

bool shootStatsWindows(MainWindow& w, const SaveShot& save) {
    (void)w;
    (void)save;
    return true;
}

}  // namespace qhfb
