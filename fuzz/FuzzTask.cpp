/*
 * Builds the shared sample task on the first call and returns the same fixture on every later
 * call. The fixture is created inside a static initializer lambda and never deleted, so the
 * reference stays valid until the process ends. The grades, classes, items, students, marks and
 * groups are all added before the single reopen.
 */
#include "FuzzTask.h"

namespace qhfb::fuzz {

test::TaskFixture& sampleTask() {
    static test::TaskFixture* task = [] {
        auto* t = new test::TaskFixture;
        t->addGrade(QStringLiteral("初一"));
        t->addGrade(QStringLiteral("初二"));
        t->addClass(1, QStringLiteral("1班"));
        t->addClass(1, QStringLiteral("2班"), 3);
        t->addClass(2, QStringLiteral("1班"));
        t->setItems({{QStringLiteral("性别"), 1, 1},
                     {QStringLiteral("语文"), 2, 2},
                     {QStringLiteral("数学"), 2, 3},
                     {QStringLiteral("等次"), 3, 4},
                     {QStringLiteral("备注"), 3, 9999}});
        const QString grade1 = QStringLiteral("初一"), grade2 = QStringLiteral("初二");
        t->addStudent(QStringLiteral("张三"), grade1, {QStringLiteral("男"), 855, 970, QStringLiteral("A"), {}}, 1);
        t->addStudent(QStringLiteral("李四"), grade1, {QStringLiteral("女"), 900, {}, QStringLiteral("B"), {}}, 2);
        // A second student with the same name in the same grade, so name matching meets a
        // duplicate.
        t->addStudent(QStringLiteral("李四"), grade1, {QStringLiteral("男"), 600, 610, {}, QStringLiteral("转入")});
        t->addStudent(QStringLiteral("王五"), grade2, {QStringLiteral("男"), 0, 999, QStringLiteral("C"), {}}, 3);
        t->addStudent(QStringLiteral("赵六"), grade2, {QStringLiteral("女"), 1000, 1000, {}, {}}, 0, 1);
        t->addMarks(1, 1, 0, 0);
        t->addMarks(2, 0, 1, 0, 1);
        t->addMarks(3, 0, 0, 1);
        t->addGroup(1, {1, 2}, true);
        t->addGroup(2, {2, 3}, false);
        // Reopened once, after all additions, the same order the benchmarks use after building a
        // school.
        t->reopen();
        return t;
    }();
    return *task;
}

}  // namespace qhfb::fuzz
