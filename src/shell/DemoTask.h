#pragma once

#include <QString>

namespace qhfb {

// Writes a demonstration task file at path: two grades (初一 with four classes, 初二 with three),
// 300 students with 性别 and three scores, some not yet divided, a few deleted, and presets of
// every kind (pre-assigned, excluded, held back, moved by hand). Throws DbError on failure.
void createDemoTask(const QString& path, int students = 300);
// Writes a task with one grade (高一) of twenty classes and 800 divided students: 性别, 语文, 数学 and
// 等次 (four values A to D, counted), every fifth name a long one. For the pictures of wide charts,
// long printed names and text counts.
void createWideDemoTask(const QString& path);

}  // namespace qhfb
