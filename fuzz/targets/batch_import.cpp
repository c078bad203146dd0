// The batch modification import: a filled template checked against the task and written.
#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "FuzzTask.h"
#include "exchange/BatchModify.h"
#include "taskstore/Database.h"

using namespace qhfb;

int qhfb::fuzz::batch_import(const uint8_t* data, size_t size) {
    Database& db = fuzz::sampleTask().db();
    ScriptedPrompts prompts;
    SheetData sheet;
    if (!fuzz::sheetOf(data, size, prompts, &sheet)) return 0;
    Transaction undo(db);
    const BatchCheck check = checkBatchSheet(sheet, db, prompts);
    if (check.okEnabled) applyBatch(db, check, prompts);
    return 0;
}
