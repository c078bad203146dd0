/*
 * Records hand moves in a journal table in the task file and takes back the last recorded step.
 * JournalStep snapshots the class and first teshu mark of each touched student. Its commit
 * compares them with the stored rows and writes only the students that changed, under the next
 * step number. Undo reads the highest step, refuses and clears the journal when any of its
 * students has moved since, asks with a preview, then restores classes and marks in one
 * transaction and deletes that step. forgetGrade drops whole steps that involve a grade's
 * students.
 */
#include "division/MoveJournal.h"

#include "common/Prompts.h"
#include "taskstore/Database.h"
#include "taskstore/Schema.h"

namespace qhfb::moves {

namespace {

const QString kUnassigned = QStringLiteral("未分班");
// A batch step lists this many students, then how many there are.
constexpr int kListed = 10;

QString journal() { return quoteId(schema::kMoveJournalTable); }
bool hasJournal(Database& db) { return db.hasTable(schema::kMoveJournalTable); }

// One journal row. Classes and marks are kept as QVariant so that a stored NULL can be written
// back as NULL.
struct Entry {
    int stuId = 0;
    QVariant banBefore, banAfter;
    bool markRowBefore = false;
    QVariant changedBefore;
};

// The entries of the last step, in the order they were written; empty when there is none.
std::vector<Entry> lastStep(Database& db, int* step) {
    std::vector<Entry> entries;
    *step = hasJournal(db) ? db.scalarInt(QStringLiteral("select max(step) from ") + journal()) : 0;
    // A step number of 0 or below means there is nothing to undo.
    if (*step <= 0) return entries;
    for (Query q = db.query(QStringLiteral("select stuId, banBefore, banAfter, markRowBefore, changedBefore "
                                           "from %1 where step=? order by id")
                                .arg(journal()),
                            {*step});
         q.next();)
        entries.push_back({q.intValue(0), q.value(1), q.value(2), q.intValue(3) != 0, q.value(4)});
    return entries;
}

QString className(Database& db, const QVariant& banId) {
    Query q = db.query(QStringLiteral("select banName from ban where banid=?"), {banId.toInt()});
    // An id of 0 or below, or one with no ban row, is shown as unassigned.
    return banId.toInt() > 0 && q.next() ? q.text(0) : kUnassigned;
}

QString studentName(Database& db, int stuId) {
    return db.scalar(QStringLiteral("select 姓名 from stu where stuId=?"), {stuId}).toString();
}

QString preview(Database& db, const std::vector<Entry>& entries) {
    QStringList parts;
    for (const Entry& e : entries) {
        // When an 11th entry arrives, the list stops and the total is added to the 10th part. For
        // example, 12 entries show 10 names followed by "……共12人"; exactly 10 entries show no
        // count.
        if (parts.size() == kListed) {
            parts.last() += QStringLiteral("……共%1人").arg(entries.size());
            break;
        }
        const QString now = className(db, e.banAfter);
        // Equal ids before and after mean only the mark changed, so the text says the student
        // stays.
        parts << studentName(db, e.stuId) + (e.banBefore.toInt() == e.banAfter.toInt()
                                                 ? QStringLiteral(" 留在 ") + now
                                                 : QStringLiteral(" 从 ") + now + QStringLiteral(" 回到 ") +
                                                       className(db, e.banBefore));
    }
    return QStringLiteral("撤销：") + parts.join(QStringLiteral("；"));
}

// The first student of the step whose class is no longer the one the step left it in, or whose
// class to go back to is gone; 0 when the step can be undone exactly.
int changedSince(Database& db, const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        Query now = db.query(QStringLiteral("select banId from stu where stuId=?"), {e.stuId});
        // A student who is gone, or whose class differs from the one recorded after the step,
        // blocks the undo.
        if (!now.next() || now.intValue(0) != e.banAfter.toInt()) return e.stuId;
        // A class to return to counts as gone when its ban row is absent; a return to no class (0)
        // needs no check.
        if (e.banBefore.toInt() > 0 &&
            !db.scalar(QStringLiteral("select 1 from ban where banid=?"), {e.banBefore.toInt()}).isValid())
            return e.stuId;
    }
    return 0;
}

// "无法撤销：调班之后张三的班级又有了改动，调班记录已清除。"
QString changedSinceText(const QString& name) {
    return QStringLiteral("无法撤销：调班之后") + name + QStringLiteral("的班级又有了改动，调班记录已清除。");
}

// The hand-move mark as it was: the student's first teshu row gets its old value back; a row the
// move appended goes again, unless a preset was set in it since.
void restoreMark(Database& db, const Entry& e) {
    const QVariant rowid =
        db.scalar(QStringLiteral("select rowid from teshu where stuId=? order by rowid limit 1"), {e.stuId});
    // No teshu row means there is no mark to restore.
    if (!rowid.isValid()) return;
    const bool otherPresets =
        db.scalarInt(
            QStringLiteral("select count(*) from teshu where rowid=? and (yufen>0 or bufen>0 or nopai>0)"),
            {rowid}) > 0;
    // The move appended this row when there was none before, so the row is deleted unless a preset
    // was written into it since. Otherwise only the old changed value is written back.
    if (!e.markRowBefore && !otherPresets)
        db.exec(QStringLiteral("delete from teshu where rowid=?"), {rowid});
    else
        db.exec(QStringLiteral("update teshu set changed=? where rowid=?"), {e.changedBefore, rowid});
}

}  // namespace

