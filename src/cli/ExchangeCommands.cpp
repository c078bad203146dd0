// qhfb import-classes / import-students / import-presets / export-presets / template / modify:
// the Excel imports and exports of the data exchange, answered with the windows' defaults.
#include <QFileInfo>

#include "cli/Command.h"
#include "cli/OpenTask.h"
#include "common/ScriptedPrompts.h"
#include "exchange/BatchModify.h"
#include "exchange/ClassImport.h"
#include "exchange/PresetSheets.h"
#include "exchange/StudentImport.h"
#include "exchange/Workbook.h"

namespace qhfb::cli {
namespace {

// Each usage line is printed with exit code 2 by its command when the arguments do not fit.
const QString kUsageClasses = QStringLiteral("用法: qhfb import-classes FILE SHEET");
const QString kUsageStudents = QStringLiteral("用法: qhfb import-students FILE SHEET [--append]");
const QString kUsageImportPresets =
    QStringLiteral("用法: qhfb import-presets FILE --kind yufen|bufen|nopai|tong|butong|move [--swap] SHEET");
const QString kUsageExportPresets =
    QStringLiteral("用法: qhfb export-presets FILE --kind yufen|bufen|nopai|tong|butong OUT");
const QString kUsageTemplate = QStringLiteral("用法: qhfb template FILE --items 名称,... OUT");
const QString kUsageModify = QStringLiteral("用法: qhfb modify FILE SHEET [--dry-run]");

// Reads the first sheet of a workbook; prints the reader's message when it cannot.
bool readSheet(const QString& path, SheetData* sheet) {
    // Checking for the file first gives its own message instead of the workbook reader's error.
    if (!QFileInfo(path).isFile()) {
        err(QStringLiteral("文件不存在: ") + path);
        return false;
    }
    // Only the first sheet of the workbook is read; the SHEET argument is the workbook's path.
    SheetReadResult r = readFirstSheet(path);
    if (!r.ok) {
        err(r.error);
        return false;
    }
    *sheet = std::move(r.sheet);
    return true;
}

// The red list first, then the message boxes that were not already in it.
void report(const QStringList& messages, const ScriptedPrompts& prompts) {
    // Messages appear in check order, and a message box that repeats one of them is printed only
    // once.
    for (const QString& m : messages) out(m);
    for (const QString& m : prompts.shown)
        if (!messages.contains(m)) out(m);
}

// Opens the task, reads the sheet, checks it, prints the messages and stores only a sheet that is
// importable and has rows.
int runImportClasses(const QStringList& argsIn) {
    // There are no options to take, so the arguments are used unchanged.
    const QStringList& args = argsIn;
    if (args.size() != 2) {
        err(kUsageClasses);
        return kExitUsage;
    }
    OpenTask task;
    if (!task.open(args[0])) return kExitFailed;
    SheetData sheet;
    if (!readSheet(args[1], &sheet)) return kExitFailed;
    ScriptedPrompts prompts;
    const ClassSheetCheck check = checkClassSheet(sheet, task.db(), prompts);
    report(check.messages, prompts);
    // An unimportable sheet or one with no class rows stores nothing and exits 1.
    if (!check.importable || check.rows.empty()) return kExitFailed;
    storeClasses(task.db(), check);
    // The counts come from the check, e.g. 3 grades and 24 rows print "导入3个年级，24个班级".
    out(QStringLiteral("导入%1个年级，%2个班级").arg(check.grades.size()).arg(check.rows.size()));
    return kExitOk;
}

int runImportStudents(const QStringList& argsIn) {
    QStringList args = argsIn;
    // --append selects Append mode; without it the import runs in Reimport mode.
    const bool append = takeFlag(args, QStringLiteral("--append"));
    if (args.size() != 2) {
        err(kUsageStudents);
        return kExitUsage;
    }
    OpenTask task;
    if (!task.open(args[0])) return kExitFailed;
    // The task is checked before any file is read, as the import button does before its window opens.
    ScriptedPrompts prompts;
    // When the task refuses an import, the prompts it showed are printed and no sheet is read.
    if (!studentImportAllowed(task.db(), prompts)) {
        report({}, prompts);
        return kExitFailed;
    }
    SheetData sheet;
    if (!readSheet(args[1], &sheet)) return kExitFailed;
    const StudentSheetCheck check = checkStudentSheet(
        sheet, task.db(), append ? StudentImportMode::Append : StudentImportMode::Reimport, prompts);
    report(check.messages, prompts);
    // Nothing is stored when the check failed or the sheet has no student rows.
    if (!check.ok || check.rowCount == 0) return kExitFailed;
    // Clearing the shown list keeps the store's report from repeating the check's message boxes.
    prompts.shown.clear();
    const int n = storeStudents(task.db(), check, prompts);
    report({}, prompts);
    // A store that imported no student exits 1 after printing what it showed.
    if (n <= 0) return kExitFailed;
    out(QStringLiteral("%1导入%2位学生")
            .arg(check.mode == StudentImportMode::Append ? QStringLiteral("追加") : QStringLiteral("重新"))
            .arg(n));
    return kExitOk;
}

// Needs exactly one --kind value, matched case-insensitively; "move" is accepted only when
// allowMove is set, e.g. "TONG" gives Together and "move" for an export gives false.
bool parseKind(const QStringList& values, bool allowMove, PresetKind* kind) {
    if (values.size() != 1) return false;
    static const QList<QPair<QString, PresetKind>> kinds = {
        {QStringLiteral("yufen"), PresetKind::Assign},   {QStringLiteral("bufen"), PresetKind::Exclude},
        {QStringLiteral("nopai"), PresetKind::HoldBack}, {QStringLiteral("tong"), PresetKind::Together},
        {QStringLiteral("butong"), PresetKind::Apart},   {QStringLiteral("move"), PresetKind::Move},
    };
    for (const auto& [name, k] : kinds) {
        if (name != values.first().toLower() || (k == PresetKind::Move && !allowMove)) continue;
        *kind = k;
        return true;
    }
    return false;
}

int runImportPresets(const QStringList& argsIn) {
    QStringList args = argsIn;
    PresetKind kind;
    const bool kindOk = parseKind(takeOption(args, QStringLiteral("--kind")), true, &kind);
    const bool swap = takeFlag(args, QStringLiteral("--swap"));
    // --swap is only meaningful for the move kind and is a usage error otherwise.
    if (!kindOk || args.size() != 2 || (swap && kind != PresetKind::Move)) {
        err(kUsageImportPresets);
        return kExitUsage;
    }
    OpenTask task;
    if (!task.open(args[0])) return kExitFailed;
    SheetData sheet;
    if (!readSheet(args[1], &sheet)) return kExitFailed;
    ScriptedPrompts prompts;
    const PresetSheetCheck check = checkPresetSheet(sheet, task.db(), kind, prompts);
    report(check.messages, prompts);
    // Single-student kinds count matched students; group kinds count rows with a grade, e.g. 3
    // rows of which one has gradeId 0 give 2.
    int stored = check.matched;
    if (isGroupKind(kind)) {
        stored = 0;
        for (const PresetSheetCheck::Row& row : check.rows) stored += row.gradeId > 0;
    }
    // Nothing is stored unless the check allows it and at least one entry would be imported.
    if (!check.importable || stored == 0) return kExitFailed;
    prompts.shown.clear();
    // Class moves are applied at once, one for one with --swap and as plain moves otherwise; their
    // result is printed only through the prompts.
    if (kind == PresetKind::Move) {
        applyClassMoves(task.db(), check, swap ? MoveMode::OneForOne : MoveMode::MoveOnly, prompts);
        report({}, prompts);
    } else {
        // Other kinds are stored and summed up as groups or as students, depending on the kind.
        storePresets(task.db(), check);
        out(isGroupKind(kind) ? QStringLiteral("导入%1组").arg(stored)
                              : QStringLiteral("导入%1位学生").arg(stored));
    }
    return kExitOk;
}

int runExportPresets(const QStringList& argsIn) {
    QStringList args = argsIn;
    PresetKind kind;
    // Moves cannot be exported, so parseKind is called with allowMove false.
    if (!parseKind(takeOption(args, QStringLiteral("--kind")), false, &kind) || args.size() != 2) {
        err(kUsageExportPresets);
        return kExitUsage;
    }
    OpenTask task;
    if (!task.open(args[0])) return kExitFailed;
    ScriptedPrompts prompts;  // an empty list is exported after the question's default answer
    // The queued file name answers the save dialog, so the export goes to OUT as an absolute path.
    prompts.fileNames.push_back(QFileInfo(args[1]).absoluteFilePath());
    const QString path = exportPresets(task.db(), kind, prompts);
    report({}, prompts);
    // An empty path means nothing was written and the command exits 1.
    if (path.isEmpty()) return kExitFailed;
    out(path);
    return kExitOk;
}

int runTemplate(const QStringList& argsIn) {
    QStringList args = argsIn;
    // --items may be repeated; each value is split on commas, full-width commas included.
    const QStringList itemOpts = takeOption(args, QStringLiteral("--items"));
    if (itemOpts.isEmpty() || args.size() != 2) {
        err(kUsageTemplate);
        return kExitUsage;
    }
    OpenTask task;
    if (!task.open(args[0])) return kExitFailed;
    if (!task.store().hasStudentTable()) {
        err(QStringLiteral("第一步：没有可以导出的学生"));
        return kExitFailed;
    }
    const QStringList entries = templateEntries(task.db());
    QStringList ticked;
    for (const QString& opt : itemOpts) {
        // E.g. "姓名，班级,, 学号" yields 姓名, 班级 and 学号; empty parts are skipped and each part is
        // trimmed.
        for (const QString& part :
             QString(opt).replace(QStringLiteral("，"), QStringLiteral(",")).split(u',')) {
            const QString name = part.trimmed();
            if (name.isEmpty()) continue;
            // An unknown item name is a usage error raised before any file is written.
            if (!entries.contains(name)) {
                err(QStringLiteral("没有这个信息项: ") + name);
                return kExitUsage;
            }
            ticked << name;
        }
    }
    ScriptedPrompts prompts;
    prompts.fileNames.push_back(QFileInfo(args[1]).absoluteFilePath());
    // Like the export, writeTemplate saves to the queued OUT path and returns an empty path when
    // nothing was written.
    const QString path = writeTemplate(task.db(), ticked, prompts);
    report({}, prompts);
    if (path.isEmpty()) return kExitFailed;
    out(path);
    return kExitOk;
}

int runModify(const QStringList& argsIn) {
    QStringList args = argsIn;
    // --dry-run prints the check's grid and labels but stops before anything is changed.
    const bool dryRun = takeFlag(args, QStringLiteral("--dry-run"));
    if (args.size() != 2) {
        err(kUsageModify);
        return kExitUsage;
    }
    OpenTask task;
    if (!task.open(args[0])) return kExitFailed;
    SheetData sheet;
    if (!readSheet(args[1], &sheet)) return kExitFailed;
    ScriptedPrompts prompts;
    const BatchCheck check = checkBatchSheet(sheet, task.db(), prompts);
    // The check's message boxes are printed before its result is tested, so a failed check still
    // explains itself.
    report({}, prompts);
    if (!check.ok) return kExitFailed;
    // The grid is printed tab-separated: the title row, then each row.
    out(check.grid.titles.join(u'\t'));
    for (const QStringList& row : check.grid.rows) out(row.join(u'\t'));
    out(QStringLiteral("错误: ") + check.errorLabel + QStringLiteral("  修改: ") + check.changeLabel);
    // A sheet the check does not allow prints the OK button's caption and exits 1, even under
    // --dry-run.
    if (!check.okEnabled) {
        out(check.okCaption);
        return kExitFailed;
    }
    if (dryRun) return kExitOk;
    // Clearing keeps the check's message boxes out of the apply report.
    prompts.shown.clear();
    applyBatch(task.db(), check, prompts);
    report({}, prompts);
    return kExitOk;
}

// Registers the six exchange commands when this file's statics are initialised.
const Registrar registrar{
    {QStringLiteral("import-classes"), QStringLiteral("import-classes FILE SHEET"),
     QStringLiteral("从Excel表导入年级和班级（年级、班级、人数）"), runImportClasses},
    {QStringLiteral("import-students"), QStringLiteral("import-students FILE SHEET [--append]"),
     QStringLiteral("从Excel表导入学生：重新导入（清空原有学生、预设）或 --append 追加导入"),
     runImportStudents},
    {QStringLiteral("import-presets"),
     QStringLiteral("import-presets FILE --kind yufen|bufen|nopai|tong|butong|move [--swap] SHEET"),
     QStringLiteral("从Excel表导入预设；move 为批量调班（--swap 一换一，否则只调不换）"), runImportPresets},
    {QStringLiteral("export-presets"),
     QStringLiteral("export-presets FILE --kind yufen|bufen|nopai|tong|butong OUT"),
     QStringLiteral("把预设导出为Excel表（.xls）"), runExportPresets},
    {QStringLiteral("template"), QStringLiteral("template FILE --items 名称,... OUT"),
     QStringLiteral("生成批量修改的表模（.xls，年级总在其中，班级可选）"), runTemplate},
    {QStringLiteral("modify"), QStringLiteral("modify FILE SHEET [--dry-run]"),
     QStringLiteral("从填好的表模批量修改学生信息；--dry-run 只列出错误和修改"), runModify},
};

}  // namespace
}  // namespace qhfb::cli
