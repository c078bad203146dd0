#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "exchange/ImportShared.h"

namespace qhfb {

class Database;
class Prompts;
class SheetData;

// A class sheet read and checked, ready to be stored.
struct ClassSheetCheck {
    bool headersFound = false;  // false: the check stopped at the header search
    bool importable = false;    // the import button may be enabled
    struct Row {
        QString className;  // at most 10 characters
        int presetCount = 0;
        int gradeNumber = 0;  // 1-based position in `grades`, 0 = none
    };
    std::vector<Row> rows;
    QStringList grades;    // distinct grades in order of first appearance
    QStringList messages;  // the red message list
    PreviewGrid preview;
};

// Reads a class sheet: headers 年级, 班级 and optionally 人数 in row 1 (columns 1-20), one class a row.
// Missing headers are told through `prompts`; row problems are listed in `messages`.
ClassSheetCheck checkClassSheet(const SheetData& sheet, Database& db, Prompts& prompts);

// Appends the checked grades and classes with ids after the largest existing ones; one transaction.
// Returns false (storing nothing) when the check did not allow the import.
bool storeClasses(Database& db, const ClassSheetCheck& check);

}  // namespace qhfb
