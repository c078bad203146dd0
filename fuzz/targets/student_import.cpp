// The student and class import: the sheet the import window reads (a workbook through the reader, or
// a sheet as text), checked and stored as a re-import and as an append, and checked as a class sheet.
#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "FuzzTask.h"
#include "exchange/ClassImport.h"
#include "exchange/StudentImport.h"
#include "taskstore/Database.h"

using namespace qhfb;

int qhfb::fuzz::student_import(const uint8_t* data, size_t size) {
    Database& db = fuzz::sampleTask().db();
    ScriptedPrompts prompts;
    SheetData sheet;
    if (!fuzz::sheetOf(data, size, prompts, &sheet)) return 0;
    for (StudentImportMode mode : {StudentImportMode::Reimport, StudentImportMode::Append}) {
        Transaction undo(db);
        const StudentSheetCheck check = checkStudentSheet(sheet, db, mode, prompts, [](std::vector<ItemTyping>& items) {
            // Every changeable item read as a level once, to reach the level rules too.
            for (ItemTyping& i : items)
                if (i.changeable && i.type == kImportText && i.name.size() % 2) i.type = kImportLevel;
            return true;
        });
        if (check.ok) storeStudents(db, check, prompts);
    }
    {
        Transaction undo(db);
        const ClassSheetCheck check = checkClassSheet(sheet, db, prompts);
        if (check.importable) storeClasses(db, check);
    }
    return 0;
}
