#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>
#include <vector>

namespace qhfb::test {

// Writes a zip archive holding the given (name, content) entries; returns `path`.
QString writeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries);

// A piece of an entry of writeRepeatingZip: its bytes, written `repeat` times in a row.
struct ZipPiece {
    QByteArray bytes;
    qint64 repeat = 1;
};
// Writes a zip of deflated entries whose content is their pieces in turn, without ever holding the
// unpacked content: each piece is deflated once and its output repeated, so hundreds of megabytes
// take a few hundred kilobytes on disk and a moment to write. With `declaredSize` >= 0 the last entry
// claims that unpacked size in its headers (a zip that lies). Returns `path`.
QString writeRepeatingZip(const QString& path,
                          const std::vector<std::pair<QString, std::vector<ZipPiece>>>& entries,
                          qint64 declaredSize = -1);

// The outcome of running an outside program.
struct ToolRun {
    bool started = false;
    int exitCode = -1;
    QByteArray out, err;
};
ToolRun runTool(const QString& program, const QStringList& args, const QByteArray& input = {},
                int timeoutMs = 120000);

// Node with the npm package `xlsx` (installed by scripts/install-deps.sh): empty text when usable,
// else why not.
QString sheetJsUnavailable();
// LibreOffice's soffice: empty text when usable, else why not.
QString libreOfficeUnavailable();

// The first sheet of `path` as read by the npm package `xlsx`: rows of [row, col, type, value, (fill)].
QByteArray readWithSheetJs(const QString& path);
// Every sheet of `path` as read by the npm package `xlsx`, in workbook order: objects with "name",
// "cells" ([row, col, text]) and "widths" (characters per column, null where none is set).
QJsonArray readBookWithSheetJs(const QString& path);
// Every sheet of each file, converted by one LibreOffice run to UTF-8 CSV: for each path its CSV
// texts by sheet name (the files' base names must differ).
std::vector<std::map<QString, QString>> readSheetsWithLibreOffice(const QStringList& paths,
                                                                  const QString& outDir);
// The first sheet of `path` converted by LibreOffice to UTF-8 CSV (empty on failure).
QString readWithLibreOffice(const QString& path, const QString& workDir);
// Converts `path` with LibreOffice to `filter` (e.g. xls:"MS Excel 97") in `outDir`; the new file's path.
QString convertWithLibreOffice(const QString& path, const QString& filter, const QString& outDir,
                               const QString& inFilter = {});

}  // namespace qhfb::test
