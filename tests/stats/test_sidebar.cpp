// The statistics side bar and the chart data of the detail window.
#include <gtest/gtest.h>

#include "School.h"
#include "stats/Statistics.h"

using namespace qhfb;
using qhfb::test::School;

namespace {

// Collects one column's display text for every row, top to bottom.
QStringList column(const StatTable& t, int col) {
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r) out << t.text(r, col);
    return out;
}

// 初一: 甲 乙 in 1班, 丙 in 2班, 丁 not yet divided, 戊 deleted in 1班, 己 deleted and undivided.
// 初二: 庚 in its 1班. Nobody in 初一 has a 数学 score.
struct SideBar : ::testing::Test {
    // 语文 and 体育 are stored in tenths and shown divided by ten: 900 shows as 90 and 80 as 8.
    School s;
    void SetUp() override {
        const QVariant none;
        s.add(QStringLiteral("甲"), QStringLiteral("初一"), QStringLiteral("男"), 900, none, 80,
              QStringLiteral("音乐"), s.b1);
        s.add(QStringLiteral("乙"), QStringLiteral("初一"), QStringLiteral("女"), 800, none, 70,
              QStringLiteral("美术"), s.b1);
        s.add(QStringLiteral("丙"), QStringLiteral("初一"), QStringLiteral("男"), 600, none, 60,
              QStringLiteral("音乐"), s.b2);
        s.add(QStringLiteral("丁"), QStringLiteral("初一"), QStringLiteral("男"), 700, none, 50, QString(),
              0);
        s.add(QStringLiteral("戊"), QStringLiteral("初一"), QStringLiteral("女"), 100, none, 10, QString(),
              s.b1, 1);
        s.add(QStringLiteral("己"), QStringLiteral("初一"), QStringLiteral("女"), 100, none, 10, QString(), 0,
              1);
        s.add(QStringLiteral("庚"), QStringLiteral("初二"), QStringLiteral("女"), 855, 900, 95,
              QStringLiteral("书法"), s.b3);
        s.load();
    }
};

TEST_F(SideBar, RootAveragesEveryGradeIncludingUndividedAndHasNoLayerGrid) {
    // The school root node averages each grade as a whole, with no split by class.
    const SidePanelStats st = reshowTjBd(s.db(), s.ws, TreeNode::school(), Layer::Top10);
    const StatTable& a = st.averages;
    EXPECT_EQ(a.titles, (QStringList{"年级", "语文均", "数学均", "体育均"}));
    EXPECT_EQ(column(a, 0), (QStringList{"初一", "初二"}));
    // 初一: 甲 乙 丙 丁 (the undivided one counts, the deleted ones do not); nobody has 数学.
    EXPECT_EQ(column(a, 1), (QStringList{"75", "85.5"}));
    EXPECT_EQ(column(a, 2), (QStringList{"", "90"}));
    // 初一 体育: (80+70+60+50)/4 = 65 tenths, shown as 6.5.
    EXPECT_EQ(column(a, 3), (QStringList{"6.5", "9.5"}));
    EXPECT_EQ(a.rowGrade, (std::vector<int>{s.j1, s.j2}));
    EXPECT_TRUE(st.layers.isEmpty());
}

TEST_F(SideBar, ClassNodeShowsEveryClassOfItsGradeInSchoolStudentsInClassesOnly) {
    // A grade node and a class node of that grade must give the same grid, listing every class of
    // the grade.
    for (const TreeNode node : {TreeNode::grade(s.j1), TreeNode::ofClass(s.b2)}) {
        const StatTable a = averageGrid(s.db(), node);
        EXPECT_EQ(a.titles, (QStringList{"班级", "语文均", "数学均", "体育均"}));
        EXPECT_EQ(column(a, 0), (QStringList{"1班", "2班"}));
        // 1班: (900+800)/2 = 850, shown as 85, because the deleted 戊 is left out; 2班 holds only 丙
        // at 600. The undivided 丁 appears in neither class.
        EXPECT_EQ(column(a, 1), (QStringList{"85", "60"}));
        // 体育 in 1班: (80+70)/2 = 75, shown as 7.5.
        EXPECT_EQ(column(a, 3), (QStringList{"7.5", "6"}));
        EXPECT_EQ(a.rowGrade, (std::vector<int>{s.j1, s.j1}));
    }
}

