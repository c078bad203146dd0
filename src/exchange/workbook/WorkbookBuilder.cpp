/*
 * WorkbookBuilder keeps an append-only list of cell writes and fills. Saving hands one or more
 * builders to saveWorkbook, which makes unique sheet names and passes the sheets to the .xlsx
 * writer, or to the BIFF8 stream builder whose stream is wrapped in a compound file. layOut turns
 * one builder's list into a row-major map for those writers: later writes replace earlier ones,
 * fills are merged in, and anything beyond the format's bounds is reported. safeSheetName and
 * workbookSheetNames keep names within Excel's rules.
 */
#include <QFile>
#include <QSaveFile>

#include "exchange/Workbook.h"
#include "exchange/workbook/CompoundFile.h"
#include "exchange/workbook/WorkbookInternal.h"

namespace qhfb {

// Appends rather than replaces; repeated writes to one cell are settled by layOut, where the last
// one wins.
void WorkbookBuilder::setText(int row, int col, const QString& text) {
    Cell cell;
    cell.row = row;
    cell.col = col;
    cell.text = text;
    cells_.push_back(cell);
}

void WorkbookBuilder::setNumber(int row, int col, double value) {
    Cell cell;
    cell.row = row;
    cell.col = col;
    cell.isNumber = true;
    cell.number = value;
    cells_.push_back(cell);
}

// The corners are put in order, so setFill(5, 3, 2, 1) covers rows 2..5 and columns 1..3; the
// colour keeps only its low 24 bits.
void WorkbookBuilder::setFill(int row1, int col1, int row2, int col2, quint32 colorBgr) {
    fills_.push_back({std::min(row1, row2), std::min(col1, col2), std::max(row1, row2), std::max(col1, col2),
                      colorBgr & 0x00FFFFFF});
}

bool WorkbookBuilder::save(const QString& path, Format format, QString* error) const {
    return saveWorkbook(path, format, {this}, error);
}

bool saveWorkbook(const QString& path, WorkbookBuilder::Format format,
                  const std::vector<const WorkbookBuilder*>& sheets, QString* error) {
    workbook::SheetList book;
    book.sheets = sheets;
    QStringList names;
    for (const WorkbookBuilder* sheet : sheets) names << sheet->sheetName();
    book.names = workbookSheetNames(names);
    QString message;
    bool ok = false;
    // No sheets means failure with the generic save message from below.
    if (sheets.empty()) {
        ok = false;
    } else if (format == WorkbookBuilder::Format::Xlsx) {
        ok = workbook::saveXlsx(book, path, &message);
    } else {
        QByteArray stream;
        ok = workbook::buildBiff8Stream(book, &stream, &message);
        if (ok) {
            QSaveFile file(path);
            ok = file.open(QIODevice::WriteOnly) &&
                 file.write(workbook::writeCompoundFile(QStringLiteral("Workbook"), stream)) >= 0 &&
                 file.commit();
            // Any failure to open, write or commit is reported with the generic save message.
            if (!ok) message = workbook::kSaveError;
        }
    }
    if (!ok && error) *error = message.isEmpty() ? workbook::kSaveError : message;
    return ok;
}

QStringList workbookSheetNames(const QStringList& names) {
    QStringList out;
    for (const QString& name : names) {
        const QString base = workbook::safeSheetName(name);
        QString candidate = base;
        auto taken = [&out](const QString& n) {
            for (const QString& o : out)
                if (o.compare(n, Qt::CaseInsensitive) == 0) return true;
            return false;
        };
        // Names compare case-insensitively: "Data" then "data" gives "Data" and "data (2)", and a
        // third gives "data (3)".
        for (int k = 2; taken(candidate); ++k) {
            const QString suffix = QStringLiteral(" (%1)").arg(k);
            // The base is cut so that base plus suffix fits in 31 units, without splitting a
            // surrogate pair.
            qsizetype keep = std::min(base.size(), 31 - suffix.size());
            if (keep > 0 && keep < base.size() && base.at(keep - 1).isHighSurrogate()) --keep;
            candidate = base.left(keep) + suffix;
        }
        out << candidate;
    }
    return out;
}

namespace workbook {

// The builder's cells in row-major order, the last write of a cell winning, with each cell's fill.
std::map<std::pair<int, int>, LaidCell> layOut(const WorkbookBuilder& book, int maxRows, int maxCols,
                                               bool* fits) {
    std::map<std::pair<int, int>, LaidCell> cells;
    *fits = true;
    for (const WorkbookBuilder::Cell& c : book.cells()) {
        // Out-of-bounds cells are dropped, but `fits` records that they existed.
        if (c.row < 1 || c.col < 1 || c.row > maxRows || c.col > maxCols) {
            *fits = false;
            continue;
        }
        // Later cells overwrite the pointer, so the last write wins; the (row, col) key keeps the
        // map in row-major order.
        LaidCell& laid = cells[{c.row, c.col}];
        laid.cell = &c;
    }
    for (const WorkbookBuilder::Fill& f : book.fills()) {
        // Only the part of the fill inside the bounds is marked; a fill that crosses the far
        // bounds also clears `fits`.
        if (f.row2 > maxRows || f.col2 > maxCols) *fits = false;
        for (int r = std::max(1, f.row1); r <= std::min(f.row2, maxRows); ++r)
            for (int c = std::max(1, f.col1); c <= std::min(f.col2, maxCols); ++c) {
                LaidCell& laid = cells[{r, c}];
                laid.filled = true;
                laid.colorBgr = f.colorBgr;
            }
    }
    return cells;
}

bool layOutSheets(const SheetList& book, int maxRows, int maxCols, std::vector<LaidSheet>* sheets) {
    for (const WorkbookBuilder* sheet : book.sheets) {
        bool fits = true;
        sheets->push_back(layOut(*sheet, maxRows, maxCols, &fits));
        // Stops at the first sheet that does not fit; the sheets laid out so far stay in `sheets`.
        if (!fits) return false;
    }
    return true;
}

QString safeSheetName(const QString& name) {
    QString n = name;
    for (QChar& ch : n)
        if (QStringLiteral("[]:*?/\\").contains(ch)) ch = u'_';
    // Excel refuses an apostrophe at either end of a name.
    while (n.startsWith(u'\'')) n.remove(0, 1);
    while (n.endsWith(u'\'')) n.chop(1);
    // Cut to 31 UTF-16 units, or to 30 when the 31st unit would split a surrogate pair.
    if (n.size() > 31) n.truncate(n.at(30).isHighSurrogate() ? 30 : 31);
    // A name that is empty or all spaces after cleaning becomes Sheet1.
    if (n.trimmed().isEmpty()) n = QStringLiteral("Sheet1");
    // Excel keeps this name for itself.
    if (n.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0) n += u'_';
    return n;
}

}  // namespace workbook
}  // namespace qhfb
