// Manual moves: the preset warning, moving alone, exchanging with the best partner, the hand-move
// mark, the rules of a batch of moves, and taking moves back from the move journal.
#include <gtest/gtest.h>

#include "common/ScriptedPrompts.h"
#include "division/BalanceState.h"
#include "division/DivisionRun.h"
#include "division/ManualMove.h"
#include "division/MoveJournal.h"
#include "division/RandomSource.h"
#include "division/WorkingSet.h"
#include "support/TaskFixture.h"
#include "taskstore/Schema.h"

// Lets googletest print `QString` values as readable text when an `EXPECT_EQ` on them fails.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

using namespace qhfb;
using qhfb::test::TaskFixture;

namespace {

// One grade 初一 with classes 1班, 2班, 3班 and the items 性别 and 语文 (both counted).
struct MoveFixture : TaskFixture {
    // Class and grade ids, filled in by the constructor.
    int grade = 0;
    int c1 = 0, c2 = 0, c3 = 0;
    MoveFixture() {
        // The items are set before any student is added, since `student()` passes a value for each
        // of them.
        setItems({{"性别", 1, 1}, {"语文", 2, 2}});
        grade = addGrade(QStringLiteral("初一"));
        c1 = addClass(grade, QStringLiteral("1班"));
        c2 = addClass(grade, QStringLiteral("2班"));
        c3 = addClass(grade, QStringLiteral("3班"));
    }
    // Adds a 初一 student with a gender and a 语文 score; a `banId` of 0 leaves the student without a
    // class.
    int student(const QString& name, int score, int banId, const QString& gender = QStringLiteral("男")) {
        return addStudent(name, QStringLiteral("初一"), {gender, score}, banId);
    }
    // Returns a working set loaded from the database as it is at the moment of the call, so
    // presets inserted before it are seen.
    WorkingSet load() {
        WorkingSet ws;
        ws.loadAll(db());
        return ws;
    }
    int classOf(int stuId) {
        return db().scalarInt(QStringLiteral("select banId from stu where stuId=?"), {stuId});
    }
    // The highest hand-move mark among the student's `teshu` rows. The tests expect 0 here also
    // for a student who has no row.
    int changed(int stuId) {
        return db().scalarInt(QStringLiteral("select max(changed) from teshu where stuId=?"), {stuId});
    }
};

}  // namespace

TEST(Moves, WarningListsBrokenPresets) {
    MoveFixture f;
    const int a = f.student(QStringLiteral("张三"), 900, f.c1);
    const int b = f.student(QStringLiteral("李四"), 800, f.c1);
    const int c = f.student(QStringLiteral("王五"), 700, f.c2);
    const int d = f.student(QStringLiteral("王五"), 600, f.c3);  // same name as c
    Database& db = f.db();
    // 张三 is pre-assigned to 2班 and excluded from 3班.
    db.exec(QStringLiteral("insert into teshu(stuId,yufen,bufen) values(?,?,?)"), {a, f.c2, f.c3});
    // In `tong`, `z` is the group number, `tong` holds a member of a together group and `butong` a
    // member of an apart group. 李四 is in both groups, 王五 (`c`) in group 1 and the other 王五 (`d`)
    // in group 2.
    db.exec(QStringLiteral("insert into tong(z,tong,butong) values(1,?,0),(1,?,0),(2,0,?),(2,0,?)"),
            {b, c, d, b});
    const WorkingSet ws = f.load();

    struct Case {
        int stu, to;
        QString text;
    };
    const QList<Case> cases{
        {a, f.c2, QString()},  // its own pre-assigned class
        {a, f.c1, QStringLiteral("张三 已经预分班至 2班。\n")},
        {a, f.c3, QStringLiteral("张三 已经预分班至 2班。\n 设置为不分班至 3班。　\n")},
        {b, f.c2,
         QStringLiteral("李四 已设置与别人分同一班，强制调换可能会与别人拆散。　\n"
                        " 已设置了与人不同班，强制调换可能会调整在一起。　\n")},
        {d, f.c1,
         QStringLiteral("王五 已设置了与人不同班，强制调换可能会调整在一起。　\n"
                        " 存在重名，自动分班会避开，手动调整请检查。　\n")},
    };
    // The warning text is empty when the move breaks nothing, and otherwise holds one line per
    // broken preset, name first.
    for (const Case& k : cases)
        EXPECT_EQ(moves::stuToBanIsOk(ws, k.stu, k.to), k.text) << k.stu << "->" << k.to;
}

