// The statistics side bar, the chart window, export and print from the student list, the display
// options: driven through the real main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <cmath>

#include "ShellTestSupport.h"
#include "cli/CliRunner.h"
#include "cli/PdfText.h"
#include "exchange/Workbook.h"
#include "settings/Settings.h"
#include "shell/DemoTask.h"
#include "shell/FrozenTableView.h"
#include "shell/division/SummaryWindow.h"
#include "shell/main/ClassTree.h"
#include "shell/main/StudentList.h"
#include "shell/main/StudentListModel.h"
#include "shell/show/ShowSettingsDialog.h"
#include "shell/stats/ChartWindow.h"
#include "shell/stats/DisplayOptionsDialog.h"
#include "shell/stats/ListOutput.h"
#include "shell/stats/PrintPreviewWindow.h"
#include "shell/stats/PublishDialog.h"
#include "shell/stats/StatsSideBar.h"
#include "stats/Export.h"

namespace qhfb::test {
namespace {

// Fixture for the statistics tests: the School task opened in a real main window, with the class
// tree and the list's export and print controller cached for every test. A failed ASSERT in SetUp
// stops the test body from running, so no test ever reaches a null `tree` or `output`.
struct StatsCase : ::testing::Test {
    School school;
    TempDir program;
    // A second temporary folder that receives every exported or printed file, kept apart from the
    // program folder that holds the window's settings.
    TempDir out;
    Shell s{program.root()};
    ClassTree* tree = nullptr;
    ListOutput* output = nullptr;
    void SetUp() override {
        ASSERT_TRUE(s.w->openTask(school.fx.path()));
        tree = s.w->classTree();
        output = s.w->findChild<ListOutput*>();
        ASSERT_TRUE(output);
    }
    // The tests pass kind 0 with id 0 for the whole school, kind 1 with a grade id, and kind 2
    // with a class id.
    void select(int kind, int id) { tree->selectNode(tree->indexOf(kind, id)); }
    // Searches only the menu's own actions by object name, not submenus, and returns nullptr when
    // no name matches.
    QAction* action(QMenu* menu, const char* name) {
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(name)) return a;
        return nullptr;
    }
    // A cell with no item reads as an empty string, so the list always has one entry per column
    // and can be compared whole.
    QStringList gridRow(QTableWidget* g, int row) {
        QStringList cells;
        for (int c = 0; c < g->columnCount(); ++c)
            cells << (g->item(row, c) ? g->item(row, c)->text() : QString());
        return cells;
    }
    // Header titles may hold a '\n' where a title wraps onto two lines; callers that look a title
    // up by its text remove the breaks or split on them.
    QStringList gridTitles(QTableWidget* g) {
        QStringList t;
        for (int c = 0; c < g->columnCount(); ++c) t << g->horizontalHeaderItem(c)->text();
        return t;
    }
    // Runs a modal window's work from a zero-delay timer while `open` blocks in exec().
    template <class W>
    void whileOpen(const std::function<void()>& open, const std::function<void(W*)>& work) {
        // Set inside the timer callback whether or not a window was found, so it only proves that
        // an event loop ran before `open` returned. A blocking exec() is what lets the zero-delay
        // timer fire at all.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            W* win = nullptr;
            // The last visible top-level window of type W wins. reject() then ends its exec() so
            // that `open` can return.
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* x = qobject_cast<W*>(t); x && x->isVisible()) win = x;
            if (win) {
                work(win);
                win->reject();
            }
            ran = true;
        });
        open();
        // A fatal failure here returns only from this helper. The calling test carries on with its
        // remaining checks.
        ASSERT_TRUE(ran);
    }
};

TEST_F(StatsCase, MenusNameTheSelectedNodeAndHideItAtTheRoot) {
    // Both menus are checked the same way: at the root the entry for the selected node is hidden,
    // and once a class is selected it is shown and renamed.
    for (QMenu* menu : {output->exportMenu(), output->printMenu()}) {
        select(0, 0);
        output->prepareMenu(menu);
        // Taken once after the first prepareMenu. The checks after the second prepareMenu expect
        // the same QAction objects to have been reused and only shown or renamed.
        QList<QAction*> entries;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) entries << a;
        // The export menu has the two class-list entries besides the print menu's five and 分班公示.
        ASSERT_EQ(entries.size(), menu == output->exportMenu() ? 8 : 5);
        EXPECT_EQ(entries[0]->text(), QStringLiteral("全部学生"));
        EXPECT_FALSE(entries[1]->isVisible());
        for (int i = 2; i < entries.size(); ++i) EXPECT_TRUE(entries[i]->isVisible());
        select(2, school.ban2);
        output->prepareMenu(menu);
        EXPECT_TRUE(entries[1]->isVisible());
        // Two grades: the class is named with its grade, as 初二 may have a 2班 as well.
        EXPECT_EQ(entries[1]->text(), QStringLiteral("初一 2班 学生"));
    }
    // The list's export and print buttons are found by object name and must be usable as soon as a
    // task is open.
    auto* btnOut = s.w->studentList()->findChild<QPushButton*>(QStringLiteral("btnOut"));
    auto* btnPr = s.w->studentList()->findChild<QPushButton*>(QStringLiteral("btnPr"));
    EXPECT_TRUE(btnOut->isEnabled());
    EXPECT_TRUE(btnPr->isEnabled());
}

