// Tables (titles plus rows) written as .xls, .xlsx, .htm or .rtf.

#include <QSaveFile>

#include "exchange/Workbook.h"
#include "exchange/workbook/WorkbookInternal.h"

namespace qhfb {

namespace {

// The one message that writeBytes and writeWorkbook report on any failure.
const QString kWriteError = QStringLiteral("无法保存文件。");

QString htmlEscaped(const QString& text) {
    QString out = text.toHtmlEscaped();
    // toHtmlEscaped leaves the apostrophe alone, so it is escaped here; this is done after
    // toHtmlEscaped so that the & of &#39; is not escaped again.
    out.replace(u'\'', QStringLiteral("&#39;"));
    // Newlines become line breaks so that a multi-line cell keeps its lines in the page.
    out.replace(u'\n', QStringLiteral("<br>"));
    return out;
}

// One header row of titles, then one row per data row. Rows keep their own cell counts and are not
// padded.
QByteArray htmTable(const TableData& table) {
    QString h;
    h += QStringLiteral(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
        "<style>table{border-collapse:collapse}th,td{border:1px solid #808080;padding:2px 6px}</style>\n"
        "</head>\n<body>\n<table>\n");
    h += QStringLiteral("<tr>");
    for (const QString& t : table.titles)
        h += QStringLiteral("<th>") + htmlEscaped(t) + QStringLiteral("</th>");
    h += QStringLiteral("</tr>\n");
    for (const QStringList& row : table.rows) {
        h += QStringLiteral("<tr>");
        for (const QString& cell : row)
            h += QStringLiteral("<td>") + htmlEscaped(cell) + QStringLiteral("</td>");
        h += QStringLiteral("</tr>\n");
    }
    h += QStringLiteral("</table>\n</body>\n</html>\n");
    return h.toUtf8();
}

// RTF text: specials escaped, everything beyond ASCII as \uN? with N a signed 16-bit code unit.
QByteArray rtfText(const QString& text) {
    QByteArray out;
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\n') {
            out += "\\line ";
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == u'\r') {
            continue;
        } else if (u < 0x20) {
            // Other control characters would be read as RTF input, so each becomes a space.
            out += ' ';
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

// The longest text of each column (titles and cells, not the caption) in character units, a wide
// character counting double.
std::vector<int> textWidths(const TableData& table, int columns) {
    std::vector<int> widths(size_t(columns), 0);
    auto measure = [&](const QStringList& row) {
        for (int c = 0; c < row.size() && c < columns; ++c) {
            int units = 0;
            // For example, "ab中" measures 1 + 1 + 2 = 4 units.
            for (QChar ch : row.at(c)) units += ch.unicode() < 0x80 ? 1 : 2;
            widths[size_t(c)] = std::max(widths[size_t(c)], units);
        }
    };
    measure(table.titles);
    for (const QStringList& row : table.rows) measure(row);
    return widths;
}

// Column widths in twips.
std::vector<int> rtfWidths(const TableData& table, int columns) {
    std::vector<int> widths = textWidths(table, columns);
    // For example, 4 units give 4 * 120 + 240 = 720 twips, and 10 units give 1440; the result is
    // kept within 720..6000.
    for (int& w : widths) w = std::clamp(w * 120 + 240, 720, 6000);
    return widths;
}

// The widest of the titles and every row, so that no cell is cut off.
int columnCount(const TableData& table) {
    int columns = int(table.titles.size());
    for (const QStringList& row : table.rows) columns = std::max(columns, int(row.size()));
    return columns;
}

QByteArray rtfTable(const TableData& table) {
    const int columns = columnCount(table);
    const std::vector<int> widths = rtfWidths(table, columns);
    // This row definition is written before every row. Each \cellx is a cumulative right edge, so
    // widths 720 and 1440 give \cellx720 and \cellx2160.
    QByteArray rowHead = "\\trowd\\trgaph60\\trleft0";
    int edge = 0;
    for (int w : widths) {
        edge += w;
        rowHead +=
            "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brd"
            "rw10"
            "\\cellx" +
            QByteArray::number(edge);
    }
    rowHead += '\n';
    QByteArray out =
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\n"
        "\\viewkind4\\pard\\f0\\fs20\n";
    auto writeRow = [&](const QStringList& row, bool bold) {
        out += rowHead;
        // Every row gets exactly `columns` cells to match rowHead, and short rows are padded with
        // empty cells.
        for (int c = 0; c < columns; ++c) {
            out += "\\pard\\intbl";
            out += bold ? "\\b " : " ";
            out += rtfText(c < row.size() ? row.at(c) : QString());
            out += bold ? "\\b0\\cell\n" : "\\cell\n";
        }
        out += "\\row\n";
    };
    // A table with no titles and no cells writes no rows at all, only the document frame.
    if (columns > 0) {
        writeRow(table.titles, true);
        for (const QStringList& row : table.rows) writeRow(row, false);
    }
    out += "\\pard\\par\n}\n";
    return out;
}

bool writeBytes(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    // QSaveFile replaces `path` only on commit, so a failed or short write leaves any existing
    // file as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return true;
    if (error) *error = kWriteError;
    return false;
}

// The sheet of a table: the caption (if any) in the first row, then the titles and the rows; numbers
// of numeric columns as numbers; every column as wide as its longest text plus a margin.
WorkbookBuilder sheetOf(const TableData& table) {
    WorkbookBuilder book;
    if (!table.sheetName.isEmpty()) book.setSheetName(table.sheetName);
    // The caption, when present, takes row 1 and moves the titles to row 2.
    int row = 1;
    if (!table.caption.isEmpty()) book.setText(row++, 1, table.caption);
    for (int c = 0; c < table.titles.size(); ++c) book.setText(row, c + 1, table.titles.at(c));
    ++row;
    for (const QStringList& cells : table.rows) {
        for (int c = 0; c < cells.size(); ++c) {
            const QString& text = cells.at(c);
            // Empty cells are left unset so that they stay empty in the sheet.
            if (text.isEmpty()) continue;
            bool isNumber = false;
            // Only columns flagged numeric are parsed, and the trimmed text must parse whole: "
            // 12.5 " becomes the number 12.5, while "12a" stays text.
            const double value = size_t(c) < table.numeric.size() && table.numeric[size_t(c)]
                                     ? text.trimmed().toDouble(&isNumber)
                                     : 0;
            if (isNumber)
                book.setNumber(row, c + 1, value);
            else
                book.setText(row, c + 1, text);
        }
        ++row;
    }
    // Each column gets two units of margin, clamped to 6..60: 3 units give 6, and 70 give 60.
    const std::vector<int> widths = textWidths(table, columnCount(table));
    for (size_t c = 0; c < widths.size(); ++c)
        book.setColumnWidth(int(c) + 1, std::clamp(widths[c] + 2, 6, 60));
    return book;
}

// Everything other than Xls maps to Xlsx; the shown callers pass only Xls or Xlsx.
WorkbookBuilder::Format workbookFormat(TableFormat format) {
    return format == TableFormat::Xls ? WorkbookBuilder::Format::Xls : WorkbookBuilder::Format::Xlsx;
}

}  // namespace

bool writeTable(const QString& path, TableFormat format, const TableData& table, QString* error) {
    switch (format) {
        case TableFormat::Htm:
            return writeBytes(path, htmTable(table), error);
        case TableFormat::Rtf:
            return writeBytes(path, rtfTable(table), error);
        case TableFormat::Xls:
        case TableFormat::Xlsx:
            break;
    }
    // Htm and Rtf have already returned, so only the two workbook formats reach here.
    return sheetOf(table).save(path, workbookFormat(format), error);
}

bool writeWorkbook(const QString& path, TableFormat format, const std::vector<TableData>& tables,
                   QString* error) {
    // Only the workbook formats hold several sheets, and an empty list has nothing to save.
    if ((format != TableFormat::Xls && format != TableFormat::Xlsx) || tables.empty()) {
        if (error) *error = kWriteError;
        return false;
    }
    std::vector<WorkbookBuilder> sheets;
    sheets.reserve(tables.size());
    for (const TableData& table : tables) sheets.push_back(sheetOf(table));
    std::vector<const WorkbookBuilder*> list;
    // The pointers are taken only after every builder is in `sheets`, so no later push_back can
    // move what they point at.
    for (const WorkbookBuilder& sheet : sheets) list.push_back(&sheet);
    return saveWorkbook(path, workbookFormat(format), list, error);
}

}  // namespace qhfb
