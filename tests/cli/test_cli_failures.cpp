// What qhfb says and does when a task cannot be worked on: no students, a full disk, a grade named twice.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "cli/CliRunner.h"
#include "exchange/Workbook.h"
#include "support/TestSupport.h"

using namespace qhfb;

namespace {

// An empty array when the file cannot be opened. Tests compare these bytes before and after a run
// to show the tool left the file untouched.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CliFailures : public ::testing::Test {
protected:
    void SetUp() override { test::ensureCoreApp(); }

    test::CliResult run(const QStringList& args) { return test::runCli(args); }

    // A task with two grades of divided students.
    QString taskWithStudents(const QString& path) {
        WorkbookBuilder classes;
        // A title row, then three classes. WorkbookBuilder cells are numbered from 1, hence r + 1
        // and c + 1.
        const QStringList rows[] = {{"年级", "班级"}, {"初一", "1班"}, {"初一", "2班"}, {"初二", "1班"}};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 2; ++c) classes.setText(r + 1, c + 1, rows[r][c]);
        EXPECT_TRUE(classes.save(dir.path(QStringLiteral("classes.xlsx")), WorkbookBuilder::Format::Xlsx));
        WorkbookBuilder students;
        const QStringList titles{"姓名", "年级", "性别", "语文"};
        for (int c = 0; c < titles.size(); ++c) students.setText(1, c + 1, titles[c]);
        // Students 0..29 go to 初一 and 30..39 to 初二. 语文 is 60 + (i * 7) % 40, so 60..99; for i = 6
        // it is 62.
        for (int i = 0; i < 40; ++i) {
            students.setText(i + 2, 1, QStringLiteral("学生%1").arg(i));
            students.setText(i + 2, 2, i < 30 ? QStringLiteral("初一") : QStringLiteral("初二"));
            students.setText(i + 2, 3, i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
            students.setNumber(i + 2, 4, 60 + (i * 7) % 40);
        }
        EXPECT_TRUE(students.save(dir.path(QStringLiteral("students.xlsx")), WorkbookBuilder::Format::Xlsx));
        // EXPECT rather than ASSERT: gtest's fatal assertions can only be used in functions
        // returning void, and this helper returns the path.
        EXPECT_EQ(run({"new", path}).exitCode, 0);
        EXPECT_EQ(run({"import-classes", path, dir.path(QStringLiteral("classes.xlsx"))}).exitCode, 0);
        EXPECT_EQ(run({"import-students", path, dir.path(QStringLiteral("students.xlsx"))}).exitCode, 0);
        return path;
    }

    test::TempDir dir;
};

TEST_F(CliFailures, DivideWithoutAStudentTableSaysSoAndChangesNothing) {
    const QString task = dir.path(QStringLiteral("empty.qhfb"));
    ASSERT_EQ(run({"new", task}).exitCode, 0);
    // Snapshot of the fresh, empty task. The failed divide must leave these bytes unchanged.
    const QByteArray before = bytesOf(task);
    const test::CliResult r = run({"divide", task, "--seed", "1"});
    EXPECT_NE(r.exitCode, 0);
    // The tool's own text, not the raw SQLite error about a missing table.
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("没有学生数据"));
    EXPECT_FALSE(r.err.contains(QStringLiteral("no such table")));
    EXPECT_EQ(bytesOf(task), before);
}

TEST_F(CliFailures, AGradeNamedTwiceCountsOnce) {
    const QString task = taskWithStudents(dir.path(QStringLiteral("t.qhfb")));
    ASSERT_EQ(run({"divide", task, "--seed", "7"}).exitCode, 0);
    const test::CliResult once = run({"summary", task, "--grade", "初一"});
    // The same grade given twice must give exactly the one-grade output, with a single header.
    const test::CliResult twice = run({"summary", task, "--grade", "初一", "--grade", "初一"});
    ASSERT_EQ(twice.exitCode, 0) << twice.err.toStdString();
    EXPECT_TRUE(twice.out.startsWith(QStringLiteral("初一 年级分班数据统计:\n"))) << twice.out.toStdString();
    EXPECT_EQ(twice.out, once.out);
}

// A division on a disk without free space: a small memory file system filled to the last byte.
TEST_F(CliFailures, ADivisionOnAFullDiskIsToldInChineseAndLeavesTheTaskWhole) {
    const QString task = taskWithStudents(dir.path(QStringLiteral("t.qhfb")));
    const QString disk = dir.path(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    // Mounting needs root. Elsewhere the test is skipped rather than failed.
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=1m"), QStringLiteral("tmpfs"), disk}) != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    // The destructor runs on every way out of the test, including a failed ASSERT below, so the
    // tmpfs is always unmounted.
    struct Unmount {
        QString at;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {at}); }
    } unmount{disk};

    const QString full = QDir(disk).filePath(QStringLiteral("t.qhfb"));
    // The task is copied in first, while there is still room for it.
    ASSERT_TRUE(QFile::copy(task, full));
    {
        QFile filler(QDir(disk).filePath(QStringLiteral("filler")));
        // Unbuffered, so each write reaches the file system at once and its failure shows at that
        // call.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        // Whole 4 KiB blocks until one comes up short, then single bytes until even one cannot be
        // written. This leaves no free byte at all. The scope closes the filler afterwards.
        while (filler.write(block) == block.size()) {
        }
        const QByteArray byte(1, 'x');
        while (filler.write(byte) == 1) {
        }
    }
    const QByteArray before = bytesOf(full);

    const test::CliResult r = run({"divide", full, "--seed", "3"});
    EXPECT_NE(r.exitCode, 0);
    const QStringList lines = r.err.trimmed().split(QLatin1Char('\n'));
    // Three lines: the kind of failure, the assurance that nothing was changed, and the details
    // carrying SQLite's own message.
    ASSERT_EQ(lines.size(), 3) << r.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("磁盘空间已满"))) << r.err.toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("这次操作没有完成，分班数据文件未被改动。"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("详细信息：database or disk is full")))
        << r.err.toStdString();
    EXPECT_EQ(bytesOf(full), before);  // whole and closed, as before the run
}

}  // namespace
