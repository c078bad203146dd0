/*
 * Tests the student list on a small fixture school. It covers which rows and columns each tree
 * node shows, footer averages, search by name or initials, editing scores stored as tenths, delete
 * and restore, row colours, shared column widths, column moves, and sorting by title. ListCase
 * opens the school in SetUp and keeps pointers to the tree, list and model. select picks a tree
 * node, cell reads the text the model shows, and stored reads the raw value from the stu table
 * through the open store's database. This lets each test compare what is shown with what is
 * stored.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ShellTestSupport.h"
#include "shell/main/ClassTree.h"
#include "shell/FrozenTableView.h"
#include "shell/main/StudentList.h"
#include "shell/main/StudentListModel.h"

namespace qhfb::test {
namespace {

struct ListCase : ::testing::Test {
    School school;
    TempDir program;
    Shell s{program.root()};
    ClassTree* tree = nullptr;
    StudentList* list = nullptr;
    StudentListModel* model = nullptr;
    // If the open fails, the ASSERT ends the test before the pointers are set, so no test runs
    // with null pointers.
    void SetUp() override {
        ASSERT_TRUE(s.w->openTask(school.fx.path()));
        tree = s.w->classTree();
        list = s.w->studentList();
        model = list->model();
    }
    void select(int kind, int id) { tree->selectNode(tree->indexOf(kind, id)); }
    // Returns the text the model shows for a row, with the column found by its title.
    QString cell(int row, const QString& title) {
        return model->data(model->index(row, model->columnOf(title))).toString();
    }
    // The column name is put into the SQL text and stuId is bound as a parameter. Callers pass
    // only column names written in the tests.
    QVariant stored(int stuId, const QString& column) {
        return s.w->store().db().scalar(QStringLiteral("select %1 from stu where stuId=?").arg(column),
                                        {stuId});
    }
};

// Checks the rows and the visible columns for each kind of tree node, and the footer averages.
TEST_F(ListCase, ColumnsAndRowsPerNodeKind) {
    const struct {
        int kind;
        int id;
        bool grade, cls;
        QStringList names;
    } cases[] = {
        {0, 0, true, true, {"张三", "李四", "王五", "赵六", "钱七"}},
        {1, school.chuyi, false, true, {"张三", "李四", "王五", "赵六"}},
        {2, school.ban1, false, false, {"张三"}},
        {3, -school.chuyi, false, false, {"王五", "赵六"}},
    };
    for (const auto& c : cases) {
        select(c.kind, c.id);
        QStringList names;
        for (int r = 0; r < model->rowCount(); ++r) names << model->name(r);
        EXPECT_EQ(names, c.names) << c.kind;
        const FrozenTableView* v = list->view();
        EXPECT_EQ(!v->isColumnHidden(StudentListModel::ColGrade), c.grade) << c.kind;
        EXPECT_EQ(!v->isColumnHidden(StudentListModel::ColClass), c.cls) << c.kind;
        // The student id and yufen columns are hidden at every scope, while 性别 is always shown.
        EXPECT_TRUE(v->isColumnHidden(StudentListModel::ColStuId));
        EXPECT_TRUE(v->isColumnHidden(model->columnOf(QStringLiteral("yufen"))));
        EXPECT_FALSE(v->isColumnHidden(model->columnOf(QStringLiteral("性别"))));
    }
    select(2, school.ban1);
    EXPECT_EQ(cell(0, QStringLiteral("语文")), QStringLiteral("85.5"));
    EXPECT_EQ(model->footerText(StudentListModel::ColName), QStringLiteral("平均"));
    select(1, school.chuyi);
    EXPECT_EQ(model->footerText(model->columnOf(QStringLiteral("语文"))),
              QStringLiteral("70.12"));  // (85.5+70+60+65)/4 = 70.125, half to even as everywhere
    EXPECT_EQ(model->footerText(model->columnOf(QStringLiteral("数学"))),
              QStringLiteral("80.00"));  // empty not averaged
}

// Checks search by full name, by initials in either case, and through the search box.
TEST_F(ListCase, FindByNameOrInitials) {
    select(0, 0);
    // The search starts with the cursor on row 2, and each text still lands on 张三 in row 0.
    list->setCurrentRow(2);
    for (const QString& text : {QStringLiteral("zs"), QStringLiteral("ZS"), QStringLiteral("三")}) {
        EXPECT_TRUE(list->findStudent(text)) << text.toStdString();
        EXPECT_EQ(model->name(list->currentRow()), QStringLiteral("张三"));
    }
    auto* edit = list->findChild<QLineEdit*>(QStringLiteral("edtFnStu"));
    edit->setText(QStringLiteral("w"));
    // Pressing Enter in edtFnStu runs the same search, so "w" moves the cursor to 王五.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(model->name(list->currentRow()), QStringLiteral("王五"));
    EXPECT_FALSE(list->findStudent(QStringLiteral("xyz")));
    // A failed search shows exactly one prompt, 未找到.
    EXPECT_EQ(s.prompts.shown, QStringList{QStringLiteral("未找到")});
}

// Checks how an edited cell is written back to the database.
TEST_F(ListCase, EditWritesBackScoresTimesTen) {
    select(2, school.ban1);
    // Cells cannot be edited until edit mode is switched on.
    EXPECT_FALSE(model->flags(model->index(0, model->columnOf(QStringLiteral("语文")))) & Qt::ItemIsEditable);
    list->setEditMode(true);
    const int yuwen = model->columnOf(QStringLiteral("语文"));
    // Scores are stored times ten: 90 becomes 900 and 77.3 becomes 773.
    EXPECT_TRUE(model->setData(model->index(0, yuwen), QStringLiteral("90")));
    EXPECT_EQ(stored(school.zhangsan, QStringLiteral("语文")).toInt(), 900);
    EXPECT_EQ(stored(school.zhangsan, QStringLiteral("数学")).toInt(), 900);  // the rest of the row unchanged
    EXPECT_TRUE(model->setData(model->index(0, yuwen), QStringLiteral("77.3")));
    EXPECT_EQ(stored(school.zhangsan, QStringLiteral("语文")).toInt(), 773);
    EXPECT_TRUE(model->setData(model->index(0, StudentListModel::ColName), QStringLiteral("张叁")));
    EXPECT_EQ(stored(school.zhangsan, QStringLiteral("姓名")).toString(), QStringLiteral("张叁"));
    // Not a score, 年级 and 班级: never written.
    EXPECT_FALSE(model->setData(model->index(0, yuwen), QStringLiteral("九十")));
    EXPECT_FALSE(model->setData(model->index(0, StudentListModel::ColGrade), QStringLiteral("初三")));
    EXPECT_FALSE(model->setData(model->index(0, StudentListModel::ColClass), QStringLiteral("2班")));
    EXPECT_EQ(stored(school.zhangsan, QStringLiteral("语文")).toInt(), 773);
    EXPECT_EQ(stored(school.zhangsan, QStringLiteral("年级")).toString(), QStringLiteral("初一"));
    EXPECT_EQ(cell(0, QStringLiteral("语文")), QStringLiteral("77.3"));

    // Tenths are kept whole, halves to even; a score beyond the column's range is refused.
    const struct {
        const char* typed;
        bool taken;
        int stored;
    } scores[] = {{"85.45", true, 854}, {"85.55", true, 856}, {"-0.25", true, -2}, {"3e9", false, -2}};
    for (const auto& c : scores) {
        EXPECT_EQ(model->setData(model->index(0, yuwen), QString::fromLatin1(c.typed)), c.taken) << c.typed;
        EXPECT_EQ(stored(school.zhangsan, QStringLiteral("语文")).toLongLong(), c.stored) << c.typed;
    }

    // Through a real editor: double click in 编辑模式, type, Enter.
    list->setCurrentRow(0);
    FrozenTableView* v = list->view();
    const QModelIndex idx = model->index(0, yuwen);
    v->setCurrentIndex(idx);
    v->edit(idx);
    // The delegate's editor is a QLineEdit inside the view's viewport.
    auto* editor = v->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("88"));
    // commitEdit passes the editor's text to the model, so 88 is stored as 880.
    list->commitEdit();
    EXPECT_EQ(stored(school.zhangsan, QStringLiteral("语文")).toInt(), 880);
}

// Checks that Enter in a cell editor saves the value and moves down one row.
TEST_F(ListCase, EnterInACellEditorPostsAndMovesToTheNextRow) {
    select(1, school.chuyi);  // 张三, 李四, 王五, 赵六
    list->setEditMode(true);
    FrozenTableView* v = list->view();
    const QModelIndex idx = model->index(0, model->columnOf(QStringLiteral("语文")));
    v->setCurrentIndex(idx);
    v->edit(idx);
    auto* editor = v->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("91"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the editor posts on the next turn of the event loop
    EXPECT_EQ(stored(school.zhangsan, QStringLiteral("语文")).toInt(), 910);
    // After Enter the cursor moves to the next row and stays in the same column.
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(v->currentIndex().column(), idx.column());
}

// Checks where the cursor lands after a delete or a restore.
TEST_F(ListCase, DeleteAndRestoreKeepTheCursor) {
    select(1, school.chuyi);
    list->setCurrentRow(1);  // 李四
    auto* btnDel = list->findChild<QPushButton*>(QStringLiteral("btnDel"));
    EXPECT_EQ(btnDel->text(), QStringLiteral("删除学生"));
    QTest::mouseClick(btnDel, Qt::LeftButton);
    // A delete sets state to 1 and drops the row from the normal scope.
    EXPECT_EQ(stored(school.lisi, QStringLiteral("state")).toInt(), 1);
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->name(list->currentRow()), QStringLiteral("王五"));  // same position
    list->setCurrentRow(2);                                              // the last row
    list->deleteOrRestore();
    // Deleting the last row moves the cursor to the row that is now last.
    EXPECT_EQ(list->currentRow(), 1);  // the new last row

    // In the deleted scope the button becomes 恢复, and the list holds both new deletions plus 孙八,
    // who was already deleted in the fixture.
    QTest::mouseClick(list->findChild<QWidget*>(QStringLiteral("rbDel")), Qt::LeftButton);
    EXPECT_EQ(btnDel->text(), QStringLiteral("恢复"));
    QStringList deleted;
    for (int r = 0; r < model->rowCount(); ++r) deleted << model->name(r);
    EXPECT_EQ(deleted, (QStringList{QStringLiteral("李四"), QStringLiteral("赵六"), QStringLiteral("孙八")}));
    list->setCurrentRow(0);
    list->deleteOrRestore();
    // A restore sets state back to 0 and removes the row from the deleted list.
    EXPECT_EQ(stored(school.lisi, QStringLiteral("state")).toInt(), 0);
    EXPECT_EQ(model->rowCount(), 2);
}

// Checks that row colours follow the teshu rows and the highlight switch.
TEST_F(ListCase, ColoursFollowPresetsAndTheHighlightSwitch) {
    Database& db = s.w->store().db();
    // 李四 gets both a yufen value and nopai. 王五 gets nopai only.
    db.exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,2,0,1,0)"),
            {school.lisi});
    db.exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,0,0,1,0)"),
            {school.wangwu});
    // Switches to the deleted scope and back to the normal one before the grade is selected.
    QTest::mouseClick(list->findChild<QWidget*>(QStringLiteral("rbDel")), Qt::LeftButton);
    QTest::mouseClick(list->findChild<QWidget*>(QStringLiteral("rbZc")), Qt::LeftButton);
    select(1, school.chuyi);
    const int lisi = model->rowOfStudent(school.lisi), wangwu = model->rowOfStudent(school.wangwu);
    // Colours are built with fromBgr, the same way the model builds them.
    EXPECT_EQ(model->rowBackground(lisi), StudentListModel::fromBgr(8454016));  // pre-assignment wins
    EXPECT_EQ(model->rowBackground(wangwu), StudentListModel::fromBgr(15263976));
    EXPECT_EQ(model->rowForeground(wangwu), StudentListModel::fromBgr(10987431));
    // A student with no teshu row has no background colour.
    EXPECT_FALSE(model->rowBackground(model->rowOfStudent(school.zhangsan)).isValid());

    // Clicking imgLight sets lightOpen to 0 and removes the preset highlights.
    QTest::mouseClick(list->findChild<QWidget*>(QStringLiteral("imgLight")), Qt::LeftButton);
    EXPECT_EQ(s.w->settings().lightOpen, 0);
    EXPECT_FALSE(model->rowBackground(model->rowOfStudent(school.lisi)).isValid());
    QTest::mouseClick(list->findChild<QWidget*>(QStringLiteral("rbDel")), Qt::LeftButton);
    // The deleted-row colour still shows with the highlight switch off.
    EXPECT_EQ(model->rowBackground(model->rowOfStudent(school.sunba)), StudentListModel::fromBgr(9144779));
}

// Checks that a width is shared by title across scopes, stored, and kept after a reopen.
TEST_F(ListCase, WidthsAreSharedByTitleAndKept) {
    select(2, school.ban1);
    const int yuwen = model->columnOf(QStringLiteral("语文"));
    list->view()->horizontalHeader()->resizeSection(yuwen, 123);  // as a drag of the title's edge does
    // The same width shows at grade scope, at whole-school scope and in another class, because
    // widths follow the column title, not the scope.
    for (auto node : {std::pair{1, school.chuyi}, std::pair{0, 0}, std::pair{2, school.ban31}}) {
        select(node.first, node.second);
        EXPECT_EQ(list->view()->columnWidth(model->columnOf(QStringLiteral("语文"))), 123) << node.first;
    }
    // The width is saved in tableWidth under the column title, which is why it survives
    // reopenTask.
    EXPECT_EQ(s.w->store().db().scalarInt(QStringLiteral("select colWidth from tableWidth where colName=?"),
                                          {QStringLiteral("语文")}),
              123);
    ASSERT_TRUE(s.w->reopenTask());
    EXPECT_EQ(list->view()->columnWidth(model->columnOf(QStringLiteral("语文"))), 123);
}

// Checks that columns can be moved among the scrolling columns but not into the frozen part.
TEST_F(ListCase, ColumnsMoveOnlyAmongTheScrollingOnes) {
    QHeaderView* header = list->view()->horizontalHeader();
    const int yuwen = model->columnOf(QStringLiteral("语文")),
              shuxue = model->columnOf(QStringLiteral("数学"));
    header->moveSection(header->visualIndex(shuxue), header->visualIndex(yuwen));  // as a drag does
    EXPECT_LT(header->visualIndex(shuxue), header->visualIndex(yuwen));
    const int before = header->visualIndex(yuwen);
    // Moving a column into the frozen 姓名 position is refused. Both 语文 and 姓名 keep their places.
    header->moveSection(before, StudentListModel::ColName);  // under the frozen name column: refused
    EXPECT_EQ(header->visualIndex(yuwen), before);
    EXPECT_EQ(header->visualIndex(StudentListModel::ColName), StudentListModel::ColName);
}

// Checks that a rebuild puts the cursor back on the same student.
TEST_F(ListCase, RebuildReturnsToTheCurrentStudent) {
    select(1, school.chuyi);
    list->setCurrentRow(model->rowOfStudent(school.zhaoliu));
    s.w->store().db().exec(
        QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,0,0,1,0)"),
        {school.zhaoliu});
    // After the rebuild the cursor finds 赵六 again by stuId and shows the colour from the new teshu
    // row.
    s.w->reshowDbAndGoStuid();
    EXPECT_EQ(model->stuId(list->currentRow()), school.zhaoliu);
    EXPECT_EQ(model->rowBackground(list->currentRow()), StudentListModel::fromBgr(15263976));
}

// A click on a column title, as the mouse makes it (frozen titles lie on the overlay).
void clickTitle(StudentList* list, int column) {
    // Titles of frozen columns are drawn by the frozen overlay's header, so the click must go to
    // that header.
    QHeaderView* h = column < StudentListModel::kFrozenColumns
                         ? list->view()->frozenView()->horizontalHeader()
                         : list->view()->horizontalHeader();
    // Clicks the middle of the section, in the header viewport's own coordinates.
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

// Checks that a sort chosen by clicking a title survives a rebuild.
TEST_F(ListCase, SortingByTitleKeepsAcrossRebuilds) {
    select(1, school.chuyi);
    const int yuwen = model->columnOf(QStringLiteral("语文"));
    // The first click sorts ascending and the second descending. The descending sort on 语文 is
    // still in force after the switch to the whole school.
    clickTitle(list, yuwen);
    EXPECT_EQ(model->name(0), QStringLiteral("王五"));  // 60 first
    clickTitle(list, yuwen);
    EXPECT_EQ(model->name(0), QStringLiteral("张三"));  // 85.5 first
    select(0, 0);
    EXPECT_EQ(model->name(0), QStringLiteral("钱七"));  // 88 leads the school
}

// Checks that clicks on each title keep switching between ascending and descending.
TEST_F(ListCase, EveryTitleAlternatesAscendingAndDescending) {
    select(0, 0);  // 张三 85.5/90, 李四 70/80, 王五 60/-, 赵六 65/70, 钱七 88/91
    const struct {
        const char* title;
        const char* ascendingFirst;  // the first row's value
        const char* descendingFirst;
    } cases[] = {{"语文", "60", "88"},
                 {"数学", "", "91"},        // an empty score comes first when ascending
                 {"姓名", "李四", "赵六"},  // a frozen column: pinyin order
                 {"性别", "男", "女"}};
    const QHeaderView* header = list->view()->horizontalHeader();
    for (const auto& c : cases) {
        const int column = model->columnOf(QString::fromUtf8(c.title));
        // The sort order alternates on each click: clicks 0 and 2 sort ascending, clicks 1 and 3
        // descending.
        for (int click = 0; click < 4; ++click) {
            clickTitle(list, column);
            const bool ascending = click % 2 == 0;
            EXPECT_EQ(header->sortIndicatorSection(), column) << c.title;
            EXPECT_EQ(header->sortIndicatorOrder(), ascending ? Qt::AscendingOrder : Qt::DescendingOrder)
                << c.title << " click " << click;
            EXPECT_EQ(cell(0, QString::fromUtf8(c.title)),
                      QString::fromUtf8(ascending ? c.ascendingFirst : c.descendingFirst))
                << c.title << " click " << click;
        }
    }
}

}  // namespace
}  // namespace qhfb::test
