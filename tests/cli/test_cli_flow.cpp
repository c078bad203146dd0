// A whole task through the command-line tool: sheets in, division, review, move, export.
#include <gtest/gtest.h>

#include <QFile>

#include "cli/CliRunner.h"
#include "exchange/Workbook.h"
#include "support/TestSupport.h"
#include "taskstore/TaskStore.h"

using namespace qhfb;

namespace {

class CliFlow : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureCoreApp();
        task = dir.path(QStringLiteral("t.qhfb"));
        WorkbookBuilder classes;
        // The 人数 column is left empty for every class.
        const QStringList rows[] = {{"年级", "班级", "人数"},
                                    {"初一", "1班", ""},
                                    {"初一", "2班", ""},
                                    {"初一", "3班", ""},
                                    {"初二", "1班", ""}};
        // Row 1 holds the titles and class rows follow from row 2.
        int r = 1;
        for (const QStringList& row : rows) {
            for (int c = 0; c < row.size(); ++c) classes.setText(r, c + 1, row[c]);
            ++r;
        }
        ASSERT_TRUE(classes.save(dir.path(QStringLiteral("classes.xlsx")), WorkbookBuilder::Format::Xlsx));

        WorkbookBuilder students;
        const QStringList titles{"姓名", "年级", "性别", "语文", "数学"};
        for (int c = 0; c < titles.size(); ++c) students.setText(1, c + 1, titles[c]);
        // Ten family characters. Student i is named family.at(i % 10) + 同学i, so i = 0 is 赵同学0, i =
        // 1 is 钱同学1 and i = 59 is 陈同学59.
        const QString family = QStringLiteral("赵钱孙李周吴郑王冯陈");
        for (int i = 0; i < 60; ++i) {
            students.setText(i + 2, 1, family.at(i % 10) + QStringLiteral("同学%1").arg(i));
            // Students 0..49 go to 初一 across its 3 classes, and 50..59 to 初二.
            students.setText(i + 2, 2, i < 50 ? QStringLiteral("初一") : QStringLiteral("初二"));
            students.setText(i + 2, 3, i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
            students.setNumber(i + 2, 4, 60 + (i * 7) % 40);
            // 数学 has a fractional part: 50.5 + (i * 13) % 50, so i = 1 gives 63.5.
            students.setNumber(i + 2, 5, 50.5 + (i * 13) % 50);
        }
        // Students are saved as .xls while classes were saved as .xlsx, so the import reads both
        // formats.
        ASSERT_TRUE(students.save(dir.path(QStringLiteral("students.xls")), WorkbookBuilder::Format::Xls));

        ASSERT_EQ(run({"new", task}).exitCode, 0);
        ASSERT_EQ(run({"import-classes", task, dir.path(QStringLiteral("classes.xlsx"))}).exitCode, 0);
        ASSERT_EQ(run({"import-students", task, dir.path(QStringLiteral("students.xls"))}).exitCode, 0);
    }

    test::CliResult run(const QStringList& args) { return test::runCli(args); }

    // stuId -> banId of every student, read directly from the task file.
    QList<int> classes() {
        // A fresh store each call, closed before returning, so the next tool run finds the file
        // free. Entry k is the class of student k + 1.
        TaskStore store(dir.root());
        // EXPECT, since ASSERT cannot be used in a function returning a value.
        EXPECT_TRUE(store.loadDataFile(task).ok());
        QList<int> out;
        for (Query q = store.db().query(QStringLiteral("select banId from stu order by stuId")); q.next();)
            out << q.intValue(0);
        store.closeData();
        return out;
    }

    test::TempDir dir;
    QString task;
};

}  // namespace

TEST_F(CliFlow, DivisionReplaysFromItsSeedAndFromADrawsFile) {
    // Fixed seed. The seed appears in the output and the assigned classes are read back from the
    // file.
    const test::CliResult first = run({"divide", task, "--seed", "12345"});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("12345")));
    EXPECT_TRUE(first.out.contains(QStringLiteral("初一"))) << first.out.toStdString();
    const QList<int> seeded = classes();
    EXPECT_FALSE(seeded.contains(0));  // every student has a class

    // The same seed on the same file must give exactly the same classes.
    ASSERT_EQ(run({"divide", task, "--seed", "12345"}).exitCode, 0);
    EXPECT_EQ(classes(), seeded);

    QFile draws(dir.path(QStringLiteral("draws.txt")));
    ASSERT_TRUE(draws.open(QIODevice::WriteOnly));
    // A draws file in place of a seed. Dividing twice from it must give the same classes both
    // times.
    draws.write("3 0 7\n11\n");
    draws.close();
    ASSERT_EQ(run({"divide", task, "--draws", draws.fileName()}).exitCode, 0);
    const QList<int> fromFile = classes();
    ASSERT_EQ(run({"divide", task, "--draws", draws.fileName()}).exitCode, 0);
    EXPECT_EQ(classes(), fromFile);

    // Without a seed the tool still prints the one it drew, so the run can be replayed.
    const test::CliResult unseeded = run({"divide", task, "--grade", "初一"});
    ASSERT_EQ(unseeded.exitCode, 0);
    EXPECT_TRUE(unseeded.out.contains(QStringLiteral("随机种子")));
}

