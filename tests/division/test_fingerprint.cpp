// The fingerprint of what a division reads, the replay that checks a public division and the record
// a run leaves for the publication list.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "division/DivisionRun.h"
#include "division/Fingerprint.h"
#include "division/RandomSource.h"
#include "division/Replay.h"
#include "division/RunRecord.h"
#include "division/WorkingSet.h"
#include "support/TaskFixture.h"

using namespace qhfb;

namespace {

// Two grades: 初一 of 40 students in three classes (gender, a score, a level, and a remark that does
// not count; the last student scored 0), 初二 of 6 in one class. One pre-assignment, one apart group.
struct School {
    // The fixture owns the task database; `db()` below and every case reach the data through it.
    test::TaskFixture task;
    // Grade ids returned by `addGrade`; the fingerprint and the runs name grades by these ids, not
    // by their names.
    int chuyi = 0, chuer = 0;
    // `cls` holds the three 初一 class ids in creation order, so `cls[0]` is 1班. `ids[i]` is the
    // student 生i of 初一.
    std::vector<int> cls, ids;
    School() {
        // Everything below is written inside one transaction and committed by `tx.commit()` at the
        // end of the constructor.
        Transaction tx(task.db());
        chuyi = task.addGrade(QStringLiteral("初一"));
        chuer = task.addGrade(QStringLiteral("初二"));
        for (int k = 1; k <= 3; ++k) cls.push_back(task.addClass(chuyi, QStringLiteral("%1班").arg(k)));
        const int other = task.addClass(chuer, QStringLiteral("1班"));
        // The last number of each item is its stored priority R, which the cases below swap, scale
        // or set to 9999. 备注 carries 9999, the value the "a factor stops counting" case gives 等次
        // to take it out of the division.
        task.setItems({{QStringLiteral("性别"), 1, 1},
                       {QStringLiteral("语文"), 2, 2},
                       {QStringLiteral("等次"), 3, 3},
                       {QStringLiteral("备注"), 3, 9999}});
        // Genders alternate (even i 女, odd 男) and levels cycle A, B, C. Scores are 500 +
        // (i*37)%500, for example i=1 gives 537 and i=14 gives 500+518%500 = 518. Student 39 alone
        // gets 0, so emptying that 0 to NULL is a distinct input.
        for (int i = 0; i < 40; ++i)
            ids.push_back(task.addStudent(QStringLiteral("生%1").arg(i), QStringLiteral("初一"),
                                          {i % 2 ? QStringLiteral("男") : QStringLiteral("女"),
                                           i == 39 ? 0 : 500 + (i * 37) % 500, QString(QChar(u'A' + i % 3)),
                                           QStringLiteral("无")}));
        // The 初二 students all start in that grade's single class and share the same values, so
        // only changes across the grade reach them.
        for (int i = 0; i < 6; ++i)
            task.addStudent(QStringLiteral("乙%1").arg(i), QStringLiteral("初二"),
                            {QStringLiteral("男"), 700, QStringLiteral("A")}, other);
        // The `addMarks` columns, as the cases below use them, are: pre-assigned class, excluded
        // class, hold-back, and an optional hand-move mark. Here 生0 is pre-assigned to 2班.
        task.addMarks(ids[0], cls[1], 0, 0);
        // The last argument false makes group 1 an apart group; the "a together group" case passes
        // true.
        task.addGroup(1, {ids[1], ids[2]}, false);
        tx.commit();
    }
    Database& db() { return task.db(); }
    // Covers 初一 only; the `deep` switch is part of what is fingerprinted.
    QString fingerprint(bool deep = false) { return divisionFingerprint(db(), {chuyi}, deep); }
    // Maps the class of every student of both grades, read straight from `stu`, so a test can
    // compare whole class lists before and after.
    std::map<int, int> classes() {
        std::map<int, int> m;
        for (Query q = db().query(QStringLiteral("select stuId, banId from stu order by stuId")); q.next();)
            m[q.intValue(0)] = q.intValue(1);
        return m;
    }
    // Each call loads a fresh `WorkingSet` from the current database, so a second run starts from
    // what the first one wrote. The seed makes the draws repeatable.
    RunResult divide(std::uint64_t seed, bool deep) {
        WorkingSet ws;
        ws.loadAll(db());
        SeededRandom random(seed);
        RunOptions options;
        options.deep = deep;
        return runDivision(ws, db(), {chuyi}, random, nullptr, {}, options);
    }
};

}  // namespace

