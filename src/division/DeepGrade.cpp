/*
 * Turns one grade into flat arrays and keeps a two-part measure of class balance current as pairs
 * of students exchange classes. load reads the grade's students and assigns each one a category
 * per dimension. It then works out every category's band and class share, the starting band total,
 * the same-name counts and the per-student marks. delta predicts what an exchange would change
 * without touching any state, and exchange applies it, with move keeping C, D and band in step.
 * delta and exchange both read the cached S, cnt, inv and term, so those must stay consistent with
 * each other, and setSharp must run again whenever sharp changes. better and evenEnough read the
 * current measure to judge a result.
 */
#include "division/DeepGrade.h"

#include <QString>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "division/WorkingSet.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {

// Weight before the priority weight of the item: a count one student off its share costs kSoft,
// squared.
constexpr double kSoft = 2.0;
// Tolerance for comparing band and rest values, so that rounding noise is not taken as an
// improvement.
constexpr double kEps = 1e-9;

// A class count k students outside the band costs k squared times ten times the item's priority
// weight, a whole number, so that the band part is kept exactly.
double bandWeight(double w) { return static_cast<double>(std::lround(10.0 * w)); }

}  // namespace

// load only appends to id, cls, has, val, scoreW and the other lists, and only adds to scores, so
// it expects a freshly constructed DeepGrade.
bool DeepGrade::load(const WorkingSet& ws, Database& db, int j) {
    // A grade index outside 1..jiMax gives B = 0, which returns false at once.
    B = j > 0 && j <= ws.jiMax ? ws.jiBanNum[j] : 0;
    if (B < 2) return false;
    // The k-th class of the grade (1-based in the working set) becomes class index k-1. classIndex
    // maps each banid back to that index for the query rows.
    banOf.assign(static_cast<size_t>(B), 0);
    std::unordered_map<int, int> classIndex;
    for (int k = 1; k <= B; ++k) {
        banOf[static_cast<size_t>(k - 1)] = ws.jiBan[j][k];
        classIndex[ws.jiBan[j][k]] = k - 1;
    }

    struct Item {
        int f;
        int use;
        double w;
    };
    std::vector<Item> items;
    QString cols;
    // Fields 0 and 1 are never counted here. cols is built in the same order as items, so query
    // column k+2 belongs to items[k].
    for (int f = 2; f <= ws.fCount - 1; ++f) {
        const int use = ws.fUse[static_cast<size_t>(f)];
        if (ws.fName[static_cast<size_t>(f)].isEmpty() ||
            (use != kUseGender && use != kUseScore && use != kUseText))
            continue;
        // Earlier fields weigh more. For example, with fCount = 10, field 2 gets 1.8 and field 9
        // gets 1.1, so every weight is at least 1.1.
        items.push_back({f, use, 1.0 + 0.1 * (ws.fCount - f)});
        cols += QStringLiteral(", stu.") + quoteId(ws.fName[static_cast<size_t>(f)]);
    }
    // Score index k is the k-th score item in field order. scoreW, has, val, S and the other score
    // arrays all use that numbering.
    for (const Item& it : items) {
        if (it.use == kUseScore) {
            ++scores;
            scoreW.push_back(it.w);
        }
    }

    // Value lists of the text items.
    std::vector<std::unordered_map<QString, int>> valueIndex(items.size());
    // Gender items go down the non-score branch too, so they count as text items with one category
    // per value.
    std::vector<std::vector<int>> textValue;  // per student, per text item: index, -1 for empty
    // Only students with state 0 or null are read. Ordering by stuId fixes the student numbering
    // i, and with it the first-seen order of text values.
    for (Query q =
             db.query(QStringLiteral("select stu.stuId, stu.banId") + cols +
                          QStringLiteral(" from stu join ban on stu.banId=ban.banid where ban.jiid=? and "
                                         "stu.年级=? and ((stu.state=0) or (stu.state is null)) "
                                         "order by stu.stuId"),
                      {j, ws.jiName[static_cast<size_t>(j)]});
         q.next();) {
        const int s = q.intValue(0);
        const auto c = classIndex.find(q.intValue(1));
        // A student whose banId is not one of this grade's classes is left out of the model
        // entirely.
        if (c == classIndex.end()) continue;
        id.push_back(s);
        cls.push_back(c->second);
        // A stuId outside 1..stuMax is kept but can never move and belongs to no same-name group.
        const bool inSet = s > 0 && s <= ws.stuMax;
        movable.push_back(inSet && ws.stuTeshu[static_cast<size_t>(s)] == kMarkNone ? 1 : 0);
        sameName.push_back(inSet ? ws.stuSameName[static_cast<size_t>(s)] : 0);
        std::vector<int> texts;
        for (size_t k = 0; k < items.size(); ++k) {
            const QVariant x = q.value(static_cast<int>(k) + 2);
            // Both a null value and an empty string count as absent.
            const bool present = !x.isNull() && !x.toString().isEmpty();
            if (items[k].use == kUseScore) {
                bool ok = false;
                // A value that is not an integer counts as having no score, with has 0 and val 0.
                const int v = present ? x.toInt(&ok) : 0;
                has.push_back(present && ok ? 1 : 0);
                val.push_back(present && ok ? v : 0);
            } else {
                int index = -1;
                if (present) {
                    // A value seen for the first time gets the next index. So value indices follow
                    // first appearance in stuId order, and -1 marks an empty value.
                    auto [it, fresh] =
                        valueIndex[k].try_emplace(x.toString(), static_cast<int>(valueIndex[k].size()));
                    index = it->second;
                }
                texts.push_back(index);
            }
        }
        textValue.push_back(std::move(texts));
    }
    n = static_cast<int>(id.size());
    if (n == 0) return false;

    // Categories: every value of every text item, having a score of each score item, then three
    // layers per score item.
    std::vector<int> textBase;
    // Category numbering: the values of each text item in item order, then one "has a score"
    // category per score item, then three layers per score item.
    int categories = 0;
    int textItems = 0;
    // Returns the index of the category it just added.
    auto addCategory = [&](double soft, double banded) {
        softW.push_back(soft);
        bandW.push_back(banded);
        return categories++;
    };
    for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].use == kUseScore) continue;
        textBase.push_back(categories);
        for (size_t v = 0; v < valueIndex[k].size(); ++v)
            addCategory(kSoft * items[k].w, bandWeight(items[k].w));
        ++textItems;
    }
    const int scoredBase = categories;
    for (int k = 0; k < scores; ++k)
        addCategory(kSoft * scoreW[static_cast<size_t>(k)], bandWeight(scoreW[static_cast<size_t>(k)]));
    const int layerBase = categories;
    for (int k = 0; k < scores; ++k)
        for (int l = 0; l < 3; ++l)
            addCategory(kSoft * scoreW[static_cast<size_t>(k)], bandWeight(scoreW[static_cast<size_t>(k)]));
    // One dimension per text item plus four per score item (the has-score category and three
    // layers). For example, 2 text items and 3 score items give 14 dimensions.
    dims = textItems + 4 * scores;
    feat.assign(static_cast<size_t>(n) * dims, -1);
    for (int i = 0; i < n; ++i) {
        const size_t o = static_cast<size_t>(i) * dims;
        for (int t = 0; t < textItems; ++t) {
            const int v = textValue[static_cast<size_t>(i)][static_cast<size_t>(t)];
            if (v >= 0) feat[o + t] = textBase[static_cast<size_t>(t)] + v;
        }
        int k = 0;
        for (const Item& it : items) {
            if (it.use != kUseScore) continue;
            // has and val are indexed as i * scores + k.
            const size_t at = static_cast<size_t>(i) * scores + k;
            if (has[at]) feat[o + textItems + k] = scoredBase + k;
            // The layers as the statistics count them: students with a score, and only for an item
            // whose top-10 line is above 0 (else the statistics show no layers for it).
            const int v = val[at];
            const size_t d = o + textItems + scores + 3 * static_cast<size_t>(k);
            const int base = layerBase + 3 * k;
            // A student can land in both the top-10 and the top-20 layer. Each layer has its own
            // dimension, so both are counted.
            if (has[at] && ws.lineTop10[j][it.f] > 0) {
                if (v >= ws.lineTop10[j][it.f]) feat[d] = base;
                if (v >= ws.lineTop20[j][it.f]) feat[d + 1] = base + 1;
                if (v <= ws.lineBottom10[j][it.f]) feat[d + 2] = base + 2;
            }
            ++k;
        }
    }

    // Class sums, counts, shares and bands.
    S.assign(static_cast<size_t>(scores) * B, 0.0);
    cnt.assign(static_cast<size_t>(scores) * B, 0);
    mean.assign(static_cast<size_t>(scores), 0.0);
    std::vector<int> size(static_cast<size_t>(B), 0);
    std::vector<int> total(static_cast<size_t>(categories), 0);
    C.assign(static_cast<size_t>(categories) * B, 0);
    E.assign(static_cast<size_t>(categories) * B, 0.0);
    // groups is the largest same-name group number, which sizes nameCnt.
    int groups = 0;
    for (int i = 0; i < n; ++i) {
        const int c = cls[static_cast<size_t>(i)];
        ++size[static_cast<size_t>(c)];
        for (int k = 0; k < scores; ++k) {
            const size_t o = static_cast<size_t>(i) * scores + k;
            if (!has[o]) continue;
            S[static_cast<size_t>(k) * B + c] += val[o];
            ++cnt[static_cast<size_t>(k) * B + c];
        }
        for (int t = 0; t < dims; ++t) {
            const int x = feat[static_cast<size_t>(i) * dims + t];
            if (x < 0) continue;
            ++C[static_cast<size_t>(x) * B + c];
            ++total[static_cast<size_t>(x)];
        }
        groups = std::max(groups, sameName[static_cast<size_t>(i)]);
    }
    for (int k = 0; k < scores; ++k) {
        double s = 0.0;
        int m = 0;
        for (int c = 0; c < B; ++c) {
            s += S[static_cast<size_t>(k) * B + c];
            m += cnt[static_cast<size_t>(k) * B + c];
        }
        // The grade mean counts only students with a score. An item nobody scored gets mean 0.
        mean[static_cast<size_t>(k)] = m > 0 ? s / m : 0.0;
    }
    inv.assign(static_cast<size_t>(scores) * B, 0.0);
    for (size_t o = 0; o < inv.size(); ++o) inv[o] = cnt[o] > 0 ? 1.0 / cnt[o] : 0.0;
    term.assign(static_cast<size_t>(scores) * B, 0.0);
    // Builds term from S, cnt and mean, so it must come after those are filled.
    setSharp(0.0);
    lo.assign(static_cast<size_t>(categories), 0);
    hi.assign(static_cast<size_t>(categories), 0);
    for (int x = 0; x < categories; ++x) {
        // lo is floor(T/B) and hi is ceil(T/B). For example, T = 23 and B = 4 give 5 and 6. A
        // class of 30 in a grade of 120 then gets the share E = 23*30/120 = 5.75.
        lo[static_cast<size_t>(x)] = total[static_cast<size_t>(x)] / B;
        hi[static_cast<size_t>(x)] = (total[static_cast<size_t>(x)] + B - 1) / B;
        for (int c = 0; c < B; ++c)
            E[static_cast<size_t>(x) * B + c] =
                static_cast<double>(total[static_cast<size_t>(x)]) * size[static_cast<size_t>(c)] / n;
    }
    D.resize(C.size());
    for (size_t o = 0; o < C.size(); ++o) D[o] = C[o] - E[o];
    band = 0.0;
    // The starting band total. move keeps it current from here on.
    for (int x = 0; x < categories; ++x)
        for (int c = 0; c < B; ++c)
            band += bandW[static_cast<size_t>(x)] * outside(x, C[static_cast<size_t>(x) * B + c]);

    // One fixed 64-bit number per category (splitmix64 of its index: a hash, not a draw), so that
    // two groups of students have equal sums of marks exactly when they hold the same categories.
    std::vector<std::uint64_t> salt(static_cast<size_t>(categories));
    for (size_t x = 0; x < salt.size(); ++x) {
        // The hash input is index+1, so category 0 is fed 1 rather than 0.
        std::uint64_t z = (x + 1) * 0x9E3779B97F4A7C15ULL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        salt[x] = z ^ (z >> 31);
    }
    mark.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i)
        for (int t = 0; t < dims; ++t) {
            const int x = feat[static_cast<size_t>(i) * dims + t];
            if (x >= 0 && bandW[static_cast<size_t>(x)] > 0)
                mark[static_cast<size_t>(i)] += salt[static_cast<size_t>(x)];
        }
    // Group 0 means no group and is never counted, so row 0 of nameCnt stays zero.
    nameCnt.assign(static_cast<size_t>(groups + 1) * B, 0);
    for (int i = 0; i < n; ++i)
        if (sameName[static_cast<size_t>(i)])
            ++nameCnt[static_cast<size_t>(sameName[static_cast<size_t>(i)]) * B +
                      cls[static_cast<size_t>(i)]];
    return true;
}

