// Student picker over a 10,000-student task: time to open it (read the students with their pinyin
// initials), to sort it by name, and to answer a 查找 by pinyin initials: the next match a few rows on,
// the initials of the last student, and no match at all (every row looked at).
// Target: every search answers within 50 ms. Prints medians in milliseconds.
#include <QApplication>
#include <QLineEdit>
#include <QTextStream>

#include "BenchUtil.h"
#include "common/ScriptedPrompts.h"
#include "common/TextHelpers.h"
#include "shell/FrozenTableView.h"
#include "shell/main/MainWindow.h"
#include "shell/presets/StudentPicker.h"

using namespace qhfb;

using bench::medianMs;

int main(int argc, char** argv) {
    bench::DemoWindowBench bench(argc, argv, 10000);
    const bench::DemoTaskFile& task = bench.task;

    ScriptedPrompts prompts;
    MainWindow w(prompts, task.dir.path());
    w.setDesktopHooks({});
    if (!w.openTask(task.path)) return 1;
    auto* picker = w.findChild<StudentPicker*>();
    if (!picker) return 1;
    picker->resize(640, 520);
    picker->show();

    const double open = medianMs(9, [&] { picker->start(StudentPicker::Mode::HoldBack, 0); });
    PickerModel* model = picker->model();
    const int rows = model->rowCount();
    const double sortName = medianMs(5, [&] { model->sort(PickerModel::ColName, Qt::AscendingOrder); });
    picker->start(StudentPicker::Mode::HoldBack, 0);

    // Each search starts from the first row; the needle is the initials of a row further on.
    auto searchFor = [&](const QString& needle) {
        picker->searchEdit()->setText(needle);
        return medianMs(21, [&] {
            picker->goToStudent(model->row(0).stuId);
            picker->findStudent();
        });
    };
    const QString nearNeedle = GetPyChar(model->row(std::min(5, rows - 1)).name);
    const QString farNeedle = model->row(rows - 1).initialsUpper;
    const double nearMs = searchFor(nearNeedle);
    const double farMs = searchFor(farNeedle);
    const double missMs = searchFor(QStringLiteral("QXZQXZ"));

    QTextStream out(stdout);
    out << "students offered: " << rows << "\n";
    out << "open the picker (read students and initials), median ms: " << open << "\n";
    out << "sort by name, median ms: " << sortName << "\n";
    out << "find by initials, next match, median ms: " << nearMs << "\n";
    out << "find by the initials of the last student, median ms: " << farMs << "\n";
    out << "find, no match (whole list), median ms: " << missMs << "\n";
    const double worst = std::max({nearMs, farMs, missMs});
    out << (worst <= 50.0 ? "target met" : "TARGET MISSED") << ": searches answer within 50 ms (worst "
        << worst << " ms)\n";
    return worst <= 50.0 ? 0 : 2;
}
