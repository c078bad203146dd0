// The student list and the main window as laid out on screen: column widths, the footer, the
// smallest window size.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "ShellTestSupport.h"
#include "shell/FrozenTableView.h"
#include "shell/main/ClassTree.h"
#include "shell/main/StudentList.h"
#include "shell/main/StudentListModel.h"

namespace qhfb::test {
namespace {

// Opens the school's file through a separate TaskStore, rewrites the name of one class and closes
// the store again. Opened calls it before the window's openTask, so the first layout the window
// builds already sees the new name.
void renameClass(const School& school, int banid, const QString& name) {
    TaskStore store;
    ASSERT_TRUE(store.loadDataFile(school.fx.path()).ok());
    store.db().exec(QStringLiteral("update ban set banName=? where banid=?"), {name, banid});
    store.closeData();
}

// Fixture for the layout tests. Members are built in declaration order, so school and program
// exist before the Shell that is made from program.root(). The list and model pointers are read
// from the main window only after the task has opened.
struct Opened {
    School school;
    TempDir program;
    Shell s{program.root()};
    StudentList* list = nullptr;
    StudentListModel* model = nullptr;
    // An empty name leaves the school as it is. Any other name goes into class ban2 before the
    // task opens, so the column widths are worked out with that name already present.
    explicit Opened(const QString& longClassName = QString()) {
        if (!longClassName.isEmpty()) renameClass(school, school.ban2, longClassName);
        EXPECT_TRUE(s.w->openTask(school.fx.path()));
        list = s.w->studentList();
        model = list->model();
    }
    // kind and id are passed straight to ClassTree::indexOf. These tests use 0,0 for the whole
    // school, 1 with a grade id, 2 with a class id and 3 with a negated grade id.
    void select(int kind, int id) { s.w->classTree()->selectNode(s.w->classTree()->indexOf(kind, id)); }
    int width(int column) const { return list->view()->columnWidth(column); }
    // Looks the title up with columnOf and then measures that column, so a test can name a score
    // column instead of counting positions.
    int width(const QString& title) const { return width(model->columnOf(title)); }
};

// Widths are taken at whole-school scope, where both 年级 and 班级 are visible. The tree then goes
// through class, grade, kind 3 and back to the whole school. The two widths are compared only on
// that last step, because at the other scopes those columns are hidden.
TEST(ListWidths, GradeAndClassKeepTheirWidthsAcrossScopes) {
    const QString longName = QStringLiteral("实验班ABCDEFG");
    Opened o(longName);
    o.select(0, 0);
    const int grade = o.width(StudentListModel::ColGrade), cls = o.width(StudentListModel::ColClass);
    EXPECT_GE(grade, 80);
    // The class column must be wider than the long name as drawn in the view's own font, so the
    // name is not cut.
    EXPECT_GT(cls, QFontMetrics(o.list->view()->font()).horizontalAdvance(longName));  // not cut
    for (auto node : {std::pair{2, o.school.ban1}, std::pair{1, o.school.chuyi},
                      std::pair{3, -o.school.chuyi}, std::pair{0, 0}}) {
        o.select(node.first, node.second);
        if (node.first == 0) {
            EXPECT_EQ(o.width(StudentListModel::ColGrade), grade);
            EXPECT_EQ(o.width(StudentListModel::ColClass), cls);
        }
    }
    EXPECT_EQ(o.width(StudentListModel::ColName), 70);
}

// A width dragged in one task stays with that task. A second school file opened in the same window
// starts from 80 for 语文 and 70 for 姓名, and going back to the first file brings 150 back.
TEST(ListWidths, EachTaskShowsItsOwnWidths) {
    Opened first;
    first.select(0, 0);
    first.list->view()->horizontalHeader()->resizeSection(first.model->columnOf(QStringLiteral("语文")), 150);
    EXPECT_EQ(first.width(QStringLiteral("语文")), 150);

    // Another task without saved widths, opened in the same window.
    School other;
    ASSERT_TRUE(first.s.w->openTask(other.fx.path()));
    EXPECT_EQ(first.width(QStringLiteral("语文")), 80);
    EXPECT_EQ(first.width(StudentListModel::ColName), 70);
    // And back: the first task's own widths.
    ASSERT_TRUE(first.s.w->openTask(first.school.fx.path()));
    EXPECT_EQ(first.width(QStringLiteral("语文")), 150);
}

// Checks that the footer drops a score column's text as soon as any of it would slide under the
// frozen columns.
TEST(ListFooter, AScoreColumnHalfUnderTheFrozenColumnsShowsNoFragment) {
    Opened o;
    o.select(0, 0);
    FrozenTableView* view = o.list->view();
    const int yuwen = o.model->columnOf(QStringLiteral("语文"));
    QHeaderView* header = view->horizontalHeader();
    // Every column from 语文 onward is made 500 pixels wide, so the horizontal scroll bar can push
    // 语文 up to 480 pixels under the frozen part.
    for (int c = yuwen; c < o.model->columnCount(); ++c) header->resizeSection(c, 500);
    QApplication::processEvents();
    ListFooter* footer = o.list->footer();
    // The x position where the frozen columns end, counting the view's frame. No footer text for a
    // scrolling column may begin left of it.
    const int frozenEdge = view->frameWidth() + view->frozenWidth();
    // Tells whether the footer currently has a cell for the given column, that is, whether that
    // column's text is drawn at all.
    auto shown = [&](int column) {
        for (const ListFooter::Cell& cell : footer->cells())
            if (cell.column == column) return true;
        return false;
    };
    ASSERT_TRUE(shown(yuwen));
    // Scroll 语文 (500 wide, its average in the middle) in under the frozen columns: its text shows
    // while all of it is in view, and not at all once any of it is hidden.
    const struct {
        int hidden;  // pixels of 语文 under the frozen columns
        bool shown;
    } cases[] = {{100, true},  {200, true},  {240, false}, {250, false},
                 {265, false}, {300, false}, {480, false}};
    for (const auto& c : cases) {
        // sectionPosition minus frozenWidth places 语文's left edge exactly at the frozen edge.
        // Adding c.hidden scrolls that many more pixels under it. For example, hidden 100 leaves
        // the section's viewport position at frozenWidth-100, which the next line asserts.
        view->horizontalScrollBar()->setValue(header->sectionPosition(yuwen) - view->frozenWidth() +
                                              c.hidden);
        QApplication::processEvents();
        ASSERT_EQ(header->sectionViewportPosition(yuwen), view->frozenWidth() - c.hidden);
        EXPECT_EQ(shown(yuwen), c.shown) << c.hidden;
        // The footer text is measured in a bold copy of the footer font, so the measured width
        // matches the bold text that is checked.
        QFont bold = footer->font();
        bold.setBold(true);
        for (const ListFooter::Cell& cell : footer->cells()) {
            // Cells of the frozen columns are skipped. Only the scrolling columns must keep their
            // text right of the frozen edge.
            if (cell.column < StudentListModel::kFrozenColumns) continue;
            const int textWidth = QFontMetrics(bold).horizontalAdvance(cell.text);
            // The text's left edge is the cell centre minus half the text width. The +1 allows one
            // pixel lost to integer halving.
            EXPECT_GE(cell.rect.center().x() - textWidth / 2 + 1, frozenEdge) << cell.column;
        }
    }
    // Scrolls back to zero hidden pixels, with 语文's left edge right at the frozen edge.
    view->horizontalScrollBar()->setValue(header->sectionPosition(yuwen) - view->frozenWidth());
    QApplication::processEvents();
    EXPECT_TRUE(shown(yuwen));  // wholly in view again
    // The 平均 label in the first footer cell is still there after all the scrolling.
    EXPECT_EQ(footer->cells().first().text, QStringLiteral("平均"));
}

// Where the widgets of a window would overlap or be cut: siblings in one layout that overlap, and
// buttons, labels and edits smaller than they need. Scroll areas and item views are left out.
bool managedBy(const QLayout* layout, const QWidget* w) {
    // Searches nested layouts recursively. A null layout makes the loop end at once, so the
    // function returns false.
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w || (item->layout() && managedBy(item->layout(), w))) return true;
    }
    return false;
}

