// Student list of a 10,000-student task: time to read it into the list model (whole school, one
// grade), to sort it by a score, and to scroll the frozen-column view through it page by page.
// Prints medians in milliseconds.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextStream>
#include <algorithm>
#include <vector>

#include "BenchUtil.h"
#include "shell/FrozenTableView.h"
#include "shell/main/StudentListModel.h"
#include "taskstore/Database.h"

using namespace qhfb;

using bench::medianMs;

// Opens a 10,000-student demo task and times model loads and sorts as medians. It then times a
// paged scroll through the frozen-column view and reports its median and maximum.
int main(int argc, char** argv) {
    bench::DemoWindowBench bench(argc, argv, 10000);
    Database db;
    const bench::DemoTaskFile& task = bench.task;
    db.open(task.path, true);

    StudentListModel model;
    const double school = medianMs(9, [&] { model.load(db, ListScope{}, false); });
    // Read right after the whole-school load, before the grade load replaces the model's rows.
    const int rows = model.rowCount();
    const double grade = medianMs(9, [&] { model.load(db, ListScope{1, 1, QStringLiteral("初一")}, false); });
    // Reloaded as the whole school, so the sorts and the scroll run over every student.
    model.load(db, ListScope{}, false);
    const int yuwen = model.columnOf(QStringLiteral("语文"));
    // Only the first run meets unsorted rows; the later runs sort rows already in ascending order.
    const double sortScore = medianMs(9, [&] { model.sort(yuwen, Qt::AscendingOrder); });
    const int nameCol = StudentListModel::ColName;
    const double sortName = medianMs(5, [&] { model.sort(nameCol, Qt::AscendingOrder); });

    FrozenTableView view;
    view.setModel(&model);
    view.setFrozenCount(StudentListModel::kFrozenColumns);
    view.resize(1000, 700);
    view.show();
    // Lets the view lay itself out, so the scroll bar's maximum and page step are set before the
    // loop reads them.
    QApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    std::vector<double> pages;
    // Stepping by at least 1 keeps the loop finite when pageStep is 0. It starts at 0 and 0 never
    // exceeds maximum, so pages always has at least one entry.
    for (int v = 0; v <= bar->maximum(); v += std::max(1, bar->pageStep())) {
        QElapsedTimer t;
        t.start();
        bar->setValue(v);
        // repaint paints synchronously, so each timing covers the painting of both the scrolled
        // viewport and the frozen columns' viewport.
        view.viewport()->repaint();
        view.frozenView()->viewport()->repaint();
        pages.push_back(t.nsecsElapsed() / 1e6);
    }
    // Sorted so that the middle entry is the median and the last is the maximum.
    std::sort(pages.begin(), pages.end());

    QTextStream out(stdout);
    out << "students listed (whole school): " << rows << "\n";
    out << "load whole school, median ms: " << school << "\n";
    out << "load one grade, median ms: " << grade << "\n";
    out << "sort by a score, median ms: " << sortScore << "\n";
    out << "sort by name (pinyin order), median ms: " << sortName << "\n";
    // For an even count, size/2 picks the upper of the two middle values.
    out << "scroll one page and repaint, median ms: " << pages[pages.size() / 2] << " (max " << pages.back()
        << ", " << pages.size() << " pages)\n";
    return 0;
}
