/*
 * Measures how evenly each grade's classes came out, item by item. It reads the counted items from
 * table F, then reads every student of the grade's classes whose state is 0 or null. For score
 * items (mode 2) it sums each class's scores and counts them; for the other items it counts each
 * value. These totals are reduced to largest-minus-smallest gaps between classes, and layer-count
 * gaps are added from layerGrid at three layers. balanceReport turns grade names into ids,
 * balanceReportOf loads a WorkingSet when none is passed, and the format functions turn each
 * GradeBalance into report lines.
 */
#include "stats/BalanceReport.h"

#include <QHash>
#include <algorithm>
#include <map>

#include "division/WorkingSet.h"
#include "stats/Statistics.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {

struct CountedItem {
    QString name;
    int mode = 0;
};

// Items come from F where Fid>2, R is between 1 and 9998 and FMode is 1, 2 or 3, ordered by R and
// then Fid. There are none without an F table, and only FMode 2 is treated as a score.
std::vector<CountedItem> countedItems(Database& db) {
    std::vector<CountedItem> items;
    if (!db.hasTable(QStringLiteral("F"))) return items;
    for (Query q = db.query(QStringLiteral("select FName, FMode from F where Fid>2 and R>0 and R<9999 and "
                                           "FMode in (1,2,3) order by R, Fid"));
         q.next();)
        items.push_back({q.text(0), q.intValue(1)});
    return items;
}

// Score sum and count of one class (stored tenths).
struct Mean {
    qint64 sum = 0;
    qint64 count = 0;
};

// a/b < c/d for positive counts.
bool below(const Mean& x, const Mean& y) { return x.sum * y.count < y.sum * x.count; }

// (hi - lo) in hundredths of a point, rounded half up, exactly: the means are tenths.
int gapHundredths(const Mean& hi, const Mean& lo) {
    // Worked example: hi is 17120/20 (85.6 points) and lo is 8530/10 (85.3 points). num =
    // 10·(171200−170600) = 6000 and den = 200, so (12000+200)/400 gives 30 hundredths. Adding den
    // before halving rounds half up.
    const qint64 num = 10 * (hi.sum * lo.count - lo.sum * hi.count);
    const qint64 den = hi.count * lo.count;
    return static_cast<int>((2 * num + den) / (2 * den));
}

// These two arrays run in the same order as ItemBalance::layerGaps.
constexpr std::array<Layer, 3> kLayers{Layer::Top10, Layer::Top20, Layer::Bottom10};
const std::array<QString, 3> kLayerNames{QStringLiteral("前10%"), QStringLiteral("前20%"),
                                         QStringLiteral("后10%")};

// The layer differences of the counted score items, from the side bar's layer grid of the grade
// (one column per score item that has layer lines, one row per class with students).
void addLayerGaps(Database& db, const WorkingSet& ws, GradeBalance& g) {
    // Column 0 of a layer grid is the class, so item columns start at 1. A column is matched to a
    // score item by its title with the layer suffix removed; columns that match no score item are
    // skipped.
    for (size_t l = 0; l < kLayers.size(); ++l) {
        const StatTable t = layerGrid(db, ws, TreeNode::grade(g.jiId), kLayers[l]);
        const qsizetype suffix = layerSuffix(kLayers[l]).size();
        for (int c = 1; c < t.columnCount(); ++c) {
            const QString name = t.titles[c].chopped(suffix);
            const auto it = std::find_if(g.items.begin(), g.items.end(),
                                         [&](const ItemBalance& ib) { return ib.score && ib.name == name; });
            if (it == g.items.end()) continue;
            // -1 marks that no row has been seen yet. A grid with no rows gives 0−0 = 0, and a
            // cell that does not read as a number counts as 0.
            int most = 0, least = -1;
            for (const QVariantList& row : t.rows) {
                const int n = row[c].toInt();
                most = std::max(most, n);
                least = least < 0 ? n : std::min(least, n);
            }
            it->layerGaps[l] = most - std::max(least, 0);
        }
    }
}