// 张三 is excluded from 2班, so moving him there must ask, while moving him to 3班 breaks nothing.
TEST(Moves, MoveAloneAsksOnConflictAndMarks) {
    MoveFixture f;
    const int a = f.student(QStringLiteral("张三"), 900, f.c1);
    const int b = f.student(QStringLiteral("李四"), 800, f.c2);
    f.db().exec(QStringLiteral("insert into teshu(stuId,bufen) values(?,?)"), {a, f.c2});
    WorkingSet ws = f.load();
    BalanceState state(ws, f.db());
    moves::ManualMove move(f.db(), ws, state, a, f.c1);
    // Building the `ManualMove` sets this flag on the shared balance state.
    EXPECT_TRUE(state.inChnStu);
    // The targets are the grade's other classes; the student's own 1班 is not among them.
    EXPECT_EQ(move.targetClasses(), (QList<int>{f.c2, f.c3}));
    EXPECT_EQ(moves::moveHeading(ws, a, f.c1), QStringLiteral("张三 从 1班 调至："));

    // A cancelled question leaves the class and the mark as they were, and the text shown is
    // exactly the preset warning.
    ScriptedPrompts cancel;
    cancel.answers = {Prompts::Answer::Cancel};
    EXPECT_FALSE(move.moveAlone(cancel, f.c2));
    EXPECT_EQ(cancel.shown, QStringList{moves::stuToBanIsOk(ws, a, f.c2)});
    EXPECT_EQ(f.classOf(a), f.c1);
    EXPECT_EQ(f.changed(a), 0);

    ScriptedPrompts quiet;  // no conflict with 3班: no question
    EXPECT_TRUE(move.moveAlone(quiet, f.c3));
    EXPECT_TRUE(quiet.shown.isEmpty());
    EXPECT_EQ(f.classOf(a), f.c3);
    EXPECT_EQ(f.changed(a), 1);
    // The existing `teshu` row of 张三 gets the mark; no second row is added.
    EXPECT_EQ(f.db().scalarInt(QStringLiteral("select count(*) from teshu where stuId=?"), {a}),
              1);  // row edited
    // The working set is updated in place as well, so later moves through the same `ws` see the
    // mark.
    EXPECT_EQ(ws.stuTeshu[a], kMarkMovedByHand);
    EXPECT_EQ(f.classOf(b), f.c2);  // nobody else moves
}

