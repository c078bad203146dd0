#pragma once

#include <QList>
#include <QString>

namespace qhfb {

class BalanceState;
class Database;
class Prompts;
struct WorkingSet;

// Moving students by hand after a division: alone (单独前往) or one for one (一换一) with the partner
// the balance measures find best, one at a time or row by row from a list. Every moved student is
// marked as moved by hand (teshu.changed = 1, stuTeshu = -1), so that it is never offered as a
// partner again until the next division of its grade; partners are not marked. A move or swap is one
// step of the move journal (MoveJournal.h), which can take it back.
namespace moves {

class JournalStep;

inline const QString kConfirmTitle = QStringLiteral("是否强制调换");
inline const QString kSafeHint =
    QStringLiteral("所有被预设过或手动调整过的学生，不会被推荐互换，请放心调换。");
inline const QString kNoPartner = QStringLiteral("找不到可互换学生");
inline const QString kNoPartnerHint = QStringLiteral("提示：可能是固定了学生班级，返回后点“预设”检查。");
inline const QString kPartnerHint = QStringLiteral("系统寻找最合适人选互换，减小各班差异。");
inline const QString kDoneMoveOnly = QStringLiteral("导入完成（只调不换）");
inline const QString kDoneSwap = QStringLiteral("导入完成（一换一）");
// "与“{partner}”互换", the exchange button's caption when a partner exists.
QString partnerCaption(const QString& partnerName);
// "{name} 从 {class} 调至：", the move window's heading.
QString moveHeading(const WorkingSet& ws, int stuId, int fromBan);

// The presets a move of the student into class toBanId would break, each part ending with a line
// feed, the student's name in front; empty when none.
QString stuToBanIsOk(const WorkingSet& ws, int stuId, int toBanId);

// Marks the student as moved by hand: its first teshu row (appended when it has none) gets
// changed = 1, and stuTeshu becomes -1.
void markMovedByHand(Database& db, WorkingSet& ws, int stuId);

// One opening of the move window for student selStu, now in class fromBan (0 = none). Opening sets
// inChnStu, fixes every student with a preset or a hand-move mark and loads the division state of
// fromBan's grade from the task file.
class ManualMove {
public:
    ManualMove(Database& db, WorkingSet& ws, BalanceState& state, int selStu, int fromBan);

    int student() const { return selStu_; }
    // The class the student leaves; 0 when it has none or its class no longer exists.
    int fromBan() const { return fromBan_; }
    // The classes the student can go to: its grade's classes but its own, in id order.
    const QList<int>& targetClasses() const { return targets_; }
    // The best exchange partner in class toBan (getElseStu); 0 when there is none or the student has
    // no class (then only a move alone is possible).
    int partnerFor(int toBan);
    // The preset conflicts of class toBan (stuToBanIsOk); empty when none.
    QString warningFor(int toBan) const;

    // 单独前往: asks "是否强制调换" first when the move breaks presets; false when declined.
    bool moveAlone(Prompts& prompts, int toBan);
    // 一换一 with the partner found for toBan; false when declined or when there is no partner.
    // `partner` receives the student that went the other way.
    bool exchange(Prompts& prompts, int toBan, int* partner = nullptr);

private:
    bool confirm(Prompts& prompts, int toBan) const;

    Database& db_;
    WorkingSet& ws_;
    BalanceState& state_;
    int selStu_;
    int fromBan_;
    QList<int> targets_;
};

// A list of moves carried out row by row (the batch class move). With `swap` every row exchanges
// the student with the best partner of its target class; the partners exclude students with a
// preset or a hand-move mark, students moved by an earlier row and, while the state's inChnStu is
// set, same-name students.
class BatchMove {
public:
    // With a journal step, every student a row moves is touched in it before it moves.
    BatchMove(Database& db, WorkingSet& ws, BalanceState& state, bool swap, JournalStep* journal = nullptr);

    struct Result {
        int from = 0;     // the class the student left (0 = none)
        int partner = 0;  // the student that went the other way (0 = none)
    };
    // Moves student stuId into class toBanId (ids above 0; other rows are skipped) and marks it
    // as moved by hand. With swap the division state of the target's grade is reloaded from the
    // task file first, so every row sees the rows before it; a student in no class of that grade
    // gets no partner and goes alone.
    Result moveStudent(int stuId, int toBanId);

private:
    Database& db_;
    WorkingSet& ws_;
    BalanceState& state_;
    bool swap_;
    JournalStep* journal_;
};

}  // namespace moves
}  // namespace qhfb
