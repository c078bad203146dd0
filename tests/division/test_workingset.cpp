/*
 * Checks what WorkingSet::loadAll builds from a task database: score lines at ceiling ranks, the
 * grade, class and item indexes, same-name groups, preset marks, and together and apart groups.
 * ScoreGrade and descending build a one-class grade whose single score item is read back through
 * pos(). The other tests fill a TaskFixture by hand, load a fresh WorkingSet and compare its
 * tables with values worked out from the rows they inserted.
 */
#include <gtest/gtest.h>

#include "division/WorkingSet.h"
#include "support/TaskFixture.h"

using namespace qhfb;

namespace {

// One grade with one class and a single score item; scores are given as stored (x10), -1 = empty.
struct ScoreGrade {
    test::TaskFixture task;
    WorkingSet ws;
    // Each score becomes one student, and a negative entry is stored as a null cell. The
    // deletedExtra students carry 10000, above any listed score, so any line reading 10000 would
    // show that they were counted.
    explicit ScoreGrade(const std::vector<int>& scores, int deletedExtra = 0) {
        const int g = task.addGrade(QStringLiteral("初一"));
        task.addClass(g, QStringLiteral("1班"));
        task.setItems({{QStringLiteral("语文"), 2, 1}});
        for (int v : scores)
            task.addStudent(QStringLiteral("学生"), QStringLiteral("初一"),
                            {v < 0 ? QVariant() : QVariant(v)});
        for (int i = 0; i < deletedExtra; ++i)
            task.addStudent(QStringLiteral("走了"), QStringLiteral("初一"), {10000}, 0, 1);
        ws.loadAll(task.db());
    }
    // The item index the line tables are read at, taken from fXu[3].
    int pos() const { return ws.fXu[3]; }
};

// n students scoring n*10 down to 10 (stored tenths), so the student at rank r from the top has (n
// - r + 1) * 10.
std::vector<int> descending(int n) {
    std::vector<int> v;
    for (int i = n; i >= 1; --i) v.push_back(i * 10);
    return v;
}

}  // namespace

TEST(WorkingSet, ScoreLinesTakeExactCeilingRanks) {
    struct Case {
        int n, top10, top20, bottom10;  // expected ranks from the top
    } cases[] = {{30, 3, 6, 27}, {31, 4, 7, 28}, {1, 1, 1, 1}, {10, 1, 2, 9}};
    for (const Case& c : cases) {
        ScoreGrade g(descending(c.n), 2);  // deleted students never count
        const int j = 1, f = g.pos();
        auto scoreAtRank = [&](int rank) { return (c.n - rank + 1) * 10; };
        EXPECT_EQ(g.ws.lineTop10[j][f], scoreAtRank(c.top10)) << c.n;
        EXPECT_EQ(g.ws.lineTop20[j][f], scoreAtRank(c.top20)) << c.n;
        EXPECT_EQ(g.ws.lineBottom10[j][f], scoreAtRank(c.bottom10)) << c.n;
    }
}

TEST(WorkingSet, EmptyScoresSortLastAsZero) {
    // 10 students: 8 real scores, 2 empty; the bottom line (rank 9) is an empty score read as 0.
    ScoreGrade g({50, -1, 900, 800, 700, 600, 500, 400, 300, -1});
    // Sorted, the ten read 900 800 700 600 500 400 300 50 0 0, so rank 1 is 900 and rank 2 is 800.
    EXPECT_EQ(g.ws.lineTop10[1][g.pos()], 900);
    EXPECT_EQ(g.ws.lineTop20[1][g.pos()], 800);
    EXPECT_EQ(g.ws.lineBottom10[1][g.pos()], 0);

    ScoreGrade allEmpty({-1, -1, -1});
    EXPECT_EQ(allEmpty.ws.lineTop10[1][allEmpty.pos()], 0);
    EXPECT_EQ(allEmpty.ws.lineBottom10[1][allEmpty.pos()], 0);
}