TEST_F(StatsCase, ExportNamesFollowTheChosenTypeAndCancelDoesNothing) {
    select(1, school.chuyi);
    // Each case gives the typed name, the chosen file type and the expected file. "名单" with type 1
    // gains ".xls". "名单2.XLS" already ends in that type's suffix in any letter case, so it is
    // kept. "名单3.xls" with type 3 gains ".rtf" after the old suffix. "名单4" with type 2 gains
    // ".htm".
    const struct {
        const char* typed;
        int type;
        const char* written;
    } cases[] = {{"名单", 1, "名单.xls"},
                 {"名单2.XLS", 1, "名单2.XLS"},
                 {"名单3.xls", 3, "名单3.xls.rtf"},
                 {"名单4", 2, "名单4.htm"}};
    for (const auto& c : cases) {
        // Supplies the name and type that the next save prompt returns. The message and shown-file
        // records are cleared so each case checks only its own export.
        s.prompts.fileNames.push_back(out.path(QString::fromUtf8(c.typed)));
        s.prompts.fileTypes.push_back(c.type);
        s.prompts.shown.clear();
        s.shown.clear();
        action(output->exportMenu(), "mniOutMinDang")->trigger();
        const QString written = out.path(QString::fromUtf8(c.written));
        EXPECT_TRUE(QFile::exists(written)) << c.written;
        EXPECT_EQ(s.prompts.shown, QStringList{kExportDone});
        EXPECT_EQ(s.shown, QStringList{written});
        // 初一's four students in school
        EXPECT_EQ(s.w->statusBar()->currentMessage(), QStringLiteral("已导出 4 名学生到 ") + written);
    }
    // Cancelled: no file, no message; the statistics exports build nothing.
    s.prompts.shown.clear();
    for (const char* name : {"mniOutMinDang", "mniOutTongJi", "mniOutTongJi2", "N9"}) {
        action(output->exportMenu(), name)->trigger();
    }
    EXPECT_TRUE(s.prompts.shown.isEmpty());
}

TEST_F(StatsCase, ClassListsOfTheSelectedGradeInTheListsColumnOrder) {
    QAction* sheets = action(output->exportMenu(), "mniOutClassSheets");
    QAction* files = action(output->exportMenu(), "mniOutClassFiles");
    ASSERT_TRUE(sheets && files);
    EXPECT_EQ(sheets->text(), QStringLiteral("各班名单（每班一个工作表）"));
    EXPECT_EQ(files->text(), QStringLiteral("各班名单（每班一个文件）"));
    // A class of 初一 selected: the lists of 初一's classes; 数学 dragged before 语文 in the list.
    select(2, school.ban2);
    QHeaderView* header = s.w->studentList()->view()->horizontalHeader();
    const StudentListModel* model = s.w->studentList()->model();
    header->moveSection(header->visualIndex(model->columnOf(QStringLiteral("数学"))),
                        header->visualIndex(model->columnOf(QStringLiteral("语文"))));

    s.prompts.fileNames.push_back(out.path(QStringLiteral("各班")));
    // For the one-workbook export, type 2 yields ".xlsx". The same index gave ".htm" for the plain
    // list export above.
    s.prompts.fileTypes.push_back(2);
    sheets->trigger();
    const QString book = out.path(QStringLiteral("各班.xlsx"));
    EXPECT_EQ(s.prompts.proposedNames.last(), QStringLiteral("各班名单"));
    EXPECT_EQ(s.prompts.shown, QStringList{kExportDone});
    EXPECT_EQ(s.shown, QStringList{book});
    // Sheet cells are 1-based. Row 1 holds the class title, row 2 the column titles and row 3 the
    // first student, so 张三's 语文 of 85.5 sits in column 4 after the drag.
    const SheetReadResult first = readFirstSheet(book);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.sheet.text(1, 1), QStringLiteral("初一 1班"));
    QStringList titles;
    for (int c = 1; c <= first.sheet.columnCount(); ++c) titles << first.sheet.text(2, c);
    EXPECT_EQ(titles, (QStringList{"姓名", "性别", "数学", "语文"}));
    EXPECT_EQ(first.sheet.text(3, 1), QStringLiteral("张三"));
    EXPECT_EQ(first.sheet.text(3, 4), QStringLiteral("85.5"));

    // One file per class into a chosen folder; files already there are overwritten only when asked.
    const QString folder = out.path(QStringLiteral("各班"));
    QDir().mkpath(folder);
    // Three passes over one folder. In the first the folder is empty, so nothing is asked and the
    // queued Cancel goes unused. In the second both files exist and Ok overwrites them. In the
    // third Cancel writes nothing: no done message and no file shown.
    for (bool overwrite : {false, true, false}) {
        s.prompts.shown.clear();
        s.shown.clear();
        s.prompts.fileNames.push_back(folder);
        s.prompts.answers = {overwrite ? Prompts::Answer::Ok : Prompts::Answer::Cancel};
        // Read before the trigger, since the export itself creates the files.
        const bool existed = QFileInfo::exists(folder + QStringLiteral("/初一 1班.xlsx"));
        files->trigger();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
                  (QStringList{"初一 1班.xlsx", "初一 2班.xlsx"}));
        if (existed) {
            // The question names the first clashing file and counts both clashes.
            EXPECT_EQ(s.prompts.shown.value(0),
                      QStringLiteral("文件夹中已有 初一 1班.xlsx 等2个同名文件，是否覆盖？"));
        }
        const bool written = !existed || overwrite;
        EXPECT_EQ(s.prompts.shown.contains(kExportDone), written) << overwrite;
        // After a one-file-per-class export only the first class's file is opened for the user.
        EXPECT_EQ(s.shown, written ? QStringList{folder + QStringLiteral("/初一 1班.xlsx")} : QStringList());
    }
    EXPECT_EQ(readFirstSheet(folder + QStringLiteral("/初一 2班.xlsx")).sheet.text(3, 1),
              QStringLiteral("李四"));
    EXPECT_EQ(s.prompts.dialogTitles.last(), QStringLiteral("选择保存各班名单的文件夹"));

    // At the root every grade's classes; cancelling either dialog writes nothing.
    select(0, 0);
    s.prompts.fileNames.push_back(out.path(QStringLiteral("全校")));
    QDir().mkpath(out.path(QStringLiteral("全校")));
    files->trigger();
    EXPECT_EQ(QDir(out.path(QStringLiteral("全校"))).entryList(QDir::Files, QDir::Name),
              (QStringList{"初一 1班.xlsx", "初一 2班.xlsx", "初三 1班.xlsx"}));
    s.prompts.shown.clear();
    // With no names left in the queue, both the workbook prompt and the folder prompt come back
    // empty, and nothing is reported.
    sheets->trigger();
    files->trigger();
    EXPECT_TRUE(s.prompts.shown.isEmpty());
}

