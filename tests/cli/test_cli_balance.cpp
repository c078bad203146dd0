// The balance and layer lines of `qhfb divide` and `qhfb summary`, and `--deep`.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "cli/CliRunner.h"
#include "support/TaskFixture.h"
#include "taskstore/Database.h"

using namespace qhfb;

namespace {

// 初一: 3 classes, 90 students; 初二: 1 class, 5 students. Items 语文 and 数学 (scores), 性别, 等级.
struct CliBalance : ::testing::Test {
    // Kept after SetUp closes the store, so each test can hand the same task file to the tool,
    // which runs as a separate process.
    QString path;
    std::unique_ptr<test::TaskFixture> fx;
    void SetUp() override {
        fx = std::make_unique<test::TaskFixture>();
        const int j1 = fx->addGrade(QStringLiteral("初一"));
        const int j2 = fx->addGrade(QStringLiteral("初二"));
        for (int k = 1; k <= 3; ++k) fx->addClass(j1, QStringLiteral("%1班").arg(k));
        fx->addClass(j2, QStringLiteral("1班"));
        fx->setItems({{QStringLiteral("语文"), 2, 1},
                      {QStringLiteral("数学"), 2, 2},
                      {QStringLiteral("性别"), 1, 3},
                      {QStringLiteral("等级"), 3, 4}});
        // One transaction for all 95 inserts; it is committed before closeData below, so the file
        // the tool opens already holds every student.
        Transaction tx(fx->db());
        // Students 0..89 go to 初一 (90 for its 3 classes) and 90..94 to 初二. Scores stay in range:
        // 语文 600..999, 数学 550..999; for i = 1 they are 637 and 621. 性别 is 女 only when i % 3 == 0,
        // so one in three. 等级 cycles A, D, C, B for i = 0..3, so all four letters occur.
        for (int i = 0; i < 95; ++i)
            fx->addStudent(
                QStringLiteral("生%1").arg(i), i < 90 ? QStringLiteral("初一") : QStringLiteral("初二"),
                {600 + (i * 37) % 400, 550 + (i * 71) % 450,
                 i % 3 ? QStringLiteral("男") : QStringLiteral("女"), QString(QChar(u'A' + (i * 7) % 4))});
        tx.commit();
        path = fx->path();
        // The tool opens the file in its own process, so the fixture's connection is released here
        // rather than held through the test.
        fx->store().closeData();
    }
    void TearDown() override { fx.reset(); }
    test::CliResult run(const QStringList& args) { return test::runCli(args); }
};

// One balance line per grade, anchored at both ends. Each score item has a two-decimal figure and
// a count difference in full-width parentheses, and 性别 and 等级 have one integer each, separated by
// two spaces.
const QRegularExpression kLine(QStringLiteral(
    "^均衡度 (\\S+): 语文 \\d+\\.\\d\\d（有分人数差 \\d+）  数学 \\d+\\.\\d\\d（有分人数差 \\d+）  "
    "性别 \\d+  等级 \\d+$"));
// One layer line per grade. Only the two score items appear, each with its top 10%, top 20% and
// bottom 10% differences.
const QRegularExpression kLayerLine(
    QStringLiteral("^分数层 (\\S+): 语文 前10% 差 \\d+  前20% 差 \\d+  后10% 差 \\d+  "
                   "数学 前10% 差 \\d+  前20% 差 \\d+  后10% 差 \\d+$"));

// The report's lines: per grade its balance line and its layer line.
QStringList reportLines(const QString& out) {
    // Keeps only these two kinds of lines, in output order. Class lines, the seed line and
    // anything else drop out, so divide and summary can be compared on the report alone.
    QStringList lines;
    for (const QString& l : out.split(QLatin1Char('\n')))
        if (l.startsWith(QStringLiteral("均衡度")) || l.startsWith(QStringLiteral("分数层"))) lines << l;
    return lines;
}

}  // namespace

