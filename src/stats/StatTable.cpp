/*
 * Holds the generic table behind the statistics and lists and turns it into outputs. StatTable
 * keeps titles, a hidden flag per column and rows of QVariant, and reading outside the table
 * yields empty results. cellText is the single place where a cell becomes text. toTableData hands
 * the visible columns to the workbook writers with a numeric flag per column, and toAlignedText
 * pads the visible columns into plain text using displayWidth.
 */
#include "stats/StatTable.h"

#include <algorithm>

#include "exchange/Workbook.h"

namespace qhfb {

QVariant StatTable::value(int row, int col) const {
    // A row outside the table, or a column past the end of a shorter row, reads as an invalid
    // QVariant, which cellText shows as empty text.
    if (row < 0 || row >= rowCount()) return {};
    const QVariantList& r = rows[static_cast<size_t>(row)];
    return col >= 0 && col < r.size() ? r[col] : QVariant();
}

QString StatTable::text(int row, int col) const { return cellText(value(row, col)); }

// titles and hidden must grow together, since isHidden and the exports index both by column
// number.
void StatTable::addColumn(const QString& title, bool isHidden) {
    titles << title;
    hidden.push_back(isHidden);
}

// Assigning a default table drops titles, hidden flags and rows at once.
void StatTable::clear() { *this = StatTable(); }

QString cellText(const QVariant& value) {
    // Invalid and null values both become empty text, so a missing cell and a database NULL look
    // the same.
    if (!value.isValid() || value.isNull()) return QString();
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            // 15 significant digits hide the binary representation error of rounded averages.
            return QString::number(value.toDouble(), 'g', 15);
        default:
            return value.toString();
    }
}

namespace {
// Only integer and floating variants count, so a string such as "85" makes its column non-numeric.
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}
}  // namespace

TableData toTableData(const StatTable& table) {
    TableData data;
    std::vector<int> cols;
    for (int c = 0; c < table.columnCount(); ++c) {
        // Hidden columns are left out; cols maps each output column back to its column in the
        // table.
        if (table.isHidden(c)) continue;
        cols.push_back(c);
        data.titles << table.titles[c];
    }
    // A column is numeric when every filled cell holds a number.
    data.numeric.assign(cols.size(), true);
    std::vector<bool> anyFilled(cols.size(), false);
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList line;
        for (size_t k = 0; k < cols.size(); ++k) {
            const QVariant v = table.value(r, cols[k]);
            line << cellText(v);
            // Empty cells neither make nor spoil a numeric column: a column holding 90, null and
            // 85 stays numeric.
            if (v.isNull() || !v.isValid()) continue;
            anyFilled[k] = true;
            if (!isNumber(v)) data.numeric[k] = false;
        }
        data.rows.push_back(line);
    }
    // A column with no filled cell keeps the initial true unless it is cleared here, so it is
    // marked non-numeric.
    for (size_t k = 0; k < cols.size(); ++k)
        if (!anyFilled[k]) data.numeric[k] = false;
    return data;
}

// Characters in the listed code point ranges count as two columns and all others as one, so two
// such characters measure the same as four digits.
int displayWidth(const QString& text) {
    int w = 0;
    for (const uint c : text.toUcs4()) {
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        w += wide ? 2 : 1;
    }
    return w;
}

QString toAlignedText(const StatTable& table) {
    std::vector<int> cols;
    for (int c = 0; c < table.columnCount(); ++c)
        if (!table.isHidden(c)) cols.push_back(c);
    std::vector<int> width(cols.size(), 0);
    // Each column is as wide as its widest title or cell text.
    for (size_t k = 0; k < cols.size(); ++k) {
        width[k] = displayWidth(table.titles[cols[k]]);
        for (int r = 0; r < table.rowCount(); ++r)
            width[k] = std::max(width[k], displayWidth(table.text(r, cols[k])));
    }
    auto line = [&](auto cellOf) {
        QString s;
        for (size_t k = 0; k < cols.size(); ++k) {
            const QString t = cellOf(cols[k]);
            s += t;
            // Each column is padded to two spaces past its widest entry; the last column gets no
            // padding, so no line has trailing spaces. With a width of 4, a cell measuring 2 is
            // followed by 4 spaces.
            if (k + 1 < cols.size()) s += QString(width[k] - displayWidth(t) + 2, QLatin1Char(' '));
        }
        return s;
    };
    // The title line comes first, then one line per row, joined by newlines with none at the end.
    QString out = line([&](int c) { return table.titles[c]; });
    for (int r = 0; r < table.rowCount(); ++r)
        out += QLatin1Char('\n') + line([&](int c) { return table.text(r, c); });
    return out;
}

}  // namespace qhfb
