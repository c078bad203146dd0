#pragma once

#include <QStringList>

#include "stats/Statistics.h"

namespace qhfb {
class Database;
}

namespace qhfb::cli {

// jiid of a grade name, 0 when there is none.
int gradeId(Database& db, const QString& name);
// The tree node named by --grade or --class (the whole school without either); false with a message.
bool parseNode(Database& db, const QStringList& grades, const QStringList& classes, TreeNode* node);
// --layer top10|top20|bottom10 (top10 without it); false for anything else.
bool parseLayer(const QStringList& values, Layer* layer);

}  // namespace qhfb::cli
