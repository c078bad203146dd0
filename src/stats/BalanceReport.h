#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace qhfb {

class Database;
struct WorkingSet;

// How even one counted item came out in one grade.
//  - score item: the gap between the largest and the smallest class average, in hundredths of a
//    point (rounded half up, computed exactly); classes whose students have no score for the item
//    take no part; -1 when no class has a score at all. Beside it the largest difference between
//    classes in the number of students with a score.
//    And per score layer (top 10 %, top 20 %, bottom 10 %, counted as the side bar's layer grid
//    counts them) the largest difference between classes in the number of students in it; -1 when
//    the grade has no layer lines for the item, as the side bar then has no column for it.
//  - gender or text item: over its non-empty values, the largest difference between two classes in
//    the number of students having that value (a value missing from a class counts 0 there).
// Only in-school students who are in a class of the grade count, and only classes that have such
// students.
struct ItemBalance {
    QString name;
    bool score = false;
    int gapHundredths = -1;                    // score items
    int scoredGap = 0;                         // score items: students with a score
    int countGap = 0;                          // gender and text items
    std::array<int, 3> layerGaps{-1, -1, -1};  // score items: top 10 %, top 20 %, bottom 10 %
    // "0.03（有分人数差 0）", "-" for a score item without any score, "1" for a count.
    QString text() const;
    bool hasLayers() const { return layerGaps[0] >= 0; }
    // "前10% 差 2  前20% 差 3  后10% 差 2"
    QString layerText() const;
};

struct GradeBalance {
    int jiId = 0;
    QString grade;
    int classes = 0;                 // classes with students in school
    std::vector<ItemBalance> items;  // counted items in priority order
};

// The balance of the given grades (names; unknown names are skipped), or with an empty list of every
// grade that has students in its classes, in grade id order. The score layers follow the score
// lines of `ws`, freshly loaded from `db` when none is given.
std::vector<GradeBalance> balanceReport(Database& db, const QStringList& grades = {},
                                        const WorkingSet* ws = nullptr);
// The same for grade ids, in the order given.
std::vector<GradeBalance> balanceReportOf(Database& db, const QList<int>& jiIds,
                                          const WorkingSet* ws = nullptr);

// "均衡度 初一: 语文 0.03  数学 0.08  英语 0.06  性别 1  等级 1" (scripts read this line).
QString formatBalanceLine(const GradeBalance& balance);
// "分数层 初一: 语文 前10% 差 2  前20% 差 3  后10% 差 2  数学 前10% 差 1  前20% 差 1  后10% 差 1", empty
// when no counted score item of the grade has layer lines.
QString formatLayerLine(const GradeBalance& balance);
// The balance line of a grade, then its layer line when it has one: what the report shows per grade.
QStringList balanceLines(const GradeBalance& balance);

// Says in words what the line means; shown next to it and in the tool's help.
inline const QString kBalanceHint = QStringLiteral(
    "均衡度：分数项目为各班平均分最高与最低之差（分，只计有该项分数的在校生），括号内为有该项分数的人数在各班"
    "之间的最大差；性别和文字项目为同一取值的人数在各班之间的最大差（人）；分数层为各分数项目年级前10%、前20%"
    "、"
    "后10%的人数在各班之间的最大差（人，与分数层统计同一标准）；数值越小各班越均衡。");
inline const QString kBalanceHead = QStringLiteral("均衡度");
inline const QString kLayerHead = QStringLiteral("分数层");

}  // namespace qhfb
