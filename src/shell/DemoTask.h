#pragma once

#include <QString>

namespace qhfb {

// Writes a demonstration task file at path: two grades (初一 with four classes, 初二 with three),
// 300 students with 性别 and three scores, some not yet divided, a few deleted, and presets of
// every kind (pre-assigned, excluded, held back, moved by hand). Throws DbError on failure.
void createDemoTask(const QString& path, int students = 300);

}  // namespace qhfb