TEST_F(CliFlow, ReviewMoveAndExportAfterADivision) {
    ASSERT_EQ(run({"divide", task, "--seed", "1"}).exitCode, 0);
    const test::CliResult summary = run({"summary", task});
    ASSERT_EQ(summary.exitCode, 0) << summary.err.toStdString();
    EXPECT_TRUE(summary.out.contains(QStringLiteral("3班")));

    const QList<int> before = classes();
    // Any class other than student 1's. If student 1 is in 1班 the target is 2, otherwise 1; for
    // example, before[0] == 3 gives 1.
    const int target = before[0] == 1 ? 2 : 1;
    const test::CliResult moved =
        run({"move", task, "--student", "1", "--to", QString::number(target), "--swap"});
    ASSERT_EQ(moved.exitCode, 0) << moved.err.toStdString();
    const QList<int> after = classes();
    EXPECT_EQ(after[0], target);
    EXPECT_EQ(after.count(target), before.count(target));  // an exchange keeps the class sizes

    const QString htm = dir.path(QStringLiteral("名单.htm"));
    // Exports only 初一's student list to an .htm page, read back below as UTF-8.
    ASSERT_EQ(run({"export", task, "--what", "students", "--grade", "初一", "--out", htm}).exitCode, 0);
    QFile f(htm);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(page.contains(QStringLiteral("赵同学0")));
    EXPECT_FALSE(page.contains(QStringLiteral("陈同学59")));  // 初二 is not in the export
}

TEST_F(CliFlow, MovesAreUndoneLastFirstUntilTheNextDivision) {
    ASSERT_EQ(run({"divide", task, "--seed", "3"}).exitCode, 0);
    const QList<int> divided = classes();
    // The class to move a student into. It is taken from the division, not the current state, so
    // it stays fixed across the moves.
    auto other = [&](int stu) { return divided[stu - 1] == 1 ? 2 : 1; };
    ASSERT_EQ(run({"move", task, "--student", "1", "--to", QString::number(other(1))}).exitCode, 0);
    const QList<int> afterFirst = classes();
    // The second move is a swap, so undoing it must restore both students.
    ASSERT_EQ(run({"move", task, "--student", "2", "--to", QString::number(other(2)), "--swap"}).exitCode, 0);

    // Each undo prints what it restores and brings back the classes before its move.
    test::CliResult undo = run({"move", "--undo", task});
    ASSERT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    // The last move is undone first. Student 2 (i = 1) is 钱同学1.
    EXPECT_TRUE(undo.out.startsWith(QStringLiteral("撤销：钱同学1 从 "))) << undo.out.toStdString();
    EXPECT_TRUE(undo.out.contains(QStringLiteral("；"))) << undo.out.toStdString();  // the partner too
    // After undoing the swap, the classes are as they were after the first, plain move.
    EXPECT_EQ(classes(), afterFirst);
    undo = run({"move", "--undo", task});
    ASSERT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_EQ(classes(), divided);
    undo = run({"move", "--undo", task});
    // The history is empty now: exit 1 with the tool's message.
    EXPECT_EQ(undo.exitCode, 1);
    EXPECT_EQ(undo.err.trimmed(), QStringLiteral("没有可以撤销的调班。"));

    // A new division leaves nothing to undo.
    ASSERT_EQ(run({"move", task, "--student", "1", "--to", QString::number(other(1))}).exitCode, 0);
    // A move followed by a new division. The division clears the move history.
    ASSERT_EQ(run({"divide", task, "--seed", "3"}).exitCode, 0);
    EXPECT_EQ(run({"move", "--undo", task}).exitCode, 1);
    // Without a task file the command line itself is incomplete: exit 2, not 1.
    EXPECT_EQ(run({"move", "--undo"}).exitCode, 2);
}
