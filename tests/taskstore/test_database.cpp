/*
 * Tests of the task database layer: each builds a fresh task with TaskFixture, fills grades (ji),
 * classes (ban), items (F) and students (stu) through it, then checks the tables with plain SQL.
 * They pin down renumbering of grade and item ids after deletes, first ids on empty tables,
 * verbatim storage of names shaped like SQL, rollback of nested schema work when a transaction is
 * not committed, the isnumeric SQL function and reuse of one prepared write.
 */
#include <gtest/gtest.h>

#include "support/TaskFixture.h"
#include "taskstore/Database.h"
#include "taskstore/TaskStore.h"

using namespace qhfb;

TEST(TaskDatabase, GradeRenumberingCascadesToClassesAndLeavesStudents) {
    test::TaskFixture task;
    const int g1 = task.addGrade(QStringLiteral("初一"));
    const int g2 = task.addGrade(QStringLiteral("初二"));
    const int g3 = task.addGrade(QStringLiteral("初三"));
    task.addClass(g1, QStringLiteral("1班"));
    task.addClass(g3, QStringLiteral("1班"));
    const int c3b = task.addClass(g3, QStringLiteral("2班"));
    task.setItems({{QStringLiteral("语文"), 2, 1}});
    task.addStudent(QStringLiteral("张三"), QStringLiteral("初三"), {900}, c3b);

    // Deleting the middle grade leaves ids 1 and 3; renumbering should close the gap, moving 初三 to
    // 2 with both its classes, while the student's banId stays c3b, so class ids themselves are
    // kept.
    task.db().exec(QStringLiteral("delete from ji where jiid=?"), {g2});
    renumberGrades(task.db());

    EXPECT_EQ(task.db().scalarInt(QStringLiteral("select max(jiid) from ji")), 2);
    EXPECT_EQ(task.db().scalar(QStringLiteral("select jiName from ji where jiid=2")).toString(),
              QStringLiteral("初三"));
    EXPECT_EQ(task.db().scalarInt(QStringLiteral("select count(*) from ban where jiid=2")), 2);
    EXPECT_EQ(task.db().scalarInt(QStringLiteral("select banId from stu where 姓名='张三'")), c3b);

    // Deleting a grade deletes its classes.
    task.db().exec(QStringLiteral("delete from ji where jiid=1"));
    // Of the three classes only grade 1's goes, leaving the two of 初三.
    EXPECT_EQ(task.db().scalarInt(QStringLiteral("select count(*) from ban")), 2);
}

TEST(TaskDatabase, FirstIdsAreOneAndItemsRenumberDense) {
    test::TaskFixture task;
    EXPECT_EQ(nextId(task.db(), QStringLiteral("ji"), QStringLiteral("jiid")), 1);
    EXPECT_EQ(nextId(task.db(), QStringLiteral("tong"), QStringLiteral("z")), 1);
    task.setItems(
        {{QStringLiteral("性别"), 1, 1}, {QStringLiteral("语文"), 2, 2}, {QStringLiteral("数学"), 2, 3}});
    // F starts with 姓名 and 年级 at 1 and 2, so the three items take 3 to 5; deleting 语文 at 4 and
    // renumbering should bring 数学 down from 5 to 4.
    task.db().exec(QStringLiteral("delete from F where Fid=4"));
    renumberItems(task.db());
    QStringList order;
    for (Query q = task.db().query(QStringLiteral("select Fid, FName from F order by Fid")); q.next();)
        order << QStringLiteral("%1:%2").arg(q.intValue(0)).arg(q.text(1));
    EXPECT_EQ(order, (QStringList{QStringLiteral("1:姓名"), QStringLiteral("2:年级"),
                                  QStringLiteral("3:性别"), QStringLiteral("4:数学")}));
}