// Scores are stored as 900, 800, 850 and 600. Swapping 甲 with 丙 gives averages of 825 and 750, a
// gap of 75, while swapping him with 丁 gives 700 and 875, a gap of 175.
TEST(Moves, ExchangeTakesTheBestFreePartner) {
    // 1班: 甲 90, 乙 80; 2班: 丙 85, 丁 60. Moving 甲 to 2班, 丙 keeps the averages closest.
    struct Case {
        const char* what;
        void (*prepare)(MoveFixture&, int bing, int ding);
        // A null `partner` means no partner may be found.
        const char* partner;  // 0 = none
    };
    const QList<Case> cases{
        {"best by averages", [](MoveFixture&, int, int) {}, "丙"},
        {"hand-moved student is no partner",
         [](MoveFixture& f, int bing, int) {
             f.db().exec(QStringLiteral("insert into teshu(stuId,changed) values(?,1)"), {bing});
         },
         "丁"},
        {"same-name student is no partner",
         [](MoveFixture& f, int, int) { f.student(QStringLiteral("丙"), 700, f.c3); }, "丁"},
        {"every student of the class fixed",
         [](MoveFixture& f, int bing, int ding) {
             // 丙 and 丁 are put in one together group, and 丁 also gets a `teshu` row with `nopai`
             // 0. With that, the test expects no partner in 2班.
             f.db().exec(QStringLiteral("insert into teshu(stuId,nopai) values(?,0)"), {ding});
             f.db().exec(QStringLiteral("insert into tong(z,tong,butong) values(1,?,0),(1,?,0)"),
                         {bing, ding});
         },
         nullptr},
    };
    for (const Case& c : cases) {
        MoveFixture f;
        const int jia = f.student(QStringLiteral("甲"), 900, f.c1);
        const int yi = f.student(QStringLiteral("乙"), 800, f.c1);
        const int bing = f.student(QStringLiteral("丙"), 850, f.c2);
        const int ding = f.student(QStringLiteral("丁"), 600, f.c2);
        c.prepare(f, bing, ding);
        WorkingSet ws = f.load();
        BalanceState state(ws, f.db());
        moves::ManualMove move(f.db(), ws, state, jia, f.c1);
        // Turns the expected partner name into the student id, with 0 for none.
        const int expected = !c.partner                                             ? 0
                             : QString::fromUtf8(c.partner) == QStringLiteral("丙") ? bing
                                                                                    : ding;
        EXPECT_EQ(move.partnerFor(f.c2), expected) << c.what;
        ScriptedPrompts p;
        p.answers = {Prompts::Answer::Ok};
        int partner = -1;
        // `exchange` succeeds only when a partner exists and writes the partner's id (0 for none)
        // through the pointer.
        EXPECT_EQ(move.exchange(p, f.c2, &partner), expected > 0) << c.what;
        EXPECT_EQ(partner, expected) << c.what;
        EXPECT_EQ(f.classOf(jia), expected ? f.c2 : f.c1) << c.what;
        if (expected) {
            EXPECT_EQ(f.classOf(expected), f.c1) << c.what;
            EXPECT_EQ(f.changed(jia), 1) << c.what;
            // Only the student who asked to move is marked; the partner takes the swap unmarked.
            EXPECT_EQ(f.changed(expected), 0) << c.what;  // the partner is not marked
        }
        // 乙 stays in 1班 in every case: only the two swapped students move.
        EXPECT_EQ(f.classOf(yi), f.c1) << c.what;
    }
}

// A student without a class has no class to send a partner to, so any class is a target and only a
// move alone works.
TEST(Moves, StudentWithoutClassOnlyMovesAlone) {
    MoveFixture f;
    const int a = f.student(QStringLiteral("张三"), 900, 0);
    f.student(QStringLiteral("李四"), 800, f.c2);
    WorkingSet ws = f.load();
    BalanceState state(ws, f.db());
    moves::ManualMove move(f.db(), ws, state, a, 0);
    EXPECT_EQ(move.targetClasses(), (QList<int>{f.c1, f.c2, f.c3}));
    EXPECT_EQ(move.partnerFor(f.c2), 0);
    ScriptedPrompts p;
    EXPECT_FALSE(move.exchange(p, f.c2));
    EXPECT_TRUE(move.moveAlone(p, f.c2));
    EXPECT_EQ(f.classOf(a), f.c2);
    // A class id that no longer exists counts as no class.
    moves::ManualMove stale(f.db(), ws, state, a, 99);
    // A stale class id is treated as 0, which rules out any partner.
    EXPECT_EQ(stale.fromBan(), 0);
    EXPECT_EQ(stale.partnerFor(f.c1), 0);
}