GradeBalance gradeBalance(Database& db, const WorkingSet& ws, int jiId, const QString& grade,
                          const std::vector<CountedItem>& items) {
    GradeBalance g;
    g.jiId = jiId;
    g.grade = grade;
    // Each item starts with no gap (-1), zero counts and no layers. That state is what is returned
    // when there is no stu table.
    for (const CountedItem& it : items) g.items.push_back({it.name, it.mode == 2, -1, 0});
    if (!db.hasTable(QStringLiteral("stu"))) return g;

    QString cols;
    // The select lists the items in the same order, so query column k+1 belongs to item k.
    for (const CountedItem& it : items) cols += QStringLiteral(", stu.") + quoteId(it.name);
    // Per class, in class id order: score sums and counts, and value counts.
    std::map<int, std::vector<Mean>> means;
    std::map<int, std::vector<QHash<QString, int>>> values;
    for (Query q =
             db.query(QStringLiteral("select stu.banId") + cols +
                          QStringLiteral(" from stu join ban on stu.banId=ban.banid where ban.jiid=? and "
                                         "stu.年级=? and ((stu.state=0) or (stu.state is null))"),
                      {jiId, grade});
         q.next();) {
        const int ban = q.intValue(0);
        auto& m = means[ban];
        auto& v = values[ban];
        m.resize(items.size());
        v.resize(items.size());
        for (size_t k = 0; k < items.size(); ++k) {
            const QVariant x = q.value(static_cast<int>(k) + 1);
            // A null or empty cell counts neither as a score nor as a value.
            if (x.isNull()) continue;
            const QString text = x.toString();
            if (text.isEmpty()) continue;
            if (items[k].mode == 2) {
                bool ok = false;
                const qint64 score = x.toLongLong(&ok);
                // Text that does not parse as an integer is skipped rather than counted as 0.
                if (!ok) continue;
                m[k].sum += score;
                ++m[k].count;
            } else {
                ++v[k][text];
            }
        }
    }
    g.classes = static_cast<int>(means.size());

    for (size_t k = 0; k < items.size(); ++k) {
        ItemBalance& ib = g.items[k];
        if (ib.score) {
            const Mean* hi = nullptr;
            const Mean* lo = nullptr;
            // Only classes that have scores compete for the highest and lowest means. On a tie,
            // the first class in id order is kept.
            for (const auto& [ban, m] : means) {
                const Mean& x = m[k];
                if (x.count == 0) continue;
                if (!hi || below(*hi, x)) hi = &x;
                if (!lo || below(x, *lo)) lo = &x;
            }
            // If no class has a score, the gap stays at -1 and scoredGap stays at 0.
            if (!hi) continue;
            ib.gapHundredths = gapHundredths(*hi, *lo);
            qint64 most = 0, least = -1;
            // Unlike the means, this pass includes classes with no scores. Classes with 30, 28 and
            // 0 scored students give a gap of 30.
            for (const auto& [ban, m] : means) {
                most = std::max(most, m[k].count);
                least = least < 0 ? m[k].count : std::min(least, m[k].count);
            }
            ib.scoredGap = static_cast<int>(most - least);
            continue;
        }
        // Every value seen in any class is compared across all classes, with a missing value
        // counting as 0. For example, 男 at 15 and 17 gives 2, and the largest such gap is kept.
        QHash<QString, bool> seen;
        for (const auto& [ban, v] : values)
            for (auto it = v[k].cbegin(); it != v[k].cend(); ++it) seen.insert(it.key(), true);
        for (auto s = seen.cbegin(); s != seen.cend(); ++s) {
            int most = 0, least = -1;
            for (const auto& [ban, v] : values) {
                const int n = v[k].value(s.key(), 0);
                most = std::max(most, n);
                least = least < 0 ? n : std::min(least, n);
            }
            ib.countGap = std::max(ib.countGap, most - std::max(least, 0));
        }
    }
    addLayerGaps(db, ws, g);
    return g;
}

}  // namespace

