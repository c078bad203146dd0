// Tables (titles plus rows) written as .xls, .xlsx, .htm or .rtf.

#include <QSaveFile>

#include "exchange/Workbook.h"
#include "exchange/workbook/WorkbookInternal.h"

namespace qhfb {

namespace {

const QString kWriteError = QStringLiteral("无法保存文件。");

QString htmlEscaped(const QString& text) {
    QString out = text.toHtmlEscaped();
    out.replace(u'\'', QStringLiteral("&#39;"));
    out.replace(u'\n', QStringLiteral("<br>"));
    return out;
}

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
            out += ' ';
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

// Column widths in twips from the longest text of each column (a wide character counts double).
std::vector<int> rtfWidths(const TableData& table, int columns) {
    std::vector<int> widths(size_t(columns), 0);
    auto measure = [&](const QStringList& row) {
        for (int c = 0; c < row.size() && c < columns; ++c) {
            int units = 0;
            for (QChar ch : row.at(c)) units += ch.unicode() < 0x80 ? 1 : 2;
            widths[size_t(c)] = std::max(widths[size_t(c)], units);
        }
    };
    measure(table.titles);
    for (const QStringList& row : table.rows) measure(row);
    for (int& w : widths) w = std::clamp(w * 120 + 240, 720, 6000);
    return widths;
}

QByteArray rtfTable(const TableData& table) {
    int columns = int(table.titles.size());
    for (const QStringList& row : table.rows) columns = std::max(columns, int(row.size()));
    const std::vector<int> widths = rtfWidths(table, columns);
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
        for (int c = 0; c < columns; ++c) {
            out += "\\pard\\intbl";
            out += bold ? "\\b " : " ";
            out += rtfText(c < row.size() ? row.at(c) : QString());
            out += bold ? "\\b0\\cell\n" : "\\cell\n";
        }
        out += "\\row\n";
    };
    if (columns > 0) {
        writeRow(table.titles, true);
        for (const QStringList& row : table.rows) writeRow(row, false);
    }
    out += "\\pard\\par\n}\n";
    return out;
}

bool writeBytes(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return true;
    if (error) *error = kWriteError;
    return false;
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
    WorkbookBuilder book;
    for (int c = 0; c < table.titles.size(); ++c) book.setText(1, c + 1, table.titles.at(c));
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const QStringList& row = table.rows[r];
        for (int c = 0; c < row.size(); ++c) {
            const QString& text = row.at(c);
            if (text.isEmpty()) continue;
            bool isNumber = false;
            const double value = size_t(c) < table.numeric.size() && table.numeric[size_t(c)]
                                     ? text.trimmed().toDouble(&isNumber)
                                     : 0;
            if (isNumber)
                book.setNumber(int(r) + 2, c + 1, value);
            else
                book.setText(int(r) + 2, c + 1, text);
        }
    }
    return book.save(
        path, format == TableFormat::Xls ? WorkbookBuilder::Format::Xls : WorkbookBuilder::Format::Xlsx,
        error);
}

}  // namespace qhfb