// In a batch with partners, a student already moved by an earlier row is never taken as a partner
// again, and each row marks its own student.
TEST(Moves, BatchNeverPartnersAStudentMovedEarlier) {
    MoveFixture f;
    const int a = f.student(QStringLiteral("甲"), 900, f.c1);
    const int b = f.student(QStringLiteral("乙"), 700, f.c1);
    const int d = f.student(QStringLiteral("丁"), 800, f.c2);
    const int e = f.student(QStringLiteral("戊"), 600, 0);  // in no class
    WorkingSet ws = f.load();
    BalanceState state(ws, f.db());
    moves::BatchMove batch(f.db(), ws, state, true);

    // After row 1, 甲 is in 2班 and 丁 is in 1班.
    const moves::BatchMove::Result r1 = batch.moveStudent(a, f.c2);  // 丁 is the only partner
    EXPECT_EQ(r1.from, f.c1);
    EXPECT_EQ(r1.partner, d);
    const moves::BatchMove::Result r2 = batch.moveStudent(b, f.c2);  // only 甲 is in 2班, moved by row 1
    EXPECT_EQ(r2.from, f.c1);
    EXPECT_EQ(r2.partner, 0);
    const moves::BatchMove::Result r3 = batch.moveStudent(e, f.c1);  // no class: goes alone
    EXPECT_EQ(r3.from, 0);
    EXPECT_EQ(r3.partner, 0);
    // 丁 reached 1班 as 甲's partner in row 1, so row 4 finds him already there.
    const moves::BatchMove::Result r4 = batch.moveStudent(d, f.c1);  // already there: nothing moves
    EXPECT_EQ(r4.partner, 0);
    EXPECT_EQ(batch.moveStudent(0, f.c1).partner, 0);  // rows without a student are skipped

    EXPECT_EQ(f.classOf(a), f.c2);
    EXPECT_EQ(f.classOf(b), f.c2);
    EXPECT_EQ(f.classOf(d), f.c1);
    EXPECT_EQ(f.classOf(e), f.c1);
    // 丁 was left unmarked as the partner in row 1; row 4 marks him even though he does not move.
    for (int s : {a, b, e, d}) EXPECT_EQ(f.changed(s), 1) << s;  // 丁 marked by its own row 4
    EXPECT_EQ(ws.stuTeshu[a], kMarkMovedByHand);
}

// With partners turned off, every row moves its student alone, and only that student is marked.
TEST(Moves, BatchMoveOnlyMarksWithoutPartners) {
    MoveFixture f;
    const int a = f.student(QStringLiteral("甲"), 900, f.c1);
    const int d = f.student(QStringLiteral("丁"), 800, f.c2);
    WorkingSet ws = f.load();
    BalanceState state(ws, f.db());
    moves::BatchMove batch(f.db(), ws, state, false);
    const moves::BatchMove::Result r = batch.moveStudent(a, f.c2);
    EXPECT_EQ(r.from, f.c1);
    EXPECT_EQ(r.partner, 0);
    EXPECT_EQ(f.classOf(a), f.c2);
    EXPECT_EQ(f.classOf(d), f.c2);
    EXPECT_EQ(f.changed(a), 1);
    EXPECT_EQ(f.changed(d), 0);
}

namespace {

// Every student's class and every preset row as stored, NULL told apart from 0.
QString snapshot(Database& db) {
    // `quote()` writes NULL as the text NULL, so a class or column restored to 0 instead of NULL
    // shows up as a difference.
    QStringList out;
    for (Query q = db.query(QStringLiteral("select stuId, quote(banId) from stu order by stuId")); q.next();)
        out << q.text(0) + u':' + q.text(1);
    // The `teshu` rows are listed in rowid order, so a row that a move added and an undo failed to
    // remove still appears.
    for (Query q = db.query(QStringLiteral("select stuId, quote(yufen), quote(bufen), quote(nopai), "
                                           "quote(changed) from teshu order by rowid"));
         q.next();)
        out << QStringLiteral("teshu %1 %2 %3 %4 %5")
                   .arg(q.text(0), q.text(1), q.text(2), q.text(3), q.text(4));
    return out.join(u' ');
}

// One opening of the move window for the student, as the main window makes it.
struct Opening {
    // `ws` is declared first, so it is loaded before `state` and `move` are built from it.
    WorkingSet ws;
    std::unique_ptr<BalanceState> state;
    std::unique_ptr<moves::ManualMove> move;
    Opening(MoveFixture& f, int stuId) {
        ws.loadAll(f.db());
        state = std::make_unique<BalanceState>(ws, f.db());
        // The student's current class is read from the database, as the window would show it.
        move = std::make_unique<moves::ManualMove>(f.db(), ws, *state, stuId, f.classOf(stuId));
    }
};

// Undoes the last step with OK; the texts it showed.
QStringList undo(MoveFixture& f) {
    // Returns every text the undo showed, whether the question or a message.
    ScriptedPrompts p;
    moves::undoLastStep(f.db(), p);
    return p.shown;
}

}  // namespace

