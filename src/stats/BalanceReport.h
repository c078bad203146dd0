#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace qhfb {

class Database;

// How even one counted item came out in one grade.
//  - score item: the gap between the largest and the smallest class average, in hundredths of a
//    point (rounded half up, computed exactly); classes whose students have no score for the item
//    take no part; -1 when no class has a score at all. Beside it the largest difference between
//    classes in the number of students with a score.
//  - gender or text item: over its non-empty values, the largest difference between two classes in
//    the number of students having that value (a value missing from a class counts 0 there).
// Only in-school students who are in a class of the grade count, and only classes that have such
// students.
struct ItemBalance {
    QString name;
    bool score = false;
    int gapHundredths = -1;  // score items
    int scoredGap = 0;       // score items: students with a score
    int countGap = 0;        // gender and text items
    // "0.03（有分人数差 0）", "-" for a score item without any score, "1" for a count.
    QString text() const;
};

struct GradeBalance {
    int jiId = 0;
    QString grade;
    int classes = 0;                 // classes with students in school
    std::vector<ItemBalance> items;  // counted items in priority order
};

// The balance of the given grades (names; unknown names are skipped), or with an empty list of every
// grade that has students in its classes, in grade id order.
std::vector<GradeBalance> balanceReport(Database& db, const QStringList& grades = {});
// The same for grade ids, in the order given.
std::vector<GradeBalance> balanceReportOf(Database& db, const QList<int>& jiIds);

// "均衡度 初一: 语文 0.03  数学 0.08  英语 0.06  性别 1  等级 1" (scripts read this line).
QString formatBalanceLine(const GradeBalance& balance);

// Says in words what the line means; shown next to it and in the tool's help.
inline const QString kBalanceHint = QStringLiteral(
    "均衡度：分数项目为各班平均分最高与最低之差（分，只计有该项分数的在校生），括号内为有该项分数的人数在各班"
    "之间的最大差；性别和文字项目为同一取值的人数在各班之间的最大差（人）；数值越小各班越均衡。");
inline const QString kBalanceHead = QStringLiteral("均衡度");

}  // namespace qhfb
