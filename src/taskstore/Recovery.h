#pragma once

#include <QString>

namespace qhfb {

class Prompts;
struct OpenResult;

namespace taskfile {

struct RecoverResult {
    bool ok = false;
    QString path;     // the new file when ok
    QString message;  // what to tell the user
    int grades = 0, classes = 0, items = 0, students = 0;
    bool somethingLost = false;  // some rows could not be read
};

// Saves what can still be read of the damaged task file at `damaged` into a new task file at `target`
// (an existing file is never overwritten). The damaged file is left exactly as it is: it is read from
// a copy in `scratchDir`. Grades, classes whose grade was kept, items, students (values that do not
// fit their item's type are left empty), presets, groups and column widths are carried over as far
// as their rows can be read.
RecoverResult recoverTaskFile(const QString& damaged, const QString& target, const QString& scratchDir);

}  // namespace taskfile

// What the windows do after an open found a damaged file: tell it, and where SQLite can still read
// the file, offer to save what can be read into a new file (save dialog, then the outcome). Returns
// the new file's path, empty when nothing was saved.
QString tellDamagedFile(const OpenResult& result, Prompts& prompts, const QString& scratchDir);

}  // namespace qhfb