TEST(WorkingSet, GradesClassesAndItemsAreIndexedByIdInPriorityOrder) {
    test::TaskFixture task;
    const int g1 = task.addGrade(QStringLiteral("初一"));
    const int g2 = task.addGrade(QStringLiteral("初二"));  // no classes
    task.addClass(g1, QStringLiteral("1班"), 40);
    task.addClass(g1, QStringLiteral("2班"));
    const int c3 = task.addClass(g1, QStringLiteral("3班"));
    // Deleting id 2 leaves 1班 and 3班 with ids 1 and 3. The grade then counts two classes, its
    // second position holds id 3, and banMax is still 3.
    task.db().exec(QStringLiteral("delete from ban where banid=2"));  // class ids keep their gaps
    task.setItems(
        {{QStringLiteral("数学"), 2, 2}, {QStringLiteral("性别"), 1, 1}, {QStringLiteral("备注"), 3, 9999}});
    task.addStudent(QStringLiteral("张三"), QStringLiteral("初九"), {});
    WorkingSet ws;
    ws.loadAll(task.db());

    EXPECT_EQ(ws.jiMax, 2);
    EXPECT_EQ(ws.banMax, c3);
    EXPECT_EQ(ws.jiBanNum[g1], 2);
    EXPECT_EQ(ws.jiBanNum[g2], 0);
    EXPECT_EQ(ws.jiBan[g1][1], 1);
    EXPECT_EQ(ws.jiBan[g1][2], c3);
    EXPECT_EQ(ws.banXu[c3], 2);
    EXPECT_EQ(ws.banJi[2], 0);  // a deleted class id holds nothing
    EXPECT_EQ(ws.banStuNum[1], 40);

    EXPECT_EQ(ws.fCount, 5);
    EXPECT_EQ(ws.fName[2], QStringLiteral("性别"));
    EXPECT_EQ(ws.fName[3], QStringLiteral("数学"));
    EXPECT_EQ(ws.fUse[4], kUseNone);
    EXPECT_EQ(ws.fMode[4], kUseText);
    EXPECT_TRUE(ws.fName[5].isEmpty());
    EXPECT_EQ(ws.fXu[3], 3);
    EXPECT_EQ(ws.stuJi[1], 0);  // grade name matches no grade
}