JournalStep::State JournalStep::stateOf(int stuId) {
    State s;
    // The class is kept as stored, so a NULL class can be compared with and written back as NULL.
    s.banId = db_.scalar(QStringLiteral("select banId from stu where stuId=?"), {stuId});
    Query q =
        db_.query(QStringLiteral("select changed from teshu where stuId=? order by rowid limit 1"), {stuId});
    // Reads the same first row by rowid that markMovedByHand writes, so the snapshot and the mark
    // refer to the same row.
    if (q.next()) {
        s.markRow = true;
        s.changed = q.value(0);
    }
    return s;
}

void JournalStep::touch(int stuId) {
    if (stuId <= 0) return;
    // A repeated touch is ignored, so the first snapshot, taken before any change, is the one
    // kept.
    for (const auto& [id, state] : before_)
        if (id == stuId) return;
    before_.emplace_back(stuId, stateOf(stuId));
}

void JournalStep::commit() {
    std::vector<std::pair<int, State>> changes;
    for (const auto& [stuId, before] : before_) {
        const State after = stateOf(stuId);
        // Compared as stored, so that a NULL class or mark comes back as NULL.
        if (after.banId.isNull() != before.banId.isNull() || after.banId.toInt() != before.banId.toInt() ||
            after.markRow != before.markRow || after.changed.isNull() != before.changed.isNull() ||
            after.changed.toInt() != before.changed.toInt())
            changes.emplace_back(stuId, after);
    }
    // Nothing changed, so no step number is used and the journal is left untouched.
    if (changes.empty()) return;
    // The journal schema statement runs before the table is queried for its highest step number.
    db_.exec(schema::moveJournalStatement());
    // The new step number is one above the highest step already in the journal.
    const int step = db_.scalarInt(QStringLiteral("select max(step) from ") + journal()) + 1;
    Query insert = db_.query(QStringLiteral("insert into %1(step, stuId, banBefore, banAfter, markRowBefore, "
                                            "changedBefore, changedAfter) values(?,?,?,?,?,?,?)")
                                 .arg(journal()));
    for (const auto& [stuId, after] : changes) {
        // touch keeps each id only once, so this scan finds the single snapshot taken for the
        // student.
        State before;
        for (const auto& [id, state] : before_)
            if (id == stuId) before = state;
        insert.run(
            {step, stuId, before.banId, after.banId, before.markRow ? 1 : 0, before.changed, after.changed});
    }
}

QString undoPreview(Database& db) {
    int step = 0;
    const std::vector<Entry> entries = lastStep(db, &step);
    return entries.empty() ? QString() : preview(db, entries);
}

QList<int> undoLastStep(Database& db, Prompts& prompts) {
    int step = 0;
    const std::vector<Entry> entries = lastStep(db, &step);
    if (entries.empty()) {
        prompts.message(kNothingToUndo);
        return {};
    }
    // Any drift clears every step in the journal, not just the last one, and nothing is restored.
    if (const int stuId = changedSince(db, entries)) {
        db.exec(QStringLiteral("delete from ") + journal());
        prompts.message(changedSinceText(studentName(db, stuId)));
        return {};
    }
    // Declining leaves both the journal and the students as they are.
    if (prompts.ask(kUndoTitle, preview(db, entries), Prompts::Buttons::OkCancel, Prompts::Answer::Ok) !=
        Prompts::Answer::Ok)
        return {};
    QList<int> restored;
    Transaction tx(db);
    for (const Entry& e : entries) {
        db.exec(QStringLiteral("update stu set banId=? where stuId=?"), {e.banBefore, e.stuId});
        restoreMark(db, e);
        restored << e.stuId;
    }
    // Only this step is deleted, so the step before it becomes the next one to undo.
    db.exec(QStringLiteral("delete from %1 where step=?").arg(journal()), {step});
    tx.commit();
    return restored;
}

void forgetGrade(Database& db, const QString& gradeName) {
    if (!hasJournal(db)) return;
    // Deletes every step in which any row belongs to a student of the grade, including that step's
    // rows for students of other grades.
    db.exec(QStringLiteral("delete from %1 where step in (select j.step from %1 j join stu on "
                           "stu.stuId=j.stuId where stu.年级=?)")
                .arg(journal()),
            {gradeName});
}

}  // namespace qhfb::moves
