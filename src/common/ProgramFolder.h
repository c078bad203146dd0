#pragma once

#include <QString>

namespace qhfb {

// fbinfo.ini and the compaction's "db_temp.dat" live beside the program while its folder is writable
// (a build tree, a portable copy, whatever else the copy's folder holds). An installed program is
// one whose folder the user may not write, one in the system's program folders (/usr/bin and the
// like, which root could write but must not be written into), or on Windows one with the setup's
// uninstall.exe beside it: it keeps them in the user's folders instead, so nothing is lost at close
// and nothing is written among the system's programs.
bool keepsFilesInProgramFolder(const QString& programDir);

}  // namespace qhfb
