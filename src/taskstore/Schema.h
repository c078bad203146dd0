#pragma once

#include <QList>
#include <QStringList>

namespace qhfb {

class Database;

namespace schema {

// Widths of the name columns of ji and ban.
constexpr int kNameWidth = 10;

// The statements that create a new task file, in the order they run.
QStringList newTaskStatements();
// The width table, also added when a task file that lacks it is opened.
QString tableWidthStatement();

// The journal of hand moves that can be undone: one row per student of a step (a move, a swap or a
// batch of moves), with its class and hand-move mark before and after. Created on first use; tools
// that do not know it leave it alone. A complete student re-import drops it, as the student ids it
// names are given out again.
inline const QString kMoveJournalTable = QStringLiteral("moveJournal");
QString moveJournalStatement();

// An information item as the student import defines it.
struct ItemDef {
    QString name;
    int mode = 3;  // 1 gender, 2 score, 3 other text
    int r = 9999;  // priority; 9999 = does not affect the division
};

// Declared column type of an item in stu: gender text(2), score integer, counted text text(5),
// other text text(50).
QString itemColumnType(const ItemDef& item);
// "create table stu(stuId integer primary key,姓名 text(50),年级 text(10), ...,banId integer, state integer,
// orderId integer)" with every item name quoted.
QString studentTableStatement(const QList<ItemDef>& items);
// A complete re-import's schema part: drop stu and the move journal, empty F, teshu and tong, insert the
// fixed rows and one row per item (Fid from 3 in order) and create stu. Runs in one transaction.
void recreateStudentTable(Database& db, const QList<ItemDef>& items);

// Runs the schema statements on a freshly created, empty database.
void createTaskSchema(Database& db);

}  // namespace schema
}  // namespace qhfb
