// The publication list: masked names, classes with names only, the run's seed and fingerprint.
#include <gtest/gtest.h>

#include "School.h"
#include "division/DivisionRun.h"
#include "division/Fingerprint.h"
#include "division/RandomSource.h"
#include "stats/Publication.h"

using namespace qhfb;

// The cases expect compound surnames (欧阳, 司马, 诸葛) to stay whole and a two-character name to keep
// only its first character. They also expect surrounding spaces to be trimmed, a lone character
// and the empty name to come back unchanged, and 𠮷, a character outside the basic plane, to be
// kept as one character.
TEST(Publication, MaskedNames) {
    const struct {
        const char* name;
        const char* masked;
    } cases[] = {
        {"张小明", "张*明"},   {"欧阳小华", "欧阳*华"}, {"张三", "张*"},         {"欧阳华", "欧阳*"},
        {"司马相如", "司马*如"}, {"欧阳", "欧*"},       {"张小小明", "张*明"},     {"诸葛孔明", "诸葛*明"},
        {"阿卜杜热合曼·买买提江", "阿*江"},             {" 李四 ", "李*"},         {"王", "王"},
        {"", ""},               {"𠮷小明", "𠮷*明"},     {"Anna", "A*a"},
    };
    // Streaming the input name makes a failure show which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(maskName(QString::fromUtf8(c.name)), QString::fromUtf8(c.masked)) << c.name;
}

namespace {
// Eight 初一 students are still undivided when the fixture runs, 李四 already sits in 初二's class b3,
// and a left-school student sits in b1 of 初一.
struct Divided : test::School {
    RunResult run;
    Divided() {
        // Student 0 gets the compound surname 欧阳小华, the others 张同学1 to 张同学7; gender alternates and
        // the two scores are 900+i and 800+i.
        for (int i = 0; i < 8; ++i)
            add(i == 0 ? QStringLiteral("欧阳小华") : QStringLiteral("张同学%1").arg(i), QStringLiteral("初一"),
                i % 2 ? QStringLiteral("男") : QStringLiteral("女"), 900 + i, 800 + i, 700, QString(), 0);
        add(QStringLiteral("李四"), QStringLiteral("初二"), QStringLiteral("男"), 950, 850, 700, QString(), b3);
        // The extra trailing 1 keeps 离校生 off the list and off the web page, even though the
        // student is placed in class b1.
        add(QStringLiteral("离校生"), QStringLiteral("初一"), QStringLiteral("男"), 950, 850, 700, QString(), b1, 1);
        load();
        // A fixed seed of 5 makes the run repeatable, and the info lines below expect exactly
        // "随机种子：5".
        SeededRandom random(5);
        // Only 初一 is divided, so no run is recorded for 初二.
        run = runDivision(ws, db(), {j1}, random);
    }
};
}  // namespace

TEST(Publication, ListsEachClassByNameOnlyAndNamesTheRun) {
    Divided s;
    const Publication pub = publicationOf(s.db(), {s.j1}, true, QDate(2026, 9, 1));
    ASSERT_EQ(pub.grades.size(), 1u);
    const PublicationGrade& g = pub.grades[0];
    EXPECT_EQ(publicationTitle(g), QStringLiteral("初一 分班公示"));
    ASSERT_EQ(g.classes.size(), 2u);
    QStringList all;
    for (const PublicationClass& c : g.classes) all += c.students;
    // Eight names: 离校生 is left out, and 李四 belongs to 初二.
    EXPECT_EQ(all.size(), 8);  // in-school students only
    EXPECT_TRUE(all.contains(QStringLiteral("欧阳*华")));
    // 张同学1 becomes 张*1, so an ordinary one-character surname keeps only its first and last
    // characters.
    EXPECT_TRUE(all.contains(QStringLiteral("张*1")));
    EXPECT_EQ(publicationClassHeading(g.classes[0]),
              QStringLiteral("1班（%1人）").arg(g.classes[0].students.size()));

    EXPECT_EQ(g.fingerprint, s.run.fingerprint);
    const QStringList info = publicationInfoLines(pub, g);
    ASSERT_EQ(info.size(), 4);
    EXPECT_TRUE(info[0].startsWith(QStringLiteral("公示日期：2026年9月1日　分班时间："))) << info[0].toStdString();
    EXPECT_EQ(info[1], QStringLiteral("随机种子：5"));
    EXPECT_EQ(info[2], QStringLiteral("数据指纹：") + s.run.fingerprint);
    // The verify command carries the short fingerprint minus its last character.
    EXPECT_EQ(info[3], QStringLiteral("核验：qhfb verify 任务文件 --seed 5 --grade 初一 --fingerprint ") +
                           shortFingerprint(s.run.fingerprint).chopped(1));

    // The web page: the same names and facts, no scores, nobody unmasked.
    const QString html = publicationHtml(pub);
    EXPECT_TRUE(html.contains(QStringLiteral("欧阳*华")));
    EXPECT_TRUE(html.contains(s.run.fingerprint));
    EXPECT_TRUE(html.contains(QStringLiteral("随机种子：5")));
    // "90.1" would be the first 张同学's 语文 score of 901 tenths, so its absence shows that no score
    // is published.
    for (const char* absent : {"欧阳小华", "张同学", "离校生", "90.1", "语文"})
        EXPECT_FALSE(html.contains(QString::fromUtf8(absent))) << absent;
}

TEST(Publication, DataChangedAfterTheRunIsPointedOut) {
    Divided s;
    // Changing a score after the run must not replace the fingerprint the list names.
    s.db().exec(QStringLiteral("update stu set 语文=1 where 姓名='张同学3'"));
    const Publication pub = publicationOf(s.db(), {s.j1}, true, QDate(2026, 9, 1));
    const PublicationGrade& g = pub.grades[0];
    EXPECT_EQ(g.fingerprint, s.run.fingerprint) << "the list names what was divided";
    // changedTo holds the fingerprint of the current data, 64 characters long, and it differs from
    // the run's fingerprint.
    ASSERT_EQ(g.changedTo.size(), 64);
    EXPECT_NE(g.changedTo, g.fingerprint);
    EXPECT_EQ(publicationInfoLines(pub, g).last(),
              QStringLiteral("注意：分班之后数据已有改动，现在的数据指纹为 ") + shortFingerprint(g.changedTo));
}

TEST(Publication, AGradeWithoutARecordedRunSaysSo) {
    Divided s;
    // The grades are passed as j2 then j1, yet 初一 comes first. With false here, names come out
    // unmasked, as 李四 below shows.
    const Publication pub = publicationOf(s.db(), {s.j2, s.j1}, false, QDate(2026, 9, 1));
    ASSERT_EQ(pub.grades.size(), 2u);
    EXPECT_EQ(pub.grades[0].name, QStringLiteral("初一"));
    const PublicationGrade& g = pub.grades[1];
    EXPECT_EQ(g.name, QStringLiteral("初二"));
    EXPECT_EQ(g.classes[0].students, QStringList{QStringLiteral("李四")});
    const QStringList info = publicationInfoLines(pub, g);
    // Without a recorded run, there is no 分班时间 part on the date line, no seed value and no verify
    // line, so only three lines remain.
    EXPECT_EQ(info, (QStringList{QStringLiteral("公示日期：2026年9月1日"), QStringLiteral("随机种子：未记录"),
                                 QStringLiteral("数据指纹：") + g.fingerprint}));
}
