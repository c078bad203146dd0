/*
 * Turns a failure on the task file into the text the user reads. dbFailureOf sorts an SQLite
 * result code into a DbFailure kind. dbFailureMessage picks a Chinese sentence for that kind, or
 * for running out of memory or size, and appends the fixed note that the file is unchanged and the
 * exception's own text. guardDb runs an operation and shows that message through Prompts when a
 * DbError escapes it.
 */
#include "taskstore/DbFailure.h"

#include <sqlite3.h>

#include <new>
#include <stdexcept>

#include "common/Prompts.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {
const QString kDiskFull = QStringLiteral("磁盘空间已满，无法写入分班数据文件。请先腾出磁盘空间再试。");
const QString kReadOnly = QStringLiteral(
    "分班数据文件或它所在的文件夹是只读的（或没有写入权限），无法写入。请检查文件和文件夹的权限，"
    "或把文件复制到可写的文件夹再打开。");
const QString kDamaged = QStringLiteral("分班数据文件已损坏，无法读取。请用数据备份代替这个文件。");
const QString kLocked =
    QStringLiteral("分班数据文件正被其他程序占用。请关闭其他青禾分班或占用它的程序后再试。");
const QString kDiskError = QStringLiteral("读写磁盘时出错，无法访问分班数据文件。请检查磁盘或U盘后再试。");
const QString kOther = QStringLiteral("操作分班数据文件时出错。");
const QString kTooMuch =
    QStringLiteral("数据太多，超出了本程序一次所能处理的范围（例如一个年级的学生太多），请把数据分成几部分再做。");
const QString kUnchanged = QStringLiteral("这次操作没有完成，分班数据文件未被改动。");
const QString kDetail = QStringLiteral("详细信息：");
}  // namespace

DbFailure dbFailureOf(int sqliteCode) {
    // Extended result codes keep the primary code in their low byte, so SQLITE_IOERR_READ (266)
    // masks to SQLITE_IOERR (10) and reads as a disk error.
    switch (sqliteCode & 0xff) {
        case SQLITE_FULL:
            return DbFailure::DiskFull;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:  // the rollback journal cannot be made beside the file
            return DbFailure::ReadOnly;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return DbFailure::Damaged;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return DbFailure::Locked;
        case SQLITE_IOERR:
            return DbFailure::DiskError;
        default:
            return DbFailure::Other;
    }
}

QString dbFailureMessage(const std::exception& error) {
    const auto* db = dynamic_cast<const DbError*>(&error);
    QString what = kOther;
    // Size and allocation failures get the too-much text; a DbError then overrides whatever was
    // set, and any other exception keeps the general text.
    if (dynamic_cast<const std::length_error*>(&error) || dynamic_cast<const std::bad_alloc*>(&error))
        what = kTooMuch;
    if (db) {
        switch (dbFailureOf(db->code())) {
            case DbFailure::DiskFull:
                what = kDiskFull;
                break;
            case DbFailure::ReadOnly:
                what = kReadOnly;
                break;
            case DbFailure::Damaged:
                what = kDamaged;
                break;
            case DbFailure::Locked:
                what = kLocked;
                break;
            case DbFailure::DiskError:
                what = kDiskError;
                break;
            case DbFailure::Other:
                break;
        }
    }
    return what + QLatin1Char('\n') + kUnchanged + QLatin1Char('\n') + kDetail +
           QString::fromUtf8(error.what());
}

bool guardDb(Prompts& prompts, const std::function<void()>& operation) {
    try {
        operation();
        return true;
    } catch (const DbError& e) {
        prompts.message(dbFailureMessage(e));
        return false;
    }
}

}  // namespace qhfb
