/*
 * Helpers shared by the statistics code: the item list from F, the average of scores stored in
 * tenths, and the grade of a tree node together with its name.
 */
#include "stats/StatsSql.h"

#include <cmath>

#include "common/TextHelpers.h"
#include "taskstore/Database.h"

namespace qhfb::stats_detail {

std::vector<ItemInfo> itemsInFidOrder(Database& db) {
    std::vector<ItemInfo> items;
    for (Query q = db.query(QStringLiteral("select Fid, FName, FMode, R from F order by Fid")); q.next();) {
        ItemInfo it{q.intValue(0), q.text(1), q.intValue(2), q.intValue(3)};
        if (it.name == QStringLiteral("姓名") || it.name == QStringLiteral("年级")) continue;
        items.push_back(it);
    }
    return items;
}

// Real sums are divided and rounded here: 1710.0 over 2 gives 85.5, which is 8550 at scale 100 and
// 85.5 again at two digits. Integer sums are handed to tenthsMean instead.
QVariant tenthsAverage(const QVariant& sum, qint64 count, int digits) {
    if (count <= 0 || sum.isNull() || !sum.isValid()) return {};
    qint64 scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    if (sum.typeId() == QMetaType::LongLong || sum.typeId() == QMetaType::Int)
        return tenthsMean(sum.toLongLong(), count, digits);
    const double v = sum.toDouble() / static_cast<double>(count) / 10.0;
    return roundHalfEven(v * static_cast<double>(scale)) / static_cast<double>(scale);
}

// Kinds follow TreeNode. A class looks up its ban row and gives 0 when it has none; an undivided
// node stores minus the jiid, so it is negated back.
int gradeOfNode(Database& db, int kind, int id) {
    switch (kind) {
        case 1:
            return id;
        case 2:
            return db.scalarInt(QStringLiteral("select jiid from ban where banid=?"), {id});
        case 3:
            return -id;
        default:
            return 0;
    }
}

QString gradeName(Database& db, int jiid) {
    return db.scalar(QStringLiteral("select jiName from ji where jiid=?"), {jiid}).toString();
}

}  // namespace qhfb::stats_detail