// Builds one readable line for each problem it finds. An empty list means the window passed.
QStringList layoutProblems(QWidget* root) {
    QStringList problems;
    // Labels a widget in messages by its object name, or by its class name when it has none. Any
    // button or label text is added after it.
    auto name = [](const QWidget* w) {
        QString n =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        if (auto* b = qobject_cast<const QAbstractButton*>(w)) n += QLatin1Char(' ') + b->text();
        if (auto* l = qobject_cast<const QLabel*>(w)) n += QLatin1Char(' ') + l->text();
        return n;
    };
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // Skips widgets hidden relative to root, and widgets that belong to another top-level
        // window such as a dialog.
        if (!w->isVisibleTo(root) || w->window() != root) continue;
        bool inScrollArea = false;
        // Skips any widget with a scroll area between it and root. Such content may be larger than
        // its viewport on purpose.
        for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (qobject_cast<QAbstractScrollArea*>(p)) inScrollArea = true;
        if (inScrollArea) continue;
        // Only buttons, line edits, and labels that have text and do not wrap are checked for
        // size.
        const bool needsRoom = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                               (qobject_cast<QLabel*>(w) && !static_cast<QLabel*>(w)->wordWrap() &&
                                !static_cast<QLabel*>(w)->text().isEmpty());
        QSize need = w->minimumSizeHint();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // A button needs room for its text (and icon), not the style's preferred minimum width.
            const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
            need.setWidth(std::min(need.width(), b->fontMetrics().horizontalAdvance(b->text()) + icon + 6));
        }
        // A widget whose minimum size equals its maximum size was given that size on purpose, so
        // it is not reported as too small.
        const bool fixedByDesign = w->minimumSize() == w->maximumSize();
        if (needsRoom && !fixedByDesign && (w->width() < need.width() || w->height() < need.height()))
            problems << QStringLiteral("%1 is %2x%3, needs %4x%5")
                            .arg(name(w))
                            .arg(w->width())
                            .arg(w->height())
                            .arg(need.width())
                            .arg(need.height());
        QWidget* parent = w->parentWidget();
        // Reaching outside the parent and overlapping are checked only for widgets placed by the
        // parent's layout. Widgets placed by hand are left alone.
        if (!parent || !managedBy(parent->layout(), w)) continue;
        if (!parent->rect().contains(w->geometry()))
            problems << name(w) + QStringLiteral(" reaches outside ") + name(parent);
        // Comparing pointers with other < w reports each overlapping pair once, not twice.
        for (QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other < w && other->isVisibleTo(root) && managedBy(parent->layout(), other) &&
                other->geometry().intersects(w->geometry()))
                problems << name(w) + QStringLiteral(" overlaps ") + name(other);
    }
    return problems;
}