TEST_F(StatsCase, PublicationListHidesTheMiddleOfNamesUnlessUnticked) {
    select(1, school.chuyi);
    const QString pdf = out.path(QStringLiteral("公示.pdf"));
    const QString htm = out.path(QStringLiteral("公示.htm"));
    // Two openings of the dialog each use one name and one type: type 1 gives the PDF and type 2
    // the HTML page.
    s.prompts.fileNames = {out.path(QStringLiteral("公示")), out.path(QStringLiteral("公示"))};
    s.prompts.fileTypes = {1, 2};
    std::vector<int> ticked;
    bool masked = false;
    // Inside the dialog the ticked grades and the mask box are read before the export button is
    // clicked. The helper's reject() afterwards only closes whatever is still open.
    whileOpen<PublishDialog>([&] { action(output->exportMenu(), "mniOutPublic")->trigger(); },
                             [&](PublishDialog* p) {
                                 ticked = p->tickedGrades();
                                 masked = p->maskBox()->isChecked();
                                 p->exportButton()->click();
                             });
    EXPECT_EQ(ticked, std::vector<int>{school.chuyi});  // the selected grade
    EXPECT_TRUE(masked);
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(s.shown, QStringList{pdf});
    EXPECT_EQ(s.w->statusBar()->currentMessage(), QStringLiteral("已导出分班公示到 ") + pdf);
    // PDF text is checked only where pdftotext exists. Masking keeps the first character, so 张三
    // becomes 张*, and only the ticked grade 初一 appears, so 初三 does not.
    if (havePdfToText()) {
        const QString text = pdfPages(pdf).join('\n');
        EXPECT_TRUE(text.contains(QStringLiteral("初一 分班公示"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("张*")));
        EXPECT_FALSE(text.contains(QStringLiteral("张三")));
        EXPECT_FALSE(text.contains(QStringLiteral("初三")));
    }
    whileOpen<PublishDialog>([&] { action(output->exportMenu(), "mniOutPublic")->trigger(); },
                             [&](PublishDialog* p) {
                                 // The first opening left the box ticked, but it is expected
                                 // ticked again even though it is about to be unticked. Unticked,
                                 // the HTML then lists full names as <li> items.
                                 EXPECT_TRUE(p->maskBox()->isChecked()) << "masked again at every opening";
                                 p->maskBox()->setChecked(false);
                                 p->exportButton()->click();
                             });
    QFile f(htm);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("<li>张三</li>")));
    EXPECT_TRUE(html.contains(QStringLiteral("随机种子：未记录")));
}

TEST_F(StatsCase, StatisticsExportAndPrintLeaveTheSideBarAsItWas) {
    select(1, school.chuyi);
    StatsSideBar* side = s.w->sideBar();
    // The grid's titles and first row are captured before any export, so any staging the export
    // does in the side bar must be undone afterwards.
    const QStringList titles = gridTitles(side->averageGrid());
    const QStringList first = gridRow(side->averageGrid(), 0);
    s.prompts.fileNames.push_back(out.path(QStringLiteral("平均分")));
    action(output->exportMenu(), "mniOutTongJi")->trigger();
    EXPECT_TRUE(QFile::exists(out.path(QStringLiteral("平均分.xls"))));
    EXPECT_EQ(gridTitles(side->averageGrid()), titles);
    EXPECT_EQ(gridRow(side->averageGrid(), 0), first);

    // The score-layer print: staged in the side bar while the preview is open, restored after.
    whileOpen<PrintPreviewWindow>([&] { action(output->printMenu(), "mniPrTj2")->trigger(); },
                                  [&](PrintPreviewWindow* p) {
                                      EXPECT_EQ(p->setup().headerLeft, kPrintLayersTitle);
                                      EXPECT_TRUE(p->setup().headerCentre.isEmpty());
                                      EXPECT_FALSE(p->setup().printColours);
                                      EXPECT_TRUE(p->setup().fitToPageWidth);
                                      // both grades' classes: 初一 1班, 2班 and 初三 1班
                                      EXPECT_EQ(side->averageGrid()->rowCount(), 3);
                                      EXPECT_EQ(p->table().rowCount(), 3);
                                  });
    EXPECT_EQ(gridTitles(side->averageGrid()), titles);
    EXPECT_EQ(gridRow(side->averageGrid(), 0), first);
}

