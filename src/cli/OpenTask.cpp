/*
 * Opens a task file for one command, either in place or as a copy in a temporary folder, and turns
 * --grade names into grade ids of a loaded working set. open loads the file through the TaskStore,
 * prints any load error, and when the error is recoverable it also prints the recover hint.
 * openCopy copies the file and then calls open on the copy.
 */
#include "cli/OpenTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "cli/Command.h"
#include "division/WorkingSet.h"

namespace qhfb::cli {

// The compaction's temporary file goes beside the tool, as beside the program.
OpenTask::OpenTask() : store_(QString()) {}

OpenTask::~OpenTask() {
    if (!store_.noSave()) store_.closeData();
}

bool OpenTask::open(const QString& path) {
    // The path is made absolute for loading, but messages still show the path as the user gave it.
    const QString abs = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo(abs).isFile()) {
        err(QStringLiteral("文件不存在: ") + path);
        return false;
    }
    const OpenResult r = store_.loadDataFile(abs);
    if (!r.ok()) {
        err(r.message);
        if (r.recoverable)
            err(QStringLiteral("可用 qhfb recover %1 NEW.qhfb 把能读出的数据另存为新文件。").arg(path));
        return false;
    }
    return true;
}

bool OpenTask::openCopy(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        err(QStringLiteral("文件不存在: ") + path);
        return false;
    }
    // The scratch folder is a member, so the copy lasts as long as the task does. A failed folder
    // and a failed copy give the same message.
    scratch_ = std::make_unique<QTemporaryDir>();
    const QString copy = QDir(scratch_->path()).filePath(QFileInfo(path).fileName());
    if (!scratch_->isValid() || !QFile::copy(path, copy)) {
        err(QStringLiteral("无法复制任务文件: ") + path);
        return false;
    }
    // A copy keeps the file's permissions; the copy itself must be writable.
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteOwner);
    return open(copy);
}

bool chosenGrades(const WorkingSet& ws, const QStringList& names, std::vector<int>* grades) {
    grades->clear();
    if (names.isEmpty()) {
        // With no names, this takes every id from 1 to jiMax that has a non-empty name, in id
        // order. Slot 0 is never taken.
        for (int j = 1; j <= ws.jiMax; ++j)
            if (!ws.jiName[static_cast<size_t>(j)].isEmpty()) grades->push_back(j);
        return true;
    }
    for (const QString& name : names) {
        // A grade's id is its index in jiName. For example, with jiName {"", "七年级", "八年级"}, the
        // name 八年级 gives 2. An empty name is refused even though slot 0 is empty, and a name given
        // twice is pushed twice.
        const auto it = std::find(ws.jiName.begin(), ws.jiName.end(), name);
        if (name.isEmpty() || it == ws.jiName.end()) {
            err(QStringLiteral("没有这个年级：") + name);
            return false;
        }
        grades->push_back(static_cast<int>(it - ws.jiName.begin()));
    }
    return true;
}

}  // namespace qhfb::cli
