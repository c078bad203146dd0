/*
 * Drives the main window's class tree on the sample school: its node order, kinds and ids; finding
 * nodes; renaming and deleting grades and classes; adding new ones; and the undivided counts. Each
 * case opens the task in a fresh shell. Prompts are scripted, so shown messages are read from
 * s.prompts.shown. A question returns the next queued answer, or its default Cancel when none is
 * queued. Some cases call the treerules functions straight on the database, with a prompts object
 * that records each question.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "ShellTestSupport.h"
#include "shell/main/ClassTree.h"
#include "shell/main/ClassTreeRules.h"
#include "shell/main/StudentList.h"

namespace qhfb::test {
namespace {

// Each test gets a fresh shell with the school's task open and the tree taken from the main
// window.
struct TreeCase : ::testing::Test {
    School school;
    TempDir program;
    Shell s{program.root()};
    ClassTree* tree = nullptr;
    void SetUp() override {
        ASSERT_TRUE(s.w->openTask(school.fx.path()));
        tree = s.w->classTree();
    }
    // Reads a grade's name by its jiid straight from the ji table, bypassing the tree.
    QString gradeName(int jiid) {
        return s.w->store()
            .db()
            .scalar(QStringLiteral("select jiName from ji where jiid=?"), {jiid})
            .toString();
    }
};

// The eight nodes in order are: 全校, then grade 初一 with 1班, 2班 and its undivided node showing two
// students, then grade 初三 with 1班, then 完成. The undivided node has kind 3 and the grade's id
// negated. A class node has kind 2 and its class id.
TEST_F(TreeCase, NodesKindsIdsAndCounts) {
    const QStringList texts{QStringLiteral("全校"), QStringLiteral("初一"),      QStringLiteral("1班"),
                            QStringLiteral("2班"),  QStringLiteral("未分班(2)"), QStringLiteral("初三"),
                            QStringLiteral("1班"),  QStringLiteral("完成")};
    ASSERT_EQ(tree->nodeCount(), texts.size());
    for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(tree->nodeText(i), texts[i]) << i;
    EXPECT_EQ(tree->nodeKind(4), 3);
    EXPECT_EQ(tree->nodeId(4), -school.chuyi);
    EXPECT_EQ(tree->nodeKind(6), 2);
    EXPECT_EQ(tree->nodeId(6), school.ban31);

    // Commands follow the selection.
    auto* btnNew = tree->findChild<QPushButton*>(QStringLiteral("btnNewLb"));
    auto* btnRen = tree->findChild<QPushButton*>(QStringLiteral("btnRenLb"));
    // Selecting 全校 offers 新建年级 and cannot be renamed. A grade or a class offers 新建班级 and can be
    // renamed. The undivided node offers 新建班级 but cannot be renamed.
    const struct {
        int index;
        const char* caption;
        bool named;
    } rows[] = {{0, "新建年级", false}, {1, "新建班级", true}, {2, "新建班级", true}, {4, "新建班级", false}};
    for (const auto& r : rows) {
        tree->selectNode(r.index);
        EXPECT_EQ(btnNew->text(), QString::fromUtf8(r.caption)) << r.index;
        EXPECT_EQ(btnRen->isEnabled(), r.named) << r.index;
    }
}

// A search starts after the current node and wraps around. From node 0, "cs" matches 初三 at 5. "1班"
// then finds 初三's class at 6, and searching again wraps to 2. A miss shows only 未找到.
TEST_F(TreeCase, FindByNameOrInitialsCycles) {
    tree->selectNode(0);
    EXPECT_TRUE(tree->findNode(QStringLiteral("cs")));
    EXPECT_EQ(tree->selectedIndex(), 5);  // 初三
    EXPECT_TRUE(tree->findNode(QStringLiteral("1班")));
    EXPECT_EQ(tree->selectedIndex(), 6);
    EXPECT_TRUE(tree->findNode(QStringLiteral("1班")));
    EXPECT_EQ(tree->selectedIndex(), 2);  // round again to 初一's 1班
    EXPECT_FALSE(tree->findNode(QStringLiteral("高二")));
    EXPECT_EQ(s.prompts.shown, QStringList{QStringLiteral("未找到")});

    // The find box's Enter runs the same search.
    auto* edit = tree->findChild<QLineEdit*>(QStringLiteral("edtFn"));
    // The upper-case CS finds 初三 just as the lower-case cs did.
    edit->setText(QStringLiteral("CS"));
    tree->selectNode(0);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(tree->selectedIndex(), 5);
}

// Each case is applied through nodeEdited in order, so a grade case starts from the name the
// previous case stored. An empty message means no prompt was shown. The twelve-character name is
// stored cut to its first ten characters.
TEST_F(TreeCase, RenameRules) {
    const int grade = 1, class2 = 3, classOfChusan = 6;
    const struct {
        int node;
        const char* text;
        const char* message;  // empty: accepted or unchanged
        const char* stored;
    } cases[] = {
        {grade, "未命名的", "名字不要含“未命名”", "初一"},
        {grade, "初三", "已经有一个“初三”，年级名称不能重复。", "初一"},
        {class2, "1班", "已级有一个班级“1班”，同年级班级名称不能重复", "2班"},
        {classOfChusan, "2班", "", "2班"},  // a name used in another grade is fine
        {grade, "七年级一二三四五六", "", "七年级一二三四五六"},
        {grade, "一二三四五六七八九十十一", "", "一二三四五六七八九十"},  // cut to ten characters
    };
    for (const auto& c : cases) {
        s.prompts.shown.clear();
        tree->nodeEdited(c.node, QString::fromUtf8(c.text));
        EXPECT_EQ(s.prompts.shown.join(QString()), QString::fromUtf8(c.message)) << c.text;
        EXPECT_EQ(tree->nodeText(c.node), QString::fromUtf8(c.stored)) << c.text;
    }
    // The grade's students follow its new name, and the list shows them.
    Database& db = s.w->store().db();
    // All five 初一 students carry the grade's new name in their 年级 column.
    EXPECT_EQ(db.scalarInt(QStringLiteral("select count(*) from stu where 年级=?"),
                           {QStringLiteral("一二三四五六七八九十")}),
              5);
    EXPECT_EQ(gradeName(school.chuyi), QStringLiteral("一二三四五六七八九十"));
}

// Renames through the tree's own line editor. A name already taken in the grade is refused with
// the rules' message, and the node keeps 2班.
TEST_F(TreeCase, InPlaceRenameThroughTheEditor) {
    tree->selectNode(tree->indexOf(2, school.ban2));
    QTest::mouseClick(tree->findChild<QPushButton*>(QStringLiteral("btnRenLb")), Qt::LeftButton);
    auto* editor = tree->tree()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("1班"));  // taken in this grade
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the editor posts its text on the next turn of the event loop
    EXPECT_EQ(s.prompts.shown, QStringList{treerules::classNameTaken(QStringLiteral("1班"))});
    EXPECT_EQ(tree->nodeText(tree->indexOf(2, school.ban2)), QStringLiteral("2班"));

    QTest::mouseClick(tree->findChild<QPushButton*>(QStringLiteral("btnRenLb")), Qt::LeftButton);
    // Flushing deferred deletes removes the first editor, so findChild returns the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the first editor is gone
    editor = tree->tree()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("实验班"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the editor posts its text on the next turn of the event loop
    EXPECT_EQ(s.w->store()
                  .db()
                  .scalar(QStringLiteral("select banName from ban where banid=?"), {school.ban2})
                  .toString(),
              QStringLiteral("实验班"));
}

// Moving 孙八 into 2班 and 李四 out leaves each class with exactly one student. Each refusal names that
// student, and the grade is refused with its five students.
TEST_F(TreeCase, DeleteRefusalsAndTheLastClassOfAGrade) {
    Database& db = s.w->store().db();
    // A class whose only student is deleted still cannot go; the message names her.
    db.exec(QStringLiteral("update stu set banId=? where stuId=?"), {school.ban2, school.sunba});
    db.exec(QStringLiteral("update stu set banId=0 where stuId=?"), {school.lisi});
    tree->selectNode(tree->indexOf(2, school.ban2));
    tree->deleteSelected();
    EXPECT_EQ(s.prompts.shown.last(), QStringLiteral("该班级有1个学生“孙八”，不能删除！"));
    tree->selectNode(tree->indexOf(2, school.ban1));
    tree->deleteSelected();
    EXPECT_EQ(s.prompts.shown.last(), QStringLiteral("该班级有1个学生“张三”，不能删除！"));
    tree->selectNode(tree->indexOf(1, school.chuyi));
    tree->deleteSelected();
    EXPECT_EQ(s.prompts.shown.last(), QStringLiteral("该年级中还有5人，不能删除！"));

    // The last class of 初三 with a student in the grade but not in the class.
    db.exec(QStringLiteral("update stu set banId=0 where stuId=?"), {school.qianqi});
    tree->selectNode(tree->indexOf(2, school.ban31));
    tree->deleteSelected();
    EXPECT_EQ(s.prompts.shown.last(), treerules::kLastClassHasStudents);

    // Without students: the question, Cancel keeps it, OK deletes the grade with its class.
    db.exec(QStringLiteral("delete from stu where stuId=?"), {school.qianqi});
    // Once 钱七 is deleted, the grade has no students. The new grade added here comes later, and
    // deleting 初三 renumbers it down by one, to newGrade - 1.
    const int newGrade = treerules::newGrade(db);  // a later grade, renumbered afterwards
    // Rebuilds so the tree shows the direct database changes and the new grade.
    tree->rebuild();
    tree->selectNode(tree->indexOf(2, school.ban31));
    tree->deleteSelected();  // the scripted answer is the default: Cancel
    EXPECT_EQ(s.prompts.shown.last(), treerules::kAskDeleteLastClass);
    EXPECT_EQ(db.scalarInt(QStringLiteral("select count(*) from ji")), 3);
    s.prompts.answers.push_back(Prompts::Answer::Ok);
    tree->selectNode(tree->indexOf(2, school.ban31));
    tree->deleteSelected();
    // OK removes the grade together with its last class, taking ji from 3 rows to 2.
    EXPECT_EQ(db.scalarInt(QStringLiteral("select count(*) from ji")), 2);
    EXPECT_EQ(gradeName(newGrade - 1), treerules::kUnnamedGrade);  // ids 1..n again
    EXPECT_EQ(
        db.scalarInt(QStringLiteral("select jiid from ban where banName=?"), {treerules::kUnnamedClass}),
        newGrade - 1);
    // Once the grade is gone, the selection falls back to node 0.
    EXPECT_EQ(tree->selectedIndex(), 0);
}

// Records the title, buttons and default button of every question.
struct QuestionRecorder : ScriptedPrompts {
    QStringList titles;
    std::vector<std::pair<Buttons, Answer>> shapes;
    // Records the title and the question's shape, then hands on to ScriptedPrompts, so the queued
    // answers and the shown texts still work.
    Answer ask(const QString& title, const QString& text, Buttons buttons, Answer defaultAnswer) override {
        titles << title;
        shapes.emplace_back(buttons, defaultAnswer);
        return ScriptedPrompts::ask(title, text, buttons, defaultAnswer);
    }
};

// With 孙八 moved in, 2班 has two students, and the refusal names the first with the count.
// p.shown.mid(1) skips that refusal, leaving the three questions. Because all are cancelled, ban
// keeps 5 rows: the three sample classes plus emptyClass and onlyClass.
TEST_F(TreeCase, DeleteQuestionsAndTheMessageForManyStudents) {
    Database& db = s.w->store().db();
    QuestionRecorder p;
    db.exec(QStringLiteral("update stu set banId=? where stuId=?"), {school.ban2, school.sunba});
    EXPECT_FALSE(treerules::delBan(db, true, school.ban2, p));
    EXPECT_EQ(p.shown.last(), QStringLiteral("该班级有“李四”等2人，不能删除！"));

    const int emptyClass = treerules::newClass(db, school.chuyi);
    const int emptyGrade = treerules::newGrade(db);
    const int onlyClass = db.scalarInt(QStringLiteral("select banid from ban where jiid=?"), {emptyGrade});
    // Each question is answered with its default button, Cancel: nothing goes.
    EXPECT_FALSE(treerules::delBan(db, true, emptyClass, p));
    EXPECT_FALSE(treerules::delJi(db, true, emptyGrade, p));
    EXPECT_FALSE(treerules::delBan(db, true, onlyClass, p));
    EXPECT_EQ(p.shown.mid(1),
              (QStringList{QStringLiteral("确定要删除该班级吗？"), QStringLiteral("确定要删除该年级吗？"),
                           QStringLiteral("这个班是该年级最后1个班，确定要将整个年级一起删除吗？")}));
    EXPECT_EQ(p.titles, (QStringList{QStringLiteral("删除班级"), QStringLiteral("删除班级"),
                                     QStringLiteral("删除年级")}));
    for (const auto& shape : p.shapes) {
        EXPECT_EQ(shape.first, Prompts::Buttons::OkCancel);
        EXPECT_EQ(shape.second, Prompts::Answer::Cancel);
    }
    EXPECT_EQ(db.scalarInt(QStringLiteral("select count(*) from ban")), 5);
}

// Adding under 全校 takes the tree from 8 to 11 nodes. The unnamed grade and its unnamed class sit
// at n-3 and n-2, and the grade is selected. refuseUnnamed shows kHaveNoName and moves the
// selection back to the unnamed grade. Once both are named, it passes.
TEST_F(TreeCase, NewGradeIsUnnamedUntilRenamed) {
    tree->selectNode(0);
    tree->newNode();
    const int n = tree->nodeCount();
    ASSERT_EQ(n, 11);
    EXPECT_EQ(tree->selectedIndex(), n - 3);
    EXPECT_EQ(tree->nodeText(n - 3), treerules::kUnnamedGrade);
    EXPECT_EQ(tree->nodeText(n - 2), treerules::kUnnamedClass);
    tree->selectNode(0);
    EXPECT_TRUE(s.w->refuseUnnamed());
    EXPECT_EQ(s.prompts.shown.last(), treerules::kHaveNoName);
    EXPECT_EQ(tree->selectedIndex(), n - 3);

    tree->nodeEdited(n - 3, QStringLiteral("初二"));
    tree->nodeEdited(n - 2, QStringLiteral("1班"));
    EXPECT_FALSE(s.w->refuseUnnamed());

    // A class added under a selected class lands in its grade.
    tree->selectNode(tree->indexOf(2, school.ban1));
    tree->newNode();
    const int banid = tree->nodeId(tree->selectedIndex());
    EXPECT_EQ(s.w->store().db().scalarInt(QStringLiteral("select jiid from ban where banid=?"), {banid}),
              school.chuyi);
}

// In the rbDel scope, 孙八 is deleted but still sits in a class, so 初一's undivided node shows 完成.
// Taking 孙八 out of the class and calling reshowDb(0) brings the count back as 未分班(1).
TEST_F(TreeCase, UndividedCountsFollowTheScope) {
    auto* rbDel = s.w->studentList()->findChild<QWidget*>(QStringLiteral("rbDel"));
    QTest::mouseClick(rbDel, Qt::LeftButton);
    EXPECT_EQ(tree->nodeText(4), QStringLiteral("完成"));  // 孙八 is deleted but in a class
    s.w->store().db().exec(QStringLiteral("update stu set banId=0 where stuId=?"), {school.sunba});
    s.w->reshowDb(0);
    EXPECT_EQ(tree->nodeText(4), QStringLiteral("未分班(1)"));
}

}  // namespace
}  // namespace qhfb::test