// Each case changes one thing in a fresh school and states whether the fingerprint must differ
// from the one taken just before.
TEST(Fingerprint, EveryInputOfTheDivisionChangesItAndNothingElseDoes) {
    struct Case {
        const char* what;
        std::function<void(School&)> change;
        bool changes;
    };
    // The false cases are what the division does not read: an uncounted item, a student's current
    // class, the hand-move mark, scores of another grade, and priorities multiplied by 10, which
    // keeps their order. Only the order of R matters, not its values.
    const std::vector<Case> cases = {
        {"a score", [](School& s) { s.db().exec("update stu set 语文=语文+1 where stuId=?", {s.ids[5]}); }, true},
        {"a level", [](School& s) { s.db().exec("update stu set 等次='D' where stuId=?", {s.ids[5]}); }, true},
        {"a gender", [](School& s) { s.db().exec("update stu set 性别='女' where stuId=?", {s.ids[1]}); }, true},
        {"a score of 0 emptied", [](School& s) { s.db().exec("update stu set 语文=null where stuId=?", {s.ids[39]}); }, true},
        {"a name", [](School& s) { s.db().exec("update stu set 姓名='新名' where stuId=?", {s.ids[7]}); }, true},
        {"a student leaves", [](School& s) { s.db().exec("update stu set state=1 where stuId=?", {s.ids[7]}); }, true},
        {"a new student", [](School& s) { s.task.addStudent("新生", "初一", {"男", 600, "B"}); }, true},
        {"a class cap", [](School& s) { s.db().exec("update ban set stuNum=20 where banid=?", {s.cls[0]}); }, true},
        {"a class name", [](School& s) { s.db().exec("update ban set banName='甲班' where banid=?", {s.cls[2]}); }, true},
        {"a new class", [](School& s) { s.task.addClass(s.chuyi, "4班"); }, true},
        {"the grade's name",
         [](School& s) {
             // The grade's name is stored both in `ji` and as text in each student's 年级, so both
             // are renamed to keep the students in the grade.
             s.db().exec("update ji set jiName='七年级' where jiid=?", {s.chuyi});
             s.db().exec("update stu set 年级='七年级' where 年级='初一'");
         },
         true},
        {"the factors' order", [](School& s) { s.db().exec("update F set R=case R when 2 then 3 when 3 then 2 else R end"); }, true},
        {"a factor stops counting", [](School& s) { s.db().exec("update F set R=9999 where FName='等次'"); }, true},
        {"a factor's kind", [](School& s) { s.db().exec("update F set FMode=3 where FName='语文'"); }, true},
        {"a pre-assignment", [](School& s) { s.task.addMarks(s.ids[9], s.cls[2], 0, 0); }, true},
        {"an exclusion", [](School& s) { s.task.addMarks(s.ids[9], 0, s.cls[2], 0); }, true},
        {"a hold-back", [](School& s) { s.task.addMarks(s.ids[9], 0, 0, 1); }, true},
        {"a together group", [](School& s) { s.task.addGroup(2, {s.ids[10], s.ids[11]}, true); }, true},
        {"a member of a group", [](School& s) { s.task.addGroup(1, {s.ids[12]}, false); }, true},
        // A group elsewhere still takes a draw of the division.
        {"a group of another grade", [](School& s) { s.task.addGroup(2, {41, 42}, false); }, true},
        {"a remark that does not count",
         [](School& s) { s.db().exec("update stu set 备注='转学' where stuId=?", {s.ids[5]}); },
         false},
        {"a class", [](School& s) { s.db().exec("update stu set banId=? where stuId=?", {s.cls[2], s.ids[5]}); }, false},
        {"a hand-move mark", [](School& s) { s.task.addMarks(s.ids[6], 0, 0, 0, 1); }, false},
        {"a score of another grade", [](School& s) { s.db().exec("update stu set 语文=1 where 年级='初二'"); }, false},
        {"the stored priority numbers alone",
         [](School& s) { s.db().exec("update F set R=R*10 where R>0 and R<9999"); },
         false},
    };
    // A fresh `School` per case keeps changes from piling up, so each comparison sees a single
    // change.
    for (const Case& c : cases) {
        School s;
        const QString before = s.fingerprint();
        c.change(s);
        // The inequality is compared with the expected flag, so an unexpected change fails just as
        // a missing one does.
        EXPECT_EQ(s.fingerprint() != before, c.changes) << c.what;
    }

    School s;
    EXPECT_NE(s.fingerprint(true), s.fingerprint(false)) << "the deep switch";
    // Adding 初二 to the divided grades gives another fingerprint, even though 初二 is set up the same
    // way each time.
    EXPECT_NE(divisionFingerprint(s.db(), {s.chuyi, s.chuer}, false), s.fingerprint()) << "the grades";
    // Grades count by id, however they are named on the command line.
    EXPECT_EQ(divisionFingerprint(s.db(), {s.chuer, s.chuyi, s.chuyi}, false),
              divisionFingerprint(s.db(), {s.chuyi, s.chuer}, false));
}

