#pragma once

#include "support/TaskFixture.h"

namespace qhfb::fuzz {

// The task every import target reads against, made once per process: two grades, three classes,
// items of every kind, students (two of the same name), presets and groups. Each input's writes run
// inside a transaction that is rolled back, so every input meets the same task.
test::TaskFixture& sampleTask();

}  // namespace qhfb::fuzz
