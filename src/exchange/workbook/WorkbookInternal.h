#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <utility>

#include "exchange/Workbook.h"

namespace qhfb::workbook {

// Messages of the workbook layer (the caller shows them as they stand).
inline const QString kReadErrorPrefix = QStringLiteral("无法读取Excel文件：");
inline const QString kNoFile = QStringLiteral("文件不存在或无法打开。");
inline const QString kNotWorkbook = QStringLiteral("不是Excel工作簿。");
inline const QString kDamaged = QStringLiteral("文件已损坏。");
inline const QString kTooLarge = QStringLiteral("工作表太大。");
inline const QString kEncrypted = QStringLiteral("文件有密码保护。");
inline const QString kNoSheet = QStringLiteral("工作簿中没有工作表。");
inline const QString kSaveError = QStringLiteral("无法保存EXCEL文件。");

// Bounds that keep a hostile or damaged file from taking the machine's memory.
constexpr qint64 kMaxFileBytes = 200LL * 1024 * 1024;  // .xls file, or one unpacked .xlsx part
constexpr qint64 kMaxFilledCells = 2000000;            // filled cells of the sheet
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// The text a person sees for a number in a General-formatted cell: 101, 97.5, -0.25.
QString numberText(double value);

// Cells formatted as dates or times read as freexl gives them: "2024-09-01", "08:30:00",
// "2024-09-01 08:30:00".
enum class DateKind { None, Date, Time, DateTime };
// The kind of a number format, by its built-in id or its format code.
DateKind dateKindOf(int numFmtId, const QString& code);
// The text of a date serial number (1900 or 1904 date system).
QString dateText(double serial, DateKind kind, bool date1904);

SheetReadResult readXlsx(const QString& path);
SheetReadResult readXls(const QString& path);

inline SheetReadResult readFailure(const QString& reason) {
    SheetReadResult r;
    r.error = kReadErrorPrefix + reason;
    return r;
}

// One cell of a workbook to write: its value (if any) and its fill (if any).
struct LaidCell {
    const WorkbookBuilder::Cell* cell = nullptr;
    bool filled = false;
    quint32 colorBgr = 0;
};
// The builder's cells within the format's bounds in row-major order (the last write of a cell wins);
// `fits` turns false when something lies outside the bounds.
std::map<std::pair<int, int>, LaidCell> layOut(const WorkbookBuilder& book, int maxRows, int maxCols,
                                               bool* fits);
// A sheet name every format accepts: at most 31 characters, none of []:*?/\, no apostrophe at
// either end.
QString safeSheetName(const QString& name);

// The sheets of one workbook, in order, with the names `workbookSheetNames` gave them.
struct SheetList {
    std::vector<const WorkbookBuilder*> sheets;
    QStringList names;
};
using LaidSheet = std::map<std::pair<int, int>, LaidCell>;
// Every sheet laid out by `layOut`; false when a cell of any lies outside the bounds.
bool layOutSheets(const SheetList& book, int maxRows, int maxCols, std::vector<LaidSheet>* sheets);

// The BIFF8 workbook stream for the sheets' cells (no compound file around it).
bool buildBiff8Stream(const SheetList& book, QByteArray* stream, QString* error);
bool saveXlsx(const SheetList& book, const QString& path, QString* error);

// Excel's column width unit is the width of one digit of the default font; widths are kept
// within what both formats accept.
constexpr double kMaxColumnChars = 255;

}  // namespace qhfb::workbook
