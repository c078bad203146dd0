/*
 * Exercises the preset editor and the student picker it opens. Presets are written through
 * presets:: helpers or through the picker, then read back from the editor's lists and from the
 * teshu and tong tables. EditorCase finds both dialogs once, and its helpers stand in for user
 * steps: selecting list rows, choosing a class by its text, treating goToStudent plus pickCurrent
 * as a double-click, and forming a group with start, picks and confirm. Modal windows are driven
 * through onNextModal, and prompts are answered from s.prompts.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include "PresetTestSupport.h"
#include "presets/PresetStore.h"
#include "shell/FrozenTableView.h"
#include "shell/main/StudentList.h"
#include "shell/main/StudentListModel.h"
#include "shell/presets/PresetEditor.h"
#include "shell/presets/StudentPicker.h"

namespace qhfb::test {
namespace {

struct EditorCase : PresetCase {
    PresetEditor* editor = nullptr;
    StudentPicker* picker = nullptr;
    void SetUp() override {
        PresetCase::SetUp();
        editor = s.w->findChild<PresetEditor*>(QStringLiteral("PresetEditor"));
        picker = s.w->findChild<StudentPicker*>();
        ASSERT_TRUE(editor && picker);
    }
    // Returns the visible text of every entry in the list of one kind, in list order.
    QStringList texts(PresetEditor::Kind kind) {
        QStringList out;
        QListWidget* l = editor->list(kind);
        for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
        return out;
    }
    void selectEntries(PresetEditor::Kind kind, const QList<int>& rows) {
        QListWidget* l = editor->list(kind);
        // Cleared first, so only the given rows end up selected.
        l->clearSelection();
        for (int r : rows) l->item(r)->setSelected(true);
    }
    // Picks a class in the picker's class list by name.
    void chooseClass(const QString& name) {
        QListWidget* l = picker->choiceList();
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->text() == name) {
                l->setCurrentRow(i);
                return;
            }
        // FAIL only returns from this helper, so callers carry on after a missing class.
        FAIL() << "no class " << name.toStdString();
    }
    void doubleClickStudent(int stuId) {
        picker->goToStudent(stuId);
        picker->pickCurrent();
    }
    // Starts a picker with no student, adds each member and confirms. It returns the new group
    // number by comparing max(z) before and after, or 0 when confirm stored no group; coalesce
    // turns an empty tong table into 0.
    int formGroup(StudentPicker::Mode mode, const QList<int>& members) {
        picker->start(mode, 0);
        for (int m : members) doubleClickStudent(m);
        const int before = intOf(QStringLiteral("select coalesce(max(z),0) from tong"));
        picker->confirm();
        const int after = intOf(QStringLiteral("select coalesce(max(z),0) from tong"));
        return after > before ? after : 0;
    }
};

// Every kind shows its own text. Group entries carry ids 1 and 2 in creation order, the first
// PreAssign row is current, and a fresh prepare leaves changed() false.
TEST_F(EditorCase, ListsShowEveryKindWithItsText) {
    Database& d = db();
    presets::setPreAssignment(d, school.zhangsan, school.a2);
    presets::setExclusion(d, school.lisi, school.a1);
    presets::setHoldBack(d, school.wangwu);
    presets::setPreAssignment(d, school.wangwu, school.a3);  // held back and pre-assigned: in both lists
    presets::createGroup(d, presets::GroupKind::Together, {school.zhangsan, school.lisi});
    presets::createGroup(d, presets::GroupKind::Apart, {school.zhouyi, school.zhengwu, school.fengliu});
    editor->prepare();
    EXPECT_EQ(texts(PresetEditor::PreAssign),
              QStringList({QStringLiteral("张三  预分班至  2班"), QStringLiteral("王五  预分班至  3班")}));
    EXPECT_EQ(texts(PresetEditor::Exclude), QStringList({QStringLiteral("李四  不要分班至  1班")}));
    EXPECT_EQ(texts(PresetEditor::HoldBack), QStringList({QStringLiteral("王五  暂不分班")}));
    EXPECT_EQ(texts(PresetEditor::Together), QStringList({QStringLiteral("张三 李四 分为同一班")}));
    EXPECT_EQ(texts(PresetEditor::Apart), QStringList({QStringLiteral("周一 郑五 冯六 不要分为同一班")}));
    EXPECT_EQ(editor->entryIds(PresetEditor::Together), QList<int>({1}));
    EXPECT_EQ(editor->entryIds(PresetEditor::Apart), QList<int>({2}));
    EXPECT_EQ(editor->list(PresetEditor::PreAssign)->currentRow(), 0);
    EXPECT_EQ(editor->statusBar()->currentMessage(), presets::kPriorityLine);
    EXPECT_FALSE(editor->changed());
}

// Deleting rows 0 and 1 clears yufen for zhangsan and lisi, but each keeps one teshu row, and
// chenqi keeps a1.
TEST_F(EditorCase, DeletingTwoSelectedEntriesKeepsTheirRows) {
    presets::setPreAssignment(db(), school.zhangsan, school.a2);
    presets::setPreAssignment(db(), school.lisi, school.a1);
    presets::setPreAssignment(db(), school.chenqi, school.a1);
    // Refreshes the main list so its yufen column holds the presets before the delete, which the
    // check at the end compares against.
    s.w->reshowDb(s.w->selectedNode());
    editor->prepare();
    selectEntries(PresetEditor::PreAssign, {0, 1});
    editor->deleteButton(PresetEditor::PreAssign)->click();
    EXPECT_EQ(teshu(school.zhangsan, "yufen"), 0);
    EXPECT_EQ(teshu(school.lisi, "yufen"), 0);
    EXPECT_EQ(teshu(school.chenqi, "yufen"), school.a1);
    EXPECT_EQ(teshuRows(school.zhangsan), 1);
    EXPECT_EQ(teshuRows(school.lisi), 1);
    EXPECT_EQ(texts(PresetEditor::PreAssign), QStringList({QStringLiteral("陈七  预分班至  1班")}));
    EXPECT_TRUE(editor->changed());

    // Nothing selected: nothing happens.
    editor->list(PresetEditor::PreAssign)->clearSelection();
    editor->deleteButton(PresetEditor::PreAssign)->click();
    EXPECT_EQ(teshu(school.chenqi, "yufen"), school.a1);

    // Closing after a change lists the students again, with their presets as they now stand.
    StudentListModel* model = s.w->studentList()->model();
    const int yufen = model->columnOf(QStringLiteral("yufen"));
    const int row = model->rowOfStudent(school.zhangsan);
    EXPECT_EQ(model->data(model->index(row, yufen)).toInt(), school.a2);  // listed before the delete
    editor->closeButton()->click();
    // The row is looked up again after the close, since the list was reloaded.
    EXPECT_EQ(model->data(model->index(model->rowOfStudent(school.zhangsan), yufen)).toInt(), 0);
}

// Groups get 1 and 2. Deleting group 1 removes its tong rows, leaves group 2 as numbered, and the
// next group gets 3 rather than the freed 1.
TEST_F(EditorCase, GroupsAreNumberedOnceAndNeverRenumbered) {
    EXPECT_EQ(formGroup(StudentPicker::Mode::Together, {school.zhangsan, school.lisi}), 1);
    EXPECT_EQ(formGroup(StudentPicker::Mode::Apart, {school.zhouyi, school.zhengwu}), 2);
    editor->prepare();
    selectEntries(PresetEditor::Together, {0});
    editor->deleteButton(PresetEditor::Together)->click();
    EXPECT_EQ(intOf(QStringLiteral("select count(*) from tong where z=1")), 0);
    EXPECT_EQ(editor->entryIds(PresetEditor::Apart), QList<int>({2}));  // untouched, not renumbered
    EXPECT_EQ(formGroup(StudentPicker::Mode::Together, {school.wuer, school.fengliu}), 3);
    // reload picks up group 3, which was formed through the picker after the last prepare.
    editor->reload();
    EXPECT_EQ(editor->entryIds(PresetEditor::Together), QList<int>({3}));
    selectEntries(PresetEditor::Apart, {0});
    editor->deleteButton(PresetEditor::Apart)->click();
    EXPECT_TRUE(texts(PresetEditor::Apart).isEmpty());
}

// Picking zhangsan twice keeps one member, and a one-member confirm stores nothing. qianqi, from
// the other grade, is refused with a prompt. Once lisi joins, group 1 is stored with two tong>0
// rows, zhangsan among them once.
TEST_F(EditorCase, DoubleClickingTwiceAddsOneMemberAndOtherGradesAreRefused) {
    picker->start(StudentPicker::Mode::Together, 0);
    EXPECT_TRUE(picker->hintLabel()->isVisibleTo(picker));
    doubleClickStudent(school.zhangsan);
    doubleClickStudent(school.zhangsan);
    EXPECT_EQ(picker->choiceList()->count(), 1);
    EXPECT_EQ(picker->draft().members(), QList<int>({school.zhangsan}));
    // One member is no group: 确定 stores nothing and the picker stays.
    picker->confirm();
    EXPECT_EQ(intOf(QStringLiteral("select count(*) from tong")), 0);
    doubleClickStudent(school.qianqi);
    EXPECT_EQ(s.prompts.shown.value(0), presets::kSameGrade);
    EXPECT_EQ(picker->choiceList()->count(), 1);
    doubleClickStudent(school.lisi);
    picker->confirm();
    EXPECT_EQ(intOf(QStringLiteral("select count(*) from tong where z=1 and tong>0")), 2);
    EXPECT_EQ(intOf(QStringLiteral("select count(*) from tong where tong=?"), {school.zhangsan}), 1);
}

// Each case clears teshu and then applies two picker presets to zhengwu. Exclude then PreAssign to
// 1班 leaves only yufen a1. To different classes, both values stay, e.g. yufen a2 and bufen a1. A
// second PreAssign replaces the first, and zhengwu always keeps one teshu row.
TEST_F(EditorCase, PreAssignAndExcludeReplaceEachOtherOnlyForTheSameClass) {
    const struct {
        StudentPicker::Mode first, second;
        const char* firstClass;
        const char* secondClass;
        int yufen, bufen;  // 1..3 = a1..a3, 0 = none
    } cases[] = {
        {StudentPicker::Mode::Exclude, StudentPicker::Mode::PreAssign, "1班", "1班", 1, 0},
        {StudentPicker::Mode::Exclude, StudentPicker::Mode::PreAssign, "1班", "2班", 2, 1},
        {StudentPicker::Mode::PreAssign, StudentPicker::Mode::Exclude, "3班", "3班", 0, 3},
        {StudentPicker::Mode::PreAssign, StudentPicker::Mode::PreAssign, "3班", "2班", 2, 0},
    };
    // Maps a case's 0..3 to a class id; 0 stays 0, meaning the column must be empty.
    const int ids[] = {0, school.a1, school.a2, school.a3};
    for (const auto& c : cases) {
        db().exec(QStringLiteral("delete from teshu"));
        // The initializer list of pairs runs the first step, then the second, for the same
        // student.
        for (auto [mode, cls] : {std::pair{c.first, c.firstClass}, std::pair{c.second, c.secondClass}}) {
            picker->start(mode, school.zhengwu);
            ASSERT_EQ(picker->currentStudent(), school.zhengwu);
            chooseClass(QString::fromUtf8(cls));
            picker->confirm();
        }
        EXPECT_EQ(teshu(school.zhengwu, "yufen"), ids[c.yufen]) << c.firstClass << c.secondClass;
        EXPECT_EQ(teshu(school.zhengwu, "bufen"), ids[c.bufen]) << c.firstClass << c.secondClass;
        EXPECT_EQ(teshuRows(school.zhengwu), 1);
    }
}

// qianqi's grade has one class, b1. Moving to wangwu, who has no class, still shows its grade's
// three classes. Confirming with no class chosen prompts and stores nothing. sunba is not in the
// model, so starting on it leaves the last row current, and HoldBack mode hides the class panel.
TEST_F(EditorCase, PickerOffersTheClassesOfTheStudentsOwnGrade) {
    picker->start(StudentPicker::Mode::PreAssign, school.qianqi);
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("预分班至："));
    ASSERT_EQ(picker->choiceList()->count(), 1);
    EXPECT_EQ(picker->choiceList()->item(0)->data(Qt::UserRole).toInt(), school.b1);
    picker->goToStudent(school.wangwu);  // not divided: still its grade's classes
    EXPECT_EQ(picker->choiceList()->count(), 3);
    EXPECT_EQ(picker->statusBar()->currentMessage(), presets::studentBarText(db(), school.wangwu));
    // No class chosen: the picker says so and stores nothing.
    picker->confirm();
    EXPECT_EQ(s.prompts.shown.value(0), presets::kChooseClass);
    EXPECT_EQ(teshuRows(school.wangwu), 0);
    // Deleted students are not offered; an unknown start student leaves the last row current.
    EXPECT_EQ(picker->model()->rowOfStudent(school.sunba), -1);
    picker->start(StudentPicker::Mode::HoldBack, school.sunba);
    EXPECT_EQ(picker->grid()->currentIndex().row(), picker->model()->rowCount() - 1);
    EXPECT_FALSE(picker->classPanel()->isVisibleTo(picker));
}

TEST_F(EditorCase, StatusBarShowsTheStudentAndCutsLongTexts) {
    // An extra column filled with 300 characters for lisi makes lisi's status text too long to
    // show in full.
    db().exec(QStringLiteral("alter table stu add column 备注 text"));
    db().exec(QStringLiteral("update stu set 备注=? where stuId=?"),
              {QString(300, QChar(u'长')), school.lisi});
    picker->start(StudentPicker::Mode::Together, school.zhangsan);
    EXPECT_TRUE(picker->statusBar()->currentMessage().startsWith(QStringLiteral(" 姓名:张三 年级:初一")));
    doubleClickStudent(school.lisi);
    const QString text = picker->statusBar()->currentMessage();
    EXPECT_TRUE(text.endsWith(QStringLiteral("..."))) << text.size();
    // The tooltip carries the same text the bar shows.
    EXPECT_EQ(picker->statusBar()->toolTip(), text);
    // Clicking a member shows that member.
    picker->goToStudent(school.zhangsan);
    picker->pickCurrent();
    QListWidget* members = picker->choiceList();
    // Only lisi has the long value, so an ellipsis here shows that clicking item 0 displays lisi
    // rather than the current student, zhangsan.
    emit members->itemClicked(members->item(0));
    EXPECT_TRUE(picker->statusBar()->currentMessage().endsWith(QStringLiteral("...")));
}

// Each search starts from chenqi. "zs" and "ZS" both find zhangsan by initials, "w" finds wangwu
// in the row just after chenqi, "四" matches part of a name, and "xyz" finds nothing, prompts once
// and leaves the cursor where it was.
TEST_F(EditorCase, SearchWrapsAroundByNameOrInitials) {
    picker->start(StudentPicker::Mode::HoldBack, 0);
    // Rows by grade then id: 张三 周一 吴二 李四 郑五 冯六 陈七 王五 | 钱七; every search starts at 陈七.
    const struct {
        const char* text;
        int found;  // 0: not found, the cursor stays
    } cases[] = {{"zs", school.zhangsan},
                 {"ZS", school.zhangsan},
                 {"w", school.wangwu},
                 {"四", school.lisi},
                 {"xyz", 0}};
    for (const auto& c : cases) {
        picker->goToStudent(school.chenqi);
        picker->searchEdit()->setText(QString::fromUtf8(c.text));
        QTest::keyClick(picker->searchEdit(), Qt::Key_Return);  // Enter searches, nothing else
        EXPECT_EQ(picker->currentStudent(), c.found ? c.found : school.chenqi) << c.text;
    }
    // Only the failed "xyz" search prompted.
    EXPECT_EQ(s.prompts.shown, QStringList({QStringLiteral("未找到")}));
    EXPECT_EQ(teshuRows(school.chenqi), 0);
    // From 王五, "w" wraps to 吴二.
    picker->goToStudent(school.wangwu);
    picker->searchEdit()->setText(QStringLiteral("w"));
    EXPECT_TRUE(picker->findStudent());
    EXPECT_EQ(picker->currentStudent(), school.wuer);
    picker->searchEdit()->clear();
    EXPECT_FALSE(picker->findStudent());
    EXPECT_EQ(picker->currentStudent(), school.wuer);

    // Title clicks sort ascending, then descending; the current student stays current.
    QHeaderView* titles = picker->grid()->horizontalHeader();
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        emit titles->sectionClicked(PickerModel::ColClass);
        EXPECT_EQ(titles->sortIndicatorOrder(), order);
        EXPECT_EQ(picker->currentStudent(), school.wuer);
        const QString first = picker->model()->row(0).className,
                      last = picker->model()->row(picker->model()->rowCount() - 1).className;
        EXPECT_EQ(order == Qt::AscendingOrder ? first : last, QString());  // 王五 has no class
    }
}

// On any column the first click sorts ascending and later clicks alternate; a click on a different
// column starts at ascending again. The first and last rows, compared with a Chinese-locale
// collator, confirm each order, and lisi stays current throughout.
TEST_F(EditorCase, TitleClicksSortAscendingThenAlternateOnEveryColumn) {
    picker->start(StudentPicker::Mode::HoldBack, school.lisi);
    picker->show();
    FrozenTableView* grid = picker->grid();
    // Clicks go where a user clicks: the frozen columns have a header of their own.
    auto clickTitle = [&](int column) {
        // Columns up to ColClass sit in the frozen view, whose header is separate from the grid's
        // own.
        QHeaderView* h = column <= PickerModel::ColClass ? grid->frozenView()->horizontalHeader()
                                                         : grid->horizontalHeader();
        // The click point is the centre of the section in the header viewport's coordinates.
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    };
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    for (int column : {PickerModel::ColGrade, PickerModel::ColName, PickerModel::ColGrade}) {
        for (Qt::SortOrder expected : {Qt::AscendingOrder, Qt::DescendingOrder, Qt::AscendingOrder}) {
            clickTitle(column);
            // The indicator is read from the grid's own header, even for clicks made on the frozen
            // header.
            EXPECT_EQ(grid->horizontalHeader()->sortIndicatorOrder(), expected) << column;
            const PickerModel* m = picker->model();
            const int c = collator.compare(m->data(m->index(0, column)).toString(),
                                           m->data(m->index(m->rowCount() - 1, column)).toString());
            EXPECT_TRUE(expected == Qt::AscendingOrder ? c < 0 : c > 0) << column;
            EXPECT_EQ(picker->currentStudent(), school.lisi);  // the current student stays current
        }
    }
    picker->hide();
}

// In HoldBack mode a double-click stores nopai 1 at once and closes the picker.
TEST_F(EditorCase, HoldBackByDoubleClickAndEditorRefreshesTheList) {
    picker->start(StudentPicker::Mode::HoldBack, school.lisi);
    picker->pickCurrent();
    EXPECT_EQ(teshu(school.lisi, "nopai"), 1);
    EXPECT_FALSE(picker->isVisible());
}

// Each of the actions N3 to N7 opens the picker on zhengwu with the caption set for that action.
TEST_F(EditorCase, PopupEntriesOpenThePickerOnTheStudentUnderTheCursor) {
    StudentList* list = s.w->studentList();
    list->setCurrentRow(list->model()->rowOfStudent(school.zhengwu));
    const struct {
        const char* action;
        const char* caption;
    } entries[] = {{"N3", "预分班至："},
                   {"N4", "不分班于哪班..."},
                   {"N5", "暂不分班："},
                   {"N6", "分至同一班："},
                   {"N7", "不要分为同班："}};
    for (const auto& e : entries) {
        QAction* a = list->findChild<QAction*>(QString::fromLatin1(e.action));
        ASSERT_TRUE(a && a->isEnabled()) << e.action;
        int current = 0;
        QString caption;
        EXPECT_TRUE(onNextModal<StudentPicker>([a] { a->trigger(); },
                                               [&](StudentPicker* p) {
                                                   current = p->currentStudent();
                                                   caption = p->windowTitle();
                                               }));
        EXPECT_EQ(current, school.zhengwu) << e.action;
        EXPECT_EQ(caption, QString::fromUtf8(e.caption));
    }
    // Held back from the popup: stored, the preset arrays reloaded and the list's cursor kept.
    EXPECT_TRUE(
        onNextModal<StudentPicker>([list] { list->findChild<QAction*>(QStringLiteral("N5"))->trigger(); },
                                   [](StudentPicker* p) { p->okButton()->click(); }));
    EXPECT_EQ(teshu(school.zhengwu, "nopai"), 1);
    // ws().nopaiStu holding zhengwu alone shows that the working set was reloaded from the stored
    // row.
    EXPECT_EQ(ws().nopaiStu, std::vector<int>({school.zhengwu}));
    EXPECT_EQ(list->model()->stuId(list->currentRow()), school.zhengwu);
}

// With a3 renamed and the task reopened, the button shows a prompt instead of the editor, and
// onNextModal reports that no editor opened.
TEST_F(EditorCase, PresetButtonOpensTheEditorUnlessANameIsMissing) {
    QToolButton* button = s.w->presetButton();
    ASSERT_TRUE(button->isEnabled());
    EXPECT_TRUE(onNextModal<PresetEditor>([button] { button->click(); }, [](PresetEditor*) {}));
    db().exec(QStringLiteral("update ban set banName='未命名' where banid=?"), {school.a3});
    s.w->reopenTask();
    EXPECT_FALSE(onNextModal<PresetEditor>([button] { button->click(); }, [](PresetEditor*) {}));
    EXPECT_EQ(s.prompts.shown.value(0), QStringLiteral("存在未命名的班级或年级，请先命名"));
}

// Pre-assigning zhangsan to 1班 through the editor replaces its exclusion from a1, so both lists
// are refilled and changed() turns true.
TEST_F(EditorCase, AddingFromTheEditorNotesTheChangeAndRefillsBothLists) {
    presets::setExclusion(db(), school.zhangsan, school.a1);
    editor->prepare();
    ASSERT_EQ(texts(PresetEditor::Exclude).size(), 1);
    EXPECT_TRUE(onNextModal<StudentPicker>([this] { editor->addButton(PresetEditor::PreAssign)->click(); },
                                           [this](StudentPicker* p) {
                                               p->goToStudent(school.zhangsan);
                                               chooseClass(QStringLiteral("1班"));
                                               p->okButton()->click();
                                           }));
    EXPECT_EQ(texts(PresetEditor::PreAssign), QStringList({QStringLiteral("张三  预分班至  1班")}));
    EXPECT_TRUE(texts(PresetEditor::Exclude).isEmpty());
    EXPECT_TRUE(editor->changed());
    // Cancelled: nothing stored, no change noted.
    editor->prepare();
    EXPECT_TRUE(onNextModal<StudentPicker>([this] { editor->addButton(PresetEditor::HoldBack)->click(); },
                                           [](StudentPicker* p) { p->cancelButton()->click(); }));
    EXPECT_FALSE(editor->changed());
    EXPECT_EQ(intOf(QStringLiteral("select count(*) from teshu where nopai>0")), 0);
}

// The five import buttons emit importRequested with 1, 2, 6, 3 and 4, in list order. Exporting an
// empty list asks first, and Cancel stops before any file name is requested. With lisi held back,
// the export writes the queued path plus ".xls", records it in s.shown and ends with a completion
// prompt.
TEST_F(EditorCase, ImportButtonsAskForTheirKindAndExportsWriteASheet) {
    QList<int> asked;
    // Only the kind asked for matters here, not the import window the main window connects.
    QObject::disconnect(editor, &PresetEditor::importRequested, nullptr, nullptr);
    QObject::connect(editor, &PresetEditor::importRequested, [&](int kind) { asked << kind; });
    editor->prepare();
    for (auto kind : {PresetEditor::PreAssign, PresetEditor::Exclude, PresetEditor::HoldBack,
                      PresetEditor::Together, PresetEditor::Apart})
        editor->importButton(kind)->click();
    EXPECT_EQ(asked, QList<int>({1, 2, 6, 3, 4}));

    // An empty list asks first; declined, no file is asked for.
    s.prompts.answers = {Prompts::Answer::Cancel};
    editor->exportButton(PresetEditor::PreAssign)->click();
    EXPECT_EQ(s.prompts.shown.value(0), QStringLiteral("未有学生设置“预分班”，继续导出空表模吗？"));
    EXPECT_TRUE(s.prompts.dialogTitles.isEmpty());
    s.prompts.shown.clear();

    presets::setHoldBack(db(), school.lisi);
    editor->prepare();
    const QString path = QDir(program.root()).filePath(QStringLiteral("暂不分班"));
    s.prompts.fileNames.push_back(path);
    editor->exportButton(PresetEditor::HoldBack)->click();
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".xls")));
    EXPECT_EQ(s.shown, QStringList({path + QStringLiteral(".xls")}));
    EXPECT_EQ(s.prompts.shown.value(0), QStringLiteral("导出完成"));
}

}  // namespace
}  // namespace qhfb::test