TEST(TaskDatabase, InjectionShapedNamesAreStoredVerbatim) {
    test::TaskFixture task;
    // Quotes, brackets and comment marks would break or extend any statement built by splicing
    // text, so each must come back exactly as written after the reopen.
    const QString grade = QStringLiteral("初一'; drop table stu; --");
    const QString item = QStringLiteral("语文]\"");
    const int g = task.addGrade(grade);
    task.addClass(g, QStringLiteral("1\"班"));
    task.setItems({{item, 2, 1}, {QStringLiteral("备注"), 3, 9999}});
    task.addStudent(QStringLiteral("O'Brien"), grade, {855, QStringLiteral("'); delete from F; --")});
    task.reopen();

    EXPECT_TRUE(task.db().hasTable(QStringLiteral("stu")));
    EXPECT_EQ(task.db().columnNames(QStringLiteral("stu")).at(3), item);
    // The item name holds a bracket and a double quote, so it must go through quoteId before it
    // can be used as a column name.
    Query q = task.db().query(QStringLiteral("select 姓名, 年级, %1, 备注 from stu").arg(quoteId(item)));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), QStringLiteral("O'Brien"));
    EXPECT_EQ(q.text(1), grade);
    EXPECT_EQ(q.intValue(2), 855);
    EXPECT_EQ(q.text(3), QStringLiteral("'); delete from F; --"));
    // The four rows are 姓名, 年级 and the two items, so the delete text stored in the remark never
    // ran.
    EXPECT_EQ(task.db().scalarInt(QStringLiteral("select count(*) from F")), 4);
}

TEST(TaskDatabase, UncommittedTransactionLeavesTheTaskAsItWas) {
    test::TaskFixture task;
    task.setItems({{QStringLiteral("语文"), 2, 1}});
    task.addStudent(QStringLiteral("张三"), QStringLiteral("初一"), {900});
    try {
        Transaction tx(task.db());
        // recreateStudentTable joins this outer transaction instead of committing alone; the
        // insert into a missing table then throws DbError, so tx is destroyed without commit.
        schema::recreateStudentTable(task.db(), {{QStringLiteral("数学"), 2, 1}});  // nested: joins
        task.db().exec(QStringLiteral("insert into nowhere values(1)"));            // fails half-way
        tx.commit();
    } catch (const DbError&) {
    }
    // The single student, the 语文 column and F's three rows must all be back as they were.
    EXPECT_EQ(task.db().scalarInt(QStringLiteral("select count(*) from stu")), 1);
    EXPECT_TRUE(task.db().columnNames(QStringLiteral("stu")).contains(QStringLiteral("语文")));
    EXPECT_EQ(task.db().scalarInt(QStringLiteral("select count(*) from F")), 3);
}

TEST(TaskDatabase, IsNumericFunction) {
    test::TaskFixture task;
    struct Case {
        QVariant v;
        int expected;
    } cases[] = {{QVariant(85), 1},           {QVariant(85.5), 1},         {QStringLiteral("85.5"), 1},
                 {QStringLiteral(" 90 "), 1}, {QStringLiteral("八十"), 0}, {QStringLiteral("inf"), 0},
                 {QStringLiteral("nan"), 0},  {QStringLiteral(""), 0},     {QVariant(), 0}};
    // Numbers and numeric text, even with surrounding spaces, give 1; Chinese numerals, inf, nan,
    // empty text and null give 0.
    for (const Case& c : cases)
        EXPECT_EQ(task.db().scalarInt(QStringLiteral("select isnumeric(?)"), {c.v}), c.expected)
            << c.v.toString().toStdString();
}

TEST(TaskDatabase, PreparedWriteRunsAgainWithEachRunsValuesOnly) {
    test::TaskFixture task;
    task.setItems({{QStringLiteral("语文"), 2, 1}});
    const int a = task.addStudent(QStringLiteral("张三"), QStringLiteral("初一"), {900});
    const int b = task.addStudent(QStringLiteral("李四"), QStringLiteral("初一"), {800});
    // run binds only the values passed on each call and returns the count of rows changed, so an
    // unknown stuId gives 0.
    Query setScore = task.db().query(QStringLiteral("update stu set 语文=? where stuId=?"));
    EXPECT_EQ(setScore.run({700, a}), 1);
    EXPECT_EQ(setScore.run({600, b}), 1);
    EXPECT_EQ(setScore.run({500, 999}), 0);  // no such student
    EXPECT_EQ(task.db().scalarInt(QStringLiteral("select 语文 from stu where stuId=?"), {a}), 700);
    EXPECT_EQ(task.db().scalarInt(QStringLiteral("select 语文 from stu where stuId=?"), {b}), 600);
}
