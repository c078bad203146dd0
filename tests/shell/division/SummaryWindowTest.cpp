/*
 * Drives the division summary window of an opened school task through its grid, export and print
 * buttons and header labels. The SummaryCase fixture opens the sample school and raises one
 * student's 语文 score. It then takes the summary window from the division dialog, fills it with the
 * whole-school figures and shows it, so each test starts from a visible three-row grid. Tests that
 * change the database call reshow() to rebuild the grid, and prepareAfterRun() switches to the
 * after-run header with seed and fingerprint. Print checks go through withPreview, which inspects
 * the preview the print button opens and then closes it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "DivisionTestSupport.h"
#include "ShellTestSupport.h"
#include "cli/PdfText.h"
#include "printing/TablePrint.h"
#include "shell/stats/PrintPreviewWindow.h"

namespace qhfb::test {
namespace {

struct SummaryCase : ::testing::Test {
    School school;
    TempDir program, out;
    // Built from program's folder, so program must stay declared before s, since members are
    // constructed in declaration order.
    Shell s{program.root()};
    SummaryWindow* summary = nullptr;
    void SetUp() override {
        ASSERT_TRUE(s.w->openTask(school.fx.path()));
        // A stored 1000 gives that class a three-digit 语文 average, so the column's text order and
        // numeric order differ: as text "100" sorts before "70".
        s.w->store().db().exec(QStringLiteral("update stu set 语文=1000 where stuId=?"), {school.qianqi});
        // The summary window belongs to the division dialog found under the main window once the
        // task is open; the whole-school figures are filled in before it is shown.
        summary = s.w->findChild<DivisionDialog*>()->summaryWindow();
        summary->prepareForSchool();
        summary->show();
    }
    // Hidden after each test so the window does not stay on screen into the next one.
    void TearDown() override { summary->hide(); }
    QTableWidget* grid() { return summary->grid(); }
    // Returns the index of the first column whose header text equals title, or -1 when none does,
    // which callers guard with ASSERT_GE before using it.
    int column(const QString& title) {
        for (int c = 0; c < grid()->columnCount(); ++c)
            if (grid()->horizontalHeaderItem(c)->text() == title) return c;
        return -1;
    }
    // Reads column c top to bottom in the grid's current row order, so it reflects any sort
    // applied to the grid.
    QStringList columnTexts(int c) {
        QStringList v;
        for (int r = 0; r < grid()->rowCount(); ++r) v << grid()->item(r, c)->text();
        return v;
    }
};

TEST_F(SummaryCase, WholeSchoolRowsColoursAndNumericSorting) {
    EXPECT_EQ(summary->windowTitle(), QStringLiteral("分班统计"));
    EXPECT_FALSE(summary->findChild<QPushButton*>(QStringLiteral("repeatButton"))->isVisible());
    EXPECT_FALSE(summary->findChild<QPushButton*>(QStringLiteral("toggleButton"))->isVisible());
    EXPECT_EQ(summary->findChild<QLabel*>(QStringLiteral("infoLabel"))->text(),
              QStringLiteral("全校分班数据统计:"));
    // Three class rows are expected, and the grid's first column is kept out of view.
    ASSERT_EQ(grid()->rowCount(), 3);
    EXPECT_TRUE(grid()->isColumnHidden(0));
    // Grades alternate: 初一 (id 1) light, 初三 (id 2) on the button face.
    EXPECT_EQ(grid()->item(0, 1)->background().color(), QColor(251, 249, 240));
    EXPECT_EQ(grid()->item(2, 1)->background().color(), summary->palette().color(QPalette::Button));
    // Each 性别 cell lists the counts as "性别:count " with a trailing space after each entry.
    EXPECT_EQ(columnTexts(column(QStringLiteral("性别"))),
              (QStringList{QStringLiteral("男:1 "), QStringLiteral("女:1 "), QStringLiteral("男:1 ")}));

    const int chinese = column(QStringLiteral("语文均"));
    ASSERT_GE(chinese, 0);
    // Sorting must compare numbers: as text the ascending order would be "100", "70", "85.5".
    grid()->sortByColumn(chinese, Qt::AscendingOrder);
    EXPECT_EQ(columnTexts(chinese), (QStringList{"70", "85.5", "100"}));
    grid()->sortByColumn(chinese, Qt::DescendingOrder);
    EXPECT_EQ(columnTexts(chinese), (QStringList{"100", "85.5", "70"}));
}

// Runs `work` on the print preview the click opens, then closes it.
void withPreview(QPushButton* button, const std::function<void(PrintPreviewWindow*)>& work) {
    bool ran = false;
    // The zero-delay timer is queued before the click, so it fires inside the event loop the
    // preview runs while click() is still on the stack. It takes the visible PrintPreviewWindow
    // among the top-level widgets, runs work on it and rejects it, which ends that loop and lets
    // click() return. If no preview opens, nothing sets ran before it is checked.
    QTimer::singleShot(0, [&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<PrintPreviewWindow*>(t); p && p->isVisible()) {
                work(p);
                p->reject();
                ran = true;
            }
    });
    button->click();
    EXPECT_TRUE(ran) << "no print preview opened";
}

TEST_F(SummaryCase, ExportAndPrintTakeTheMainWindowsPaths) {
    const QString table = QDir(out.root()).filePath(QStringLiteral("统计"));
    // fileNames answers the save dialog with a path without extension, and fileTypes picks entry
    // 2, which the export writes as a web page with .htm appended.
    s.prompts.fileNames = {table};
    s.prompts.fileTypes = {2};
    summary->findChild<QPushButton*>(QStringLiteral("exportButton"))->click();
    EXPECT_TRUE(QFileInfo(table + QStringLiteral(".htm")).size() > 0);
    EXPECT_TRUE(s.prompts.shown.contains(QStringLiteral("导出完成")));
    // s.shown records the files opened after the export: only the new web page.
    EXPECT_EQ(s.shown, (QStringList{table + QStringLiteral(".htm")}));

    // 打印 opens the print preview with the rows in the grid's order; the page has no footer.
    grid()->sortByColumn(column(QStringLiteral("语文均")), Qt::DescendingOrder);
    withPreview(summary->findChild<QPushButton*>(QStringLiteral("printButton")), [&](PrintPreviewWindow* p) {
        EXPECT_EQ(p->setup().headerCentre, QStringLiteral("分班情况统计表\n"));
        EXPECT_TRUE(p->setup().footerCentre.isEmpty());
        ASSERT_EQ(p->table().rowCount(), 3);
        // Finds 语文均 among the printed columns by title, because the print table need not use the
        // grid's column positions; its rows must follow the descending order set on the grid just
        // before.
        const int c = static_cast<int>(std::find_if(p->table().columns.begin(), p->table().columns.end(),
                                                    [](const printing::PrintColumn& col) {
                                                        return col.title == QStringLiteral("语文均");
                                                    }) -
                                       p->table().columns.begin());
        QStringList chinese;
        for (const QStringList& row : p->table().rows) chinese << row.value(c);
        EXPECT_EQ(chinese, (QStringList{"100", "85.5", "70"}));
    });
}

TEST_F(SummaryCase, TextColumnsShowEveryCountOrSayItInATooltip) {
    Database& db = s.w->store().db();
    // Adds a text item 等次: a new stu column plus its row in F, then seven 初一 students in ban1 with
    // repeated values, three of them 待合格.
    db.exec(QStringLiteral("alter table stu add column 等次 text(5)"));
    db.exec(QStringLiteral("insert into F values(6,'等次',3,4)"));
    const char* values[] = {"优秀", "良好", "良好", "合格", "待合格", "待合格", "待合格"};
    // Ids start at 101 so the new students stay clear of the school's own ids.
    int id = 100;
    for (const char* v : values)
        db.exec(QStringLiteral("insert into stu(stuId,姓名,年级,banId,state,等次) values(?,?,?,?,0,?)"),
                {++id, QStringLiteral("学生%1").arg(id), QStringLiteral("初一"), school.ban1,
                 QString::fromUtf8(v)});
    // reshow() rebuilds the grid from the database; without it the new 等次 column would not appear.
    summary->reshow();
    const int c = column(QStringLiteral("等次"));
    ASSERT_GE(c, 0);
    const QFontMetrics fm(grid()->font());
    // A cell shows its text when the text and the cell's padding fit in the column.
    auto fits = [&](int r) {
        // 16 pixels allow for the cell's padding, so text 120 pixels wide fits only in a column at
        // least 136 pixels wide.
        return fm.horizontalAdvance(grid()->item(r, c)->text()) + 16 <= grid()->columnWidth(c);
    };
    // Every count in view at the window's size; the text column is wider than the numbers.
    for (int r = 0; r < grid()->rowCount(); ++r) {
        EXPECT_TRUE(fits(r)) << grid()->item(r, c)->text().toStdString();
        EXPECT_TRUE(grid()->item(r, c)->toolTip().isEmpty());
    }
    // Row 0 holds ban1, where all three 待合格 students were put.
    EXPECT_TRUE(grid()->item(0, c)->text().contains(QStringLiteral("待合格:3")));
    EXPECT_GT(grid()->columnWidth(c), grid()->columnWidth(column(QStringLiteral("人数"))));
    // A class with thirty values cannot show them all: its cell gives way, says it in a tooltip,
    // and the columns still fill the grid.
    for (int k = 0; k < 30; ++k)
        db.exec(QStringLiteral("insert into stu(stuId,姓名,年级,banId,state,等次) values(?,?,?,?,0,?)"),
                {++id, QStringLiteral("学生%1").arg(id), QStringLiteral("初一"), school.ban2,
                 QStringLiteral("值%1").arg(k)});
    summary->reshow();
    // cut counts rows whose text no longer fits; only ban2's row, now holding thirty distinct
    // values, is expected to.
    int cut = 0, total = 0;
    for (int r = 0; r < grid()->rowCount(); ++r) {
        const QString text = grid()->item(r, c)->text();
        // A cell that fits has no tooltip; a cell that does not fit carries its whole text as its
        // tooltip.
        EXPECT_EQ(grid()->item(r, c)->toolTip(), fits(r) ? QString() : text) << r;
        cut += fits(r) ? 0 : 1;
    }
    EXPECT_EQ(cut, 1);
    for (int k = 0; k < grid()->columnCount(); ++k)
        if (!grid()->isColumnHidden(k)) total += grid()->columnWidth(k);
    // The widths of the visible columns must add up to the viewport width, allowing one pixel of
    // rounding per column.
    EXPECT_NEAR(total, grid()->viewport()->width(), grid()->columnCount());
}

// A label shows all its text: inside its window, and as wide and high as its (wrapped) text needs.
bool fullyShown(const QLabel* l) {
    // The label's rectangle, mapped to window coordinates, must lie inside the window. An
    // unwrapped label must then be at least its size hint wide. A wrapped one must fit its wrapped
    // text's width and be as tall as heightForWidth asks. The 10000-pixel height leaves the
    // bounding rectangle unlimited, so only the label's width shapes the wrapping.
    if (!l->isVisible()) return false;
    const QRect inWindow(l->mapTo(l->window(), QPoint()), l->size());
    if (!l->window()->rect().contains(inWindow)) return false;
    if (!l->wordWrap()) return l->width() >= l->sizeHint().width();
    const QRect need =
        l->fontMetrics().boundingRect(QRect(0, 0, l->width(), 10000), Qt::TextWordWrap, l->text());
    return need.width() <= l->width() && l->heightForWidth(l->width()) <= l->height();
}

TEST_F(SummaryCase, HeaderWrapsAtTheMinimumSize) {
    Database& db = s.w->store().db();
    // Long grade names lengthen infoLabel and the long seed text lengthens seedLabel, the hardest
    // case for the minimum size.
    db.exec(QStringLiteral("update ji set jiName=? where jiid=?"),
            {QStringLiteral("二〇二五级初一年级"), school.chuyi});
    db.exec(QStringLiteral("update ji set jiName=? where jiid=?"),
            {QStringLiteral("二〇二五级初三年级"), school.chusan});
    summary->prepareAfterRun(
        {school.chuyi, school.chusan}, true,
        QStringLiteral("随机种子：18446744073709551615（可用 qhfb divide --seed 重放）"));
    // After the resize, processEvents lets the layout apply the new size before the labels are
    // measured.
    summary->resize(summary->minimumSize());
    QApplication::processEvents();
    for (const char* name : {"infoLabel", "seedLabel"}) {
        const QLabel* l = summary->findChild<QLabel*>(QString::fromLatin1(name));
        EXPECT_TRUE(fullyShown(l)) << name << ": " << l->text().toStdString();
    }
}

TEST_F(SummaryCase, AfterARunTheSeedDeepSwitchAndFingerprintGoWithTheTable) {
    // With a 64-character fingerprint the label shows only its first sixteen characters in groups
    // of four and an ellipsis, while export and print carry it whole after 数据指纹：.
    const QString hex(64, QLatin1Char('A'));
    summary->prepareAfterRun({school.chuyi, school.chusan}, false, QStringLiteral("随机种子：5（深度均衡）"), hex);
    EXPECT_EQ(summary->findChild<QLabel*>(QStringLiteral("seedLabel"))->text(),
              QStringLiteral("随机种子：5（深度均衡）　数据指纹 AAAA-AAAA-AAAA-AAAA…"));
    const QString notes[] = {QStringLiteral("随机种子：5（深度均衡）"), QStringLiteral("数据指纹：") + hex};
    const QString table = QDir(out.root()).filePath(QStringLiteral("统计"));
    s.prompts.fileNames = {table};
    s.prompts.fileTypes = {2};  // 网页文件
    summary->findChild<QPushButton*>(QStringLiteral("exportButton"))->click();
    QFile f(table + QStringLiteral(".htm"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    // Both notes, seed and full fingerprint, must appear in the exported web page.
    for (const QString& note : notes) EXPECT_TRUE(html.contains(note)) << note.toStdString();

    const QString pdf = QDir(out.root()).filePath(QStringLiteral("打印.pdf"));
    withPreview(summary->findChild<QPushButton*>(QStringLiteral("printButton")), [&](PrintPreviewWindow* p) {
        // The print setup carries both notes as header lines, and writePdf renders that same table
        // and setup to a file.
        EXPECT_EQ(p->setup().headerNotes, (QStringList{notes[0], notes[1]}));
        EXPECT_TRUE(printing::writePdf(p->table(), p->setup(), pdf));
    });
    // The printed text is read back only when havePdfToText() reports a way to extract it;
    // otherwise only the setup is checked.
    if (havePdfToText()) {
        const QString printed = pdfPages(pdf).join('\n');
        for (const QString& note : notes) EXPECT_TRUE(printed.contains(note)) << printed.toStdString();
    }
    // The side bar's summary names no run.
    summary->prepareForSchool();
    // After prepareForSchool() the seed label is hidden, so no run details show.
    EXPECT_FALSE(summary->findChild<QLabel*>(QStringLiteral("seedLabel"))->isVisible());
}

}  // namespace
}  // namespace qhfb::test
