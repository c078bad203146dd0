// A damaged task file: opening finds it before writing anything, leaves it byte for byte as it was and
// keeps the file open before; what SQLite can still read is saved into a new file on request.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "common/ScriptedPrompts.h"
#include "support/TaskFixture.h"
#include "taskstore/Database.h"
#include "taskstore/Recovery.h"
#include "taskstore/TaskFile.h"
#include "taskstore/TaskStore.h"

using namespace qhfb;

namespace {

// Returns an empty array when the file cannot be opened.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT here returns only from this helper; the calling test goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A closed task file of two grades, three classes, items of every kind and 300 students (enough rows
// for the student table to span many pages), changed by `spoil` (SQL on the open file) if given.
QString makeTask(test::TaskFixture& t, const std::function<void(Database&)>& spoil = {}) {
    // Students alternate by parity, 150 per grade. The text column gets 40 characters, and the
    // values fill each item of setItems in order.
    t.addGrade(QStringLiteral("初一"));
    t.addGrade(QStringLiteral("初二"));
    t.addClass(1, QStringLiteral("1班"));
    t.addClass(1, QStringLiteral("2班"));
    t.addClass(2, QStringLiteral("1班"));
    t.setItems({{QStringLiteral("性别"), 1, 1}, {QStringLiteral("语文"), 2, 2}, {QStringLiteral("备注"), 3, 9999}});
    {
        // One transaction around the 300 inserts.
        Transaction tx(t.db());
        for (int i = 1; i <= 300; ++i)
            t.addStudent(QStringLiteral("学生%1").arg(i), i % 2 ? QStringLiteral("初一") : QStringLiteral("初二"),
                         {i % 3 ? QStringLiteral("男") : QStringLiteral("女"), 600 + i, QString(40, u'备')});
        tx.commit();
    }
    // One marks row and one two-member together group; the recovery test expects to find them
    // again as 1 teshu row and 2 tong rows.
    t.addMarks(1, 1, 0, 0);
    t.addGroup(1, {1, 3}, true);
    if (spoil) {
        // Foreign keys are turned off so a spoil can leave references that point nowhere, such as
        // a class of a missing grade.
        t.db().execScript(QStringLiteral("PRAGMA foreign_keys=OFF"));
        spoil(t.db());
    }
    // The file is closed so that everything is on disk before it is damaged or reopened.
    t.store().closeData();
    return t.path();
}

struct Case {
    const char* name;
    std::function<void(test::TaskFixture&, const QString& path)> damage;
    // readable is compared with OpenResult::recoverable.
    const char* problem;  // a piece of the message
    bool readable;
};

// Bytes of the file changed in place: zeros over pages, or the tail cut off.
void zeroPages(const QString& path, int first, int count) {
    // Pages are counted from 0 in 4096-byte units; the assertion makes sure the file reaches past
    // the zeroed range.
    QByteArray b = bytesOf(path);
    const int page = 4096;
    ASSERT_GT(b.size(), (first + count) * page);
    b.replace(first * page, count * page, QByteArray(count * page, '\0'));
    writeBytes(path, b);
}

const Case kCases[] = {
    {"truncated", [](test::TaskFixture&, const QString& p) { writeBytes(p, bytesOf(p).left(bytesOf(p).size() / 2)); },
     "数据页损坏", true},
    {"zero-filled pages", [](test::TaskFixture&, const QString& p) { zeroPages(p, 3, 4); }, "数据页损坏", true},
    {"zero-filled first page (the marker kept)",
     [](test::TaskFixture&, const QString& p) {
         QByteArray b = bytesOf(p);
         // Keeps the 16-byte header string SQLite files begin with and zeroes the rest of the
         // first page.
         b.replace(16, 4096 - 16, QByteArray(4096 - 16, '\0'));
         writeBytes(p, b);
     },
     "无法读取", false},
};

}  // namespace

TEST(DamagedTaskFile, BrokenPagesAreFoundAndTheFileIsLeftAsItWas) {
    test::ensureCoreApp();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        test::TaskFixture t;
        const QString path = makeTask(t);
        c.damage(t, path);
        // Snapshot after damage, to prove that opening writes nothing.
        const QByteArray before = bytesOf(path);

        // Another task is open and stays open.
        test::TaskFixture other;
        TaskStore& store = other.store();
        const OpenResult r = store.loadDataFile(path);
        EXPECT_EQ(r.status, OpenResult::Status::Damaged);
        EXPECT_TRUE(r.message.contains(QStringLiteral("已损坏"))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.problem))) << r.message.toStdString();
        EXPECT_EQ(r.recoverable, c.readable) << r.message.toStdString();
        EXPECT_EQ(bytesOf(path), before);
        EXPECT_TRUE(store.isOpen());
        EXPECT_EQ(store.currentPath(), other.path());
        // A leftover rollback journal would mean a write was started on the damaged file.
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    }
}

