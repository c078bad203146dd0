#pragma once

#include <QString>

#include "taskstore/TaskStore.h"

namespace qhfb::cli {

// A task file opened for one command and closed (and marked) again when the command ends.
class OpenTask {
public:
    OpenTask();
    ~OpenTask();
    // Opens path; on failure prints the system's message to stderr and returns false.
    bool open(const QString& path);
    TaskStore& store() { return store_; }
    Database& db() { return store_.db(); }

private:
    TaskStore store_;
};

}  // namespace qhfb::cli