TEST_F(StatsCase, StudentPrintNamesTheNodeAndKeepsTheListsColours) {
    select(1, school.chuyi);
    // A pre-assigned student is coloured in print as on screen.
    s.w->store().db().exec(QStringLiteral("insert into teshu(stuid,yufen) values(?,?)"),
                           {school.zhangsan, school.ban1});
    s.w->reshowDb(s.w->selectedNode());
    whileOpen<PrintPreviewWindow>(
        [&] { action(output->printMenu(), "mniPrMingDang")->trigger(); },
        [&](PrintPreviewWindow* p) {
            EXPECT_EQ(p->setup().headerCentre, QStringLiteral("学生名单（初一）\n"));
            EXPECT_TRUE(p->setup().printColours);
            EXPECT_GE(p->pageCount(), 1);
            const StudentListModel* m = s.w->studentList()->model();
            ASSERT_EQ(p->table().rowCount(), m->rowCount());
            const int row = m->rowOfStudent(school.zhangsan);
            EXPECT_TRUE(m->rowBackground(row).isValid());
            // The preview's background list is indexed by model row, so print colours line up row
            // for row with the screen.
            EXPECT_EQ(p->table().background[static_cast<size_t>(row)], m->rowBackground(row));
        });
    // 全部学生 selects the root first.
    whileOpen<PrintPreviewWindow>([&] { action(output->printMenu(), "mniPrAll")->trigger(); },
                                  [&](PrintPreviewWindow* p) {
                                      EXPECT_EQ(p->setup().headerCentre,
                                                QStringLiteral("学生名单（全校）\n"));
                                  });
    EXPECT_EQ(s.w->selectedNode(), 0);
}

TEST_F(StatsCase, SideBarGridsFollowTheLayoutRules) {
    select(1, school.chuyi);
    StatsSideBar* side = s.w->sideBar();
    QTableWidget* avg = side->averageGrid();
    EXPECT_EQ(avg->rowCount(), 2);
    // 25 per row and 50, and as much more as a title of two lines makes the header taller.
    const int extra = side->layerGrid()->horizontalHeader()->height() - 25;
    EXPECT_EQ(avg->height(), 25 * 2 + 50 + extra);
    EXPECT_EQ(side->layerGrid()->height(), avg->height());
    EXPECT_EQ(avg->columnWidth(0), 50);
    EXPECT_EQ(avg->columnWidth(1), 45);
    // One 50-pixel name column and 45-pixel data columns. The viewport is sized for five 45-pixel
    // columns plus 15, i.e. 240 pixels.
    EXPECT_EQ(side->viewport()->width(), 45 * 5 + 15);
    // Every entry of the layer choice names its layer in the columns; titles wider than their
    // 45 pixels go onto lines that fit, the subject whole on the first.
    const char* suffixes[] = {"前10％", "前20％", "末10％"};
    // Choices 0, 1 and 2 must show the suffixes 前10％, 前20％ and 末10％ under 语文. Every wrapped line
    // must fit its column with 4 pixels to spare, and the header must be tall enough for the
    // number of lines.
    for (int i = 0; i < 3; ++i) {
        side->layerChoice()->setCurrentIndex(i);
        EXPECT_EQ(side->layerIndex(), i);
        QTableWidget* layers = side->layerGrid();
        const QStringList t = gridTitles(layers);
        EXPECT_TRUE(t.contains(QStringLiteral("语文\n") + QString::fromUtf8(suffixes[i])))
            << t.join(',').toStdString();
        const QFontMetrics fm(layers->horizontalHeader()->font());
        for (int c = 0; c < layers->columnCount(); ++c) {
            const QStringList lines = t[c].split(QLatin1Char('\n'));
            for (const QString& line : lines)
                EXPECT_LE(fm.horizontalAdvance(line), layers->columnWidth(c) - 4) << line.toStdString();
            EXPECT_GE(layers->horizontalHeader()->height(), lines.size() * fm.lineSpacing());
        }
    }
    // The list's search box shows its whole hint.
    auto* find = s.w->studentList()->findChild<QLineEdit*>(QStringLiteral("edtFnStu"));
    // The search box must be at least 12 pixels wider than its placeholder text.
    EXPECT_GE(find->width(), find->fontMetrics().horizontalAdvance(find->placeholderText()) + 12);
    // Hovering the chart header shows the highlighted preview; a click on it opens the chart window.
    for (QLabel* l : side->findChildren<QLabel*>()) {
        if (l->text() != QStringLiteral("统计图:（点击查看）")) continue;
        // Enter and Leave events are sent straight to the label so that the thumbnail's highlight
        // can be checked without moving a real mouse.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(l, &enter);
        EXPECT_TRUE(side->chartThumbnail()->highlighted());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(l, &leave);
        EXPECT_FALSE(side->chartThumbnail()->highlighted());
        whileOpen<ChartWindow>([&] { QTest::mouseClick(l, Qt::LeftButton); }, [](ChartWindow*) {});
    }
}

