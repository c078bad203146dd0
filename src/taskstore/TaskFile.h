#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

namespace qhfb::taskfile {

// The first 16 bytes of every SQLite database file.
QByteArray databaseHeader();
// Our own 16 bytes, written over the header while a task file is closed.
QByteArray closedMarker();

// Bytes above this make an open compact the file first.
constexpr qint64 kCompactThreshold = 2000000;
constexpr const char* kExtension = ".qhfb";
constexpr const char* kCompactTempName = "db_temp.dat";

// True when the first 16 bytes are the database header or the closed-file marker.
bool isTaskFile(const QString& path);
// Overwrite bytes 0..15 with the marker / the header, if the file exists. False on a write failure.
bool markClosed(const QString& path);
bool markOpen(const QString& path);
// The first 16 bytes of the file (fewer for a shorter one), and writing them back.
QByteArray headOf(const QString& path);
bool writeHead(const QString& path, const QByteArray& bytes);

bool shouldCompact(qint64 fileSize);

// Points along a compaction where tests can make it fail (by throwing).
enum class CompactStage { TempWritten, BeforeReplace };
using CompactHook = std::function<void(CompactStage)>;

// Compacts the closed, unmarked database at path through "db_temp.dat" in tempDir, then replaces
// path with the compacted copy in one atomic rename. Whatever fails, a complete task file stays at
// path (the old one or the compacted one). Returns true when the file was replaced.
bool compactTaskFile(const QString& path, const QString& tempDir, const CompactHook& hook = {});

// "分班数据2024.09.07.14.05"
QString proposedFileName(const QDateTime& when);
// Appends ".qhfb" unless the name's last five characters are exactly ".qhfb".
QString withTaskExtension(const QString& name);

}  // namespace qhfb::taskfile
