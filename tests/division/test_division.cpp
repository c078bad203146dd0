// Automatic division of a grade: quotas, caps, presets, hand-move marks, the run and the random source.
#include <gtest/gtest.h>

#include <QFile>
#include <map>
#include <set>

#include "common/ScriptedPrompts.h"
#include "division/Division.h"
#include "division/DivisionRun.h"
#include "division/RandomSource.h"
#include "division/WorkingSet.h"
#include "support/TaskFixture.h"

using namespace qhfb;

namespace {

// A grade 初一 of n students (gender, one score, one level) over classes with the given caps.
struct Grade {
    // Owns the task database for this grade; every helper below reads or writes through it.
    test::TaskFixture task;
    std::vector<int> cls, ids;
    // Everything is built in one transaction. Students start round-robin over the classes: student
    // i goes to cls[i % classes]. Every third student, from i=0, gets 女. Scores follow 400 +
    // (i*53) % 600, so i=1 gives 453 and i=12 gives 436. Levels cycle A to D.
    Grade(int n, const std::vector<int>& caps) {
        Transaction tx(task.db());
        const int g = task.addGrade(QStringLiteral("初一"));
        for (size_t k = 0; k < caps.size(); ++k)
            cls.push_back(task.addClass(g, QStringLiteral("%1班").arg(k + 1), caps[k]));
        task.setItems(
            {{QStringLiteral("性别"), 1, 1}, {QStringLiteral("语文"), 2, 2}, {QStringLiteral("等次"), 3, 3}});
        for (int i = 0; i < n; ++i)
            ids.push_back(task.addStudent(QStringLiteral("生%1").arg(i), QStringLiteral("初一"),
                                          {i % 3 ? QStringLiteral("男") : QStringLiteral("女"),
                                           400 + (i * 53) % 600, QString(QChar(u'A' + i % 4))},
                                          cls[static_cast<size_t>(i) % cls.size()]));
        tx.commit();
    }
    // Marks pass straight to the fixture. changed defaults to 0, so only a test that sets it has a
    // hand-moved student.
    void teshu(int stu, int yufen, int bufen, int nopai, int changed = 0) {
        task.addMarks(stu, yufen, bufen, nopai, changed);
    }
    void group(int z, const std::vector<int>& members, bool together) { task.addGroup(z, members, together); }
    // Reads the stored class, so it sees what the division wrote back rather than the working set.
    int banOf(int stu) {
        return task.db().scalarInt(QStringLiteral("select banId from stu where stuId=?"), {stu});
    }
    // Counts every banId present, so students left with banId 0 get an entry of their own.
    std::map<int, int> sizes() {
        std::map<int, int> m;
        for (Query q = task.db().query(QStringLiteral("select banId, count(*) from stu group by banId"));
             q.next();)
            m[q.intValue(0)] = q.intValue(1);
        return m;
    }
};

}  // namespace

TEST(Division, UncappedClassesShareInRotationOrder) {
    Grade g(103, {0, 0, 0, 0});
    WorkingSet ws;
    ws.loadAll(g.task.db());
    SeededRandom random(5);
    Division division(ws, g.task.db(), random);
    ASSERT_EQ(division.fenbanJi(1), GradeOutcome::Divided);
    // 103 = 4 × 25 + 3. The assertion expects the first class in xuOrder to take 25 and the next
    // three to take 26.
    const std::vector<int> quotas{
        division.banQuota[division.xuOrder[1]], division.banQuota[division.xuOrder[2]],
        division.banQuota[division.xuOrder[3]], division.banQuota[division.xuOrder[4]]};
    EXPECT_EQ(quotas, (std::vector<int>{25, 26, 26, 26}));
    // Without presets every class ends with exactly its quota, and orderId numbers the deal 1..N.
    const auto sizes = g.sizes();
    // banQuota is indexed by class position 1..4, matching cls[k-1] in creation order.
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(sizes.at(g.cls[static_cast<size_t>(k - 1)]), division.banQuota[k]);
    // 103 distinct orderIds, all between 1 and 103, means each student received a deal number of
    // its own.
    EXPECT_EQ(g.task.db().scalarInt(
                  QStringLiteral("select count(distinct orderId) from stu where orderId between 1 and 103")),
              103);
}

