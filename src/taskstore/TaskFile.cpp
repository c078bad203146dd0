/*
 * Recognises and marks task files by their first 16 bytes, and compacts them. A closed task file
 * carries closedMarker where SQLite expects its header, so SQLite will not open it until markOpen
 * writes the header back. headOf and writeHead let a caller save and restore whatever bytes were
 * there. compactTaskFile vacuums into a temporary file, copies that beside the target, forces it
 * to disk and renames it over the target.
 */
#include "taskstore/TaskFile.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>

#include <cstdio>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "taskstore/Database.h"

namespace qhfb::taskfile {

QByteArray databaseHeader() { return QByteArray("SQLite format 3\0", 16); }

QByteArray closedMarker() { return QByteArray("QHFB task file\x1a\0", 16); }

bool isTaskFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(16);
    return head == databaseHeader() || head == closedMarker();
}

namespace {
// Writes what the system holds of an open file to the disk.
void syncToDisk(QFile& f) {
#if defined(_WIN32)
    ::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(f.handle())));
#else
    ::fsync(f.handle());
#endif
}

// Puts from in the place of to in one step (both in one folder); to may exist.
bool replaceFile(const QString& from, const QString& to) {
#if defined(_WIN32)
    return ::MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                         reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}
}  // namespace

QByteArray headOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
}

bool writeHead(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A missing file has nothing to mark and counts as success. A file shorter than 16 bytes is
    // refused, so the head is never written past its end.
    if (!f.exists()) return true;
    if (bytes.size() != 16 || !f.open(QIODevice::ReadWrite)) return false;
    if (f.size() < 16) return false;
    return f.write(bytes) == 16 && f.flush();
}

bool markClosed(const QString& path) { return writeHead(path, closedMarker()); }
bool markOpen(const QString& path) { return writeHead(path, databaseHeader()); }

bool shouldCompact(qint64 fileSize) { return fileSize > kCompactThreshold; }

bool compactTaskFile(const QString& path, const QString& tempDir, const CompactHook& hook) {
    const QString temp = QDir(tempDir).filePath(QString::fromLatin1(kCompactTempName));
    // The copy that replaces path is first put beside it, so the final step is a rename within one
    // folder, which is atomic: path always holds a whole task file.
    const QString sibling = path + QStringLiteral(".compact");
    try {
        // VACUUM INTO fails on a target that already holds data, so a leftover temp file is
        // removed first. The inner scope closes the connection before anything is copied.
        QFile::remove(temp);
        {
            Database db;
            db.open(path, false);
            db.exec(QStringLiteral("VACUUM INTO ?"), {temp});
        }
        if (!QFile::exists(temp)) return false;
        if (hook) hook(CompactStage::TempWritten);
        QFile::remove(sibling);
        // The temp folder may be on another volume, where a rename is not atomic, so the copy goes
        // into path's own folder. QFile::copy does not overwrite, hence the removal just before
        // it.
        if (!QFile::copy(temp, sibling)) {
            QFile::remove(sibling);
            return false;
        }
        {
            QFile s(sibling);
            if (!s.open(QIODevice::ReadWrite)) return false;
            s.flush();
            // The bytes reach the disk before the rename, so the name never points to data still
            // held in system buffers.
            syncToDisk(s);
        }
        if (hook) hook(CompactStage::BeforeReplace);
        if (!replaceFile(sibling, path)) {
            QFile::remove(sibling);
            return false;
        }
        QFile::remove(temp);
        return true;
    } catch (...) {
        QFile::remove(sibling);
        return false;
    }
}

QString proposedFileName(const QDateTime& when) {
    return QStringLiteral("分班数据") + when.toString(QStringLiteral("yyyy.MM.dd.HH.mm"));
}

QString withTaskExtension(const QString& name) {
    const QString ext = QString::fromLatin1(kExtension);
    // The comparison is case-sensitive: "a.QHFB" becomes "a.QHFB.qhfb".
    return name.right(5) == ext ? name : name + ext;
}

}  // namespace qhfb::taskfile
