// The preset import window: the sheet of every kind checked and stored, class moves of both modes.
#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "FuzzTask.h"
#include "exchange/PresetSheets.h"
#include "taskstore/Database.h"

using namespace qhfb;

// Checks the one sheet as each of the six kinds, each in its own transaction, so each kind meets
// the unchanged task. For the move kind, both modes are applied inside the same transaction, so
// the second mode sees the first mode's moves.
int qhfb::fuzz::preset_import(const uint8_t* data, size_t size) {
    Database& db = fuzz::sampleTask().db();
    ScriptedPrompts prompts;
    SheetData sheet;
    // A refused workbook returns 0, not -1, so such inputs still count for the corpus.
    if (!fuzz::sheetOf(data, size, prompts, &sheet)) return 0;
    for (int k = 1; k <= 6; ++k) {
        const auto kind = PresetKind(k);
        Transaction undo(db);
        const PresetSheetCheck check = checkPresetSheet(sheet, db, kind, prompts);
        if (!check.importable) continue;
        if (kind != PresetKind::Move) {
            storePresets(db, check);
            continue;
        }
        applyClassMoves(db, check, MoveMode::MoveOnly, prompts);
        applyClassMoves(db, check, MoveMode::OneForOne, prompts);
    }
    return 0;
}
