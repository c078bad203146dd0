#pragma once

#include <QString>
#include <QVariant>
#include <vector>

namespace qhfb {

class Database;

namespace stats_detail {

inline const QString kInSchool = QStringLiteral("((stu.state = 0) or (stu.state is null))");

struct ItemInfo {
    int fid = 0;
    QString name;
    int mode = 0;
    int r = 0;
    bool isScore() const { return mode == 2; }
    bool counts() const { return r >= 1 && r <= 9998; }
};

// Items in item number order, 姓名 and 年级 skipped by name.
std::vector<ItemInfo> itemsInFidOrder(Database& db);

// The average of stored tenths, sum / count / 10, rounded half to even at `digits` decimals; null
// when nothing was averaged. Exact for integer sums.
QVariant tenthsAverage(const QVariant& sum, qint64 count, int digits);

// jiid of a grade or class node's grade, 0 when there is none.
int gradeOfNode(Database& db, int kind, int id);
QString gradeName(Database& db, int jiid);

}  // namespace stats_detail
}  // namespace qhfb