// The squared distance of a count from its band. With lo = 5 and hi = 6, a count of 8 costs 4, a
// count of 3 costs 4, and 5 or 6 cost 0.
double DeepGrade::outside(int x, int count) const {
    const int l = lo[static_cast<size_t>(x)], h = hi[static_cast<size_t>(x)];
    const int off = count > h ? count - h : count < l ? l - count : 0;
    return static_cast<double>(off) * off;
}

// Rebuilds every term, because each term depends on sharp and delta subtracts the cached terms.
void DeepGrade::setSharp(double v) {
    sharp = v;
    for (int k = 0; k < scores; ++k)
        for (int c = 0; c < B; ++c) {
            const size_t o = static_cast<size_t>(k) * B + c;
            term[o] = scoreTerm(k, S[o], cnt[o]);
        }
}

// val and mean are in tenths, so d is in hundredths of a point. For example, a class average of
// 853.2 against a mean of 852.0 gives d = 12 and d² = 144, times the item weight. A class with no
// scores costs nothing.
double DeepGrade::scoreTerm(int k, double s, int c) const {
    if (c <= 0) return 0.0;
    const double d = 10.0 * (s * (1.0 / c) - mean[static_cast<size_t>(k)]);
    const double d2 = d * d;
    return scoreW[static_cast<size_t>(k)] * (d2 + d2 * d2 * sharp);
}

