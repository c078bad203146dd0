/*
 * Runs the command-line tool as a separate process against real task files. `new` writes a file
 * that starts with the closed marker and refuses a path that already exists. `info` summarises
 * grades, classes, items and student states of a file filled in through TaskStore. A file held
 * open by one owner is refused to a second process while the owner keeps writing. The last test
 * checks exit codes for an unknown command, help and version.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "cli/CliRunner.h"
#include "support/TaskFixture.h"
#include "taskstore/TaskFile.h"

using namespace qhfb;

TEST(CliStore, NewCreatesAClosedTaskFileAndInfoDescribesIt) {
    test::ensureCoreApp();
    test::TempDir dir;
    // The tool appends the .qhfb extension to the name it is given.
    const test::CliResult created = test::runCli({QStringLiteral("new"), dir.path(QStringLiteral("任务"))});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    const QString path = dir.path(QStringLiteral("任务.qhfb"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A file that is not in use begins with the closed marker rather than the database header
    // checked later.
    EXPECT_EQ(f.read(16), taskfile::closedMarker());
    f.close();

    // Passing the existing file's full name is refused instead of overwriting it.
    const test::CliResult again = test::runCli({QStringLiteral("new"), path});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains(QStringLiteral("请不要直接覆盖"))) << again.err.toStdString();

    {
        TaskStore store(dir.root());
        ASSERT_TRUE(store.loadDataFile(path).ok());
        store.db().exec(QStringLiteral("insert into ji values(1,'初一')"));
        store.db().exec(QStringLiteral("insert into ban values(1,1,'1班',45)"));
        schema::recreateStudentTable(store.db(),
                                     {{QStringLiteral("性别"), 1, 1}, {QStringLiteral("语文"), 2, 2}});
        // The three states are 0, null and 1. The expected summary counts 0 and null as in school
        // and 1 as deleted, and of the two students with banId 0 only the one still in school
        // counts as undivided.
        store.db().exec(
            QStringLiteral("insert into stu(stuId,姓名,年级,banId,state) values(1,'张三','初一',1,0),"
                           "(2,'李四','初一',0,null),(3,'王五','初一',0,1)"));
        store.closeData();
    }
    const test::CliResult info = test::runCli({QStringLiteral("info"), path});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("初一"))) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("1班  人数: 45")));
    // The number after the type is the item's third field, so {语文, 2, 2} shows 2.
    EXPECT_TRUE(info.out.contains(QStringLiteral("语文  分数  2")));
    EXPECT_TRUE(info.out.contains(QStringLiteral("在校 2  已删除 1  未分班 1")));
}

TEST(CliStore, SecondProcessCannotOpenATaskFileThatIsOpen) {
    test::TaskFixture task;
    task.addGrade(QStringLiteral("初一"));
    {
        // The owner looks at its own file by another handle, as a file dialog listing the task file's
        // folder does; closing that handle must not unlock the file.
        QFile peek(task.path());
        // Opening and closing a second handle on the owner's file must leave the owner's lock in
        // place.
        ASSERT_TRUE(peek.open(QIODevice::ReadOnly));
        peek.read(16);
    }

    const test::CliResult second = test::runCli({QStringLiteral("info"), task.path()});
    EXPECT_NE(second.exitCode, 0);
    EXPECT_TRUE(second.err.contains(QStringLiteral("无法打开数据，请不要同时运行两个青禾分班。")))
        << second.err.toStdString();

    // The owner keeps working, and its file was not marked closed behind its back.
    task.addGrade(QStringLiteral("初二"));
    EXPECT_EQ(task.db().scalarInt(QStringLiteral("select count(*) from ji")), 2);
    QFile f(task.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // While open, the file starts with the database header, so the refused second process did not
    // mark it closed.
    EXPECT_EQ(f.read(16), taskfile::databaseHeader());
    f.close();

    task.store().closeData();
    // Once the owner closes the data, the same command succeeds.
    EXPECT_EQ(test::runCli({QStringLiteral("info"), task.path()}).exitCode, 0);
}

TEST(CliStore, UnknownCommandAndHelp) {
    EXPECT_EQ(test::runCli({QStringLiteral("frobnicate")}).exitCode, 2);
    const test::CliResult help = test::runCli({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("info FILE")));
    const test::CliResult version = test::runCli({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    // The version output is compared exactly, including its trailing newline.
    EXPECT_EQ(version.out, QStringLiteral("qhfb 5.21 <2024.9.7>\n"));
}
