// A damaged task file in qhfb: every command refuses it with the damage and the way out, and
// `qhfb recover` saves what can be read into a new file, leaving the damaged one as it was.
#include <gtest/gtest.h>

#include <QFile>

#include "cli/CliRunner.h"
#include "support/TaskFixture.h"
#include "taskstore/Database.h"

using namespace qhfb;

namespace {
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TEST(CliRecover, ADamagedFileIsRefusedAndWhatCanBeReadGoesIntoANewFile) {
    test::TaskFixture task;
    task.addGrade(QStringLiteral("初一"));
    task.addClass(1, QStringLiteral("1班"));
    task.addClass(1, QStringLiteral("2班"));
    task.setItems({{QStringLiteral("语文"), 2, 1}});
    task.addStudent(QStringLiteral("张三"), QStringLiteral("初一"), {855}, 1);
    // The score column holds texts: an item column of the wrong type.
    task.db().execScript(QStringLiteral(
        "alter table stu rename to old; create table stu(stuId integer primary key,姓名 text(50),年级 text(10),"
        "语文 text(50),banId integer,state integer,orderId integer); insert into stu select * from old; drop table old"));
    task.store().closeData();
    const QString bad = task.path();
    const QByteArray before = bytesOf(bad);

    const test::CliResult info = test::runCli({QStringLiteral("info"), bad});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_TRUE(info.err.contains(QStringLiteral("文件已损坏"))) << info.err.toStdString();
    EXPECT_TRUE(info.err.contains(QStringLiteral("信息项“语文”的列类型（text(50)）不是分数")));
    EXPECT_TRUE(info.err.contains(QStringLiteral("qhfb recover")));

    const QString saved = task.dir() + QStringLiteral("/saved.qhfb");
    const test::CliResult recover = test::runCli({QStringLiteral("recover"), bad, saved});
    ASSERT_EQ(recover.exitCode, 0) << recover.err.toStdString();
    EXPECT_TRUE(recover.out.contains(QStringLiteral("1个年级、2个班级、1名学生"))) << recover.out.toStdString();
    EXPECT_EQ(bytesOf(bad), before);
    const test::CliResult again = test::runCli({QStringLiteral("info"), saved});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains(QStringLiteral("语文  分数  1"))) << again.out.toStdString();

    // Never over an existing file.
    const test::CliResult over = test::runCli({QStringLiteral("recover"), bad, saved});
    EXPECT_EQ(over.exitCode, 1);
    EXPECT_TRUE(over.err.contains(QStringLiteral("请不要直接覆盖")));
}
