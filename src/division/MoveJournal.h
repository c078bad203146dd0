#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

namespace qhfb {

class Database;
class Prompts;

// The journal of hand moves kept in the task file, so that they can be taken back one step at a
// time, last first, also after the file was closed and opened again. A step is what one command did:
// a move alone, a one-for-one swap, or a batch of moves from a sheet. Dividing a grade forgets the
// steps of its students; a complete student re-import drops the journal.
namespace moves {

inline const QString kUndoTitle = QStringLiteral("撤销调班");
inline const QString kNothingToUndo = QStringLiteral("没有可以撤销的调班。");
inline const QString kUndone = QStringLiteral("已撤销调班。");

// One step being recorded. `touch` each student before its class or hand-move mark changes;
// `commit` writes the students whose class or mark did change (nothing when none did), in the
// caller's transaction.
class JournalStep {
public:
    explicit JournalStep(Database& db) : db_(db) {}
    void touch(int stuId);
    void commit();

private:
    struct State {
        QVariant banId;        // as stored: NULL stays NULL
        bool markRow = false;  // the student has a teshu row
        QVariant changed;      // its hand-move mark as stored
    };
    State stateOf(int stuId);

    Database& db_;
    std::vector<std::pair<int, State>> before_;
};

// "撤销：张三 从 3班 回到 1班；李四 从 1班 回到 3班": what undoing the last step would do; empty when
// there is nothing to undo.
QString undoPreview(Database& db);

// 撤销调班: shows what the last step's undo does as a question; on OK every student of the step
// gets back its class and its hand-move mark as they were before, and the step leaves the journal.
// Refuses with "没有可以撤销的调班。" when there is nothing to undo, and when a class of the step
// changed since by other means (or the class to go back to is gone), says so and clears the journal.
// Returns the students restored, in the step's order; empty when nothing changed.
QList<int> undoLastStep(Database& db, Prompts& prompts);

// Forgets every step that moved a student of the grade (called when the grade is divided again).
void forgetGrade(Database& db, const QString& gradeName);

}  // namespace moves
}  // namespace qhfb
