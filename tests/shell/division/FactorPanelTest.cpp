/*
 * Tests the division dialog on its 信息项目设置 face, where each row is an item: column 1 holds the
 * name, column 2 the type, and column 3 the count number or 不影响. FactorCase opens a school task
 * after adding an uncounted 英语 column and item directly in SQL, then reopening, so each test
 * starts from four rows. The tests act through the arrow and delete buttons, through the item menu
 * opened with openItemMenu, and through scripted prompt answers. They then check row order, cursor
 * position, which controls are enabled, and what changed in the database.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "DivisionTestSupport.h"
#include "ShellTestSupport.h"
#include "shell/division/AddItemDialog.h"
#include "shell/main/ClassTree.h"

namespace qhfb::test {
namespace {

struct FactorCase : ::testing::Test {
    School school;
    TempDir program;
    Shell s{program.root()};
    DivisionDialog* d = nullptr;
    // The SQL changes bypass the window, so reopenTask is needed before the dialog lists the new
    // item.
    void SetUp() override {
        // Items 性别 (3), 语文 (4), 数学 (5), 英语 (6, not counted).
        ASSERT_TRUE(s.w->openTask(school.fx.path()));
        Database& db = s.w->store().db();
        db.exec(QStringLiteral("alter table stu add column 英语 integer"));
        db.exec(QStringLiteral("insert into F(Fid,FName,FMode,R) values(6,'英语',2,9999)"));
        ASSERT_TRUE(s.w->reopenTask());
        d = openDivision(*s.w, DivisionDialog::Face::Factors);
    }
    // Hides the dialog, which was shown without blocking.
    void TearDown() override { d->hide(); }
    QTableWidget* grid() { return d->factorGrid(); }
    QString cell(int row, int col) { return grid()->item(row, col)->text(); }
    template <class T>
    T* child(const char* name) {
        return d->findChild<T*>(QString::fromLatin1(name));
    }
    // Menu entries are found by object name within the item menu.
    QAction* action(const char* name) {
        return d->itemMenu()->findChild<QAction*>(QString::fromLatin1(name));
    }
    // Opens the item menu on a row and triggers one of its entries.
    void menuOn(int row, const char* entry) {
        grid()->setCurrentCell(row, 1);
        d->openItemMenu(QPoint(10, 10));
        action(entry)->trigger();
        d->itemMenu()->hide();
    }
};

TEST_F(FactorCase, FaceGridGreyRowsAndButtonRules) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("信息项目设置"));
    // On this face the dialog is 330 wide and the 开始 button is hidden.
    EXPECT_EQ(d->width(), 330);
    EXPECT_FALSE(d->startButton()->isVisible());
    ASSERT_EQ(grid()->rowCount(), 4);
    EXPECT_EQ(cell(3, 1), QStringLiteral("英语"));
    EXPECT_EQ(cell(3, 3), QStringLiteral("不影响"));
    // Uncounted rows are painted grey; counted rows keep no brush.
    EXPECT_EQ(grid()->item(3, 1)->background().color(), QColor(204, 205, 201));
    EXPECT_EQ(grid()->item(1, 1)->background().style(), Qt::NoBrush);

    auto* up = child<QToolButton>("upButton");
    auto* down = child<QToolButton>("downButton");
    auto* del = child<QPushButton>("deleteButton");
    const struct {
        int row;
        bool up, down, del, typeEntries;
    } rows[] = {{0, false, true, false, false},  // 性别: first row, never deleted, type fixed
                {1, true, true, true, true},
                {3, false, false, true, true}};  // not counted: no raising or lowering
    // For each case the row is made current, then the buttons and the two type entries of the menu
    // are checked.
    for (const auto& r : rows) {
        grid()->setCurrentCell(r.row, 1);
        EXPECT_EQ(up->isEnabled(), r.up) << r.row;
        EXPECT_EQ(down->isEnabled(), r.down) << r.row;
        EXPECT_EQ(del->isEnabled(), r.del) << r.row;
        d->openItemMenu(QPoint(10, 10));
        EXPECT_EQ(action("actionScoreMode")->isEnabled(), r.typeEntries) << r.row;
        EXPECT_EQ(action("actionTextMode")->isEnabled(), r.typeEntries) << r.row;
        d->itemMenu()->hide();
    }
}

// Each raise swaps the item with the row above and the cursor follows it. At row 0 raising is
// disabled, and lowering moves it back.
TEST_F(FactorCase, RaisingMovesTheCursorAndTheFirstRowStays) {
    grid()->setCurrentCell(2, 1);  // 数学
    child<QToolButton>("upButton")->click();
    EXPECT_EQ(cell(1, 1), QStringLiteral("数学"));
    EXPECT_EQ(grid()->currentRow(), 1);
    child<QToolButton>("upButton")->click();
    EXPECT_EQ(cell(0, 1), QStringLiteral("数学"));
    EXPECT_EQ(grid()->currentRow(), 0);
    EXPECT_FALSE(child<QToolButton>("upButton")->isEnabled());
    child<QToolButton>("downButton")->click();
    EXPECT_EQ(cell(1, 1), QStringLiteral("数学"));
    EXPECT_EQ(grid()->currentRow(), 1);
}

TEST_F(FactorCase, CountingReopensTheTaskAndKeepsTheCursorOnTheItem) {
    // A node other than the root is selected first, so a reset to 0 shows that the task was
    // reopened.
    s.w->classTree()->selectNode(2);
    menuOn(3, "actionCounted");  // 英语 counts now, last
    EXPECT_EQ(cell(3, 1), QStringLiteral("英语"));
    EXPECT_EQ(cell(3, 3), QStringLiteral("4"));
    EXPECT_EQ(grid()->currentRow(), 3);
    EXPECT_EQ(s.w->classTree()->selectedIndex(), 0);  // reopened at the root
    // Once 性别 stops counting it moves to the last row with the cursor, and the counted items are
    // numbered again from 1: 语文 1, 数学 2, 英语 3.
    menuOn(0, "actionNotCounted");                    // 性别 stops counting
    EXPECT_EQ(cell(3, 1), QStringLiteral("性别"));
    EXPECT_EQ(grid()->currentRow(), 3);
    EXPECT_EQ(cell(0, 3), QStringLiteral("1"));
    EXPECT_EQ(cell(2, 3), QStringLiteral("3"));
}

TEST_F(FactorCase, DeletingPutsTheCursorOnTheItemThatFollowed) {
    grid()->setCurrentCell(1, 1);  // 语文, number 4
    // Answers the confirmation with Ok; the check below shows that the 语文 column is dropped from
    // stu.
    s.prompts.answers = {Prompts::Answer::Ok};
    child<QPushButton>("deleteButton")->click();
    ASSERT_EQ(grid()->rowCount(), 3);
    EXPECT_EQ(d->currentFid(), 4);
    EXPECT_EQ(cell(grid()->currentRow(), 1), QStringLiteral("数学"));
    EXPECT_FALSE(s.w->store().db().columnNames(QStringLiteral("stu")).contains(QStringLiteral("语文")));
}

// 英语 is made a text item holding a value that is not a number. Switching it back to a score is
// declined with No, so the type stays and the warning is recorded.
TEST_F(FactorCase, TypeChangeDeclinedLeavesTheItem) {
    // 英语 as a text holding a value that is no number.
    menuOn(3, "actionTextMode");
    ASSERT_EQ(cell(3, 2), QStringLiteral("其他文字"));
    s.w->store().db().exec(QStringLiteral("update stu set 英语='A' where stuId=?"), {school.zhangsan});
    s.prompts.answers = {Prompts::Answer::No};
    menuOn(3, "actionScoreMode");
    EXPECT_EQ(cell(3, 2), QStringLiteral("其他文字"));
    EXPECT_TRUE(s.prompts.shown.contains(
        QStringLiteral("存在不是数字格式的数据，强制转换会清除这些数据。是否强制转换？")));
}

TEST_F(FactorCase, AddItemWindowChecksKeepsItsChoicesAndPlacesTheCursor) {
    AddItemDialog* add = d->addItemDialog();
    // Counts successful adds; after the first one, the window must show text and counted already
    // chosen.
    int step = 0;
    // Fills the modal window once it is open.
    auto fill = [&](const QString& name, bool choose) {
        // name and choose are captured by value because the timer runs after fill returns, while
        // the add window is open.
        QTimer::singleShot(0, [&, name, choose] {
            auto* edit = add->findChild<QLineEdit*>(QStringLiteral("nameEdit"));
            EXPECT_TRUE(edit->text().isEmpty());
            if (step == 1) {
                EXPECT_TRUE(add->findChild<QRadioButton*>(QStringLiteral("textRadio"))->isChecked());
                EXPECT_TRUE(add->findChild<QRadioButton*>(QStringLiteral("countedRadio"))->isChecked());
            }
            edit->insert(name);
            if (choose) {
                add->findChild<QRadioButton*>(QStringLiteral("textRadio"))->setChecked(true);
                add->findChild<QRadioButton*>(QStringLiteral("countedRadio"))->setChecked(true);
            }
            add->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            // A refused entry keeps the window open, so reject closes it and addButton's click can
            // return.
            if (add->isVisible()) add->reject();  // refused: the window stayed open
        });
    };
    fill(QStringLiteral("等次"), false);
    child<QPushButton>("addButton")->click();
    // With neither choice made, both missing choices are reported together.
    EXPECT_EQ(s.prompts.shown.last(), QStringLiteral("未选择信息项类型\n未选择是否参与分班"));
    EXPECT_EQ(grid()->rowCount(), 4);

    fill(QStringLiteral("等次"), true);
    child<QPushButton>("addButton")->click();
    ++step;
    ASSERT_EQ(grid()->rowCount(), 5);
    EXPECT_EQ(cell(grid()->currentRow(), 1), QStringLiteral("等次"));
    // The new counted item comes after the three counted items, so its number is 4.
    EXPECT_EQ(cell(grid()->currentRow(), 3), QStringLiteral("4"));

    fill(QStringLiteral("等次"), false);  // the choices are kept; the name exists already
    child<QPushButton>("addButton")->click();
    EXPECT_EQ(s.prompts.shown.last(), QStringLiteral("这个名称的信息项已存在，不能添加两个重名的信息项。"));
}

}  // namespace
}  // namespace qhfb::test
