/*
 * Builds the SQL text of the task file's tables and runs it. createTaskSchema makes the fixed
 * tables in one transaction. The student table, whose columns follow the item list, is made by
 * recreateStudentTable, which in the same transaction also rewrites the item definitions in F and
 * empties the tables tied to students.
 */
#include "taskstore/Schema.h"

#include "taskstore/Database.h"

namespace qhfb::schema {

QString tableWidthStatement() {
    return QStringLiteral(
        "create table tableWidth(id integer primary key autoincrement,colName text(50), colWidth integer)");
}

QString moveJournalStatement() {
    return QStringLiteral(
               "create table if not exists %1(id integer primary key autoincrement, step integer, "
               "stuId integer, banBefore integer, banAfter integer, markRowBefore integer, "
               "changedBefore integer, changedAfter integer)")
        .arg(quoteId(kMoveJournalTable));
}

QStringList newTaskStatements() {
    const QString w = QString::number(kNameWidth);
    return {
        QStringLiteral("create table ji(jiid integer primary key,jiName text(") + w + QStringLiteral("))"),
        // SQLite cannot add a constraint to an existing table, so the class table is created with its
        // cascading foreign key to the grades in place.
        QStringLiteral("create table ban(banid integer primary key,jiid integer,banName text(") + w +
            QStringLiteral("),stuNum integer,constraint ban_jiID foreign key(jiid) references ji(jiid) "
                           "ON UPDATE CASCADE ON DELETE CASCADE)"),
        QStringLiteral("create table F(Fid integer primary key,FName text(50),FMode integer,R integer)"),
        QStringLiteral("create index ban_jiID on ban(jiid)"),
        QStringLiteral(
            "create table teshu(stuId integer,yufen integer,bufen integer,nopai integer,changed integer)"),
        QStringLiteral("create table tong(id integer primary key autoincrement,z integer, tong integer, "
                       "butong integer)"),
        tableWidthStatement(),
    };
}

// SQLite does not enforce the declared text lengths; they only set the type. Mode 1 gives text(2),
// mode 2 integer, and any other mode text(5) when r is below 9999, or text(50) at 9999, the value
// recovery gives a missing R.
QString itemColumnType(const ItemDef& item) {
    if (item.mode == 1) return QStringLiteral("text(2)");
    if (item.mode == 2) return QStringLiteral("integer");
    return item.r < 9999 ? QStringLiteral("text(5)") : QStringLiteral("text(50)");
}

QString studentTableStatement(const QList<ItemDef>& items) {
    QString sql = QStringLiteral("create table stu(stuId integer primary key,姓名 text(50),年级 text(10)");
    // Item columns sit between the grade column and banId, each name quoted, in list order.
    for (const ItemDef& item : items)
        sql += QLatin1Char(',') + quoteId(item.name) + QLatin1Char(' ') + itemColumnType(item);
    sql += QStringLiteral(",banId integer, state integer, orderId integer)");
    return sql;
}

void recreateStudentTable(Database& db, const QList<ItemDef>& items) {
    Transaction tx(db);
    // The move journal, teshu and tong are cleared along with the student table, and every F row
    // is rewritten, so nothing from the old item list is left.
    if (db.hasTable(QStringLiteral("stu"))) db.exec(QStringLiteral("drop table stu"));
    db.exec(QStringLiteral("drop table if exists ") + quoteId(kMoveJournalTable));
    db.exec(QStringLiteral("delete from F"));
    db.exec(QStringLiteral("delete from teshu"));
    db.exec(QStringLiteral("delete from tong"));
    db.exec(QStringLiteral("insert into F(Fid,FName,FMode,R) values(1,'姓名',0,0)"));
    db.exec(QStringLiteral("insert into F(Fid,FName,FMode,R) values(2,'年级',0,0)"));
    // Item ids start at 3 after the fixed name (1) and grade (2) rows and follow list order, so
    // two items get Fid 3 and 4.
    int fid = 3;
    for (const ItemDef& item : items)
        db.exec(QStringLiteral("insert into F(Fid,FName,FMode,R) values(?,?,?,?)"),
                {fid++, item.name, item.mode, item.r});
    db.exec(studentTableStatement(items));
    tx.commit();
}

void createTaskSchema(Database& db) {
    Transaction tx(db);
    for (const QString& sql : newTaskStatements()) db.exec(sql);
    tx.commit();
}

}  // namespace qhfb::schema