// Checks the window at its smallest size and at three common screen sizes.
TEST(MainWindowSize, NothingOverlapsOrIsCutFromTheSmallestSizeUp) {
    Opened o;
    o.select(0, 0);
    MainWindow* w = o.s.w.get();
    EXPECT_LE(w->minimumWidth(), 800);
    EXPECT_LE(w->minimumHeight(), 500);
    // The request is below the minimum, so Qt limits the window to its minimum size, which the
    // next line asserts.
    w->resize(500, 350);  // as small as a user can drag it
    EXPECT_EQ(w->size(), w->minimumSize());
    for (const QSize size : {w->minimumSize(), QSize(800, 500), QSize(1000, 600), QSize(1366, 768)}) {
        w->resize(size);
        QApplication::processEvents();
        const QStringList problems = layoutProblems(w);
        EXPECT_TRUE(problems.isEmpty()) << size.width() << "x" << size.height() << ":\n"
                                        << problems.join(QLatin1Char('\n')).toStdString();
    }
}

// Makes a delete fail on purpose and checks how the failure is reported to the user.
TEST(ListFailures, ADeleteOnAReadOnlyTaskIsToldInChinese) {
    Opened o;
    o.select(0, 0);
    o.list->setCurrentRow(0);
    o.s.w->store().db().execScript(QStringLiteral("PRAGMA query_only=1"));
    QTest::mouseClick(o.list->findChild<QAbstractButton*>(QStringLiteral("btnDel")), Qt::LeftButton);
    ASSERT_EQ(o.s.prompts.shown.size(), 1);
    const QStringList lines = o.s.prompts.shown.first().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.first().contains(QStringLiteral("只读"))) << lines.first().toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("详细信息："))) << lines.last().toStdString();
    // Turns writes back on, so nothing after this step runs against a read-only database.
    o.s.w->store().db().execScript(QStringLiteral("PRAGMA query_only=0"));
    EXPECT_EQ(o.model->rowCount(), 5);  // nobody was deleted
}

}  // namespace
}  // namespace qhfb::test
