/*
 * Stores and reads, per grade name, the record of the run that last divided that grade, in the
 * divisionRun table. Saving creates the table when missing and upserts every record inside one
 * transaction. Reading returns nothing when the table or the row is absent. The list of the run's
 * grades is joined with line breaks on write and split back on read.
 */
#include "division/RunRecord.h"

#include "taskstore/Database.h"

namespace qhfb {

namespace {
const QString kTable = QStringLiteral("divisionRun");
// Grade names are separated by line breaks, which a name never holds.
constexpr char16_t kSeparator = u'\n';
}  // namespace

void saveRunRecords(Database& db, const QList<RunRecord>& records) {
    // An empty list returns before the table is created, so a save with nothing to write leaves
    // the file unchanged.
    if (records.isEmpty()) return;
    Transaction tx(db);
    db.exec(QStringLiteral("create table if not exists divisionRun(grade text primary key, grades text, "
                           "seed text, deep integer, fingerprint text, dividedAt text)"));
    Query insert = db.query(QStringLiteral("insert or replace into divisionRun(grade, grades, seed, deep, "
                                           "fingerprint, dividedAt) values(?,?,?,?,?,?)"));
    // grade is the primary key, so insert or replace keeps one row per grade: saving a grade again
    // overwrites its earlier record; deep is stored as 1 or 0.
    for (const RunRecord& r : records)
        insert.run({r.grade, r.grades.join(kSeparator), r.seed, r.deep ? 1 : 0, r.fingerprint, r.dividedAt});
    tx.commit();
}

std::optional<RunRecord> runRecordOf(Database& db, const QString& grade) {
    if (!db.hasTable(kTable)) return std::nullopt;
    Query q = db.query(
        QStringLiteral("select grades, seed, deep, fingerprint, dividedAt from divisionRun where grade=?"),
        {grade});
    if (!q.next()) return std::nullopt;
    RunRecord r;
    r.grade = grade;
    // SkipEmptyParts turns an empty stored list into an empty QStringList rather than one empty
    // name.
    r.grades = q.text(0).split(kSeparator, Qt::SkipEmptyParts);
    r.seed = q.text(1);
    r.deep = q.intValue(2) != 0;
    r.fingerprint = q.text(3);
    r.dividedAt = q.text(4);
    return r;
}

}  // namespace qhfb