// The width-2, zero-padded field turns 5 hundredths into "0.05"; 30 hundredths with 3 scored gives
// "0.30（有分人数差 3）".
QString ItemBalance::text() const {
    if (!score) return QString::number(countGap);
    if (gapHundredths < 0) return QStringLiteral("-");
    return QStringLiteral("%1.%2（有分人数差 %3）")
        .arg(gapHundredths / 100)
        .arg(gapHundredths % 100, 2, 10, QLatin1Char('0'))
        .arg(scoredGap);
}

QString ItemBalance::layerText() const {
    QStringList parts;
    for (size_t l = 0; l < kLayerNames.size(); ++l)
        parts << QStringLiteral("%1 差 %2").arg(kLayerNames[l]).arg(layerGaps[l]);
    return parts.join(QStringLiteral("  "));
}

std::vector<GradeBalance> balanceReportOf(Database& db, const QList<int>& jiIds, const WorkingSet* ws) {
    std::vector<GradeBalance> out;
    const std::vector<CountedItem> items = countedItems(db);
    WorkingSet loaded;
    // A working set is loaded only when the caller passed none and students exist, so the layer
    // lines come from the database.
    if (!ws && db.hasTable(QStringLiteral("stu"))) {
        loaded.loadBanData(db);
        loaded.loadStuData(db);
    }
    for (const int j : jiIds) {
        const QVariant name = db.scalar(QStringLiteral("select jiName from ji where jiid=?"), {j});
        // Grades with no name, or an empty name, are left out of the report.
        if (name.isNull() || name.toString().isEmpty()) continue;
        out.push_back(gradeBalance(db, ws ? *ws : loaded, j, name.toString(), items));
    }
    return out;
}

std::vector<GradeBalance> balanceReport(Database& db, const QStringList& grades, const WorkingSet* ws) {
    QList<int> ids;
    // With no names given, every named grade is taken in id order. Those without classes are then
    // dropped at the end.
    if (grades.isEmpty()) {
        for (Query q = db.query(QStringLiteral("select jiid from ji where jiName is not null and jiName<>'' "
                                               "order by jiid"));
             q.next();)
            ids << q.intValue(0);
    } else {
        for (const QString& g : grades) {
            const QVariant id = db.scalar(QStringLiteral("select jiid from ji where jiName=?"), {g});
            // Unknown names give a null id and are skipped. Grades asked for by name are kept even
            // when they have no classes.
            if (!id.isNull() && !g.isEmpty()) ids << id.toInt();
        }
    }
    std::vector<GradeBalance> out = balanceReportOf(db, ids, ws);
    if (grades.isEmpty()) std::erase_if(out, [](const GradeBalance& g) { return g.classes == 0; });
    return out;
}

QString formatBalanceLine(const GradeBalance& balance) {
    // The items follow their priority order, separated by two spaces, and the first item has a
    // single space after the colon.
    QString line = kBalanceHead + QLatin1Char(' ') + balance.grade + QLatin1Char(':');
    for (size_t k = 0; k < balance.items.size(); ++k)
        line += (k == 0 ? QStringLiteral(" ") : QStringLiteral("  ")) + balance.items[k].name +
                QLatin1Char(' ') + balance.items[k].text();
    return line;
}

QString formatLayerLine(const GradeBalance& balance) {
    QStringList parts;
    for (const ItemBalance& it : balance.items)
        if (it.score && it.hasLayers()) parts << it.name + QLatin1Char(' ') + it.layerText();
    // An empty string tells balanceLines to leave the layer line out.
    if (parts.isEmpty()) return {};
    return kLayerHead + QLatin1Char(' ') + balance.grade + QLatin1Char(':') + QLatin1Char(' ') +
           parts.join(QStringLiteral("  "));
}

QStringList balanceLines(const GradeBalance& balance) {
    QStringList lines{formatBalanceLine(balance)};
    const QString layers = formatLayerLine(balance);
    if (!layers.isEmpty()) lines << layers;
    return lines;
}

}  // namespace qhfb