TEST(Division, CapsTooSmallRefuseTheGradeButHoldBackStays) {
    // Three caps of 40 hold 120 students. Even with the held-back student left out, 129 remain, so
    // the grade is refused.
    Grade g(130, {40, 40, 40});
    g.teshu(g.ids[0], 0, 0, 1);
    WorkingSet ws;
    ws.loadAll(g.task.db());
    SeededRandom random(1);
    ScriptedPrompts prompts;
    Division division(ws, g.task.db(), random, &prompts);
    // Read before the run so the refused grade can be checked as untouched.
    const int before = g.banOf(g.ids[1]);
    EXPECT_EQ(division.fenbanJi(1), GradeOutcome::CapsTooSmall);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0],
              QStringLiteral("初一 学生数比各班预设人数总和多，请修改后再对该级进行分班。"));
    EXPECT_EQ(g.banOf(g.ids[0]), 0);       // held back: out of its class all the same
    EXPECT_EQ(g.banOf(g.ids[1]), before);  // everything else as it was
}

TEST(Division, CapsOfZeroOrLessAreNoCaps) {
    // A negative cap used to make the deal walk forever; one class capped at 10 keeps its cap.
    Grade g(40, {-5, 10, 0});
    WorkingSet ws;
    ws.loadAll(g.task.db());
    SeededRandom random(3);
    Division division(ws, g.task.db(), random);
    ASSERT_EQ(division.fenbanJi(1), GradeOutcome::Divided);
    const auto sizes = g.sizes();
    EXPECT_EQ(sizes.at(g.cls[1]), 10);
    EXPECT_EQ(sizes.at(g.cls[0]) + sizes.at(g.cls[2]), 30);
}

TEST(Division, PresetsAreMetOverManyDraws) {
    // Each seed builds a fresh grade, so a preset that only holds by luck on one draw sequence
    // fails on another.
    for (std::uint64_t seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
        Grade g(60, {0, 0, 0, 0});
        const auto& s = g.ids;
        g.teshu(s[0], g.cls[2], 0, 0);          // pre-assigned
        g.teshu(s[1], 0, g.cls[1], 0);          // excluded from class 2
        g.teshu(s[2], g.cls[0], 0, 1);          // pre-assigned but held back
        g.teshu(s[3], 0, 0, 0, 1);              // moved by hand earlier
        g.group(1, {s[4], s[5], s[6]}, false);  // apart
        g.group(2, {s[7], s[8]}, true);         // together
        // Two students get the same name; the assertions expect them to end in different classes.
        g.task.db().exec(QStringLiteral("update stu set 姓名='同名' where stuId in (?,?)"), {s[9], s[10]});
        WorkingSet ws;
        ws.loadAll(g.task.db());
        SeededRandom random(seed);
        Division division(ws, g.task.db(), random);
        ASSERT_EQ(division.fenbanJi(1), GradeOutcome::Divided);
        EXPECT_EQ(g.banOf(s[0]), g.cls[2]) << seed;
        EXPECT_NE(g.banOf(s[1]), g.cls[1]) << seed;
        // Holding back wins over the pre-assignment to cls[0]: the student ends with banId 0.
        EXPECT_EQ(g.banOf(s[2]), 0) << seed;
        EXPECT_EQ(std::set<int>({g.banOf(s[4]), g.banOf(s[5]), g.banOf(s[6])}).size(), 3u) << seed;
        EXPECT_EQ(g.banOf(s[7]), g.banOf(s[8])) << seed;
        EXPECT_NE(g.banOf(s[9]), g.banOf(s[10])) << seed;
        // The run is expected to clear every hand-move mark, s[3]'s included.
        EXPECT_EQ(g.task.db().scalarInt(QStringLiteral("select count(*) from teshu where changed>0")), 0)
            << seed;
    }
}