TEST_F(StatsCase, AClassAverageReadsTheSameInTheSideBarTheFooterAndTheChart) {
    // 张三's 85.5 and three more: means that fall on a half at the third decimal, rounded half to
    // even from the exact value wherever they are shown.
    const struct {
        std::vector<int> added;  // 语文 in tenths
        const char* shown;
    } cases[] = {{{762, 763, 763}, "78.58"},   // 3143 / 40 = 78.575
                 {{762, 764, 764}, "78.62"}};  // 3145 / 40 = 78.625
    Database& db = s.w->store().db();
    auto* chart = s.w->findChild<ChartWindow*>();
    for (const auto& c : cases) {
        // Removes the students the previous case added, since both cases use ids from 100.
        db.exec(QStringLiteral("delete from stu where stuId>=100"));
        int id = 100;
        for (int v : c.added)
            db.exec(QStringLiteral("insert into stu(stuId,姓名,年级,banId,state,语文) values(?,?,?,?,0,?)"),
                    {id++, QStringLiteral("学生%1").arg(id), QStringLiteral("初一"), school.ban1, v});
        // Selecting the grade first makes the class selection a real change, so the side bar and
        // the list footer are recomputed from the new rows.
        select(1, school.chuyi);
        select(2, school.ban1);
        const QString expected = QString::fromLatin1(c.shown);
        QTableWidget* avg = s.w->sideBar()->averageGrid();
        // Wrapped titles hold line breaks, so they are removed before the 语文 average column is
        // looked up.
        const int chinese = gridTitles(avg)
                                .replaceInStrings(QStringLiteral("\n"), QString())
                                .indexOf(QStringLiteral("语文均"));
        EXPECT_EQ(gridRow(avg, 0).value(chinese), expected);
        const StudentListModel* m = s.w->studentList()->model();
        EXPECT_EQ(m->footerText(m->columnOf(QStringLiteral("语文"))), expected);
        chart->drawChart(school.chuyi, 4);  // 语文 is item 4
        ASSERT_FALSE(chart->chartData().classes.empty());
        // The first class's first bar is 1班's 语文 average, formatted to two places for comparison
        // with the side bar and the footer.
        EXPECT_EQ(QString::number(chart->chartData().classes[0].values[0], 'f', 2), expected);
    }
}

TEST_F(StatsCase, ChartWindowDrawsGradeOneWithOneSeriesPerClass) {
    whileOpen<ChartWindow>(
        [&] { emit s.w->sideBar()->chartRequested(); },
        [&](ChartWindow* c) {
            // Fetched anew on every check, because each redraw installs a fresh chart in the view.
            auto chart = [c] { return c->chartView()->chart(); };  // a new chart per drawing
            // Grade 1 and the first counted item (性别, priority 1): one bar per value.
            EXPECT_EQ(chart()->title(), QStringLiteral("性别（年级：初一）"));
            EXPECT_EQ(c->chartData().labels, (QStringList{QStringLiteral("女"), QStringLiteral("男")}));
            // 语文, a score: the label series and 初一's two classes of four bars each.
            c->itemList()->setCurrentCell(1, 0);
            EXPECT_EQ(chart()->title(), QStringLiteral("语文（年级：初一）"));
            auto* bars = qobject_cast<QBarSeries*>(chart()->series().value(0));
            ASSERT_TRUE(bars);
            const QList<QBarSet*> sets = bars->barSets();
            // One white label series called 班级, then one set per class of 初一. 1班's first bar is
            // 张三's 85.5 alone.
            ASSERT_EQ(sets.size(), 3);
            EXPECT_EQ(sets[0]->label(), QStringLiteral("班级"));
            EXPECT_EQ(sets[0]->color(), QColor(Qt::white));
            EXPECT_EQ(sets[1]->label(), QStringLiteral("1班"));
            ASSERT_EQ(sets[1]->count(), 4);
            EXPECT_DOUBLE_EQ(sets[1]->at(0), 85.5);  // 张三 alone in 1班 (孙八 deleted)
            // The other grade redraws under the same item.
            c->gradeList()->setCurrentCell(1, 0);
            EXPECT_EQ(chart()->title(), QStringLiteral("语文（年级：初三）"));
            EXPECT_EQ(c->chartData().classes.size(), 1u);
        });
}

