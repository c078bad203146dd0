#pragma once

#include <QString>

namespace qhfb {

// Opens a generated demo task and saves PNGs of the welcome window and of the main window at the
// whole school, a grade, a class and a 未分班 node, in both list modes. Returns 0 on success.
int saveScreenshots(const QString& folder);

}  // namespace qhfb