// Summed in full on every call, in time proportional to the number of categories times B plus the
// number of terms.
double DeepGrade::rest() const {
    double total = 0.0;
    for (double t : term) total += t;
    for (size_t x = 0; x < softW.size(); ++x)
        for (int c = 0; c < B; ++c) {
            const double d = D[x * B + c];
            total += soft * softW[x] * d * d;
        }
    return total;
}

// i goes to b and j goes to a. Each is refused if its group already has a member in the class it
// would enter.
bool DeepGrade::namesAllow(int i, int j) const {
    const int a = cls[static_cast<size_t>(i)], b = cls[static_cast<size_t>(j)];
    const int gi = sameName[static_cast<size_t>(i)], gj = sameName[static_cast<size_t>(j)];
    if (gi == gj) return true;  // same group (or none): they just change places
    if (gi && nameCnt[static_cast<size_t>(gi) * B + b] > 0) return false;
    if (gj && nameCnt[static_cast<size_t>(gj) * B + a] > 0) return false;
    return true;
}

// Reads state only. The result is the measure after the exchange minus the measure now.
DeepGrade::Change DeepGrade::delta(int i, int j) const {
    const int a = cls[static_cast<size_t>(i)], b = cls[static_cast<size_t>(j)];
    Change d;
    const size_t oi = static_cast<size_t>(i) * scores, oj = static_cast<size_t>(j) * scores;
    for (int k = 0; k < scores; ++k) {
        const char hi_ = has[oi + k], hj = has[oj + k];
        const int vi = hi_ ? val[oi + k] : 0, vj = hj ? val[oj + k] : 0;
        // Same score status and value on both sides: the sums and counts of a and b do not change.
        if (hi_ == hj && vi == vj) continue;
        const size_t ka = static_cast<size_t>(k) * B + a, kb = static_cast<size_t>(k) * B + b;
        // With both counts unchanged, the cached inverses serve and no division is needed.
        if (hi_ & hj) {  // the usual case: both have a score, the counts stay
            const double w = scoreW[static_cast<size_t>(k)], mu = mean[static_cast<size_t>(k)];
            const double da = 10.0 * ((S[ka] - vi + vj) * inv[ka] - mu);
            const double db = 10.0 * ((S[kb] + vi - vj) * inv[kb] - mu);
            const double a2 = da * da, b2 = db * db;
            d.rest += w * (a2 + a2 * a2 * sharp + b2 + b2 * b2 * sharp) - term[ka] - term[kb];
            continue;
        }
        // When only one of the two has a score, the class counts shift by one, so the general
        // scoreTerm is used with the adjusted count.
        d.rest += scoreTerm(k, S[ka] - vi + vj, cnt[ka] - hi_ + hj) +
                  scoreTerm(k, S[kb] + vi - vj, cnt[kb] + hi_ - hj) - term[ka] - term[kb];
    }
    // One student of category x leaves class `from` for class `to`.
    auto leave = [&](int x, int from, int to) {
        const size_t base = static_cast<size_t>(x) * B;
        // A deviation e that moves by one changes e^2 by 1 +- 2e.
        d.rest += soft * softW[static_cast<size_t>(x)] * (2.0 - 2.0 * D[base + from] + 2.0 * D[base + to]);
        const double w = bandW[static_cast<size_t>(x)];
        if (w == 0.0) return;
        const int cf = C[base + from], ct = C[base + to];
        d.band += w * (outside(x, cf - 1) - outside(x, cf) + outside(x, ct + 1) - outside(x, ct));
    };
    const size_t fi = static_cast<size_t>(i) * dims, fj = static_cast<size_t>(j) * dims;
    for (int t = 0; t < dims; ++t) {
        const int x = feat[fi + t], y = feat[fj + t];
        // The same category on both sides cancels, because one student of it leaves each class and
        // one arrives.
        if (x == y) continue;
        if (x >= 0) leave(x, a, b);
        if (y >= 0) leave(y, b, a);
    }
    return d;
}

