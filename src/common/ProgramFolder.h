#pragma once

#include <QString>

namespace qhfb {

// fbinfo.ini and the compaction's "db_temp.dat" live beside the program while its folder is writable
// (a build tree, a portable copy). An installed program (its desktop entry under ../share beside
// its folder; on Windows the setup's uninstall.exe beside it) or one in a read-only folder keeps
// them in the user's folders instead, so nothing is lost at close and nothing is written among the
// system's programs.
bool keepsFilesInProgramFolder(const QString& programDir);

}  // namespace qhfb
