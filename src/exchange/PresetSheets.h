#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "exchange/ImportShared.h"
#include "exchange/Workbook.h"

namespace qhfb {

class Database;
class Prompts;

// The six sheets of the preset import window (the numbers are the window's kinds).
enum class PresetKind { Assign = 1, Exclude = 2, Together = 3, Apart = 4, Move = 5, HoldBack = 6 };

inline bool isGroupKind(PresetKind k) { return k == PresetKind::Together || k == PresetKind::Apart; }
// Window caption and open dialog title of a kind.
QString presetImportCaption(PresetKind kind);
QString presetOpenTitle(PresetKind kind);

struct PresetSheetCheck {
    PresetKind kind = PresetKind::Assign;
    bool importable = false;  // the import button may be enabled
    struct Row {
        QStringList texts;  // normalised: grade, name, class (row sheet) or grade, members (group sheet)
        int gradeId = 0;    // 0 = none, or a dropped group
        int stuId = 0;      // row sheets
        int classId = 0;    // row sheets
        std::vector<int> members;  // group sheets: student id, -1 refused; ends where the row ends
    };
    std::vector<Row> rows;
    int matched = 0;  // row sheets: rows with a student
    int widest = 0;   // group sheets: widest sheet column read
    QStringList messages;
    PreviewGrid preview;
};

// Reads and checks a preset sheet of any kind; heading and grade problems are also told via `prompts`.
PresetSheetCheck checkPresetSheet(const SheetData& sheet, Database& db, PresetKind kind, Prompts& prompts);

// Stores the presets of kinds 1, 2, 6 (teshu records) or 3, 4 (new groups in tong) in one transaction.
bool storePresets(Database& db, const PresetSheetCheck& check);

// Batch class move (kind 5).
enum class MoveMode { Cancelled = 0, MoveOnly = 1, OneForOne = 2 };
// The exchange partner of a student going from class `fromBan` to class `toBan`, among the students of
// `toBan` whose `notPartner` cell (by stuId) is 0; 0 = none. The task file already holds the moves of
// the rows before.
using PartnerSearch =
    std::function<int(int stuId, int fromBan, int toBan, const std::vector<char>& notPartner)>;
// Carries out the moves row by row and marks every moved student as moved by hand; tells
// "导入完成（只调不换）" or "导入完成（一换一）". Without `partner` a one-for-one move takes the
// division engine's partner search. Returns false when cancelled (nothing written).
bool applyClassMoves(Database& db, const PresetSheetCheck& check, MoveMode mode, Prompts& prompts,
                     const PartnerSearch& partner = {});

// Exports (kinds 1, 2, 3, 4, 6).
// True when the editor's list of the kind is empty.
bool presetListEmpty(Database& db, PresetKind kind);
// The sheet an export writes; it reads back through checkPresetSheet.
WorkbookBuilder buildPresetExport(Database& db, PresetKind kind);
// The whole export: the empty-list question, the save dialog, the .xls file, "导出完成".
// Returns the path written, empty when nothing was written.
QString exportPresets(Database& db, PresetKind kind, Prompts& prompts);
// Default file name of an export.
QString presetExportFileName(PresetKind kind);

}  // namespace qhfb