// The run rewrites classes and clears the hand-move mark. The fingerprint must still equal the one
// taken before, both as `run.fingerprint` and when read again afterwards, because it covers only
// the inputs of the division.
TEST(Fingerprint, RunningTheDivisionLeavesItAsItWas) {
    for (const bool deep : {false, true}) {
        School s;
        s.task.addMarks(s.ids[8], 0, 0, 1);     // held back: the run takes him out of his class
        s.task.addMarks(s.ids[6], 0, 0, 0, 1);  // moved by hand: the run clears the mark
        const QString before = s.fingerprint(deep);
        // Seed 11 here and seed 12 below: the fingerprint must not depend on the draws either.
        const RunResult run = s.divide(11, deep);
        ASSERT_EQ(run.divided, std::vector<int>{s.chuyi});
        EXPECT_EQ(run.fingerprint, before) << deep;
        EXPECT_EQ(s.fingerprint(deep), before) << deep;
        // A second run on the data the first one wrote still reports the original fingerprint.
        EXPECT_EQ(s.divide(12, deep).fingerprint, before) << deep;
    }
}

TEST(Fingerprint, ShortFormsAndLines) {
    // The full fingerprint is the 64 upper-case hex digits of the SHA-256 of the text.
    const QString hex = fingerprintOfText(QStringLiteral("abc"));
    // SHA-256 of "abc".
    EXPECT_EQ(hex, QStringLiteral("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    // The short form keeps the first 16 digits in four groups of four, joined by dashes and
    // followed by an ellipsis.
    EXPECT_EQ(shortFingerprint(hex), QStringLiteral("BA78-16BF-8F01-CFEA…"));
    EXPECT_EQ(fingerprintLine(hex), QStringLiteral("数据指纹 BA78-16BF-8F01-CFEA…"));
    EXPECT_EQ(seedLine(9433432, true), QStringLiteral("随机种子：9433432（深度均衡）"));
    EXPECT_EQ(seedLine(5, false), QStringLiteral("随机种子：5"));
    // Matching ignores case and accepts "..." for the ellipsis, spaces for dashes, or the full
    // hash. It refuses a differing digit, fewer than 16 digits, empty input and a hash that is too
    // long.
    const struct {
        const char* given;
        bool matches;
    } forms[] = {{"BA78-16BF-8F01-CFEA…", true},
                 {"ba78-16bf-8f01-cfea...", true},
                 {"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", true},
                 {"BA78 16BF 8F01 CFEA", true},
                 {"BA78-16BF-8F01-CFEB…", false},
                 {"BA78-16BF-8F01…", false},  // too short to name a division
                 {"", false},
                 {"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD00", false}};
    for (const auto& f : forms)
        EXPECT_EQ(fingerprintMatches(QString::fromUtf8(f.given), hex), f.matches) << f.given;
}

// A public division is checked by dividing again with the same seed and listing every student
// whose stored class differs from the replayed one.
TEST(Replay, SameSeedGivesSameClassesAndAHandMoveIsFound) {
    for (const bool deep : {false, true}) {
        School s;
        s.divide(2024, deep);
        // Moved by hand afterwards (the class and the mark, as a manual move leaves them).
        const int moved = s.ids[20];
        const auto divided = s.classes();
        // Picks a class other than the one the seed gave: 2班 if the student is in 1班, otherwise
        // 1班.
        const int other = divided.at(moved) == s.cls[0] ? s.cls[1] : s.cls[0];
        s.db().exec("update stu set banId=? where stuId=?", {other, moved});
        // The mark is set too, since the hand-move mark does not enter the fingerprint and the
        // replay must still find the student.
        s.task.addMarks(moved, 0, 0, 0, 1);

        WorkingSet ws;
        ws.loadAll(s.db());
        SeededRandom random(2024);
        RunOptions options;
        options.deep = deep;
        // The same seed and `deep` switch as the run at the top of the loop; a different seed
        // would report many students.
        const std::vector<ClassChange> changes = replayAndCompare(ws, s.db(), {s.chuyi}, random, options);
        ASSERT_EQ(changes.size(), 1u) << deep;
        EXPECT_EQ(changes[0].stuId, moved);
        EXPECT_EQ(changes[0].name, QStringLiteral("生20"));
        EXPECT_EQ(changes[0].grade, QStringLiteral("初一"));
        // `banName` is indexed by class id. `inFile` is the class now stored and `replayed` is the
        // class the seed gives.
        EXPECT_EQ(changes[0].inFile, ws.banName[static_cast<size_t>(other)]);
        EXPECT_EQ(changes[0].replayed, ws.banName[static_cast<size_t>(divided.at(moved))]);
        // The replay writes the seed's classes back, so the hand move is undone in the database.
        EXPECT_EQ(s.classes(), divided) << "the replay gives the seed's classes";
    }
}

// No record exists before the first run. A run of two grades gives each grade its own record,
// listing both grades and the run's seed, `deep` switch and fingerprint.
TEST(RunRecord, EachDividedGradeKeepsItsRunsSeedDeepSwitchAndFingerprint) {
    School s;
    EXPECT_FALSE(runRecordOf(s.db(), QStringLiteral("初一")));
    WorkingSet ws;
    ws.loadAll(s.db());
    SeededRandom random(31);
    RunOptions options;
    options.deep = true;
    const RunResult run = runDivision(ws, s.db(), {s.chuyi, s.chuer}, random, nullptr, {}, options);
    for (const QString& grade : {QStringLiteral("初一"), QStringLiteral("初二")}) {
        const auto r = runRecordOf(s.db(), grade);
        ASSERT_TRUE(r) << grade.toStdString();
        EXPECT_EQ(r->grades, (QStringList{QStringLiteral("初一"), QStringLiteral("初二")}));
        EXPECT_EQ(r->seed, QStringLiteral("31"));
        EXPECT_TRUE(r->deep);
        EXPECT_EQ(r->fingerprint, run.fingerprint);
        // The time of the division is stored as text of 16 characters.
        EXPECT_EQ(r->dividedAt.size(), 16);
    }
    // A later run of one grade replaces that grade's record only; draws from a file have no seed.
    ListedDraws draws({1, 2, 3});
    // A fresh working set, so the second run starts from the classes the first one wrote.
    WorkingSet ws2;
    ws2.loadAll(s.db());
    // Runs with the default options and draws taken from the list instead of a seeded source,
    // which is why the record keeps an empty seed.
    runDivision(ws2, s.db(), {s.chuer}, draws);
    EXPECT_EQ(runRecordOf(s.db(), QStringLiteral("初二"))->seed, QString());
    EXPECT_EQ(runRecordOf(s.db(), QStringLiteral("初二"))->grades, QStringList{QStringLiteral("初二")});
    // 初一 keeps the record of the first run because the later run divided 初二 only.
    EXPECT_EQ(runRecordOf(s.db(), QStringLiteral("初一"))->seed, QStringLiteral("31"));
}
