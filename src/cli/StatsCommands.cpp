// qhfb summary / stats / export: the division summary, the side bar's statistics, table exports.
#include <QFileInfo>

#include "cli/Command.h"
#include "cli/NodeOptions.h"
#include "cli/OpenTask.h"
#include "division/WorkingSet.h"
#include "exchange/Workbook.h"
#include "stats/BalanceReport.h"
#include "stats/Export.h"
#include "stats/Statistics.h"
#include "stats/Summary.h"
#include "taskstore/Database.h"

namespace qhfb::cli {
namespace {

const QString kUsageSummary = QStringLiteral("用法: qhfb summary FILE [--grade 年级]...");
const QString kUsageStats =
    QStringLiteral("用法: qhfb stats FILE [--grade 年级 | --class 班级ID] [--layer top10|top20|bottom10]");
const QString kUsageExport = QStringLiteral(
    "用法: qhfb export FILE --what students|summary|averages|layers [--grade 年级 | --class 班级ID（仅 "
    "students）] "
    "[--layer top10|top20|bottom10] --out 文件(.xls/.xlsx/.htm/.rtf)\n"
    "      qhfb export FILE --what classes [--grade 年级] (--out 文件(.xls/.xlsx) | --out-dir 文件夹 "
    "[--format xls|xlsx])");

// With no --grade the whole school is summarised; otherwise the named grades are turned into jiids
// and only those are ticked.
int runSummary(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QStringList grades = takeOption(args, QStringLiteral("--grade"));
    if (args.size() != 1) {
        err(kUsageSummary);
        return kExitUsage;
    }
    OpenTask task;
    if (!task.open(args[0])) return kExitFailed;
    Database& db = task.db();
    SummaryMode mode = SummaryMode::school();
    if (!grades.isEmpty()) {
        QList<int> ids;
        for (const QString& g : grades) {
            // gradeId gives 0 for an unknown name, which ends the command before anything is
            // printed.
            const int j = gradeId(db, g);
            if (j == 0) {
                err(QStringLiteral("没有这个年级: ") + g);
                return kExitFailed;
            }
            if (!ids.contains(j)) ids << j;  // a grade named twice counts once
        }
        mode = SummaryMode::ticked(ids);
    }
    // r.info is printed even when r.ok is false, ahead of the error.
    const SummaryResult r = ReShowBd(db, mode);
    out(r.info);
    if (!r.ok) {
        err(QStringLiteral("无法统计：没有学生数据或数据有误"));
        return kExitFailed;
    }
    out(toAlignedText(r.table));
    // The balance lines follow the table. Whole-school mode uses balanceReport; ticked mode uses
    // balanceReportOf with the chosen grades.
    for (const GradeBalance& b : mode.wholeSchool ? balanceReport(db) : balanceReportOf(db, mode.grades))
        for (const QString& line : balanceLines(b)) out(line);
    return kExitOk;
}

int runStats(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QStringList grades = takeOption(args, QStringLiteral("--grade"));
    const QStringList classes = takeOption(args, QStringLiteral("--class"));
    Layer layer;
    // A bad --layer and a wrong argument count give the same usage error. Without --layer,
    // parseLayer gives top10.
    if (!parseLayer(takeOption(args, QStringLiteral("--layer")), &layer) || args.size() != 1) {
        err(kUsageStats);
        return kExitUsage;
    }
    OpenTask task;
    if (!task.open(args[0])) return kExitFailed;
    Database& db = task.db();
    TreeNode node;
    // This runs before the student-table check, so a bad --grade or --class is reported even for a
    // file without students.
    if (!parseNode(db, grades, classes, &node)) return kExitFailed;
    if (!task.store().hasStudentTable()) {
        out(QStringLiteral("学生: 无"));
        return kExitOk;
    }
    WorkingSet ws;
    ws.loadAll(db);
    const SidePanelStats s = reshowTjBd(db, ws, node, layer);
    out(QStringLiteral("平均分统计:"));
    if (!s.averages.isEmpty()) out(toAlignedText(s.averages));
    // The enum's integer value indexes layerChoices for the heading, so the enum order and that
    // list must agree.
    out(QStringLiteral("分数层统计:（%1）").arg(layerChoices().at(static_cast<int>(layer))));
    if (!s.layers.isEmpty()) out(toAlignedText(s.layers));
    // Gender counts print only when the statistics mark them as shown.
    if (s.gender.shown)
        out(QStringLiteral("性别统计:\n男  %1\n女  %2").arg(s.gender.male).arg(s.gender.female));
    return kExitOk;
}

// --what classes: a workbook with a sheet per class, or a file per class in a folder.
int runExportClasses(const QStringList& argsIn) {
    QStringList args = argsIn;
    // The --what value is dropped; runExport only sends the classes case here.
    takeOption(args, QStringLiteral("--what"));
    const QStringList grades = takeOption(args, QStringLiteral("--grade"));
    const QStringList outs = takeOption(args, QStringLiteral("--out"));
    const QStringList dirs = takeOption(args, QStringLiteral("--out-dir"));
    const QStringList formats = takeOption(args, QStringLiteral("--format"));
    // Without --format the format is xlsx. An unknown name fails the check below.
    const QString formatName = formats.value(0, QStringLiteral("xlsx")).toLower();
    // The command needs one file, at most one --grade, exactly one of --out and --out-dir, and at
    // most one --format. --format is allowed only with --out-dir, and it must be xls or xlsx. For
    // example, "--out a.xlsx --format xls" is refused.
    if (args.size() != 1 || grades.size() > 1 || outs.size() + dirs.size() != 1 || formats.size() > 1 ||
        (!formats.isEmpty() && dirs.isEmpty()) ||
        (formatName != QLatin1String("xls") && formatName != QLatin1String("xlsx"))) {
        err(kUsageExport);
        return kExitUsage;
    }
    std::optional<TableFormat> format =
        formatName == QLatin1String("xls") ? TableFormat::Xls : TableFormat::Xlsx;
    if (!outs.isEmpty()) {
        // With --out, the file's suffix decides the format instead of --format, and only xls or
        // xlsx is allowed; a.htm, for example, is refused.
        format = formatOfPath(outs.first());
        if (format != TableFormat::Xls && format != TableFormat::Xlsx) {
            err(QStringLiteral("各班名单只能导出为 .xls 或 .xlsx: ") + outs.first());
            return kExitUsage;
        }
    }
    OpenTask task;
    if (!task.open(args[0])) return kExitFailed;
    Database& db = task.db();
    int jiid = 0;
    // jiid stays 0 when no --grade is given, and 0 is what classLists then receives.
    if (!grades.isEmpty() && (jiid = gradeId(db, grades.first())) == 0) {
        err(QStringLiteral("没有这个年级: ") + grades.first());
        return kExitFailed;
    }
    if (!task.store().hasStudentTable()) {
        err(QStringLiteral("没有学生数据"));
        return kExitFailed;
    }
    // An empty list means there is nothing to export, which counts as a failure.
    const std::vector<ClassList> lists = classLists(db, jiid);
    if (lists.empty()) {
        err(kNoClassesToExport);
        return kExitFailed;
    }
    QString error;
    if (!outs.isEmpty()) {
        const QString path = QFileInfo(outs.first()).absoluteFilePath();
        if (!exportClassWorkbook(lists, path, *format, &error)) {
            err(error);
            return kExitFailed;
        }
        out(kExportDone + QStringLiteral(": ") + path);
        return kExitOk;
    }
    const QString dir = QFileInfo(dirs.first()).absoluteFilePath();
    if (!QFileInfo(dir).isDir()) {
        err(QStringLiteral("文件夹不存在: ") + dir);
        return kExitFailed;
    }
    QStringList written;
    const bool ok = exportClassFiles(lists, dir, *format, &written, &error);
    // Every path that was written is printed before any error, so a partial export still lists the
    // files it made.
    for (const QString& path : written) out(path);
    if (!ok) {
        err(error);
        return kExitFailed;
    }
    out(kExportDone + QStringLiteral(": %1个文件").arg(written.size()));
    return kExitOk;
}

int runExport(const QStringList& argsIn) {
    QStringList args = argsIn;
    {
        // The search runs on a copy, so args stays whole for either branch. Only a single --what
        // whose value is classes goes to runExportClasses; "--what classes --what students" gives
        // two values and falls through to takeTableJobArgs.
        QStringList peek = args;
        if (takeOption(peek, QStringLiteral("--what")) == QStringList{QStringLiteral("classes")})
            return runExportClasses(args);
    }
    TableJobArgs job;
    if (!takeTableJobArgs(args, kUsageExport, &job)) return kExitUsage;
    // The format comes from the output file's suffix. An unsupported suffix is refused before the
    // task file is opened.
    const std::optional<TableFormat> format = formatOfPath(job.out);
    if (!format) {
        err(QStringLiteral("不支持的文件类型（可用 .xls .xlsx .htm .rtf）: ") + job.out);
        return kExitUsage;
    }
    OpenTask task;
    TreeNode node;
    StatTable table;
    if (!tableOfJob(job, task, &node, &table)) return kExitFailed;
    const QString path = QFileInfo(job.out).absoluteFilePath();
    QString error;
    if (!exportTable(table, path, *format, &error)) {
        err(error);
        return kExitFailed;
    }
    out(kExportDone + QStringLiteral(": ") + path);
    return kExitOk;
}

const Registrar registrar{
    {QStringLiteral("summary"), QStringLiteral("summary FILE [--grade 年级]..."),
     QStringLiteral(
         "分班情况统计：每班人数、计入分班的分数平均分与其他项目的分布（--grade 只列所选年级），"
         "表后每个年级一行“均衡度 年级: 项目 值  ...”，有分数层的年级再一行“分数层 年级: 项目 前10% 差 n  "
         "前20% 差 n  后10% 差 n  ...”。") +
         kBalanceHint,
     runSummary},
    {QStringLiteral("stats"),
     QStringLiteral("stats FILE [--grade 年级 | --class 班级ID] [--layer top10|top20|bottom10]"),
     QStringLiteral("平均分统计、分数层统计和性别统计（默认全校）"), runStats},
    {QStringLiteral("export"),
     QStringLiteral("export FILE --what students|summary|averages|layers|classes [--grade 年级 | --class "
                    "班级ID（仅 students）] --out 文件 | --out-dir 文件夹"),
     QStringLiteral(
         "导出学生名单、分班统计、平均分统计或分数层统计为 .xls/.xlsx/.htm/.rtf；classes 为各班名单："
         "--out 一个工作簿每班一个工作表，--out-dir 每班一个文件（--format xls|xlsx，默认 xlsx）"),
     runExport},
};

}  // namespace
}  // namespace qhfb::cli
