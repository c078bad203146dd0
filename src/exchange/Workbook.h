#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <vector>

namespace qhfb {

// The first worksheet of a workbook as a person sees it: cells by row and column from 1.
class SheetData {
public:
    // The text shown in a cell ("101" for an integer, "97.5" for a real, a formula's cached value).
    QString text(int row, int col) const;
    // True when the cell holds no value.
    bool isEmpty(int row, int col) const;
    // Last row / column that holds a value (0 for an empty sheet).
    int rowCount() const { return rows_; }
    int columnCount() const { return cols_; }

    void setText(int row, int col, const QString& text);

private:
    static quint64 key(int row, int col) { return (quint64(quint32(row)) << 32) | quint32(col); }
    QHash<quint64, QString> cells_;
    int rows_ = 0;
    int cols_ = 0;
};

struct SheetReadResult {
    bool ok = false;
    QString error;  // a Chinese message when not ok
    SheetData sheet;
};

// Reads the first worksheet of an .xls or .xlsx file (chosen by content, not by extension).
SheetReadResult readFirstSheet(const QString& path);

// A worksheet being written: texts and numbers with coloured ranges and column widths. Saved alone
// as a workbook of one sheet, or with others by `saveWorkbook`.
class WorkbookBuilder {
public:
    enum class Format { Xls, Xlsx };

    void setText(int row, int col, const QString& text);
    void setNumber(int row, int col, double value);
    // Colours the cells of the range (inclusive) with a 0x00BBGGRR colour.
    void setFill(int row1, int col1, int row2, int col2, quint32 colorBgr);
    void setSheetName(const QString& name) { sheetName_ = name; }
    // Width of a column (from 1) in characters of the default font.
    void setColumnWidth(int col, double chars) { widths_[col] = chars; }

    // Saves as .xls (BIFF8) or .xlsx; false with a Chinese message in `error` on failure.
    bool save(const QString& path, Format format, QString* error = nullptr) const;

    struct Cell {
        int row = 0, col = 0;
        bool isNumber = false;
        QString text;
        double number = 0;
    };
    struct Fill {
        int row1, col1, row2, col2;
        quint32 colorBgr;
    };
    const std::vector<Cell>& cells() const { return cells_; }
    const std::vector<Fill>& fills() const { return fills_; }
    QString sheetName() const { return sheetName_; }
    const std::map<int, double>& columnWidths() const { return widths_; }

private:
    std::vector<Cell> cells_;
    std::vector<Fill> fills_;
    std::map<int, double> widths_;
    QString sheetName_ = QStringLiteral("Sheet1");
};

// Saves the sheets, in their order, as one workbook. Sheet names are made valid (at most 31
// characters, none of []:*?/\, no apostrophe at either end) and unique (case-blind) by
// `workbookSheetNames`.
bool saveWorkbook(const QString& path, WorkbookBuilder::Format format,
                  const std::vector<const WorkbookBuilder*>& sheets, QString* error = nullptr);
// The names the sheets get in the workbook: each name valid for every format, a later name equal
// to an earlier one (case-blind) followed by " (2)", " (3)"...
QStringList workbookSheetNames(const QStringList& names);

// A table (titles plus rows) written in one of the export formats.
enum class TableFormat { Xls, Xlsx, Htm, Rtf };
struct TableData {
    // Workbooks only: the sheet's name and a line above the titles (none when empty).
    QString sheetName;
    QString caption;
    QStringList titles;
    std::vector<QStringList> rows;
    // Columns whose cells are numbers (written as numbers in workbooks).
    std::vector<bool> numeric;
};
// Workbooks get column widths that fit the titles and cells.
bool writeTable(const QString& path, TableFormat format, const TableData& table, QString* error = nullptr);
// Several tables as the sheets of one workbook (.xls or .xlsx; other formats fail).
bool writeWorkbook(const QString& path, TableFormat format, const std::vector<TableData>& tables,
                   QString* error = nullptr);

}  // namespace qhfb
