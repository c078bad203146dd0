#pragma once

#include <QString>

namespace qhfb {

// Opens a generated demo task and saves PNGs of the welcome window and of the main window at the
// whole school, a grade, a class and a 未分班 node, in both list modes. Returns 0 on success.
int saveScreenshots(const QString& folder);
// Saves hidpi-welcome.png and hidpi-main.png (the whole school); run under QT_SCALE_FACTOR=2 they
// show whether texts still fit at high pixel density. Returns 0 on success.
int saveHidpiScreenshots(const QString& folder);

}  // namespace qhfb