// The counts stay as they are; only the sums move. For example, shift[k] = +5 adds 5 tenths to a's
// sum and takes 5 from b's.
double DeepGrade::shiftRest(int a, int b, const int* shift) const {
    double d = 0.0;
    for (int k = 0; k < scores; ++k) {
        if (shift[k] == 0) continue;
        const size_t ka = static_cast<size_t>(k) * B + a, kb = static_cast<size_t>(k) * B + b;
        d += scoreTerm(k, S[ka] + shift[k], cnt[ka]) + scoreTerm(k, S[kb] - shift[k], cnt[kb]) - term[ka] -
             term[kb];
    }
    return d;
}

// Takes the old band costs of both classes off, updates the counts, then adds the new costs back.
// D is recomputed from C and E rather than stepped, so it cannot drift.
void DeepGrade::move(int x, int from, int to) {
    const size_t base = static_cast<size_t>(x) * B;
    const double w = bandW[static_cast<size_t>(x)];
    band -= w * (outside(x, C[base + from]) + outside(x, C[base + to]));
    --C[base + from];
    ++C[base + to];
    band += w * (outside(x, C[base + from]) + outside(x, C[base + to]));
    D[base + from] = C[base + from] - E[base + from];
    D[base + to] = C[base + to] - E[base + to];
}