TEST_F(SideBar, UndividedNodeEmptiesGridsButPieCountsDeletedStudents) {
    const SidePanelStats st = reshowTjBd(s.db(), s.ws, TreeNode::undivided(s.j1), Layer::Top10);
    EXPECT_TRUE(st.averages.isEmpty());
    EXPECT_TRUE(st.layers.isEmpty());
    EXPECT_TRUE(st.gender.shown);
    EXPECT_EQ(st.gender.male, 1);    // 丁
    EXPECT_EQ(st.gender.female, 1);  // 己, deleted
}

TEST_F(SideBar, GenderPieCountsEveryStateOfTheNode) {
    struct Case {
        TreeNode node;
        int male, female;
    };
    // The school counts men 甲 丙 丁 and women 乙 戊 己 庚; grade j1 drops 庚; b1 counts 甲 against 乙 and
    // the deleted 戊.
    for (const Case& c : {Case{TreeNode::school(), 3, 4}, Case{TreeNode::grade(s.j1), 3, 3},
                          Case{TreeNode::ofClass(s.b1), 1, 2}, Case{TreeNode::ofClass(s.b3), 0, 1}}) {
        const GenderPie p = genderPie(s.db(), c.node);
        EXPECT_TRUE(p.shown);
        EXPECT_EQ(p.male, c.male) << c.node.kind << ' ' << c.node.id;
        EXPECT_EQ(p.female, c.female) << c.node.kind << ' ' << c.node.id;
    }
}

TEST_F(SideBar, LayerColumnsOnlyForScoresWithATopLine) {
    // 初一 in school: 900 800 700 600 -> top lines 900, bottom line 600 (rank 4 of 4).
    // 数学 has no values in 初一 and 体育 does not count: neither gets a column.
    struct Case {
        Layer layer;
        QString title;
        QStringList counts;
    };
    for (const Case& c :
         {Case{Layer::Top10, "语文前10％", {"1", "0"}}, Case{Layer::Top20, "语文前20％", {"1", "0"}},
          Case{Layer::Bottom10, "语文末10％", {"0", "1"}}}) {
        // Although the node is class b1, the grid lists both classes of its grade: 甲 at 900 in 1班
        // makes the top lines, and 丙 at 600 in 2班 makes the bottom line.
        const StatTable l = layerGrid(s.db(), s.ws, TreeNode::ofClass(s.b1), c.layer);
        EXPECT_EQ(l.titles, (QStringList{"班级", c.title}));
        EXPECT_EQ(column(l, 0), (QStringList{"1班", "2班"}));
        EXPECT_EQ(column(l, 1), c.counts);
    }
    // 初二 has 数学 values, so it gets that column as well.
    EXPECT_EQ(layerGrid(s.db(), s.ws, TreeNode::grade(s.j2), Layer::Top10).titles,
              (QStringList{"班级", "语文前10％", "数学前10％"}));
}

TEST(SideBarTies, TiedTopScoresAreAllCounted) {
    School s;
    // Ten in-school students, three share the top score: the top-10 line is that score.
    const QVariant none;
    // Students 0 to 2 score 1000 and the rest 506 to 509. Students 0 and 1 go to b1 and student 2
    // to b2, so the three tied top scores split 2 to 1.
    for (int i = 0; i < 10; ++i) {
        const int score = i < 3 ? 1000 : 500 + i;
        s.add(QStringLiteral("生%1").arg(i), QStringLiteral("初一"), QStringLiteral("男"), score, none, none,
              QString(), i == 2 || i >= 6 ? s.b2 : s.b1);
    }
    s.load();
    const StatTable l = layerGrid(s.db(), s.ws, TreeNode::grade(s.j1), Layer::Top10);
    ASSERT_EQ(l.rowCount(), 2);
    // With ten students, a top 10% would be one student, but all three holders of the line score
    // are counted.
    EXPECT_EQ(l.value(0, 1).toInt() + l.value(1, 1).toInt(), 3);
    EXPECT_EQ(l.value(0, 1).toInt(), 2);
}

