// Importing a sheet of 10,000 students with 12 columns (name, grade, gender, six scores, a level,
// a description, a pre-assigned class) from .xlsx and from .xls: reading the workbook, checking the
// sheet and storing it as a re-import.
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>

#include "BenchUtil.h"
#include "common/ScriptedPrompts.h"
#include "exchange/StudentImport.h"
#include "exchange/Workbook.h"
#include "support/TaskFixture.h"

using namespace qhfb;

int main() {
    // Two grades of 20 classes each, so every pre-assigned class "1班" to "20班" written into the
    // sheet names an existing class.
    test::TaskFixture task;
    const QStringList grades{QStringLiteral("初一"), QStringLiteral("初二")};
    for (const QString& g : grades) {
        const int j = task.addGrade(g);
        for (int c = 1; c <= 20; ++c) task.addClass(j, QStringLiteral("%1班").arg(c));
    }
    WorkbookBuilder book;
    const QStringList headers{QStringLiteral("姓名"), QStringLiteral("年级"), QStringLiteral("性别"),
                              QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("英语"),
                              QStringLiteral("物理"), QStringLiteral("化学"), QStringLiteral("生物"),
                              QStringLiteral("等级"), QStringLiteral("备注"), QStringLiteral("预分班")};
    // Row 1 holds the headers and columns count from 1, so students fill rows 2 to 10001.
    for (int c = 0; c < headers.size(); ++c) book.setText(1, c + 1, headers[c]);
    // The fixed seed makes the sheet the same on every run.
    QRandomGenerator rng(42);
    for (int s = 0; s < 10000; ++s) {
        const int r = s + 2;
        book.setText(r, 1, QStringLiteral("学生%1").arg(s + 1));
        book.setText(r, 2, grades[s % 2]);
        book.setText(r, 3, rng.bounded(2) ? QStringLiteral("男") : QStringLiteral("女"));
        // bounded(1001) gives 0 to 1000, and dividing by 10 gives scores of 0 to 100 in tenths,
        // e.g. 873 becomes 87.3.
        for (int i = 0; i < 6; ++i) book.setNumber(r, 4 + i, rng.bounded(1001) / 10.0);
        book.setText(r, 10, QString(QChar('A' + rng.bounded(4))));
        book.setText(r, 11, QStringLiteral("第%1号备注").arg(rng.bounded(100)));
        // Every 50th student, 200 in all, gets a pre-assigned class from 1 to 20.
        if (s % 50 == 0) book.setText(r, 12, QStringLiteral("%1班").arg(1 + rng.bounded(20)));
    }
    const QString xlsx = task.dir() + QStringLiteral("/学生.xlsx");
    const QString xls = task.dir() + QStringLiteral("/学生.xls");
    // Both formats are saved from the same builder, so the two timings read the same contents.
    if (!book.save(xlsx, WorkbookBuilder::Format::Xlsx) || !book.save(xls, WorkbookBuilder::Format::Xls)) {
        std::printf("cannot write the sheets\n");
        return 1;
    }
    for (const QString& path : {xlsx, xls}) {
        int stored = 0;
        std::vector<double> reads;
        // Each of the five runs reads, checks and stores the whole sheet again as a re-import into
        // the same database; the median covers all three steps.
        const double ms = bench::medianMs(5, [&] {
            QElapsedTimer t;
            t.start();
            const SheetReadResult sheet = readFirstSheet(path);
            // Only the reading time goes into `reads`, so it can be reported apart from checking
            // and storing.
            reads.push_back(double(t.nsecsElapsed()) / 1e6);
            ScriptedPrompts prompts;
            const StudentSheetCheck check =
                checkStudentSheet(sheet.sheet, task.db(), StudentImportMode::Reimport, prompts);
            stored = storeStudents(task.db(), check, prompts);
        });
        // After sorting, element size / 2 is the median, the third of five.
        std::sort(reads.begin(), reads.end());
        std::printf(
            "import 10000 students x 12 columns from %s: median %.1f ms (reading the workbook: median %.1f "
            "ms), "
            "%d stored\n",
            qPrintable(path.section(QLatin1Char('.'), -1)), ms, reads[reads.size() / 2], stored);
    }
    return 0;
}
