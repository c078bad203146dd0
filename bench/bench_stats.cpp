// Statistics of a divided task of 10,000 students: the summary, the side bar, chart data and the
// print tables.
#include <QRandomGenerator>
#include <cstdio>

#include "BenchUtil.h"
#include "division/WorkingSet.h"
#include "exchange/Workbook.h"
#include "stats/Export.h"
#include "stats/Statistics.h"
#include "stats/Summary.h"
#include "support/TaskFixture.h"

using namespace qhfb;

int main() {
    test::TaskFixture task;
    const QStringList grades{QStringLiteral("初一"), QStringLiteral("初二")};
    std::vector<std::vector<int>> classes;
    for (const QString& g : grades) {
        const int j = task.addGrade(g);
        classes.emplace_back();
        for (int c = 1; c <= 20; ++c)
            classes.back().push_back(task.addClass(j, QStringLiteral("%1班").arg(c)));
    }
    QList<schema::ItemDef> items{{QStringLiteral("性别"), 1, 1}};
    for (int i = 0; i < 6; ++i) items.append({QStringLiteral("科目%1").arg(i + 1), 2, i + 2});
    items.append({QStringLiteral("等次"), 3, 8});
    items.append({QStringLiteral("特长"), 3, 9999});
    items.append({QStringLiteral("备注"), 3, 9999});
    task.setItems(items);
    QRandomGenerator rng(42);
    {
        Transaction tx(task.db());
        for (int s = 0; s < 10000; ++s) {
            QVariantList v{rng.bounded(2) ? QStringLiteral("男") : QStringLiteral("女")};
            for (int i = 0; i < 6; ++i) v << int(rng.bounded(1001));
            v << QString(QChar('A' + rng.bounded(4))) << QStringLiteral("无") << QString();
            const int g = s % 2;
            // A few students not yet divided and a few deleted, as after a real run.
            const int ban = s % 97 == 0 ? 0 : classes[g][rng.bounded(20)];
            task.addStudent(QStringLiteral("学生%1").arg(s), grades[g], v, ban, s % 101 == 0 ? 1 : 0);
        }
        tx.commit();
    }
    task.reopen();
    Database& db = task.db();
    WorkingSet ws;
    ws.loadAll(db);
    const int j1 = 1;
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
    const StatTable all = studentList(db, TreeNode::school());
    const QString out = task.dir() + QStringLiteral("/名单");
    rows.push_back({"export 10000-student list to .xls", bench::medianMs(5, [&] {
                        exportTable(all, out + QStringLiteral(".xls"), TableFormat::Xls);
                    })});
    rows.push_back({"export 10000-student list to .htm", bench::medianMs(5, [&] {
                        exportTable(all, out + QStringLiteral(".htm"), TableFormat::Htm);
                    })});
    for (const Row& r : rows) std::printf("%-40s median %8.1f ms\n", r.what, r.ms);
    return 0;
}
