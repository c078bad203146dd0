#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

#include "exchange/ImportShared.h"
#include "exchange/Workbook.h"

namespace qhfb {

class Database;
class Prompts;

inline const QString kTemplateIdTitle = QStringLiteral("id(此项不要修改)");
// Grey of the id column (red, green and blue 194), pink of errors and light green of changes.
constexpr quint32 kTemplateIdGrey = 0x00C2C2C2;
constexpr quint32 kBatchErrorColor = 0x00ECD9FF;
constexpr quint32 kBatchChangeColor = 0x00BBFFBB;

// The entries a template can hold: every item name in priority order, then 班级.
QStringList templateEntries(Database& db);
// The template workbook for the ticked entries (年级 is always included), in the order of the list.
WorkbookBuilder buildTemplate(Database& db, const QStringList& ticked);
// The whole step 1: asks for the file through `prompts` (proposing a name made from `now`), saves an
// .xls workbook. Returns the path written, empty when nothing was written.
QString writeTemplate(Database& db, const QStringList& ticked, Prompts& prompts,
                      const QDateTime& now = QDateTime::currentDateTime());

// A sheet read back and compared with the task file.
struct BatchCheck {
    enum CellStatus { kUnchanged = 0, kChanged = 1, kNotNumber = 2, kMismatch = 3, kTooLong = 4 };
    enum RowStatus { kRowFine = 0, kRowChanged = 1, kRowNotId = 2, kRowNoSuchId = 3 };

    bool ok = false;                       // false: the sheet was refused before its cells were examined
    int rows = 0, cols = 0;                // the rectangle read, header row and id column included
    QStringList headers;                   // by sheet column - 1; 班级 reads banId after the check
    std::vector<QStringList> texts;        // [row][col], 0-based, converted values in place
    std::vector<std::vector<int>> status;  // CellStatus, and in column 0 the RowStatus
    std::vector<int> sheetRowOf;           // by stuId: the 0-based sheet row carrying it, -1 = none
    std::vector<int> changedStudents;      // stuIds with changes, in walk order
    int errorRows = 0;

    PreviewGrid grid;     // the result grid: titles "ID" + headers, errors, changes, the total row
    QString errorLabel;   // "未发现" or "{n}人"
    QString changeLabel;  // "未发现" or "{n}人"
    QString okCaption;    // "未发现有修改过的数据" or "确认导入(修改{n}人)"
    bool okEnabled = false;
};

// Reads a filled template, checks every cell and compares it with the task file.
BatchCheck checkBatchSheet(const SheetData& sheet, Database& db, Prompts& prompts);

// Writes every changed cell of the checked sheet in one transaction; returns the number of students
// changed and tells "导入完成，修改了{n}位学生数据".
int applyBatch(Database& db, const BatchCheck& check, Prompts& prompts);

}  // namespace qhfb