// Applies the same changes that delta predicts. The two must stay in step, or later deltas would
// be measured against wrong caches.
void DeepGrade::exchange(int i, int j) {
    const int a = cls[static_cast<size_t>(i)], b = cls[static_cast<size_t>(j)];
    const size_t oi = static_cast<size_t>(i) * scores, oj = static_cast<size_t>(j) * scores;
    for (int k = 0; k < scores; ++k) {
        const char hi_ = has[oi + k], hj = has[oj + k];
        const int vi = hi_ ? val[oi + k] : 0, vj = hj ? val[oj + k] : 0;
        const size_t ka = static_cast<size_t>(k) * B + a, kb = static_cast<size_t>(k) * B + b;
        S[ka] += vj - vi;
        S[kb] += vi - vj;
        cnt[ka] += hj - hi_;
        cnt[kb] += hi_ - hj;
        inv[ka] = cnt[ka] > 0 ? 1.0 / cnt[ka] : 0.0;
        inv[kb] = cnt[kb] > 0 ? 1.0 / cnt[kb] : 0.0;
        term[ka] = scoreTerm(k, S[ka], cnt[ka]);
        term[kb] = scoreTerm(k, S[kb], cnt[kb]);
    }
    const size_t fi = static_cast<size_t>(i) * dims, fj = static_cast<size_t>(j) * dims;
    for (int t = 0; t < dims; ++t) {
        const int x = feat[fi + t], y = feat[fj + t];
        if (x == y) continue;
        if (x >= 0) move(x, a, b);
        if (y >= 0) move(y, b, a);
    }
    const int gi = sameName[static_cast<size_t>(i)], gj = sameName[static_cast<size_t>(j)];
    if (gi) {
        --nameCnt[static_cast<size_t>(gi) * B + a];
        ++nameCnt[static_cast<size_t>(gi) * B + b];
    }
    if (gj) {
        --nameCnt[static_cast<size_t>(gj) * B + b];
        ++nameCnt[static_cast<size_t>(gj) * B + a];
    }
    // The class swap comes last, because every step above relies on a and b being the old classes.
    std::swap(cls[static_cast<size_t>(i)], cls[static_cast<size_t>(j)]);
}

// Classes with no scores for this item are skipped. If no class has any, the gap is 0.
double DeepGrade::gap(int k) const {
    double low = 1e300, high = -1e300;
    for (int c = 0; c < B; ++c) {
        const size_t o = static_cast<size_t>(k) * B + c;
        if (cnt[o] <= 0) continue;
        low = std::min(low, S[o] * inv[o]);
        high = std::max(high, S[o] * inv[o]);
    }
    return high >= low ? high - low : 0.0;
}

bool DeepGrade::evenEnough() const {
    if (band > kEps) return false;
    for (int k = 0; k < scores; ++k)
        if (gap(k) >= 0.4) return false;  // tenths of a point
    return true;
}

// Compares this object's current measure with the given one. Bands within kEps count as equal and
// the tie goes to rest; an equal rest gives false.
bool DeepGrade::better(double otherBand, double otherRest) const {
    if (band < otherBand - kEps) return true;
    if (band > otherBand + kEps) return false;
    return rest() < otherRest - kEps;
}

}  // namespace qhfb
