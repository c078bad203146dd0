// qhfb print: the pages the windows print (student list, summary, statistics tables) as a PDF file.
#include <QFileInfo>

#include "cli/Command.h"
#include "cli/NodeOptions.h"
#include "cli/OpenTask.h"
#include "printing/PrintJobs.h"
#include "stats/Export.h"
#include "taskstore/Database.h"

namespace qhfb::cli {
namespace {

const QString kUsagePrint = QStringLiteral(
    "用法: qhfb print FILE --what students|summary|averages|layers [--grade 年级 | --class 班级ID（仅 "
    "students）] "
    "[--layer top10|top20|bottom10] [--no-highlight] --out 文件.pdf");

int runPrint(const QStringList& argsIn) {
    QStringList args = argsIn;
    // --no-highlight is taken out first; otherwise it would stay in args and break the
    // exactly-one-file rule of takeTableJobArgs.
    const bool noHighlight = takeFlag(args, QStringLiteral("--no-highlight"));
    TableJobArgs job;
    if (!takeTableJobArgs(args, kUsagePrint, &job)) return kExitUsage;
    // Only a .pdf suffix, in any letter case, is accepted. This is checked before the task file is
    // opened.
    if (QFileInfo(job.out).suffix().toLower() != QLatin1String("pdf")) {
        err(QStringLiteral("输出文件须为 .pdf: ") + job.out);
        return kExitUsage;
    }
    OpenTask task;
    TreeNode node;
    StatTable source;
    // tableOfJob opens the file through task, so db is usable only after it succeeds.
    if (!tableOfJob(job, task, &node, &source)) return kExitFailed;
    Database& db = task.db();
    printing::PrintTable table;
    printing::PageSetup setup;
    const QString& kind = job.what;
    // The student list uses the saved column widths and a caption for the chosen node. Summary
    // uses its own fixed width. Any other kind is averages or layers, the only ones
    // takeTableJobArgs leaves, and the title picks between the two.
    if (kind == QLatin1String("students")) {
        table = printing::studentListPrint(source, printing::savedColumnWidths(db), !noHighlight);
        setup = printing::studentListSetup(printing::nodeCaption(db, node));
    } else if (kind == QLatin1String("summary")) {
        table = printing::printTableOf(source, printing::kSummaryColumnWidth);
        setup = printing::summarySetup();
    } else {
        table = printing::printTableOf(source, printing::kStatisticsColumnWidth);
        setup = printing::statisticsSetup(kind == QLatin1String("averages") ? kPrintAveragesTitle
                                                                            : kPrintLayersTitle);
    }
    const QString path = QFileInfo(job.out).absoluteFilePath();
    QString error;
    // writePdf fills error when it returns false.
    if (!printing::writePdf(table, setup, path, &error)) {
        err(error);
        return kExitFailed;
    }
    out(QStringLiteral("打印完成: ") + path);
    return kExitOk;
}

const Registrar registrar{
    {QStringLiteral("print"),
     QStringLiteral(
         "print FILE --what students|summary|averages|layers [--grade 年级 | --class 班级ID（仅 students）] "
         "[--layer top10|top20|bottom10] [--no-highlight] --out 文件.pdf"),
     QStringLiteral("把学生名单、分班统计、平均分统计或分数层统计按窗口打印的版面输出为 PDF"), runPrint,
     true},
};

}  // namespace
}  // namespace qhfb::cli
