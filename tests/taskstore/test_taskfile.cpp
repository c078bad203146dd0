/*
 * Tests of the task file lifecycle through TaskStore and the taskfile helpers. While a task is
 * open its file starts with the ordinary database header, and closeData swaps that for a closed
 * marker; both states must load, files with neither are refused, and a marked file that is not a
 * database is reported damaged without being touched. Further tests cover plain databases gaining
 * the width table, compaction above two million bytes and its interruption, backups that refuse to
 * overwrite, and proposed names. head, writeFile and makeBloatedTask supply raw file access and a
 * large, mostly empty task.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/TaskFixture.h"
#include "support/TestSupport.h"
#include "taskstore/Database.h"
#include "taskstore/TaskFile.h"
#include "taskstore/TaskStore.h"

using namespace qhfb;

namespace {

// Reads the first 16 bytes, the length compared against databaseHeader() and closedMarker().
QByteArray head(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.read(16);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT here only leaves this helper; the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A task file of more than 2,000,000 bytes that compaction shrinks: filled, then mostly deleted.
QString makeBloatedTask(const test::TempDir& dir) {
    TaskStore store(dir.root());
    const QString path = store.newDataFile(dir.path(QStringLiteral("big"))).path;
    Database& db = store.db();
    db.exec(QStringLiteral("create table filler(x text)"));
    {
        Transaction tx(db);
        // 3000 rows of 1000 characters put roughly three million bytes in the file; one
        // transaction keeps this to a single commit.
        for (int i = 0; i < 3000; ++i)
            db.exec(QStringLiteral("insert into filler values(?)"), {QString(1000, 'x')});
        tx.commit();
    }
    // Deleting every row frees space inside the file without shrinking it, which the compaction
    // test checks with ASSERT_GT.
    db.exec(QStringLiteral("delete from filler"));
    store.closeData();
    return path;
}

}  // namespace

TEST(TaskFile, NewFileIsClosedAndMarkedAndBothHeaderStatesOpen) {
    test::ensureCoreApp();
    test::TempDir dir;
    TaskStore store(dir.root());
    const NewFileResult created = store.newDataFile(dir.path(QStringLiteral("a.QHFB")));
    ASSERT_TRUE(created.ok) << created.message.toStdString();
    // The extension match is case-sensitive, so .QHFB is not taken as the task extension and .qhfb
    // is appended.
    EXPECT_EQ(created.path, dir.path(QStringLiteral("a.QHFB.qhfb")));  // the extension test is exact
    EXPECT_EQ(head(created.path), taskfile::databaseHeader());         // open: the database header
    EXPECT_FALSE(store.hasStudentTable());
    EXPECT_FALSE(store.hasClasses());
    for (const char* t : {"ji", "ban", "F", "teshu", "tong", "tableWidth"})
        EXPECT_TRUE(store.db().hasTable(QString::fromLatin1(t))) << t;

    store.closeData();
    EXPECT_EQ(head(created.path), taskfile::closedMarker());
    EXPECT_NE(taskfile::closedMarker(), taskfile::databaseHeader());
    EXPECT_TRUE(taskfile::isTaskFile(created.path));

    ASSERT_TRUE(store.loadDataFile(created.path).ok());  // closed state opens
    store.closeData();
    // A crash leaves the database header in place of the marker; loading must accept that state as
    // well as the closed one.
    taskfile::markOpen(created.path);  // as after a crash: the header stays in place
    ASSERT_TRUE(store.loadDataFile(created.path).ok());
    EXPECT_EQ(store.currentPath(), created.path);
    EXPECT_EQ(store.recentFiles().entry(0), created.path);
    store.closeData();

    // A name relative to the working folder (as typed on a command line) is kept as a full path.
    const QString before = QDir::currentPath();
    // The result is held in opened so the working folder is restored before any ASSERT can end the
    // test.
    ASSERT_TRUE(QDir::setCurrent(dir.root()));
    const bool opened = store.loadDataFile(QStringLiteral("a.QHFB.qhfb")).ok();
    QDir::setCurrent(before);
    ASSERT_TRUE(opened);
    EXPECT_EQ(store.recentFiles().entry(0), QFileInfo(created.path).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(store.currentPath()).isAbsolute());
}

TEST(TaskFile, NeverOverwritesAnExistingFile) {
    test::ensureCoreApp();
    test::TempDir dir;
    writeFile(dir.path(QStringLiteral("x.qhfb")), "keep me");
    TaskStore store(dir.root());
    // x gets the extension and collides with the existing x.qhfb; the refusal must leave its bytes
    // untouched.
    const NewFileResult r = store.newDataFile(dir.path(QStringLiteral("x")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("请不要直接覆盖，以防误操作。如须删除，请手工删除。"));
    QFile f(dir.path(QStringLiteral("x.qhfb")));
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
}

TEST(TaskFile, RefusesFilesThatAreNotTaskFilesAndKeepsTheOpenOne) {
    test::TaskFixture task;
    const QString other = task.dir() + QStringLiteral("/other.qhfb");
    // Short, unmarked and empty files each fail as NotTaskFile, and the task already open stays
    // open at its own path.
    for (const QByteArray& bytes : {QByteArray("short"), QByteArray(4096, 'z'), QByteArray()}) {
        writeFile(other, bytes);
        const OpenResult r = task.store().loadDataFile(other);
        EXPECT_EQ(r.status, OpenResult::Status::NotTaskFile);
        EXPECT_EQ(r.message, QStringLiteral("打开数据库文件") + other +
                                 QStringLiteral("有误，您的数据库文件不是青禾分班的数据库文件。"));
        EXPECT_TRUE(task.store().isOpen());
        EXPECT_EQ(task.store().currentPath(), task.path());
    }
    EXPECT_EQ(task.store().loadDataFile(task.dir() + QStringLiteral("/missing.qhfb")).status,
              OpenResult::Status::NotFound);
    EXPECT_TRUE(task.store().isOpen());
}

TEST(TaskFile, MarkedFileThatIsNoDatabaseIsToldAsDamagedAndLeftAsItWas) {
    test::ensureCoreApp();
    test::TempDir dir;
    const QString path = dir.path(QStringLiteral("bad.qhfb"));
    // The marker passes the task-file check, but the bytes after it are no database.
    writeFile(path, taskfile::closedMarker() + QByteArray(5000, '\x07'));
    TaskStore store(dir.root());
    const OpenResult r = store.loadDataFile(path);
    EXPECT_EQ(r.status, OpenResult::Status::Damaged);
    EXPECT_TRUE(r.message.contains(QStringLiteral("文件已损坏"))) << r.message.toStdString();
    EXPECT_FALSE(r.recoverable);
    // The marker is not swapped for the database header, so the file stays as it was.
    EXPECT_EQ(head(path), taskfile::closedMarker());
    EXPECT_FALSE(store.isOpen());
}

TEST(TaskFile, PlainDatabaseOpensAndOldTaskGainsTheWidthTable) {
    test::ensureCoreApp();
    test::TempDir dir;
    const QString plain = dir.path(QStringLiteral("plain.db"));
    {
        Database db;
        db.open(plain, false, true);
        db.exec(QStringLiteral("create table ji(jiid integer primary key, jiName text(10))"));
    }
    TaskStore store(dir.root());
    ASSERT_TRUE(store.loadDataFile(plain).ok());
    // A plain database without the marker still loads; hadWidthTable reports the table was absent,
    // and loading has created tableWidth.
    EXPECT_FALSE(store.hadWidthTable());
    EXPECT_TRUE(store.db().hasTable(QStringLiteral("tableWidth")));
    EXPECT_FALSE(store.hasStudentTable());
    EXPECT_FALSE(store.hasClasses());
}

TEST(TaskFile, CompactsOnlyAboveTwoMillionBytes) {
    // The limit is strict: exactly 2000000 bytes is not compacted, one byte more is.
    EXPECT_FALSE(taskfile::shouldCompact(2000000));
    EXPECT_TRUE(taskfile::shouldCompact(2000001));
    EXPECT_FALSE(taskfile::shouldCompact(0));

    test::ensureCoreApp();
    test::TempDir dir;
    const QString path = makeBloatedTask(dir);
    const qint64 before = QFileInfo(path).size();
    ASSERT_GT(before, 2000000);
    TaskStore store(dir.root());
    ASSERT_TRUE(store.loadDataFile(path).ok());
    // Loading compacts the file in place, keeps its tables and leaves no db_temp.dat behind.
    EXPECT_LT(QFileInfo(path).size(), before);
    EXPECT_TRUE(store.db().hasTable(QStringLiteral("filler")));
    EXPECT_FALSE(QFileInfo::exists(dir.path(QStringLiteral("db_temp.dat"))));
}

TEST(TaskFile, InterruptedCompactionLeavesAWholeTaskFileAtThePath) {
    test::ensureCoreApp();
    for (taskfile::CompactStage stage :
         {taskfile::CompactStage::TempWritten, taskfile::CompactStage::BeforeReplace}) {
        test::TempDir dir;
        const QString path = makeBloatedTask(dir);
        const qint64 before = QFileInfo(path).size();
        TaskStore store(dir.root());
        // The hook throws at the chosen stage; loading must still succeed on the uncompacted file
        // and remove the .compact copy.
        store.setCompactHook([stage](taskfile::CompactStage s) {
            if (s == stage) throw std::runtime_error("power cut");
        });
        const OpenResult r = store.loadDataFile(path);
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        EXPECT_EQ(QFileInfo(path).size(), before);  // opened uncompacted
        EXPECT_TRUE(store.db().hasTable(QStringLiteral("filler")));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".compact")));
    }
}

TEST(TaskFile, BackupCopyCarriesTheMarkerAndTheTaskStaysOpen) {
    test::TaskFixture task;
    task.addGrade(QStringLiteral("初一"));
    const NewFileResult r = task.store().backDataFile(task.dir() + QStringLiteral("/备份"));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.path, task.dir() + QStringLiteral("/备份.qhfb"));
    // The backup carries the closed marker while the original stays open at its own path with its
    // data.
    EXPECT_EQ(head(r.path), taskfile::closedMarker());
    EXPECT_TRUE(task.store().isOpen());
    EXPECT_EQ(task.store().currentPath(), task.path());
    EXPECT_EQ(task.db().scalarInt(QStringLiteral("select count(*) from ji")), 1);

    // Backing up onto an existing file or into a missing folder fails with its own message and
    // leaves the task open.
    EXPECT_EQ(task.store().backDataFile(r.path).message, msg::kNoOverwrite);
    EXPECT_EQ(task.store().backDataFile(task.dir() + QStringLiteral("/no/such/dir/x")).message,
              msg::kBackupFailed);
    EXPECT_TRUE(task.store().isOpen());
}

TEST(TaskFile, ProposedNamesAndExtensions) {
    // Each field is zero-padded to two digits, so 7 becomes 07 and 3:45 becomes 03.45.
    EXPECT_EQ(taskfile::proposedFileName(QDateTime(QDate(2024, 9, 7), QTime(14, 5))),
              QStringLiteral("分班数据2024.09.07.14.05"));
    EXPECT_EQ(taskfile::proposedFileName(QDateTime(QDate(2024, 12, 17), QTime(3, 45))),
              QStringLiteral("分班数据2024.12.17.03.45"));
    // Only a lowercase .qhfb counts as present; anything else gets .qhfb appended.
    EXPECT_EQ(taskfile::withTaskExtension(QStringLiteral("a.qhfb")), QStringLiteral("a.qhfb"));
    EXPECT_EQ(taskfile::withTaskExtension(QStringLiteral("a.QHFB")), QStringLiteral("a.QHFB.qhfb"));
}
