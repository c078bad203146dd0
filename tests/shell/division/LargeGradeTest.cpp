// A grade larger than the division can hold in memory: the failure on the worker thread is shown as a
// message and the program goes on.
#include <gtest/gtest.h>

#include "DivisionTestSupport.h"
#include "ShellTestSupport.h"

namespace qhfb::test {
namespace {

TEST(LargeGrade, SeventyThousandStudentsAreToldNotFatal) {
    TaskFixture fx;
    fx.addGrade(QStringLiteral("初一"));
    for (int b = 1; b <= 2; ++b) fx.addClass(1, QStringLiteral("%1班").arg(b));
    fx.setItems({{QStringLiteral("性别"), 1, 1}});
    fx.db().execScript(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i+1 from n where i<70000) "
        "insert into stu(stuId,姓名,年级,性别) select i, 'S'||i, '初一', case i%2 when 0 then '男' else '女' end "
        "from n"));
    fx.store().closeData();
    TempDir program;
    Shell s(program.root());
    ASSERT_TRUE(s.w->openTask(fx.path()));
    DivisionDialog* d = openDivision(*s.w);
    d->seedSource = [] { return std::uint64_t{7}; };
    d->startButton()->click();
    const QStringList told = s.prompts.shown.filter(QStringLiteral("数据太多"));
    ASSERT_EQ(told.size(), 1) << s.prompts.shown.join('\n').toStdString();
    EXPECT_TRUE(s.w->store().isOpen());
    EXPECT_EQ(s.w->store().db().scalarInt(QStringLiteral("select count(*) from stu where banId>0")), 0);
    d->hide();
}

}  // namespace
}  // namespace qhfb::test