// Three steps are recorded: a swap, a move out of no class, and a move that breaks a
// pre-assignment. `states` keeps the snapshot taken before each step for the comparisons made
// after each undo.
TEST(MoveJournal, UndoesSwapsAndMovesLastFirstExactly) {
    MoveFixture f;
    const int a = f.student(QStringLiteral("张三"), 900, f.c1);
    const int b = f.student(QStringLiteral("李四"), 800, f.c3);  // the only partner in 3班
    const int c = f.student(QStringLiteral("王五"), 700, 0);
    const int d = f.student(QStringLiteral("赵六"), 600, f.c2);
    // 王五 has a NULL class, not 0, and the undo must restore NULL.
    f.db().exec(QStringLiteral("update stu set banId=NULL where stuId=?"), {c});  // NULL comes back as NULL
    // 赵六's row has `changed` NULL; after the undo the snapshot must show NULL again, not 0.
    f.db().exec(QStringLiteral("insert into teshu(stuId,yufen) values(?,?)"), {d, f.c2});  // changed NULL
    ScriptedPrompts ok;
    ok.answers = {Prompts::Answer::Ok};
    std::vector<QString> states{snapshot(f.db())};

    int partner = 0;
    ASSERT_TRUE(Opening(f, a).move->exchange(ok, f.c3, &partner));
    ASSERT_EQ(partner, b);
    EXPECT_EQ(moves::undoPreview(f.db()), QStringLiteral("撤销：张三 从 3班 回到 1班；李四 从 1班 回到 3班"));
    states.push_back(snapshot(f.db()));
    ASSERT_TRUE(Opening(f, c).move->moveAlone(ok, f.c2));
    EXPECT_EQ(moves::undoPreview(f.db()), QStringLiteral("撤销：王五 从 2班 回到 未分班"));
    states.push_back(snapshot(f.db()));
    ok.answers = {Prompts::Answer::Ok};  // 赵六 is pre-assigned to 2班: the move asks
    ASSERT_TRUE(Opening(f, d).move->moveAlone(ok, f.c1));
    EXPECT_EQ(moves::undoPreview(f.db()), QStringLiteral("撤销：赵六 从 1班 回到 2班"));

    // Cancelling the question changes nothing.
    ScriptedPrompts cancel;
    cancel.answers = {Prompts::Answer::Cancel};
    const QString moved = snapshot(f.db());
    // A cancelled undo returns an empty result after showing the preview as its question.
    EXPECT_TRUE(moves::undoLastStep(f.db(), cancel).isEmpty());
    EXPECT_EQ(cancel.shown, QStringList{QStringLiteral("撤销：赵六 从 1班 回到 2班")});
    EXPECT_EQ(snapshot(f.db()), moved);

    // Three undos, last first, each back to the state before its move, marks included.
    while (states.size() > 0) {
        const QString preview = moves::undoPreview(f.db());
        // The question an undo asks is the same text as its preview.
        EXPECT_EQ(undo(f), QStringList{preview});
        EXPECT_EQ(snapshot(f.db()), states.back()) << states.size();
        states.pop_back();
    }
    EXPECT_EQ(undo(f), QStringList{moves::kNothingToUndo});
    EXPECT_EQ(f.changed(a), 0);
    // The `teshu` row created by 张三's swap is removed again, not just reset.
    EXPECT_EQ(f.db().scalarInt(QStringLiteral("select count(*) from teshu where stuId=?"), {a}), 0);
}

// The journal lives in the task file, so after closing, compacting and reopening, the preview
// still names the move and the undo restores the class and the mark.
TEST(MoveJournal, SurvivesCloseCompactionAndReopen) {
    MoveFixture f;
    const int a = f.student(QStringLiteral("张三"), 900, f.c1);
    ScriptedPrompts p;
    ASSERT_TRUE(Opening(f, a).move->moveAlone(p, f.c2));
    f.store().closeData();
    ASSERT_TRUE(taskfile::markOpen(f.path()));
    ASSERT_TRUE(taskfile::compactTaskFile(f.path(), f.dir()));
    f.reopen();
    EXPECT_TRUE(f.store().hasStudentTable());
    EXPECT_EQ(moves::undoPreview(f.db()), QStringLiteral("撤销：张三 从 2班 回到 1班"));
    EXPECT_EQ(undo(f).size(), 1);
    EXPECT_EQ(f.classOf(a), f.c1);
    EXPECT_EQ(f.changed(a), 0);
}

