#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "exchange/ImportShared.h"

namespace qhfb {

class Database;
class Prompts;
class SheetData;

enum class StudentImportMode { Cancelled = 0, Reimport = 1, Append = 2 };

// How an item of the student sheet is read and stored.
enum ImportType {
    kImportFixed = 0,   // 姓名, 年级
    kImportGender = 1,  // the item named 性别: first character
    kImportScore = 2,   // 分数: tenths, integer column
    kImportLevel = 3,   // 等次: normalised, first 5 characters, counted
    kImportText = 9,    // 文字说明: the cell text, does not affect the division
};

// One row of the typing window: the window (or a test) may change `type` of changeable rows to
// kImportScore, kImportLevel or kImportText.
struct ItemTyping {
    QString name;
    int type = kImportText;
    bool changeable = true;  // false for 姓名, 年级, the gender item and the preset columns
};
// Shown on a re-import once the items are known; returns false when the user cancels.
// Without a decision the types of the prefix rule stand.
using TypingDecision = std::function<bool(std::vector<ItemTyping>& items)>;

inline const QString kNeedClassesFirst = QStringLiteral("请先导入班级数据");
inline const QString kUnnamedNodes = QStringLiteral("存在未命名的班级或年级，请先命名");
inline const QString kBadHeaderForTable = QStringLiteral("请检查表格的表头，不要包含“+-*/”之类的特殊字符");

// The import buffer of a student sheet that passed the checks.
struct StudentSheetCheck {
    bool ok = false;  // every check passed: the import button may be enabled
    StudentImportMode mode = StudentImportMode::Reimport;
    int headerCount = 0;  // C
    int rowCount = 0;     // N
    int nameCol = 0, gradeCol = 0;
    int assignCol = 0, excludeCol = 0;    // sheet columns of the preset columns, 0 = none
    int assignPos = -1, excludePos = -1;  // their positions in `items`
    QStringList items;                    // 姓名, 年级, then the other headers in sheet order
    std::vector<int> types;               // ImportType of each item
    std::vector<QStringList> cells;       // N rows of `items.size()` processed texts
    std::vector<int> presetClass;         // per row: +class pre-assign, -class exclude, 0 none
    QStringList messages;                 // the red message list
    PreviewGrid preview;
};

// The tests before the import window opens: the task must have classes and no unnamed grade or class.
bool studentImportAllowed(Database& db, Prompts& prompts);

// Reads and checks a student sheet. Without a student table the mode is always a re-import.
StudentSheetCheck checkStudentSheet(const SheetData& sheet, Database& db, StudentImportMode mode,
                                    Prompts& prompts, const TypingDecision& decide = {});

// Stores a checked sheet: a re-import replaces items, students and presets in one transaction (a
// student table that cannot be created leaves the task as it was); an append adds students after the
// largest id. Returns the number of students stored, -1 on failure (told through `prompts`).
int storeStudents(Database& db, const StudentSheetCheck& check, Prompts& prompts);

}  // namespace qhfb
