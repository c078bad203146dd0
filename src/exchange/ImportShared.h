#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qhfb {

class Database;
class Prompts;
class SheetData;

// The filter of every open dialog of the imports.
inline const QString kExcelOpenFilter = QStringLiteral("excel表格(*.xls ; *.xlsx)|*.xls;*.xlsx");

// What an import window shows in its preview grid: a title row and the rows below it.
struct PreviewGrid {
    QStringList titles;
    std::vector<QStringList> rows;
};

// Grades and classes of the open task, by name, for matching sheet texts.
struct TaskNames {
    struct Grade {
        int id = 0;
        QString name;
    };
    struct Class {
        int id = 0;
        int gradeId = 0;
        QString name;
    };
    std::vector<Grade> grades;   // ascending id
    std::vector<Class> classes;  // ascending id

    static TaskNames load(Database& db);
    // The lowest grade id with exactly this name; 0 when none.
    int gradeId(const QString& name) const;
    // The lowest class id of the grade with exactly this name; 0 when none.
    int classId(int gradeId, const QString& name) const;
    // True when some class of any grade has this name.
    bool hasClassNamed(const QString& name) const;
    QString gradeName(int id) const;
    QString className(int id) const;
};

// The most cells (rows times columns, empty ones included) one import reads into its table: a sheet
// whose filled header row and name column are both long must not make the check allocate their
// product.
constexpr qint64 kMaxImportCells = 4000000;
// "表格太大（{rows}行、{cols}列）..." for a sheet past that bound.
QString sheetTooLarge(qint64 rows, qint64 cols);

enum class TenthsRounding { Truncate, HalfEven };

// A score text as a whole number of tenths (85.5 -> 855). Plain decimal texts are converted digit
// by digit, so 85.55 truncates to 855 and 85.25 rounds half-even to 852 exactly as written; other
// number forms (1e2) go through a double. Nothing when the text is not a number or too large.
std::optional<int> scoreTenths(const QString& text, TenthsRounding rounding);

// Stored tenths as the number a person reads (855 -> 85.5).
inline double tenthsValue(qint64 tenths) { return double(tenths) / 10.0; }

// Before a file the user chose in a save dialog is replaced (the name may have gained its extension
// after the dialog, which then could not ask): true when it does not exist or the user agrees.
bool mayReplaceFile(const QString& path, Prompts& prompts, const QString& title);

// Reads the first sheet of the workbook an import window opened; a file that is not a readable
// workbook is told through `prompts` with the reader's message, and nothing is read.
bool openImportSheet(const QString& path, Prompts& prompts, SheetData* sheet);

// Writes a teshu field of a student: edits the student's first record or appends one.
void setTeshuField(Database& db, int stuId, const QString& field, int value);

}  // namespace qhfb
