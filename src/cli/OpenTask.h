#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "taskstore/TaskStore.h"

namespace qhfb {
struct WorkingSet;
}

namespace qhfb::cli {

// The grades named by --grade (every named grade, in id order, without one), as jiids of the loaded
// working set; false after saying which name is no grade.
bool chosenGrades(const WorkingSet& ws, const QStringList& names, std::vector<int>* grades);

// A task file opened for one command and closed (and marked) again when the command ends.
class OpenTask {
public:
    OpenTask();
    ~OpenTask();
    // Opens path; on failure prints the system's message to stderr and returns false.
    bool open(const QString& path);
    // Opens a copy of the task file made in a scratch folder of its own, so that reading (or a
    // replay that writes) leaves the file itself byte for byte as it was.
    bool openCopy(const QString& path);
    TaskStore& store() { return store_; }
    Database& db() { return store_.db(); }

private:
    std::unique_ptr<QTemporaryDir> scratch_;  // declared first: removed after the store has closed
    TaskStore store_;
};

}  // namespace qhfb::cli