TEST(Division, SingleClassAndEmptyGrade) {
    Grade g(12, {0});
    g.teshu(g.ids[0], 0, g.cls[0], 0);  // cannot be met: there is no other class
    // The second grade has no classes and no students; it is expected in r.empty, not among the
    // refusals.
    g.task.addGrade(QStringLiteral("初二"));
    WorkingSet ws;
    ws.loadAll(g.task.db());
    SeededRandom random(9);
    ScriptedPrompts prompts;
    const RunResult r = runDivision(ws, g.task.db(), {1, 2}, random, &prompts);
    EXPECT_EQ(r.divided, std::vector<int>{1});
    EXPECT_EQ(r.empty, std::vector<int>{2});
    // All 12 students still land in the only class and no prompt appears, so the exclusion that
    // cannot be met is dropped without a word.
    EXPECT_EQ(g.sizes().at(g.cls[0]), 12);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST(Division, RunDividesChosenGradesInIdOrderAndReportsRefusals) {
    // Grade 1 has 20 students in two uncapped classes. Grade 2 puts 5 students into one class
    // capped at 3 and is expected to be refused. 初三 is created but not chosen, so it appears in no
    // list.
    Grade g(20, {0, 0});
    const int second = g.task.addGrade(QStringLiteral("初二"));
    const int c = g.task.addClass(second, QStringLiteral("1班"), 3);
    for (int i = 0; i < 5; ++i) g.task.addStudent(QStringLiteral("乙"), QStringLiteral("初二"), {}, c);
    g.task.addGrade(QStringLiteral("初三"));
    WorkingSet ws;
    ws.loadAll(g.task.db());
    SeededRandom random(2);
    ScriptedPrompts prompts;
    // Grades are passed as {2, 1}, yet handed expects {1, 2}, so the run orders them by grade id.
    const RunResult r = runDivision(ws, g.task.db(), {2, 1}, random, &prompts);
    EXPECT_EQ(r.handed, (std::vector<int>{1, 2}));
    EXPECT_EQ(r.divided, std::vector<int>{1});
    EXPECT_EQ(r.refused, std::vector<int>{2});
    EXPECT_TRUE(r.partial);
    // Expected to be 2 even though grade 2 was refused.
    EXPECT_EQ(r.lastDivided, 2);
    // The single prompt is grade 2's refusal.
    EXPECT_EQ(prompts.shown.size(), 1);
}

TEST(Division, RandomSourcesReplay) {
    // A draws list answers 1 + x mod n and starts again when used up.
    ListedDraws listed({7, 0, 12});
    // Traced with the list 7, 0, 12: 1+7%4=4, 1+0%4=1, 1+12%5=3. The list then restarts: 1+7%3=2,
    // 1+0%1=1, 1+12%10=3.
    const std::vector<std::pair<int, int>> draws{{4, 4}, {4, 1}, {5, 3}, {3, 2}, {1, 1}, {10, 3}};
    for (const auto& [n, expected] : draws) EXPECT_EQ(listed.draw(n), expected) << n;
    // The same seed gives the same draws; every draw is in range.
    SeededRandom a(123), b(123);
    // Two sources on one seed are compared draw by draw; n=1 leaves only 1 as a possible draw.
    for (int n : {1, 2, 3, 7, 60, 1000}) {
        const int x = a.draw(n);
        EXPECT_EQ(x, b.draw(n));
        EXPECT_GE(x, 1);
        EXPECT_LE(x, n);
    }
    EXPECT_EQ(SeededRandom(77).describe(), QStringLiteral("随机种子: 77"));
    test::TempDir dir;
    QFile file(dir.path(QStringLiteral("draws.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Spaces, tabs and newlines all separate values, and repeated separators are accepted.
    file.write("3  5\n 8\t13\n");
    file.close();
    std::vector<std::uint64_t> values;
    QString error;
    ASSERT_TRUE(ListedDraws::readFile(file.fileName(), values, error));
    EXPECT_EQ(values, (std::vector<std::uint64_t>{3, 5, 8, 13}));
    file.open(QIODevice::WriteOnly);
    // A negative value makes readFile fail.
    file.write("3 -1");
    file.close();
    EXPECT_FALSE(ListedDraws::readFile(file.fileName(), values, error));
}
