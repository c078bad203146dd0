/*
 * Owns the connection to the one open task file and its bookkeeping: the recent-files list,
 * whether stu and ban hold data, and whether saving is blocked. loadDataFile drives every open. It
 * checks the head bytes and restores SQLite's header long enough to inspect for damage. It then
 * closes any other file, compacts large ones, opens the database and adds the width table.
 * closeData writes the closed marker onto recent_.entry(0), so it relies on the open file being
 * that entry. newDataFile and backDataFile create or copy a file and then go through loadDataFile.
 */
#include "taskstore/TaskStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "common/ProgramFolder.h"
#include "taskstore/Schema.h"
#include "taskstore/TaskCheck.h"

namespace qhfb {

QString msg::notTaskFile(const QString& path) {
    return QStringLiteral("打开数据库文件") + path +
           QStringLiteral("有误，您的数据库文件不是青禾分班的数据库文件。");
}

QString msg::damagedFile(const QString& path, const QStringList& problems) {
    return QStringLiteral("打开数据库文件") + path + QStringLiteral("有误，文件已损坏，无法打开：\n") +
           problems.join(QLatin1Char('\n')) + QStringLiteral("\n文件本身没有被改动。");
}

QString msg::recovered(const QString& path, int grades, int classes, int students, bool somethingLost) {
    return QStringLiteral("已把能读出的数据保存到新文件%1：%2个年级、%3个班级、%4名学生。")
               .arg(path)
               .arg(grades)
               .arg(classes)
               .arg(students) +
           (somethingLost ? QStringLiteral("有些数据已无法读出，请仔细核对。") : QString());
}

TaskStore::TaskStore(QString programDir) : programDir_(std::move(programDir)) {
    if (programDir_.isEmpty() && QCoreApplication::instance())
        programDir_ = QCoreApplication::applicationDirPath();
}

QString TaskStore::compactTempDir() {
    if (keepsFilesInProgramFolder(programDir_)) return programDir_;
    // Created once and kept for the store's life; if it cannot be made, the program folder is used
    // after all.
    if (!compactTemp_) compactTemp_ = std::make_unique<QTemporaryDir>();
    return compactTemp_->isValid() ? compactTemp_->path() : programDir_;
}

void TaskStore::refreshFacts() {
    const QStringList tables = db_.tableNames();
    hasStudents_ = tables.contains(QStringLiteral("stu"));
    // "limit 1" yields a row only when ban has one, so hasClasses_ means a class exists, not
    // merely the table.
    hasClasses_ = tables.contains(QStringLiteral("ban")) &&
                  db_.scalar(QStringLiteral("select 1 from ban limit 1")).isValid();
}

OpenResult TaskStore::loadDataFile(const QString& given) {
    OpenResult r;
    if (given.isEmpty() || !QFileInfo(given).isFile()) return r;
    // The recent-files list and the window title hold where the file is, not how it was named on a
    // command line: a relative name means nothing after the next start from another folder.
    const QString path = QFileInfo(given).absoluteFilePath();
    if (!taskfile::isTaskFile(path)) {
        r.status = OpenResult::Status::NotTaskFile;
        r.message = msg::notTaskFile(path);
        return r;
    }
    // A damaged file is found before anything is written to it, and is left exactly as it was: only its
    // first bytes are changed for the look, and they are put back.
    if (db_.isOpen() && path == currentPath_) closeData();
    const QByteArray head = taskfile::headOf(path);
    // If the header cannot be written, inspection is skipped; the markOpen in the try block then
    // fails again and the result is Failed.
    if (taskfile::markOpen(path)) {
        const taskfile::Damage damage = taskfile::inspectFile(path);
        if (damage.damaged()) {
            taskfile::writeHead(path, head);
            r.status = OpenResult::Status::Damaged;
            r.message = msg::damagedFile(path, damage.problems);
            r.damagedPath = path;
            r.recoverable = damage.readable;
            return r;
        }
    }
    try {
        closeData();
        // The header must be in place before SQLite opens the file, since a file that starts with
        // the closed marker is no database to SQLite.
        if (!taskfile::markOpen(path)) throw DbError("cannot restore header", 0);
        if (taskfile::shouldCompact(QFileInfo(path).size()))
            taskfile::compactTaskFile(path, compactTempDir(), compactHook_);  // a failure: uncompacted
        db_.open(path, true);

        const QStringList tables = db_.tableNames();
        hasStudents_ = tables.contains(QStringLiteral("stu"));
        hadWidthTable_ = tables.contains(QStringLiteral("tableWidth"));
        // A database with no tables is left untouched; only a file that already has tables gains
        // the width table.
        if (!tables.isEmpty() && !hadWidthTable_) db_.exec(schema::tableWidthStatement());
        hasClasses_ = tables.contains(QStringLiteral("ban")) &&
                      db_.scalar(QStringLiteral("select 1 from ban limit 1")).isValid();

        recent_.add(path);
        fileOpened_ = true;
        noSave_ = false;
        currentPath_ = path;
        r.status = OpenResult::Status::Opened;
        r.path = path;
        return r;
    } catch (const std::exception&) {
        // The connection that failed must not stay half-open (it could hold the other's lock).
        db_.close();
        noSave_ = true;
        r.status = OpenResult::Status::Failed;
        r.message = msg::kOpenFailed;
        return r;
    }
}

void TaskStore::closeData() {
    if (!db_.isOpen()) return;
    db_.close();
    taskfile::markClosed(recent_.entry(0));
}

OpenResult TaskStore::reopen() {
    closeData();
    return loadDataFile(recent_.entry(0));
}

NewFileResult TaskStore::newDataFile(const QString& chosenName) {
    NewFileResult r;
    const QString path = taskfile::withTaskExtension(chosenName);
    if (QFileInfo::exists(path)) {
        r.message = msg::kNoOverwrite;
        return r;
    }
    try {
        Database fresh;
        fresh.open(path, false, true);
        fresh.execScript(QStringLiteral("PRAGMA user_version=0"));  // makes SQLite write its header now
        schema::createTaskSchema(fresh);
        fresh.close();
    } catch (const std::exception&) {
        // The partly written file is removed so that a retry with the same name is not refused as
        // existing.
        QFile::remove(path);
        r.message = msg::kOpenFailed;
        return r;
    }
    const OpenResult opened = loadDataFile(path);
    r.ok = opened.ok();
    r.path = opened.path;
    r.message = opened.message;
    return r;
}

NewFileResult TaskStore::backDataFile(const QString& chosenName) {
    NewFileResult r;
    const QString target = taskfile::withTaskExtension(chosenName);
    if (QFileInfo::exists(target)) {
        r.message = msg::kNoOverwrite;
        return r;
    }
    const QString current = currentPath_;
    // Copying the closed file means the copy carries the closed marker and no connection writes to
    // it during the copy.
    closeData();
    const bool copied = QFile::copy(current, target);
    // The current file is reopened whether or not the copy worked; a failed copy reports
    // kBackupFailed regardless of the reopen.
    const OpenResult reopened = loadDataFile(current);
    if (!copied) {
        r.message = msg::kBackupFailed;
        return r;
    }
    r.ok = reopened.ok();
    r.path = target;
    if (!reopened.ok()) r.message = reopened.message;
    return r;
}

// With ids 1, 2 and 7 the result is 8: gaps are not reused.
int nextId(Database& db, const QString& table, const QString& column) { return db.maxId(table, column) + 1; }

namespace {
void renumber(Database& db, const QString& table, const QString& idColumn) {
    Transaction tx(db);
    QList<int> ids;
    for (Query q =
             db.query(QStringLiteral("select %1 from %2 order by %1").arg(quoteId(idColumn), quoteId(table)));
         q.next();)
        ids << q.intValue(0);
    int n = 0;
    for (int id : ids) {
        ++n;
        // Ids are visited in ascending order, so 2, 5, 9 become 1, 2, 3 through the updates 2 to
        // 1, 5 to 2 and 9 to 3. Each target value is freed by an earlier step before it is reused.
        if (id != n)
            db.exec(QStringLiteral("update %1 set %2=? where %2=?").arg(quoteId(table), quoteId(idColumn)),
                    {n, id});
    }
    tx.commit();
}
}  // namespace

void renumberGrades(Database& db) { renumber(db, QStringLiteral("ji"), QStringLiteral("jiid")); }
void renumberItems(Database& db) { renumber(db, QStringLiteral("F"), QStringLiteral("Fid")); }

}  // namespace qhfb
