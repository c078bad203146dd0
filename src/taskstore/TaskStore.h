#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "common/RecentFiles.h"
#include "taskstore/Database.h"
#include "taskstore/TaskFile.h"

namespace qhfb {

// The system's own texts of the task file lifecycle.
namespace msg {
inline const QString kNoOverwrite = QStringLiteral("请不要直接覆盖，以防误操作。如须删除，请手工删除。");
inline const QString kOpenFailed = QStringLiteral("无法打开数据，请不要同时运行两个青禾分班。");
inline const QString kBackupFailed = QStringLiteral("数据备份时出错，请检查保存文件夹是否正常。");
QString notTaskFile(const QString& path);
// A damaged task file: what was found, and that the file was left as it was.
QString damagedFile(const QString& path, const QStringList& problems);
inline const QString kOfferRecovery =
    QStringLiteral("是否把其中还能读出的数据另存为一个新的分班数据文件？原文件保持不变。");
inline const QString kRecoverTitle = QStringLiteral("把能读出的数据另存为...");
inline const QString kRecoverFailed = QStringLiteral("无法从损坏的文件中读出数据，也没有生成新文件。");
QString recovered(const QString& path, int grades, int classes, int students, bool somethingLost);
}  // namespace msg

// What an open did; `message` is the text to show when it is not empty.
struct OpenResult {
    enum class Status { Opened, NotFound, NotTaskFile, Damaged, Failed };
    Status status = Status::NotFound;
    QString path;  // the path when opened, empty otherwise
    QString message;
    // A damaged file (left unchanged, the file open before stays open): its path, and whether SQLite
    // can still read it, so that what can be read may be saved into a new file (see Recovery.h).
    QString damagedPath;
    bool recoverable = false;
    bool ok() const { return status == Status::Opened; }
};

struct NewFileResult {
    bool ok = false;
    QString path;
    QString message;
};

// Owns the one connection to the open task file and the facts about it. Window-free: the windows
// show `message` texts and rebuild their views after an open.
class TaskStore {
public:
    explicit TaskStore(QString programDir = QString());

    Database& db() { return db_; }
    bool isOpen() const { return db_.isOpen(); }
    QString currentPath() const { return currentPath_; }
    RecentFiles& recentFiles() { return recent_; }
    const RecentFiles& recentFiles() const { return recent_; }
    QString programDir() const { return programDir_; }

    // Facts of the open file, read at open.
    bool hasStudentTable() const { return hasStudents_; }
    bool hadWidthTable() const { return hadWidthTable_; }
    bool hasClasses() const { return hasClasses_; }
    bool fileOpened() const { return fileOpened_; }
    void clearFileOpened() { fileOpened_ = false; }
    bool noSave() const { return noSave_; }
    void setNoSave(bool v) { noSave_ = v; }
    // After a change that adds the student table or classes without a reopen.
    void refreshFacts();

    // Opens the task file at path (closing and marking the one open before).
    OpenResult loadDataFile(const QString& path);
    // Closes the connection and marks the file opened last as closed; nothing when none is open.
    void closeData();
    // Closes and opens entry 0 again, so that every view can be rebuilt from the file.
    OpenResult reopen();

    // Creates a new task file at the chosen name (".qhfb" appended by the exact test), opens it and
    // runs the schema statements. An existing file is never overwritten.
    NewFileResult newDataFile(const QString& chosenName);
    // Copies the open task file, closed and marked, to the chosen name and opens it again.
    NewFileResult backDataFile(const QString& chosenName);

    // Tests use this to compact into a folder of their own and to interrupt the compaction.
    void setCompactHook(taskfile::CompactHook hook) { compactHook_ = std::move(hook); }

private:
    Database db_;
    QString programDir_;
    QString currentPath_;
    RecentFiles recent_;
    bool hasStudents_ = false;
    bool hadWidthTable_ = false;
    bool hasClasses_ = false;
    bool fileOpened_ = false;
    bool noSave_ = false;
    taskfile::CompactHook compactHook_;
    // Holds "db_temp.dat" when the program folder keeps no files: a private folder of our own in
    // the temporary folder, so other users' files of the same name are never touched.
    std::unique_ptr<QTemporaryDir> compactTemp_;
    QString compactTempDir();
};

// Ids: the largest existing id plus 1 (1 on an empty table).
int nextId(Database& db, const QString& table, const QString& column);

// After a grade row has been deleted: grades become 1..n in id order; classes follow by cascade.
void renumberGrades(Database& db);
// After an item row has been deleted: items become 1..n in Fid order.
void renumberItems(Database& db);

}  // namespace qhfb