TEST(WorkingSet, SameNameGroupsAndPresetMarks) {
    test::TaskFixture task;
    const int g1 = task.addGrade(QStringLiteral("初一"));
    task.addGrade(QStringLiteral("初二"));
    const int c1 = task.addClass(g1, QStringLiteral("1班"));
    task.setItems({{QStringLiteral("性别"), 1, 1}});
    const QString g = QStringLiteral("初一");
    const int a1 = task.addStudent(QStringLiteral("李四"), g);        // 1
    const int b1 = task.addStudent(QStringLiteral("王五"), g);        // 2
    const int a2 = task.addStudent(QStringLiteral("李四"), g);        // 3
    task.addStudent(QStringLiteral("李四"), g, {}, 0, 1);             // 4 deleted: never joins
    task.addStudent(QStringLiteral("王五"), QStringLiteral("初二"));  // 5 other grade
    const int b2 = task.addStudent(QStringLiteral("王五"), g);        // 6
    const int a3 = task.addStudent(QStringLiteral("李四"), g);        // 7
    task.addStudent(QStringLiteral("李 四"), g);                      // 8 different text
    task.db().exec(QStringLiteral("delete from stu where stuId=5"));
    task.addStudent(QStringLiteral("孤"), g);  // 9; id 5 now has no row

    // Presets, in the order marks overwrite each other.
    auto teshu = [&](int s, int yufen, int bufen, int nopai, int changed) {
        task.addMarks(s, yufen, bufen, nopai, changed);
    };
    teshu(a1, c1, 0, 0, 1);   // pre-assigned and moved by hand: -1
    teshu(b1, 0, c1, 1, 0);   // excluded and held back: 1
    teshu(a2, 0, c1, 0, 0);   // excluded: 2
    teshu(99, c1, c1, 1, 1);  // no such student: ignored
    teshu(5, 0, c1, 1, 0);    // id without a row: ignored
    auto tong = [&](int z, int t, int bt) {
        task.db().exec(QStringLiteral("insert into tong(z,tong,butong) values(?,?,?)"), {z, t, bt});
    };
    // The row for id 77 has no student and is dropped before numbering, so b2 is the first member
    // of apart group 2 and a3 the second.
    tong(2, 0, 77);  // missing student dropped before numbering
    tong(2, 0, b2);
    tong(2, 0, a3);
    tong(1, a1, 0);
    tong(1, 9, 0);

    WorkingSet ws;
    ws.loadAll(task.db());

    // 李四 has ids 1, 3 and 7 (4 is deleted and 8 is spelt with a space), and 王五 has 2 and 6 (5 is
    // in another grade). That gives two groups, the larger of three; 李四 is group 1 because its
    // first member, id 1, comes before id 2.
    EXPECT_EQ(ws.sameNameCount, 2);
    EXPECT_EQ(ws.sameNameSize, 3);
    EXPECT_EQ(ws.stuSameName[a1], 1);  // numbered by the first member
    EXPECT_EQ(ws.sameNameStu[1][1], a1);
    EXPECT_EQ(ws.sameNameStu[1][2], a2);
    EXPECT_EQ(ws.sameNameStu[1][3], a3);
    EXPECT_EQ(ws.stuSameName[b1], 2);
    EXPECT_EQ(ws.sameNameStu[2][2], b2);
    EXPECT_EQ(ws.stuSameName[4], 0);
    EXPECT_EQ(ws.stuSameName[8], 0);
    EXPECT_EQ(ws.stuSameName[5], 0);

    EXPECT_EQ(ws.stuTeshu[a1], kMarkMovedByHand);
    EXPECT_EQ(ws.stuTeshu[b1], kMarkAssignedOrHeld);
    // b2 has no mark row; its kMarkGroup comes from its place in apart group 2.
    EXPECT_EQ(ws.stuTeshu[b2], kMarkGroup);
    EXPECT_EQ(ws.stuTeshu[a2], kMarkExcluded);
    EXPECT_EQ(ws.stuBufen[a2], c1);
    // Only a1 is pre-assigned and only b1 is held back, while b1 and a2 are both excluded, listed
    // as b1 then a2.
    EXPECT_EQ(ws.yufenStu, std::vector<int>{a1});
    EXPECT_EQ(ws.nopaiStu, std::vector<int>{b1});
    EXPECT_EQ(ws.bufenStu, (std::vector<int>{b1, a2}));

    EXPECT_EQ(ws.zMax, 2);
    EXPECT_EQ(ws.zSize, 3);
    EXPECT_EQ(ws.tongStu[1][1], a1);
    EXPECT_EQ(ws.tongStu[1][2], 9);
    EXPECT_EQ(ws.butongStu[2][1], b2);
    EXPECT_EQ(ws.butongStu[2][2], a3);
    EXPECT_EQ(ws.butongStu[2][3], 0);
    EXPECT_EQ(ws.tongStu[2][1], 0);
}

// A task with no grades, students, items or groups leaves every count at zero.
TEST(WorkingSet, EmptyTaskYieldsZeroCounts) {
    test::TaskFixture task;
    WorkingSet ws;
    ws.loadAll(task.db());
    EXPECT_EQ(ws.jiMax, 0);
    EXPECT_EQ(ws.stuMax, 0);
    EXPECT_EQ(ws.fCount, 0);
    EXPECT_EQ(ws.zMax, 0);
    EXPECT_EQ(ws.zSize, 0);
}
