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

// The arguments export and print share: FILE --what students|summary|averages|layers --out X
// [--grade | --class] [--layer]. Takes them out of args; false (after printing usage) when they are
// not exactly one file, one known --what, one --out and a valid --layer.
struct TableJobArgs {
    QString file;
    QString what;
    QString out;
    QStringList grades;
    QStringList classes;
    Layer layer = Layer::Top10;
};
bool takeTableJobArgs(QStringList& args, const QString& usage, TableJobArgs* job);

class OpenTask;
// Opens the job's task file and node and builds the table its --what names (the student list,
// summary, averages or layers as the windows show them); false after saying why it cannot.
bool tableOfJob(const TableJobArgs& job, OpenTask& task, TreeNode* node, StatTable* table);

}  // namespace qhfb::cli
