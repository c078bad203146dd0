/*
 * Carries out hand moves of single students and of lists of students between the classes of a
 * grade. ManualMove prepares the shared BalanceState when it is built (inChnStu, stuFixed, the
 * grade's loaded state), so that partnerFor can ask getGP_sim for the best partner. BatchMove does
 * the same work row by row, reloading the grade's state before each swap. Every move updates
 * stu.banId and the teshu mark inside one transaction. A JournalStep is touched before any update,
 * so it records each student's class and mark as they were.
 */
#include "division/ManualMove.h"

#include "common/Prompts.h"
#include "division/BalanceState.h"
#include "division/MoveJournal.h"
#include "division/WorkingSet.h"
#include "taskstore/Database.h"

namespace qhfb::moves {

namespace {

// An index outside the vector gives a default T: an empty name for a bad id, or 0 for a flag.
template <class T>
T cell(const std::vector<T>& v, int i) {
    return i >= 0 && i < static_cast<int>(v.size()) ? v[i] : T{};
}

// Only ids 1..banMax whose grade entry banJi is above 0 count as classes, so 0, negative ids and
// classes without a grade give false.
bool isClass(const WorkingSet& ws, int banId) {
    return banId > 0 && banId <= ws.banMax && ws.banJi[banId] > 0;
}

// Every student with a preset or a hand-move mark is no partner.
void fixMarkedStudents(const WorkingSet& ws, BalanceState& state) {
    // Sized stuMax + 1 so that a student id indexes it directly; slot 0 stays unused. Every
    // earlier mark is cleared before the students with a stuTeshu value are set again.
    state.stuFixed.assign(static_cast<size_t>(ws.stuMax) + 1, 0);
    for (int s = 1; s <= ws.stuMax; ++s)
        if (cell(ws.stuTeshu, s) != 0) state.stuFixed[s] = 1;
}

void setClass(Database& db, int stuId, int banId) {
    db.exec(QStringLiteral("update stu set banId=? where stuId=?"), {banId, stuId});
}

// The class state of a grade, read from the task file.
void loadGrade(BalanceState& state, int jiId) {
    state.getStuVar(jiId);
    state.getCount(jiId);
    state.getJiSum(jiId);
}

}  // namespace

QString partnerCaption(const QString& partnerName) {
    return QStringLiteral("与“") + partnerName + QStringLiteral("”互换");
}

QString moveHeading(const WorkingSet& ws, int stuId, int fromBan) {
    return cell(ws.stuName, stuId) + QStringLiteral(" 从 ") + cell(ws.banName, fromBan) +
           QStringLiteral(" 调至：");
}

QString stuToBanIsOk(const WorkingSet& ws, int stuId, int toBanId) {
    QString text;
    // Only the first preset row of the student is reported, and only when it points to another
    // class; a preset to toBanId itself raises nothing.
    for (size_t i = 0; i < ws.yufenStu.size(); ++i) {
        if (ws.yufenStu[i] == stuId && ws.yufenBan[i] != toBanId) {
            text +=
                QStringLiteral(" 已经预分班至 ") + cell(ws.banName, ws.yufenBan[i]) + QStringLiteral("。\n");
            break;
        }
    }
    for (size_t i = 0; i < ws.bufenStu.size(); ++i) {
        if (ws.bufenStu[i] == stuId && ws.bufenBan[i] == toBanId) {
            text += QStringLiteral(" 设置为不分班至 ") + cell(ws.banName, toBanId) + QStringLiteral("。　\n");
            break;
        }
    }
    // Both group tables are read through Grid::at, so cells outside them count as 0. The break
    // leaves only the inner loop, so a student found in several groups gets one line per group.
    for (int z = 1; z <= ws.zMax; ++z) {
        for (int k = 1; k <= ws.zSize; ++k) {
            if (ws.tongStu.at(z, k) == stuId) {
                text += QStringLiteral(" 已设置与别人分同一班，强制调换可能会与别人拆散。　\n");
                break;
            }
            if (ws.butongStu.at(z, k) == stuId) {
                text += QStringLiteral(" 已设置了与人不同班，强制调换可能会调整在一起。　\n");
                break;
            }
        }
    }
    if (cell(ws.stuSameName, stuId) != 0)
        text += QStringLiteral(" 存在重名，自动分班会避开，手动调整请检查。　\n");
    // The name goes in front only when some warning was found, so an empty result still means no
    // conflict.
    if (!text.isEmpty()) text.prepend(cell(ws.stuName, stuId));
    return text;
}

void markMovedByHand(Database& db, WorkingSet& ws, int stuId) {
    Transaction tx(db);
    // Only the student's first teshu row by rowid is marked; any later rows keep their value.
    const QVariant rowid =
        db.scalar(QStringLiteral("select rowid from teshu where stuId=? order by rowid limit 1"), {stuId});
    if (rowid.isNull())
        db.exec(QStringLiteral("insert into teshu(stuId,changed) values(?,1)"), {stuId});
    else
        db.exec(QStringLiteral("update teshu set changed=1 where rowid=?"), {rowid});
    tx.commit();
    // The in-memory mark is set only for an id inside stuTeshu; the database row is written either
    // way.
    if (stuId > 0 && stuId < static_cast<int>(ws.stuTeshu.size())) ws.stuTeshu[stuId] = kMarkMovedByHand;
}

ManualMove::ManualMove(Database& db, WorkingSet& ws, BalanceState& state, int selStu, int fromBan)
    : db_(db), ws_(ws), state_(state), selStu_(selStu), fromBan_(isClass(ws, fromBan) ? fromBan : 0) {
    state_.inChnStu = true;
    fixMarkedStudents(ws_, state_);
    // The grade comes from the class being left; with no class, it comes from the student's own
    // stuJi.
    const int grade = fromBan_ > 0 ? ws_.banJi[fromBan_] : cell(ws_.stuJi, selStu_);
    if (grade > 0) loadGrade(state_, grade);
    const int ownGrade = cell(ws_.stuJi, selStu_);
    // No targets at all when the student has no grade; otherwise every class of that grade except
    // fromBan_, in ascending id order.
    for (int b = 1; b <= ws_.banMax; ++b)
        if (ownGrade > 0 && ws_.banJi[b] == ownGrade && b != fromBan_) targets_ << b;
}

int ManualMove::partnerFor(int toBan) {
    if (fromBan_ < 1 || !isClass(ws_, toBan) || toBan == fromBan_) return 0;
    state_.getGP_sim(selStu_, fromBan_, toBan);
    return state_.best().stu2;
}

QString ManualMove::warningFor(int toBan) const { return stuToBanIsOk(ws_, selStu_, toBan); }

bool ManualMove::confirm(Prompts& prompts, int toBan) const {
    const QString warning = warningFor(toBan);
    if (warning.isEmpty()) return true;
    return prompts.ask(kConfirmTitle, warning, Prompts::Buttons::OkCancel, Prompts::Answer::Ok) ==
           Prompts::Answer::Ok;
}

bool ManualMove::moveAlone(Prompts& prompts, int toBan) {
    if (!confirm(prompts, toBan)) return false;
    Transaction tx(db_);
    // The step snapshots the student before setClass runs, so its commit can compare the stored
    // rows against the state before the move.
    JournalStep step(db_);
    step.touch(selStu_);
    setClass(db_, selStu_, toBan);
    markMovedByHand(db_, ws_, selStu_);
    step.commit();
    tx.commit();
    return true;
}

bool ManualMove::exchange(Prompts& prompts, int toBan, int* partner) {
    // The partner is passed back before the prompt, so a caller sees it even when the user
    // declines and false is returned.
    const int p = partnerFor(toBan);
    if (partner) *partner = p;
    if (p < 1 || !confirm(prompts, toBan)) return false;
    Transaction tx(db_);
    JournalStep step(db_);
    step.touch(selStu_);
    step.touch(p);
    setClass(db_, selStu_, toBan);
    // The partner takes the mover's old class but gets no hand-move mark.
    setClass(db_, p, fromBan_);
    markMovedByHand(db_, ws_, selStu_);
    step.commit();
    tx.commit();
    return true;
}

BatchMove::BatchMove(Database& db, WorkingSet& ws, BalanceState& state, bool swap, JournalStep* journal)
    : db_(db), ws_(ws), state_(state), swap_(swap), journal_(journal) {
    if (swap_) fixMarkedStudents(ws_, state_);
}

BatchMove::Result BatchMove::moveStudent(int stuId, int toBanId) {
    Result r;
    if (stuId <= 0 || toBanId <= 0) return r;
    // Touched before any update; touch ignores ids of 0 or below and repeated ids.
    if (journal_) journal_->touch(stuId);
    if (!swap_) {
        // Without swap the old class is read from the database, and the partner stays 0.
        r.from = db_.scalarInt(QStringLiteral("select banId from stu where stuId=?"), {stuId});
        Transaction tx(db_);
        setClass(db_, stuId, toBanId);
        markMovedByHand(db_, ws_, stuId);
        tx.commit();
        return r;
    }
    // A target that is not a class gives grade 0: no state is loaded, from stays 0, and the
    // student moves alone.
    const int grade = isClass(ws_, toBanId) ? ws_.banJi[toBanId] : 0;
    if (grade > 0) {
        state_.getStuVar(grade);
        r.from = cell(state_.stuBan, stuId);
    }
    Transaction tx(db_);
    // A student already in the target class is not moved but is still marked.
    if (r.from != toBanId) {
        if (r.from > 0) {
            state_.getCount(grade);
            state_.getJiSum(grade);
            state_.getGP_sim(stuId, r.from, toBanId);
            r.partner = state_.best().stu2;
        }
        if (journal_) journal_->touch(r.partner);
        setClass(db_, stuId, toBanId);
        if (r.partner > 0) setClass(db_, r.partner, r.from);
    }
    markMovedByHand(db_, ws_, stuId);
    tx.commit();
    // Setting stuFixed keeps later rows of the same batch from choosing this student as a partner.
    if (stuId < static_cast<int>(state_.stuFixed.size())) state_.stuFixed[stuId] = 1;
    return r;
}

}  // namespace qhfb::moves
