#pragma once

#include <QString>
#include <vector>

#include "division/DivisionRun.h"

namespace qhfb {

// A student whose class in the task file is not the class a replay of the division gives.
struct ClassChange {
    int stuId = 0;
    QString name;
    QString grade;
    QString inFile;  // class name, "未分班" when none
    QString replayed;
};

// Divides the chosen grades again with `random` and lists, by grade and id, every in-school student
// of those grades whose class then differs from the one it had before. Meant for a scratch copy of
// a task file: the replay writes its classes into `db`.
std::vector<ClassChange> replayAndCompare(WorkingSet& ws, Database& db, const std::vector<int>& grades,
                                          RandomSource& random, const RunOptions& options,
                                          RunResult* result = nullptr);

}  // namespace qhfb