TEST(SideBarNoGender, PieHiddenWithoutAGenderItem) {
    qhfb::test::TaskFixture f;
    const int j = f.addGrade(QStringLiteral("初一"));
    f.addClass(j, QStringLiteral("1班"));
    // The only item is 语文, so there is no gender item at all.
    f.setItems({{QStringLiteral("语文"), 2, 1}});
    f.addStudent(QStringLiteral("甲"), QStringLiteral("初一"), {900}, 1);
    EXPECT_FALSE(genderPie(f.db(), TreeNode::school()).shown);
}

TEST_F(SideBar, ChartOfAScoreItemHasFourBarsPerClass) {
    const ChartData c = reshowChart(s.db(), s.ws, s.j1, School::kFidChinese);
    EXPECT_EQ(c.title, QStringLiteral("语文（年级：初一）"));
    EXPECT_EQ(c.labelSeriesTitle, QStringLiteral("班级"));
    EXPECT_EQ(c.labels, (QStringList{"语文平均分", "前10%", "前20%", "末10%"}));
    ASSERT_EQ(c.classes.size(), 2u);
    EXPECT_EQ(c.classes[0].title, QStringLiteral("1班"));
    // 1班: an average of 85, and 甲 falls within both the top 10% and the top 20%. 2班: an average of
    // 60, and its only student, 丙, forms the bottom 10%.
    EXPECT_EQ(c.classes[0].values, (std::vector<double>{85, 1, 1, 0}));
    EXPECT_EQ(c.classes[1].values, (std::vector<double>{60, 0, 0, 1}));
}

TEST_F(SideBar, ChartOfATextItemLabelsEveryValueOfTheSchool) {
    // 书法 only occurs in 初二: it still gets a label, with zero bars in 初一.
    const ChartData c = reshowChart(s.db(), s.ws, s.j1, School::kFidTalent);
    EXPECT_EQ(c.labels, (QStringList{"书法", "美术", "音乐"}));
    ASSERT_EQ(c.classes.size(), 2u);
    // In 1班, 甲 has 音乐 and 乙 has 美术, while the deleted 戊 has no 特长; in 2班, 丙 has 音乐.
    EXPECT_EQ(c.classes[0].values, (std::vector<double>{0, 1, 1}));
    EXPECT_EQ(c.classes[1].values, (std::vector<double>{0, 0, 1}));
}

TEST_F(SideBar, ChartOfAMissingGradeHasOnlyLabels) {
    // Grade id 9 does not exist, so the labels are still built but no class bars are.
    const ChartData c = reshowChart(s.db(), s.ws, 9, School::kFidChinese);
    EXPECT_EQ(c.labels.size(), 4);
    EXPECT_TRUE(c.classes.empty());
}

TEST_F(SideBar, ChartListsAndFirstItem) {
    std::vector<QString> items;
    for (const ListEntry& e : chartItems(s.db())) items.push_back(e.name);
    // 体育 is not offered as a chart item.
    EXPECT_EQ(items, (std::vector<QString>{"性别", "语文", "数学", "特长"}));
    EXPECT_EQ(firstChartItem(s.ws), School::kFidGender);
    EXPECT_EQ(chartGrades(s.db()).size(), 2u);
}

TEST(ChartPicture, NameAndExtension) {
    // The date and time parts are not zero-padded, and two spaces separate the date from the time.
    EXPECT_EQ(chartPictureName(QStringLiteral("初一"), QStringLiteral("语文"),
                               QDateTime(QDate(2024, 9, 1), QTime(8, 5))),
              QStringLiteral("统计 初一 语文 2024.9.1  8.5"));
    // The extension check is case-sensitive: a lowercase .bmp still gets .BMP appended.
    EXPECT_EQ(withBmpExtension(QStringLiteral("a.bmp")), QStringLiteral("a.bmp.BMP"));
    EXPECT_EQ(withBmpExtension(QStringLiteral("a.BMP")), QStringLiteral("a.BMP"));
}

}  // namespace