// Dividing 初一 drops the journal steps of 初一 only. The 初二 move stays undoable, and once it is
// undone nothing is left, so the divided classes of 初一 stay as the run wrote them.
TEST(MoveJournal, DividingAGradeForgetsItsStepsOnly) {
    MoveFixture f;
    const int other = f.addGrade(QStringLiteral("初二"));
    const int o1 = f.addClass(other, QStringLiteral("1班"));
    const int o2 = f.addClass(other, QStringLiteral("2班"));
    const int x =
        f.addStudent(QStringLiteral("钱七"), QStringLiteral("初二"), {QStringLiteral("女"), 500}, o1);
    std::vector<int> firstGrade;
    for (int i = 0; i < 6; ++i)
        firstGrade.push_back(f.student(QStringLiteral("学生%1").arg(i), 600 + i * 10, f.c1));
    ScriptedPrompts p;
    ASSERT_TRUE(Opening(f, x).move->moveAlone(p, o2));
    ASSERT_TRUE(Opening(f, firstGrade[0]).move->moveAlone(p, f.c2));

    WorkingSet ws;
    ws.loadAll(f.db());
    SeededRandom random(4);
    // `divided` lists the grades the run divided.
    ASSERT_EQ(runDivision(ws, f.db(), {f.grade}, random).divided, std::vector<int>{f.grade});
    EXPECT_EQ(moves::undoPreview(f.db()), QStringLiteral("撤销：钱七 从 2班 回到 1班"));
    EXPECT_EQ(undo(f).size(), 1);
    EXPECT_EQ(f.classOf(x), o1);
    const QString divided = snapshot(f.db());
    EXPECT_EQ(undo(f), QStringList{moves::kNothingToUndo});
    EXPECT_EQ(snapshot(f.db()), divided);
}

// The last step is for 李四, whose class was changed outside the journal. The undo refuses it and
// clears the whole journal, so 张三's earlier step is gone as well and neither student moves back.
TEST(MoveJournal, AClassChangedSinceRefusesAndClearsTheJournal) {
    MoveFixture f;
    const int a = f.student(QStringLiteral("张三"), 900, f.c1);
    const int b = f.student(QStringLiteral("李四"), 800, f.c1);
    ScriptedPrompts p;
    ASSERT_TRUE(Opening(f, a).move->moveAlone(p, f.c2));
    ASSERT_TRUE(Opening(f, b).move->moveAlone(p, f.c2));
    // A batch modification put 李四 into 3班 meanwhile.
    f.db().exec(QStringLiteral("update stu set banId=? where stuId=?"), {f.c3, b});
    EXPECT_EQ(undo(f),
              QStringList{QStringLiteral("无法撤销：调班之后李四的班级又有了改动，调班记录已清除。")});
    EXPECT_EQ(f.classOf(a), f.c2);
    EXPECT_EQ(f.classOf(b), f.c3);
    EXPECT_EQ(undo(f), QStringList{moves::kNothingToUndo});

    // A class to go back to that was deleted since refuses alike.
    const int c4 = f.addClass(f.grade, QStringLiteral("4班"));
    const int c = f.student(QStringLiteral("王五"), 700, c4);
    ASSERT_TRUE(Opening(f, c).move->moveAlone(p, f.c1));
    f.db().exec(QStringLiteral("delete from ban where banid=?"), {c4});
    EXPECT_EQ(undo(f).value(0).left(4), QStringLiteral("无法撤销"));
    EXPECT_EQ(f.classOf(c), f.c1);

    // A complete student re-import drops the journal: its student ids are given out again.
    ASSERT_TRUE(Opening(f, a).move->moveAlone(p, f.c3));
    // Recreating the student table gives out student ids again, so the journal table is dropped
    // with it.
    schema::recreateStudentTable(f.db(), {{"性别", 1, 1}});
    EXPECT_FALSE(f.db().hasTable(schema::kMoveJournalTable));
}
