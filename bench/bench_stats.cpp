// Statistics of a divided task of 10,000 students: the summary, the side bar, chart data and the
// print tables.
#include <cstdio>

#include "BenchTask.h"
#include "BenchUtil.h"
#include "division/WorkingSet.h"
#include "exchange/Workbook.h"
#include "stats/Export.h"
#include "stats/Statistics.h"
#include "stats/Summary.h"
#include "support/TaskFixture.h"

using namespace qhfb;

// Builds a 10,000-student school, reopens it and loads every division into a WorkingSet. It then
// times each statistic as the median of 7 runs (the exports use 5) and prints one line per row.
int main() {
    test::TaskFixture task;
    bench::buildSchool(task, {10000, true});
    task.reopen();
    Database& db = task.db();
    WorkingSet ws;
    ws.loadAll(db);
    // Grade id reused by the grade summary, grade side bar and both chart rows.
    const int j1 = 1;
    // Picked from the loaded WorkingSet and used as the item of the "gender item" chart row.
    const int firstItem = firstChartItem(ws);

    struct Row {
        const char* what;
        double ms;
    };
    std::vector<Row> rows{
        {"summary, whole school (ReShowBd)",
         bench::medianMs(7, [&] { ReShowBd(db, SummaryMode::school()); })},
        {"summary, one ticked grade", bench::medianMs(7, [&] { ReShowBd(db, SummaryMode::ticked({j1})); })},
        {"side bar, whole school",
         bench::medianMs(7, [&] { reshowTjBd(db, ws, TreeNode::school(), Layer::Top10); })},
        {"side bar, a grade",
         bench::medianMs(7, [&] { reshowTjBd(db, ws, TreeNode::grade(j1), Layer::Top10); })},
        {"side bar, a class",
         bench::medianMs(7, [&] { reshowTjBd(db, ws, TreeNode::ofClass(1), Layer::Bottom10); })},
        {"chart, score item", bench::medianMs(7, [&] { reshowChart(db, ws, j1, 4); })},
        {"chart, gender item", bench::medianMs(7, [&] { reshowChart(db, ws, j1, firstItem); })},
        {"average table (creatPrintTj)", bench::medianMs(7, [&] { creatPrintTj(db); })},
        {"layer table (creatPrintTj2)", bench::medianMs(7, [&] { creatPrintTj2(db, ws, Layer::Top20); })},
        {"student list, whole school", bench::medianMs(7, [&] { studentList(db, TreeNode::school()); })},
    };
    // The list is built once, outside the timing, so the two export rows measure only the writing.
    const StatTable all = studentList(db, TreeNode::school());
    // Base path inside the task folder; every export run overwrites the same .xls or .htm file.
    const QString out = task.dir() + QStringLiteral("/名单");
    rows.push_back({"export 10000-student list to .xls", bench::medianMs(5, [&] {
                        exportTable(all, out + QStringLiteral(".xls"), TableFormat::Xls);
                    })});
    rows.push_back({"export 10000-student list to .htm", bench::medianMs(5, [&] {
                        exportTable(all, out + QStringLiteral(".htm"), TableFormat::Htm);
                    })});
    // %-40s left-aligns each label in a 40-column field so the medians line up.
    for (const Row& r : rows) std::printf("%-40s median %8.1f ms\n", r.what, r.ms);
    return 0;
}