TEST(DamagedTaskFile, TablesThatAreNotOursAreFoundAndRecoveredIntoASoundFile) {
    test::ensureCoreApp();
    struct SchemaCase {
        const char* name;
        std::function<void(Database&)> spoil;
        const char* problem;
        int grades, classes, students;
    } cases[] = {
        {"student table without its columns",
         [](Database& db) {
             db.execScript(QStringLiteral("alter table stu rename to old; create table stu(stuId integer primary "
                                          "key, 姓名 text(50)); insert into stu select stuId, 姓名 from old; drop "
                                          "table old"));
         },
         "学生表缺少“年级”列", 2, 3, 300},
        {"item column of the wrong type",
         [](Database& db) {
             db.execScript(QStringLiteral("update F set FMode=2 where FName='备注'"));
         },
         "信息项“备注”的列类型（text(50)）不是分数", 2, 3, 300},
        {"class of a missing grade",
         [](Database& db) { db.execScript(QStringLiteral("update ban set jiid=7 where banid=3")); },
         "班级“1班”（编号3）所属的年级（编号7）不存在", 2, 2, 300},
    };
    for (const SchemaCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TaskFixture t;
        // The damage comes from SQL before closing, so the pages are sound but the schema is not.
        const QString path = makeTask(t, c.spoil);
        const QByteArray before = bytesOf(path);
        // A fresh store with nothing open, so isOpen stays false after the failed load.
        TaskStore store(t.dir());
        const OpenResult r = store.loadDataFile(path);
        ASSERT_EQ(r.status, OpenResult::Status::Damaged);
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.problem))) << r.message.toStdString();
        EXPECT_TRUE(r.recoverable);
        EXPECT_FALSE(store.isOpen());

        // The window's way: the question, the save dialog, the outcome; the new file opens.
        ScriptedPrompts prompts;
        prompts.answers.push_back(Prompts::Answer::Yes);
        prompts.fileNames.push_back(t.dir() + QStringLiteral("/saved"));
        // Scripted answers: Yes to the question, then a file name without an extension, which is
        // expected to gain .qhfb.
        const QString saved = tellDamagedFile(r, prompts, t.dir());
        ASSERT_EQ(saved, t.dir() + QStringLiteral("/saved.qhfb")) << prompts.shown.join(u'|').toStdString();
        EXPECT_EQ(bytesOf(path), before);
        ASSERT_TRUE(store.loadDataFile(saved).ok());
        Database& db = store.db();
        EXPECT_EQ(db.scalarInt(QStringLiteral("select count(*) from ji")), c.grades);
        EXPECT_EQ(db.scalarInt(QStringLiteral("select count(*) from ban")), c.classes);
        EXPECT_EQ(db.scalarInt(QStringLiteral("select count(*) from stu")), c.students);
        EXPECT_EQ(db.scalarInt(QStringLiteral("select count(*) from teshu")), 1);
        EXPECT_EQ(db.scalarInt(QStringLiteral("select count(*) from tong")), 2);
        // The last shown message reports the number of students saved.
        EXPECT_TRUE(prompts.shown.last().contains(QStringLiteral("%1名学生").arg(c.students)));
        store.closeData();
    }
}

TEST(DamagedTaskFile, WhatSurvivesBrokenPagesIsSavedAndTheOriginalStays) {
    test::ensureCoreApp();
    test::TaskFixture t;
    const QString path = makeTask(t);
    // Zeroes two pages at the file's midpoint, inside the student rows, so some but not all
    // students survive.
    zeroPages(path, int(bytesOf(path).size() / 4096 / 2), 2);  // two pages in the middle of the students
    const QByteArray before = bytesOf(path);
    const QString target = t.dir() + QStringLiteral("/new.qhfb");
    const taskfile::RecoverResult r = taskfile::recoverTaskFile(path, target, t.dir());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(r.grades, 2);
    EXPECT_EQ(r.classes, 3);
    EXPECT_GT(r.students, 0);
    EXPECT_LT(r.students, 300);
    EXPECT_TRUE(r.somethingLost);
    TaskStore store(t.dir());
    EXPECT_TRUE(store.loadDataFile(target).ok());
    store.closeData();
    // Never over an existing file.
    const QByteArray saved = bytesOf(target);
    // A second recovery onto the existing target must fail and leave the target's bytes unchanged.
    EXPECT_FALSE(taskfile::recoverTaskFile(path, target, t.dir()).ok);
    EXPECT_EQ(bytesOf(target), saved);
}

// A sound SQLite file with unrelated tables still opens; only broken pages or a broken schema
// count as damage.
TEST(DamagedTaskFile, ADatabaseOfAnotherProgramIsNoDamage) {
    test::ensureCoreApp();
    test::TempDir dir;
    const QString path = dir.path(QStringLiteral("other.qhfb"));
    {
        Database db;
        db.open(path, false, true);
        db.execScript(QStringLiteral("create table notes(x text); insert into notes values('a')"));
    }
    TaskStore store(dir.root());
    EXPECT_TRUE(store.loadDataFile(path).ok());
    store.closeData();
}
