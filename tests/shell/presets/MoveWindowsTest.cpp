/*
 * Drives the move-student, move-mode and class-caps dialogs that live as children of the main
 * window, and checks what each click or key leaves in the database, the working set and the status
 * bars. A move test first calls prepare with a student and then selectClass with a target class.
 * Only after that does it read partner, the warning or the buttons, because all three depend on
 * that pair. corePartner asks the core for its own answer on a freshly loaded copy of the task, so
 * the dialog's proposal can be compared with it. CapsCase reloads the caps grid before each test
 * and reads the caps it stores straight from the ban table.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include "PresetTestSupport.h"
#include "division/BalanceState.h"
#include "division/ManualMove.h"
#include "division/MoveJournal.h"
#include "presets/ClassCaps.h"
#include "presets/PresetStore.h"
#include "shell/FrozenTableView.h"
#include "shell/main/ClassTree.h"
#include "shell/main/StudentList.h"
#include "shell/presets/ClassCapsDialog.h"
#include "shell/presets/MoveModeDialog.h"
#include "shell/presets/MoveStudentDialog.h"
#include "shell/presets/PresetEditor.h"
#include "shell/presets/StudentPicker.h"

namespace qhfb::test {
namespace {

struct MoveCase : PresetCase {
    MoveStudentDialog* move = nullptr;
    void SetUp() override {
        PresetCase::SetUp();
        // The dialog already exists under the main window, so the fixture finds it by object name
        // instead of creating one.
        move = s.w->findChild<MoveStudentDialog*>(QStringLiteral("MoveStudentDialog"));
        ASSERT_TRUE(move);
    }
    // Reads column 0 of every grid row as a class id, in row order. A cell that toInt cannot read
    // gives 0.
    QList<int> offered() {
        QList<int> ids;
        for (int r = 0; r < move->classGrid()->rowCount(); ++r)
            ids << move->classGrid()->item(r, 0)->text().toInt();
        return ids;
    }
    // The partner the core proposes for a move of stuId into toBan, from the task file as it stands.
    int corePartner(int stuId, int toBan) {
        // A separate WorkingSet is loaded from db() and handed to ManualMove, so the core's answer
        // does not depend on ws().
        WorkingSet copy;
        copy.loadAll(db());
        BalanceState state(copy, db());
        moves::ManualMove m(db(), copy, state, stuId, classOf(stuId));
        // The tests read a result of 0 as "no partner", as
        // NoPartnerWhenEveryStudentOfTheTargetIsFixed expects.
        return m.partnerFor(toBan);
    }
};

// zhangsan sits in a1, so the grid must list the grade's other classes, a2 then a3. For each of
// them, the partner, the exchange caption and the hint must match what the core proposes.
TEST_F(MoveCase, OffersTheOtherClassesOfTheGradeWithTheCorePartner) {
    ASSERT_TRUE(move->prepare(school.zhangsan));
    EXPECT_EQ(move->heading()->text(), QStringLiteral("张三 从 1班 调至："));
    EXPECT_EQ(offered(), QList<int>({school.a2, school.a3}));
    EXPECT_EQ(move->classGrid()->horizontalHeaderItem(1)->text(), QStringLiteral("班级"));
    EXPECT_EQ(move->statusBar()->currentMessage(), moves::kSafeHint);
    for (int toBan : {school.a2, school.a3}) {
        const int expected = corePartner(school.zhangsan, toBan);
        ASSERT_TRUE(move->selectClass(toBan));
        // Requiring a positive core partner keeps two zero answers from passing as equal.
        ASSERT_GT(expected, 0);
        EXPECT_EQ(move->partner(), expected);
        EXPECT_EQ(move->exchangeButton()->text(), moves::partnerCaption(ws().stuName[expected]));
        EXPECT_TRUE(move->exchangeButton()->isEnabled());
        EXPECT_EQ(move->exchangeHint()->text(), moves::kPartnerHint);
    }
}

// Return and Enter are sent to each focusable widget in turn. The dialog must stay open, no
// student's class may change and no changed mark may be written.
TEST_F(MoveCase, EnterMovesNoOneWhereverTheFocusIs) {
    ASSERT_TRUE(move->prepare(school.zhangsan));
    ASSERT_TRUE(move->partner() > 0);
    move->show();
    move->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(move));
    // group_concat of every banId folds the whole stu table into one string, so a move by any
    // student changes it.
    const QString before = db().scalar(QStringLiteral("select group_concat(banId) from stu")).toString();
    QWidget* focusable[] = {move->classGrid(), move->moveAloneButton(), move->exchangeButton(),
                            move->batchButton()};
    for (QWidget* w : focusable) {
        w->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(w, key);
        EXPECT_TRUE(move->isVisible()) << w->objectName().toStdString();
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(banId) from stu")).toString(), before);
    EXPECT_EQ(teshu(school.zhangsan, "changed"), 0);
    // In a QDialog, Enter clicks the default button, so checking that no button is default covers
    // every button and not only the four focused above.
    for (QPushButton* b : move->findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault());
    move->reject();
}

// A 50-character name must wrap the heading inside a dialog no wider than 726 pixels, keeping the
// class suffix visible.
TEST_F(MoveCase, ALongNameWrapsTheHeadingInsteadOfCuttingIt) {
    const QString name = QString(QStringLiteral("阿卜杜热合曼买买提江")).repeated(5);  // 50 characters
    db().exec(QStringLiteral("update stu set 姓名=? where stuId=?"), {name, school.zhangsan});
    // The task is reopened after the update so that prepare builds the heading from the renamed
    // row.
    ASSERT_TRUE(s.w->reopenTask());
    ASSERT_TRUE(move->prepare(school.zhangsan));
    move->show();
    // Lets the shown dialog lay out before any size is read.
    QApplication::processEvents();
    const QLabel* h = move->heading();
    EXPECT_TRUE(h->text().endsWith(QStringLiteral(" 从 1班 调至：")));
    EXPECT_TRUE(h->wordWrap());
    EXPECT_LE(move->width(), 726);
    // The label's rectangle in dialog coordinates. If the dialog's rect contains it, no part of
    // the label is clipped by the window edge.
    const QRect inWindow(h->mapTo(move, QPoint()), h->size());
    EXPECT_TRUE(move->rect().contains(inWindow));
    // A height at least heightForWidth at the current width means every wrapped line fits.
    EXPECT_GE(h->height(), h->heightForWidth(h->width()));
    move->reject();
}

// After the exchange, zhangsan and its partner have swapped a1 and a2. Only zhangsan gets changed
// set to 1 and the kMarkMovedByHand mark, while the partner has no teshu row. The main window's
// status bar names both moves.
TEST_F(MoveCase, ExchangeStoresWhatTheCoreWouldAndMarksOnlyTheMovedStudent) {
    ASSERT_TRUE(move->prepare(school.zhangsan));
    move->selectClass(school.a2);
    const int partner = move->partner();
    ASSERT_EQ(partner, corePartner(school.zhangsan, school.a2));
    move->exchangeButton()->click();
    EXPECT_EQ(classOf(school.zhangsan), school.a2);
    EXPECT_EQ(classOf(partner), school.a1);
    EXPECT_EQ(s.w->statusBar()->currentMessage(),
              QStringLiteral("张三 已调至 2班，") + ws().stuName[partner] + QStringLiteral(" 已调至 1班"));
    EXPECT_EQ(teshu(school.zhangsan, "changed"), 1);
    EXPECT_EQ(teshuRows(partner), 0);
    EXPECT_EQ(ws().stuTeshu[school.zhangsan], kMarkMovedByHand);
    EXPECT_TRUE(s.prompts.shown.isEmpty());  // no preset broken, no question

    // The moved student is never proposed again; its partner may be.
    for (int other : {school.lisi, school.zhengwu, school.fengliu}) {
        // Only students now in a2 can be proposed when moving into a1 would bring zhangsan back,
        // so the others are skipped.
        if (classOf(other) != school.a2) continue;
        ASSERT_TRUE(move->prepare(other));
        move->selectClass(school.a1);
        EXPECT_NE(move->partner(), school.zhangsan);
    }
    // chenqi moving into a2, where zhangsan now sits, must still get some partner, just not
    // zhangsan.
    ASSERT_TRUE(move->prepare(school.chenqi));
    move->selectClass(school.a2);
    EXPECT_NE(move->partner(), school.zhangsan);
    EXPECT_GT(move->partner(), 0);
}

TEST_F(MoveCase, NoPartnerWhenEveryStudentOfTheTargetIsFixed) {
    // 2班: 李四 pre-assigned, 郑五 in an apart group, 冯六 moved by hand.
    presets::setPreAssignment(db(), school.lisi, school.a2);
    // An apart group of zhengwu and chenqi is enough to fix zhengwu.
    presets::createGroup(db(), presets::GroupKind::Apart, {school.zhengwu, school.chenqi});
    moves::markMovedByHand(db(), ws(), school.fengliu);
    // Reloaded after the three writes so that prepare sees all three marks in ws().
    ws().loadStuTeshu(db());
    ASSERT_TRUE(move->prepare(school.zhangsan));
    move->selectClass(school.a2);
    EXPECT_EQ(move->partner(), 0);
    EXPECT_EQ(move->exchangeButton()->text(), moves::kNoPartner);
    EXPECT_FALSE(move->exchangeButton()->isEnabled());
    EXPECT_EQ(move->exchangeHint()->text(), moves::kNoPartnerHint);
    // Without a partner the student can still be moved alone.
    EXPECT_TRUE(move->moveAloneButton()->isEnabled());
}

// Both students are pre-assigned to a1. For zhangsan, a move to a2 must show the stuToBanIsOk
// warning as a prompt on either button. Cancel changes nothing, and Ok moves zhangsan alone while
// the yufen value stays.
TEST_F(MoveCase, BreakingAPresetAsksFirstAndCancelChangesNothing) {
    presets::setPreAssignment(db(), school.zhangsan, school.a1);
    presets::setPreAssignment(db(), school.lisi, school.a1);
    ws().loadStuTeshu(db());
    ASSERT_TRUE(move->prepare(school.lisi));
    move->selectClass(school.a1);  // its own pre-assigned class: nothing to warn about
    EXPECT_TRUE(move->warning().isEmpty());
    EXPECT_TRUE(move->warningLabel()->text().isEmpty());

    ASSERT_TRUE(move->prepare(school.zhangsan));
    move->selectClass(school.a2);
    EXPECT_EQ(move->warning(), moves::stuToBanIsOk(ws(), school.zhangsan, school.a2));
    EXPECT_TRUE(move->warningLabel()->text().contains(QStringLiteral(" 已经预分班至 1班。")));
    for (QPushButton* button : {move->moveAloneButton(), move->exchangeButton()}) {
        // One Cancel is queued before each click, so both buttons meet the same answer.
        s.prompts.answers = {Prompts::Answer::Cancel};
        button->click();
        EXPECT_EQ(classOf(school.zhangsan), school.a1);
        EXPECT_EQ(teshu(school.zhangsan, "changed"), 0);
        EXPECT_EQ(s.prompts.shown.last(), move->warning());
    }
    s.prompts.answers = {Prompts::Answer::Ok};
    move->moveAloneButton()->click();
    EXPECT_EQ(classOf(school.zhangsan), school.a2);
    EXPECT_EQ(teshu(school.zhangsan, "changed"), 1);
    EXPECT_EQ(teshu(school.zhangsan, "yufen"), school.a1);  // the preset stays
}

// wangwu has no class, so all three classes of its grade are offered and the exchange controls are
// hidden. Moving alone is the only path.
TEST_F(MoveCase, AStudentWithoutAClassCanOnlyGoAlone) {
    ASSERT_TRUE(move->prepare(school.wangwu));
    EXPECT_EQ(offered(), QList<int>({school.a1, school.a2, school.a3}));
    // isVisibleTo is used because the dialog itself is never shown in this test.
    EXPECT_FALSE(move->exchangeButton()->isVisibleTo(move));
    EXPECT_FALSE(move->exchangeHint()->isVisibleTo(move));
    move->selectClass(school.a3);
    move->moveAloneButton()->click();
    EXPECT_EQ(classOf(school.wangwu), school.a3);
    EXPECT_EQ(teshu(school.wangwu, "changed"), 1);
}

// The tree's selection and the list's current row must follow the moved student, both on a class
// node and on the whole-school node.
TEST_F(MoveCase, TheListFollowsTheMovedStudent) {
    ClassTree* tree = s.w->classTree();
    StudentList* list = s.w->studentList();
    // On a class node the list goes with the student to its new class.
    tree->selectNode(tree->indexOf(2, school.a1));
    ASSERT_TRUE(move->prepare(school.zhangsan));
    move->selectClass(school.a3);
    move->exchangeButton()->click();
    EXPECT_EQ(tree->selectedIndex(), tree->indexOf(2, school.a3));
    EXPECT_EQ(list->model()->stuId(list->currentRow()), school.zhangsan);
    // Over the whole school the moved student stays current.
    tree->selectNode(tree->indexOf(0, 0));
    list->setCurrentRow(list->model()->rowOfStudent(school.fengliu));
    ASSERT_TRUE(move->prepare(school.fengliu));
    move->selectClass(school.a1);
    move->moveAloneButton()->click();
    EXPECT_EQ(tree->selectedIndex(), tree->indexOf(0, 0));
    EXPECT_EQ(list->model()->stuId(list->currentRow()), school.fengliu);
    // All 9 students stay listed on the whole-school node after the move.
    EXPECT_EQ(list->model()->rowCount(), 9);
}

// The move button, the mniChnStu action and the moveRequested signal must each open the modal
// dialog for lisi. onNextModal runs the step and reads the heading while the dialog is open, and
// since nothing is clicked there, lisi stays in a2.
TEST_F(MoveCase, EveryEntryPointOpensTheWindowForTheStudent) {
    StudentList* list = s.w->studentList();
    list->setCurrentRow(list->model()->rowOfStudent(school.lisi));
    QPushButton* button = list->moveButton();
    ASSERT_TRUE(button->isEnabled());
    QAction* entry = list->findChild<QAction*>(QStringLiteral("mniChnStu"));
    ASSERT_TRUE(entry && entry->isEnabled());
    const std::function<void()> steps[] = {[button] { button->click(); }, [entry] { entry->trigger(); },
                                           [this, list] { emit list->moveRequested(school.lisi); }};
    for (const auto& step : steps) {
        QString heading;
        EXPECT_TRUE(onNextModal<MoveStudentDialog>(
            step, [&](MoveStudentDialog* d) { heading = d->heading()->text(); }));
        EXPECT_EQ(heading, QStringLiteral("李四 从 2班 调至："));
    }
    EXPECT_EQ(classOf(school.lisi), school.a2);
    // Deleted students are moved by nobody.
    s.w->findChild<QAbstractButton*>(QStringLiteral("rbDel"))->click();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(entry->isVisible());
    s.w->findChild<QAbstractButton*>(QStringLiteral("rbZc"))->click();
    EXPECT_TRUE(button->isEnabled());
}

// The undo action carries the standard Undo key and sits in the pmSpmd menu. Ctrl+Z prompts with
// the reverse of the last exchange, and on Ok it returns both students, removes zhangsan's teshu
// row and makes zhangsan current. A second Ctrl+Z finds nothing to undo.
TEST_F(MoveCase, CtrlZTakesTheLastMoveBackAfterShowingIt) {
    StudentList* list = s.w->studentList();
    QAction* undo = list->undoMoveAction();
    ASSERT_TRUE(undo && undo->isEnabled());
    EXPECT_EQ(undo->text(), moves::kUndoTitle);
    EXPECT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_TRUE(list->findChild<QMenu*>(QStringLiteral("pmSpmd"))->actions().contains(undo));

    ASSERT_TRUE(move->prepare(school.zhangsan));
    move->selectClass(school.a2);
    const int partner = move->partner();
    ASSERT_GT(partner, 0);
    move->exchangeButton()->click();
    ASSERT_EQ(classOf(school.zhangsan), school.a2);
    // Moving the cursor away lets the later check show that the undo itself makes zhangsan current
    // again.
    list->setCurrentRow(0);

    // The main window must be active for the key click to reach the view's shortcut.
    s.w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.w.get()));
    list->view()->setFocus();
    s.prompts.answers = {Prompts::Answer::Ok};
    QTest::keyClick(list->view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(s.prompts.shown, QStringList{QStringLiteral("撤销：张三 从 2班 回到 1班；") +
                                           ws().stuName[partner] + QStringLiteral(" 从 1班 回到 2班")});
    EXPECT_EQ(classOf(school.zhangsan), school.a1);
    EXPECT_EQ(classOf(partner), school.a2);
    EXPECT_EQ(teshuRows(school.zhangsan), 0);
    EXPECT_EQ(ws().stuTeshu[school.zhangsan], 0);  // a partner for the next move again
    EXPECT_EQ(list->model()->stuId(list->currentRow()), school.zhangsan);
    // value(0) gives an empty string rather than failing if no prompt was recorded.
    EXPECT_EQ(s.w->statusBar()->currentMessage(), QStringLiteral("已") + s.prompts.shown.value(0));

    s.prompts.shown.clear();
    QTest::keyClick(list->view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(s.prompts.shown, QStringList{moves::kNothingToUndo});
}

// choose() runs the chooser modally, and onNextModal applies act while it is open. The result is
// the mode of the button used: Return gives OneForOne, and Escape or Cancel gives Cancelled.
TEST_F(MoveCase, ModeChooserYieldsTheModeOrZero) {
    auto* chooser = s.w->findChild<MoveModeDialog*>(QStringLiteral("MoveModeDialog"));
    ASSERT_TRUE(chooser);
    const struct {
        std::function<void(MoveModeDialog*)> act;
        int mode;
    } cases[] = {
        {[](MoveModeDialog* d) { d->moveOnlyButton()->click(); }, MoveModeDialog::MoveOnly},
        {[](MoveModeDialog* d) { d->oneForOneButton()->click(); }, MoveModeDialog::OneForOne},
        {[](MoveModeDialog* d) { d->cancelButton()->click(); }, MoveModeDialog::Cancelled},
        {[](MoveModeDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, MoveModeDialog::Cancelled},
        {[](MoveModeDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, MoveModeDialog::OneForOne},
    };
    for (const auto& c : cases) {
        // -1 is none of the modes, so a choose that never assigned is caught.
        int chosen = -1;
        onNextModal<MoveModeDialog>([&] { chosen = chooser->choose(); }, c.act);
        EXPECT_EQ(chosen, c.mode);
    }
}

struct CapsCase : PresetCase {
    ClassCapsDialog* caps = nullptr;
    void SetUp() override {
        PresetCase::SetUp();
        caps = s.w->findChild<ClassCapsDialog*>(QStringLiteral("ClassCapsDialog"));
        ASSERT_TRUE(caps);
        // Fills the grid from the database before each test, so every test starts from stored
        // caps.
        caps->reload();
    }
    // Returns -1 when no row carries that id. Callers use the result as a row index without
    // checking it.
    int rowOf(int banId) {
        for (int r = 0; r < caps->grid()->rowCount(); ++r)
            if (caps->grid()->item(r, 0)->text().toInt() == banId) return r;
        return -1;
    }
    // Reads the cap from the ban table, bypassing the grid.
    int stored(int banId) { return intOf(QStringLiteral("select stuNum from ban where banid=?"), {banId}); }
};

// A typed cap is written only once the current cell leaves the row. Text that toInt cannot read
// stores 0, so "abc", "" and "4.5" give 0 while "-3" gives -3, and the cell is rewritten with the
// stored number. The last case stores 0, which shows as the automatic label after a reload.
TEST_F(CapsCase, EditedCapsAreWrittenWhenTheRowIsLeft) {
    const struct {
        const char* typed;
        int stored;
    } cases[] = {{"45", 45}, {"abc", 0}, {"", 0}, {"-3", -3}, {"4.5", 0}, {"0", 0}};
    for (const auto& c : cases) {
        const int row = rowOf(school.a2);
        const int before = stored(school.a2);
        caps->grid()->setCurrentCell(row, 3);
        caps->grid()->item(row, 3)->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(stored(school.a2), before);               // not yet: the row is still current
        caps->grid()->setCurrentCell(rowOf(school.a1), 3);  // leaving the row posts it
        EXPECT_EQ(stored(school.a2), c.stored) << c.typed;
        EXPECT_EQ(caps->grid()->item(row, 3)->text(), QString::number(c.stored));
        // Moving onto a1's row posts nothing for a1 itself.
        EXPECT_EQ(stored(school.a1), 0);
    }
    caps->reload();
    EXPECT_EQ(caps->grid()->item(rowOf(school.a2), 3)->text(), QStringLiteral("自动"));
}

// Close posts the pending edit, so b1's 38 reaches both the ban table and ws().banStuNum. Clear
// then zeroes stuNum for every class of both grades, and each row shows the label used for 0.
TEST_F(CapsCase, CloseWritesThePendingEditAndClearEmptiesEveryGrade) {
    // Four rows: a1, a2, a3 and b1.
    EXPECT_EQ(caps->grid()->rowCount(), 4);
    const int row = rowOf(school.b1);
    caps->grid()->setCurrentCell(row, 3);
    caps->grid()->item(row, 3)->setText(QStringLiteral("38"));
    caps->closeButton()->click();
    EXPECT_EQ(stored(school.b1), 38);
    EXPECT_EQ(ws().banStuNum[school.b1], 38);  // the working set has the new caps

    caps->reload();
    EXPECT_EQ(caps->grid()->item(rowOf(school.b1), 3)->text(), QStringLiteral("38"));
    caps->clearButton()->click();
    EXPECT_EQ(intOf(QStringLiteral("select count(*) from ban where stuNum<>0")), 0);
    for (int r = 0; r < caps->grid()->rowCount(); ++r)
        EXPECT_EQ(caps->grid()->item(r, 3)->text(), QStringLiteral("自动"));
}

// Escape in the grid moves focus to the close button instead of closing the dialog. Only column 3,
// the cap, is editable.
TEST_F(CapsCase, EscInTheGridGoesToCloseAndOnlyTheCapIsEditable) {
    caps->show();
    caps->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(caps));
    QTableWidget* grid = caps->grid();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_TRUE(caps->isVisible());
    EXPECT_TRUE(caps->closeButton()->hasFocus());
    for (int col : {1, 2}) EXPECT_FALSE(grid->item(0, col)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(grid->item(0, 3)->flags() & Qt::ItemIsEditable);
    caps->reject();
}

// Tab and Backtab leave the grid's focus and its current cell at (row, 3), both on the grid and
// inside an open editor.
TEST_F(CapsCase, TabIsSwallowedInTheGridAndInItsEditor) {
    caps->show();
    caps->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(caps));
    QTableWidget* grid = caps->grid();
    const int row = rowOf(school.a2);
    grid->setCurrentCell(row, 3);
    grid->setFocus();
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        QTest::keyClick(grid, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_TRUE(grid->hasFocus()) << key;
        EXPECT_EQ(grid->currentRow(), row);
        EXPECT_EQ(grid->currentColumn(), 3);
    }
    // While a cap is being typed, Tab neither leaves the cell nor the grid.
    grid->editItem(grid->item(row, 3));
    // editItem opens an editor that takes focus, so the focus widget is that editor.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != grid);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(grid->currentRow(), row);
    caps->reject();
}

}  // namespace
}  // namespace qhfb::test

namespace qhfb::test {
namespace {

// Each of the five dialogs must declare a minimum size at least as large as its layout's minimum
// size. The move dialog is prepared first so that its content is filled in when it is measured.
TEST_F(PresetCase, EveryWindowFitsItsContentsAtItsMinimumSize) {
    QDialog* windows[] = {s.w->findChild<MoveStudentDialog*>(), s.w->findChild<MoveModeDialog*>(),
                          s.w->findChild<ClassCapsDialog*>(), s.w->findChild<PresetEditor*>(),
                          s.w->findChild<StudentPicker*>()};
    auto* move = s.w->findChild<MoveStudentDialog*>();
    ASSERT_TRUE(move && move->prepare(school.zhangsan));
    for (QDialog* d : windows) {
        ASSERT_TRUE(d);
        const QSize need = d->layout()->minimumSize();
        EXPECT_LE(need.width(), d->minimumWidth()) << d->objectName().toStdString();
        EXPECT_LE(need.height(), d->minimumHeight()) << d->objectName().toStdString();
    }
}

}  // namespace
}  // namespace qhfb::test
