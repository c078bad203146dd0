#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace qhfb {

struct TableData;

// A table as a statistics grid shows it: column titles, rows of values (ints, reals, texts or null
// for an empty cell), the columns the grid hides, and for every row the jiid of its grade (0 when
// unknown) so that a window can alternate row colours by grade.
//
// Windows show `titles` as column titles, skip `hidden` columns and paint rows by `rowGrade`;
// `text(row, col)` is the cell as the grid shows it. Exports write the visible columns only.
struct StatTable {
    QStringList titles;
    std::vector<QVariantList> rows;
    std::vector<bool> hidden;   // one per title
    std::vector<int> rowGrade;  // one per row

    int columnCount() const { return static_cast<int>(titles.size()); }
    int rowCount() const { return static_cast<int>(rows.size()); }
    bool isEmpty() const { return titles.isEmpty(); }
    // Index of the column with this title, -1 when there is none.
    int column(const QString& title) const { return static_cast<int>(titles.indexOf(title)); }
    bool isHidden(int col) const { return col >= 0 && col < static_cast<int>(hidden.size()) && hidden[col]; }
    QVariant value(int row, int col) const;
    QString text(int row, int col) const;
    // Appends a column (shown unless hidden) to a table that has no rows yet.
    void addColumn(const QString& title, bool isHidden = false);
    void clear();
};

// A cell as the grids show it: reals without trailing zeros ("85.5", "90"), null as "".
QString cellText(const QVariant& value);

// The visible columns and every row, numbers marked per column, ready for `writeTable`.
TableData toTableData(const StatTable& table);

// Visible columns as text with columns padded to a common display width (a CJK character counts
// two), one line per row after the title line; used by the command-line tool.
QString toAlignedText(const StatTable& table);
// Display width of a text on a terminal: wide (CJK, full-width) characters count two.
int displayWidth(const QString& text);

}  // namespace qhfb