TEST_F(CliBalance, DivideAndSummaryPrintTheBalanceAndLayerLinesOfEveryGrade) {
    const test::CliResult d = run({"divide", path, "--seed", "3"});
    ASSERT_EQ(d.exitCode, 0) << d.err.toStdString();
    const QStringList lines = d.out.split(QLatin1Char('\n'));
    const QStringList balance = reportLines(d.out);
    // Two grades times a balance line and a layer line gives 4.
    ASSERT_EQ(balance.size(), 4) << d.out.toStdString();
    // Even positions hold balance lines and odd positions hold layer lines, so each grade prints
    // its balance line first.
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE((k % 2 ? kLayerLine : kLine).match(balance[k]).hasMatch()) << balance[k].toStdString();
    EXPECT_TRUE(balance[0].startsWith(QStringLiteral("均衡度 初一:")));
    EXPECT_TRUE(balance[1].startsWith(QStringLiteral("分数层 初一:")));
    // Each grade's line follows its class lines: 初一's comes right after its 3班.
    const int at = static_cast<int>(lines.indexOf(balance[0]));
    // Also fails when indexOf returns -1. A value above 0 guarantees lines[at - 1] exists.
    ASSERT_GT(at, 0);
    // Trimmed because a class line may carry leading spaces.
    EXPECT_TRUE(lines[at - 1].trimmed().startsWith(QStringLiteral("3班"))) << lines[at - 1].toStdString();
    // A grade of one class is even by definition.
    EXPECT_EQ(
        balance.mid(2),
        (QStringList{QStringLiteral("均衡度 初二: 语文 0.00（有分人数差 0）  数学 0.00（有分人数差 0）  "
                                    "性别 0  等级 0"),
                     QStringLiteral("分数层 初二: 语文 前10% 差 0  前20% 差 0  后10% 差 0  "
                                    "数学 前10% 差 0  前20% 差 0  后10% 差 0")}));

    // Summary of the file divide just wrote. Its report lines must match divide's word for word.
    const test::CliResult s = run({"summary", path});
    ASSERT_EQ(s.exitCode, 0) << s.err.toStdString();
    EXPECT_EQ(reportLines(s.out), balance);
    // The last grade's layer line is the last thing summary prints.
    EXPECT_TRUE(s.out.trimmed().endsWith(balance[3]));
    // --grade narrows the report to 初二's two lines.
    EXPECT_EQ(reportLines(run({"summary", path, "--grade", "初二"}).out), balance.mid(2));

    const test::CliResult help = run({"--help"});
    EXPECT_TRUE(help.out.contains(QStringLiteral("均衡度：")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("--deep")));
}

TEST_F(CliBalance, DeepReplaysFromTheSeed) {
    // --deep with a fixed seed, run twice on the same file: the whole output must be identical,
    // balance figures included.
    const test::CliResult a = run({"divide", path, "--seed", "8", "--deep"});
    ASSERT_EQ(a.exitCode, 0) << a.err.toStdString();
    const test::CliResult b = run({"divide", path, "--seed", "8", "--deep"});
    EXPECT_EQ(a.out, b.out);
    // The seed alone would replay another division.
    EXPECT_TRUE(a.out.startsWith(QStringLiteral("随机种子: 8（深度均衡）\n"))) << a.out.toStdString();
    EXPECT_EQ(reportLines(a.out).size(), 4);
}

TEST_F(CliBalance, UnmetPresetsFollowTheReportAndTheRunStillSucceeds) {
    // Two students pre-assigned to 1班 and kept apart: the division cannot keep both.
    for (const QStringList& preset : {QStringList{"assign", "--student", "1", "--class", "1"},
                                      QStringList{"assign", "--student", "2", "--class", "1"},
                                      QStringList{"apart", "--student", "1", "--student", "2"}}) {
        const test::CliResult r = run(QStringList{"preset", path} + preset);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const test::CliResult d = run({"divide", path, "--seed", "4"});
    // Exit 0 even though one preset cannot be met.
    EXPECT_EQ(d.exitCode, 0) << d.err.toStdString();
    const QStringList lines = d.out.split(QLatin1Char('\n'));
    // Students 1 and 2, the first two added, are expected to print by name as 生0 and 生1.
    const int at = static_cast<int>(lines.indexOf(QStringLiteral("未满足 初一: 不同班 生0、生1 同在 1班")));
    ASSERT_GT(at, 0) << d.out.toStdString();
    // The unmet line comes right after 初一's layer line, that is, after the report of its grade.
    EXPECT_TRUE(lines[at - 1].startsWith(QStringLiteral("分数层 初一:"))) << lines[at - 1].toStdString();
    // Only the conflicting "apart" preset is reported; the two assignments count as met.
    EXPECT_EQ(d.out.count(QStringLiteral("未满足")), 1);
}
