#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace qhfb {

class Prompts;

// The common ways a write or read of the task file fails, told apart by SQLite's result code.
enum class DbFailure { DiskFull, ReadOnly, Damaged, Locked, DiskError, Other };

DbFailure dbFailureOf(int sqliteCode);

// What the user reads when an operation on the task file failed: what happened in Chinese, that the
// task file kept its contents (the failed statement's transaction was rolled back), and the
// database's own text only as a detail line. Any other exception gets the general text.
QString dbFailureMessage(const std::exception& error);

// Runs operation; when the task file fails it, tells the user through prompts and returns false.
bool guardDb(Prompts& prompts, const std::function<void()>& operation);

}  // namespace qhfb
