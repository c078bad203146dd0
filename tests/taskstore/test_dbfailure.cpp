// Database failures as the user reads them.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "support/TestSupport.h"
#include "taskstore/Database.h"
#include "taskstore/DbFailure.h"

using namespace qhfb;

namespace {

// Runs f and returns the failure it raised.
DbError failureOf(const std::function<void()>& f) {
    // Only DbError is caught; if f returns normally the test records a non-fatal failure and gets
    // an empty error back, so the remaining checks still run.
    try {
        f();
    } catch (const DbError& e) {
        return e;
    }
    ADD_FAILURE() << "no failure";
    return DbError("", 0);
}

}  // namespace

TEST(DbFailure, CommonFailuresOfRealConnectionsAreToldInChinese) {
    test::TempDir dir;
    const QString path = dir.path(QStringLiteral("t.qhfb"));
    Database db;
    db.open(path, false, true);
    db.exec(QStringLiteral("create table t(x blob)"));

    Database second;
    const QString damaged = dir.path(QStringLiteral("damaged.qhfb"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file starts with SQLite's 16-byte header string but the rest is filler, so opening
        // it should fail as a damaged database.
        f.write(QByteArray("SQLite format 3") + '\0' + QByteArray(4080, '\x5a'));
    }
    const struct {
        const char* name;
        std::function<void()> fail;
        DbFailure kind;
        const char* says;
    } cases[] = {
        {"disk full",
         [&] {
             // Capping the database at three pages leaves no room for a 100000-byte blob, so
             // SQLite reports the database full.
             db.execScript(QStringLiteral("PRAGMA max_page_count=3"));
             db.exec(QStringLiteral("insert into t values(zeroblob(100000))"));
         },
         DbFailure::DiskFull, "磁盘空间已满"},
        {"read-only",
         [&] {
             // query_only makes every write on db fail as read-only.
             db.execScript(QStringLiteral("PRAGMA query_only=1"));
             db.exec(QStringLiteral("insert into t values(1)"));
         },
         DbFailure::ReadOnly, "只读"},
        {"damaged", [&] { second.open(damaged, false); }, DbFailure::Damaged, "已损坏"},
        {"locked",
         [&] {
             // The cases share db and run in order, so this first clears the query_only left by
             // the read-only case; the exclusive lock is kept after COMMIT in this locking mode,
             // so the second connection's write finds the file locked.
             db.execScript(
                 QStringLiteral("PRAGMA query_only=0; PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                                "COMMIT;"));
             second.open(path, false);
             second.exec(QStringLiteral("insert into t values(1)"));
         },
         DbFailure::Locked, "正被其他程序占用"},
    };
    for (const auto& c : cases) {
        const DbError e = failureOf(c.fail);
        EXPECT_EQ(dbFailureOf(e.code()), c.kind) << c.name << ": " << e.what();
        // Each message is three lines: a sentence for the kind of failure, the statement that the
        // file is unchanged, and the raw error text.
        const QStringList lines = dbFailureMessage(e).split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3) << c.name;
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(c.says))) << c.name << ": " << lines[0].toStdString();
        EXPECT_EQ(lines[1], QStringLiteral("这次操作没有完成，分班数据文件未被改动。"));
        EXPECT_EQ(lines[2], QStringLiteral("详细信息：") + QString::fromUtf8(e.what()));  // the raw text last
    }
}

TEST(DbFailure, OtherErrorsGetTheGeneralTextWithTheDetail) {
    EXPECT_EQ(dbFailureOf(1), DbFailure::Other);
    // 10 is SQLite's I/O error code; extended codes keep the primary code in the low byte, so this
    // one still maps to DiskError.
    EXPECT_EQ(dbFailureOf(10 | (3 << 8)), DbFailure::DiskError);  // an extended I/O code
    // Errors that are not DbError still get the general first line and the same two closing lines.
    EXPECT_EQ(
        dbFailureMessage(std::runtime_error("boom")),
        QStringLiteral("操作分班数据文件时出错。\n这次操作没有完成，分班数据文件未被改动。\n详细信息：boom"));
}