// Relative luminance (sRGB) and CIELAB of a colour: contrast against white and distinctness.
double luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
// CIE76 colour difference: linear RGB is converted to XYZ scaled by the D65 white, then to L*a*b*,
// and the Euclidean distance is taken.
double labDistance(const QColor& a, const QColor& b) {
    auto lab = [](const QColor& c) {
        auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        const double r = lin(c.redF()), g = lin(c.greenF()), bl = lin(c.blueF());
        auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
        const double x = f((0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047);
        const double y = f(0.2126 * r + 0.7152 * g + 0.0722 * bl);
        const double z = f((0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883);
        return std::array<double, 3>{116 * y - 16, 500 * (x - y), 200 * (y - z)};
    };
    const auto p = lab(a), q = lab(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

TEST(ChartLabels, LevelThenUprightThenSmallerThenNone) {
    QFont font;
    font.setPixelSize(12);
    const QFontMetricsF fm(font);
    const QStringList texts{QStringLiteral("78.58"), QStringLiteral("100")};
    const double wide = fm.horizontalAdvance(texts[0]);
    const struct {
        double barWidth;
        bool visible;
        int angle;
        bool smaller;
    } cases[] = {{wide + 10, true, 0, false},
                 {std::max(fm.height() + 3, wide - 1), true, -90, false},
                 {fm.height() - 2, true, -90, true},
                 {5, false, -90, false}};
    for (const auto& c : cases) {
        const ChartWindow::BarLabels plan = ChartWindow::barLabels(c.barWidth, texts, font);
        EXPECT_EQ(plan.visible, c.visible) << c.barWidth;
        if (!c.visible) continue;
        EXPECT_EQ(plan.angle, c.angle) << c.barWidth;
        EXPECT_EQ(plan.font.pixelSize() < 12, c.smaller) << c.barWidth;
        const QFontMetricsF used(plan.font);
        // Whatever plan is chosen must fit the bar: the level text's width, or for upright labels
        // the line height, at most the bar width.
        EXPECT_LE(plan.angle == 0 ? used.horizontalAdvance(texts[0]) : used.height(), c.barWidth);
    }
}

TEST_F(StatsCase, TwentyClassesGetDistinctDarkColoursAndLabelsThatNeverOverlap) {
    // 初一 gets eighteen more classes of three students each.
    Database& db = s.w->store().db();
    int id = 100;
    // Adds classes 3 to 20 of 初一, with ids 103 to 120 and three students each. The sexes run 女, 男,
    // 女, and 语文 is 600+(id·37)%400, always within 600..999.
    for (int k = 3; k <= 20; ++k) {
        const int ban = 100 + k;
        db.exec(QStringLiteral("insert into ban(banid,jiid,banName,stuNum) values(?,?,?,0)"),
                {ban, school.chuyi, QStringLiteral("%1班").arg(k)});
        for (int i = 0; i < 3; ++i, ++id)
            db.exec(QStringLiteral(
                        "insert into stu(stuId,姓名,年级,性别,语文,banId,state) values(?,?,?,?,?,?,0)"),
                    {id, QStringLiteral("学生%1").arg(id), QStringLiteral("初一"),
                     i % 2 ? QStringLiteral("男") : QStringLiteral("女"), 600 + (id * 37) % 400, ban});
    }
    // Reopening loads the rows that were written straight into the database.
    ASSERT_TRUE(s.w->reopenTask());
    whileOpen<ChartWindow>(
        [&] { emit s.w->sideBar()->chartRequested(); },
        [&](ChartWindow* c) {
            for (int item : {0, 1}) {  // 性别 (counts), then 语文 (averages and counts)
                c->itemList()->setCurrentCell(item, 0);
                QApplication::processEvents();
                QChart* chart = c->chartView()->chart();
                auto* bars = qobject_cast<QBarSeries*>(chart->series().value(0));
                ASSERT_TRUE(bars);
                const QList<QBarSet*> sets = bars->barSets();
                // The label series plus twenty classes.
                ASSERT_EQ(sets.size(), 21);
                for (int i = 1; i < sets.size(); ++i) {
                    // Each class colour, skipping the white label series, must contrast at least
                    // 3:1 with white and differ from every earlier class colour by a ΔE of 15 or
                    // more.
                    EXPECT_GE(1.05 / (luminance(sets[i]->color()) + 0.05), 3.0)
                        << sets[i]->label().toStdString();
                    for (int j = 1; j < i; ++j)
                        EXPECT_GE(labDistance(sets[i]->color(), sets[j]->color()), 15.0) << i << ", " << j;
                }
                // Every value label fits over its bar: level within the bar's width, upright within it
                // by its line height.
                const double barWidth =
                    chart->plotArea().width() / c->chartData().labels.size() * bars->barWidth() / sets.size();
                ASSERT_GT(barWidth, 0);
                if (!bars->isLabelsVisible()) continue;
                const QFontMetricsF fm(sets[1]->labelFont());
                // Upright labels need only their line height across the bar. Level labels need the
                // width of the widest value text in any class set.
                double need = fm.height();
                if (bars->labelsAngle() == 0) {
                    need = 0;
                    for (int i = 1; i < sets.size(); ++i)
                        for (int k = 0; k < sets[i]->count(); ++k)
                            need =
                                std::max(need, fm.horizontalAdvance(ChartWindow::valueText(sets[i]->at(k))));
                }
                EXPECT_LE(need, barWidth) << "item " << item << ", angle " << bars->labelsAngle();
            }
        });
}

TEST_F(StatsCase, ChartOfAMissingGradeOneHasOnlyItsLabelSeries) {
    // Moves grade id 1 to 7 in both the grade and the class tables, so the chart for grade 1 finds
    // no classes and keeps only its label series.
    s.w->store().db().exec(QStringLiteral("update ji set jiid=7 where jiid=1"));
    s.w->store().db().exec(QStringLiteral("update ban set jiid=7 where jiid=1"));
    ASSERT_TRUE(s.w->reopenTask());
    whileOpen<ChartWindow>([&] { emit s.w->sideBar()->chartRequested(); },
                           [&](ChartWindow* c) {
                               auto* bars =
                                   qobject_cast<QBarSeries*>(c->chartView()->chart()->series().value(0));
                               ASSERT_TRUE(bars);
                               EXPECT_EQ(bars->barSets().size(), 1);
                           });
}

TEST_F(StatsCase, ChartPictureNamesAndFormats) {
    const struct {
        const char* chosen;
        int type;
        const char* path;
        const char* format;
    } cases[] = {{"a", 1, "a.BMP", "BMP"}, {"a.bmp", 1, "a.bmp.BMP", "BMP"}, {"a.BMP", 1, "a.BMP", "BMP"},
                 {"a", 2, "a.png", "PNG"}, {"b.PNG", 1, "b.PNG", "PNG"},     {"", 1, "", ""}};
    for (const auto& c : cases) {
        QByteArray format;
        EXPECT_EQ(ChartWindow::picturePath(QString::fromUtf8(c.chosen), c.type, &format),
                  QString::fromUtf8(c.path));
        EXPECT_EQ(format, QByteArray(c.format)) << c.chosen;
    }
    auto* chart = s.w->findChild<ChartWindow*>();
    chart->show();
    s.prompts.fileNames = {out.path(QStringLiteral("图")), out.path(QStringLiteral("图2"))};
    s.prompts.fileTypes = {1, 2};
    // Each save uses one queued name and type: first 图 as BMP, then 图2 as PNG. QImageReader
    // confirms the real format of each file from its contents.
    chart->saveChart();
    chart->saveChart();
    chart->hide();
    EXPECT_EQ(QImageReader(out.path(QStringLiteral("图.BMP"))).format(), QByteArray("bmp"));
    EXPECT_EQ(QImageReader(out.path(QStringLiteral("图2.png"))).format(), QByteArray("png"));
    EXPECT_EQ(s.shown,
              (QStringList{out.path(QStringLiteral("图.BMP")), out.path(QStringLiteral("图2.png"))}));
    EXPECT_TRUE(s.prompts.proposedNames.value(0).startsWith(QStringLiteral("统计 初一 性别 ")));
}

TEST_F(StatsCase, DisplayOptionsApplyAtOnceAndAreKeptInTheSettings) {
    auto* options = s.w->findChild<DisplayOptionsDialog*>();
    ASSERT_TRUE(options);
    EXPECT_TRUE(s.w->displayOptionsButton()->isEnabled());
    Settings& st = s.w->settings();
    // A copy of the settings, so that opening and closing the dialog without a click can be shown
    // to change nothing.
    const Settings before = st;
    // Showing and closing without a click changes nothing.
    whileOpen<DisplayOptionsDialog>([&] { s.w->displayOptionsButton()->click(); },
                                    [](DisplayOptionsDialog*) {});
    EXPECT_EQ(st.guiLight, before.guiLight);
    EXPECT_EQ(st.lightOpen, 1);
    EXPECT_TRUE(s.w->sideBar()->isVisible());

    QWidget* lightSwitch = s.w->studentList()->findChild<QWidget*>(QStringLiteral("imgLight"));
    options->show();
    // The first click turns highlighting off, sets lightOpen to 0 and hides the list's light
    // switch. The second shows the switch again but leaves it off, and the list unhighlighted.
    options->box(DisplayOptionsDialog::Highlight)->click();
    EXPECT_FALSE(st.guiLight);
    EXPECT_EQ(st.lightOpen, 0);
    EXPECT_FALSE(lightSwitch->isVisible());
    options->box(DisplayOptionsDialog::Highlight)->click();
    EXPECT_TRUE(lightSwitch->isVisible());
    EXPECT_EQ(st.lightOpen, 0);  // shown again, switched off
    EXPECT_FALSE(s.w->studentList()->model()->highlight());

    const struct {
        DisplayOptionsDialog::Switch key;
        QList<QWidget*> controls;
    } switches[] = {{DisplayOptionsDialog::Presets, {s.w->presetButton()}},
                    {DisplayOptionsDialog::Divide, {s.w->divideButton()}},
                    {DisplayOptionsDialog::Items, {s.w->itemsButton()}},
                    {DisplayOptionsDialog::Imports,
                     {s.w->importClassesButton(), s.w->importStudentsButton(), s.w->batchModifyButton()}},
                    {DisplayOptionsDialog::SideBar, {s.w->sideBar()}}};
    // Each switch hides its controls; Imports alone governs three buttons. showAll brings every
    // one back, and the last click hides the side bar again so that it is saved as hidden.
    for (const auto& sw : switches) {
        options->box(sw.key)->click();
        for (QWidget* c : sw.controls) EXPECT_FALSE(c->isVisible()) << c->objectName().toStdString();
    }
    options->showAll();
    for (const auto& sw : switches)
        for (QWidget* c : sw.controls) EXPECT_TRUE(c->isVisible()) << c->objectName().toStdString();
    options->box(DisplayOptionsDialog::SideBar)->click();
    options->hide();

    // Kept when the main window closes.
    s.w->close();
    Settings read;
    RecentFiles recent;
    loadIni(s.w->iniPath(), program.root(), read, recent);
    EXPECT_FALSE(read.guiRight);
    EXPECT_TRUE(read.guiLight);
    EXPECT_EQ(read.lightOpen, 0);
}

TEST_F(StatsCase, SideBarAndOptionsLeadToTheSummaryAndTheShowSettings) {
    QPushButton* all = s.w->sideBar()->summaryButton();
    ASSERT_TRUE(all->isEnabled());
    // The side bar's button opens the summary for the whole school, with the toggle button hidden.
    whileOpen<SummaryWindow>(
        [&] { all->click(); },
        [](SummaryWindow* w) {
            EXPECT_TRUE(w->isWholeSchool());
            EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("toggleButton"))->isVisible());
        });
    auto* options = s.w->findChild<DisplayOptionsDialog*>();
    ASSERT_TRUE(options->showSettingsButton()->isEnabled());
    // The display options lead to the show settings dialog, opened outside its layout mode.
    whileOpen<ShowSettingsDialog>([&] { options->showSettingsButton()->click(); },
                                  [](ShowSettingsDialog* d) { EXPECT_FALSE(d->isShowLayout()); });
}

// A demo task of 300 students, printed from the window and by the tool, and exported both ways.
struct DemoCase : ::testing::Test {
    TempDir program;
    TempDir out;
    QString task;
    std::unique_ptr<Shell> s;
    void SetUp() override {
        task = out.path(QStringLiteral("演示.qhfb"));
        createDemoTask(task, 300);
        s = std::make_unique<Shell>(program.root());
        ASSERT_TRUE(s->w->openTask(task));
    }
    // Names of students whose state is 0 or null: the ones expected in the printout.
    QStringList names() {
        QStringList n;
        for (Query q = s->w->store().db().query(
                 QStringLiteral("select 姓名 from stu where state=0 or state is null"));
             q.next();)
            n << q.text(0);
        return n;
    }
};

TEST_F(DemoCase, WindowPrintToPdfEqualsTheToolsPages) {
    if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    auto* output = s->w->findChild<ListOutput*>();
    const QString windowPdf = out.path(QStringLiteral("窗口.pdf"));
    s->prompts.fileNames.push_back(windowPdf);
    bool ran = false;
    // Runs inside the preview's exec(). The PDF button uses the queued file name, then the preview
    // is rejected so that the trigger returns.
    QTimer::singleShot(0, [&] {
        output->previewWindow()->findChild<QPushButton*>(QStringLiteral("pdfButton"))->click();
        output->previewWindow()->reject();
        ran = true;
    });
    for (QAction* a : output->printMenu()->actions())
        if (a->objectName() == QLatin1String("mniPrAll")) a->trigger();
    ASSERT_TRUE(ran);
    const QStringList pages = pdfPages(windowPdf);
    const int n = static_cast<int>(pages.size());
    ASSERT_GT(n, 1);
    // Every page carries the school-wide title and its own "page k of n" footer, which shows the
    // window paginated the whole list.
    for (int k = 0; k < n; ++k) {
        EXPECT_TRUE(pages[k].contains(QStringLiteral("学生名单（全校）"))) << k;
        EXPECT_TRUE(pages[k].contains(QStringLiteral("第%1页,共%2页").arg(k + 1).arg(n))) << k;
    }
    const QString all = pages.join(QLatin1Char('\n'));
    const QStringList students = names();
    ASSERT_GT(students.size(), 250);
    for (const QString& name : students) EXPECT_TRUE(all.contains(name)) << name.toStdString();

    // The window's data is closed before the command-line tool prints the same task. Its pages
    // must equal the window's text page for page.
    s->w->store().closeData();
    const QString toolPdf = out.path(QStringLiteral("工具.pdf"));
    const CliResult r = runCli({QStringLiteral("print"), task, QStringLiteral("--what"),
                                QStringLiteral("students"), QStringLiteral("--out"), toolPdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(pdfPages(toolPdf), pages);
}

TEST_F(DemoCase, WindowExportsHoldTheToolsCellsInLibreOffice) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    auto* output = s->w->findChild<ListOutput*>();
    // The three window exports take the three queued names in menu order: students, averages,
    // layers.
    s->prompts.fileNames = {out.path(QStringLiteral("w-students")), out.path(QStringLiteral("w-averages")),
                            out.path(QStringLiteral("w-layers"))};
    for (const char* name : {"mniOutAll", "mniOutTongJi", "mniOutTongJi2"})
        for (QAction* a : output->exportMenu()->actions())
            if (a->objectName() == QLatin1String(name)) a->trigger();
    s->w->store().closeData();
    for (const char* what : {"students", "averages", "layers"}) {
        const CliResult r =
            runCli({QStringLiteral("export"), task, QStringLiteral("--what"), QString::fromLatin1(what),
                    QStringLiteral("--out"), out.path(QStringLiteral("c-%1.xls").arg(what))});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    // LibreOffice converts all six workbooks to CSV in one headless run, with up to three minutes
    // allowed. The window's and the tool's CSVs must then match byte for byte, and each must have
    // more than two lines.
    QProcess p;
    QStringList args{QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
                     QStringLiteral("--outdir"), out.path(QStringLiteral("csv"))};
    for (const char* what : {"students", "averages", "layers"})
        args << out.path(QStringLiteral("w-%1.xls").arg(what))
             << out.path(QStringLiteral("c-%1.xls").arg(what));
    p.start(soffice, args);
    ASSERT_TRUE(p.waitForFinished(180000));
    for (const char* what : {"students", "averages", "layers"}) {
        QFile w(out.path(QStringLiteral("csv/w-%1.csv").arg(what)));
        QFile c(out.path(QStringLiteral("csv/c-%1.csv").arg(what)));
        ASSERT_TRUE(w.open(QIODevice::ReadOnly)) << what;
        ASSERT_TRUE(c.open(QIODevice::ReadOnly)) << what;
        const QByteArray wc = w.readAll();
        EXPECT_GT(wc.count('\n'), 2) << what;
        EXPECT_EQ(wc, c.readAll()) << what;
    }
}

}  // namespace
}  // namespace qhfb::test
