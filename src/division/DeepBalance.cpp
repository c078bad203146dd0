#include "division/DeepBalance.h"

#include <QString>
#include <QVariant>
#include <algorithm>
#include <climits>
#include <map>
#include <unordered_map>

#include "division/RandomSource.h"
#include "division/WorkingSet.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {

// What one unit of imbalance costs before the priority weight: a class average 0.01 point off the
// grade's average costs 1, squared (plus kSharp times its fourth power in the final steps); a
// value count one student off its share costs kCount, squared, a layer count kLayer. Counts weigh
// so much that the search first evens them out and then moves students only within a kind.
constexpr double kCount = 300.0;
constexpr double kLayer = 2.0;
constexpr double kSharp = 0.5;
// Improvements smaller than this are rounding noise.
constexpr double kEps = 1e-9;
// Annealing: the starting temperature as a share of a typical worsening exchange's cost, the
// final one as a share of the starting one, the start of each later round as a share of the
// first's, drawn exchanges per movable student and round and at most in all, rounds.
constexpr double kStartHeat = 0.05;
constexpr double kEndHeat = 0.001;
constexpr double kCooling = 6.907755278982137;  // -ln(kEndHeat)
constexpr double kReheat = 0.01;
constexpr long long kProposalsPerStudent = 1500;
constexpr long long kProposalCap = 20000000;
constexpr int kRounds = 3;
// Students most like one another that the annealing draws as partners half of the time.
constexpr int kNear = 16;
// Pair evaluations of the descent after each annealing (one full pass at most), and of the final
// steps in all.
constexpr long long kDescentWork = 2000000;
constexpr long long kPolishWork = 10000000;

// e^-x for x >= 0 from + - * / only, so that a seed replays the same on any machine (library
// exponentials may differ in the last bit, and so flip a drawn decision).
double expNeg(double x) {
    constexpr double kInvE = 0.36787944117144233;
    double whole = 1.0;
    while (x >= 1.0) {
        whole *= kInvE;
        x -= 1.0;
    }
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 16; ++n) {
        term *= -x / n;
        sum += term;
    }
    return whole * sum;
}

// The grade in the search's own terms: students 0..n-1, classes 0..B-1.
struct Grade {
    int B = 0;
    int n = 0;
    std::vector<int> id;   // stuId
    std::vector<int> cls;  // class index
    std::vector<char> movable;
    std::vector<int> sameName;  // same-name group, 0 when none

    // Score items: value (tenths) and whether the student has one, [i * scores + k].
    int scores = 0;
    std::vector<double> scoreW;
    std::vector<int> val;
    std::vector<char> has;
    std::vector<double> mean;  // grade average per item
    std::vector<double> S;     // [k * B + c] class sums
    std::vector<int> cnt;      // [k * B + c] class counts of students with a score
    std::vector<double> inv;   // [k * B + c] 1 / cnt, 0 for none
    std::vector<double> term;  // [k * B + c] the class's weighted squared deviation

    // Counted categories (a text value, a layer): per student and dimension, the feature it counts
    // for, -1 for none; per feature and class the count's deviation from its share.
    int dims = 0;
    std::vector<int> feat;      // [i * dims + d]
    std::vector<double> featW;  // per feature
    std::vector<int> C;         // [feature * B + c] class counts
    std::vector<double> E;      // [feature * B + c] the class's share of the grade's count
    std::vector<double> D;      // C - E, kept exact by recomputing it from C
    double dev(int x, int c) const { return D[static_cast<size_t>(x) * B + c]; }
    int textDims = 0;      // the first dims are text items, the rest layers
    int textFeatures = 0;  // the first features are text values, the rest layers

    // Even enough for the balance line: every score's class averages less than 0.04 apart
    // and every text value's class counts within one. More work would hardly show.
    bool evenEnough() const {
        for (int k = 0; k < scores; ++k) {
            double lo = 1e300, hi = -1e300;
            for (int c = 0; c < B; ++c) {
                const size_t o = static_cast<size_t>(k) * B + c;
                if (cnt[o] <= 0) continue;
                lo = std::min(lo, S[o] * inv[o]);
                hi = std::max(hi, S[o] * inv[o]);
            }
            if (hi - lo >= 0.4) return false;  // tenths of a point
        }
        for (int x = 0; x < textFeatures; ++x) {
            int lo = INT_MAX, hi = INT_MIN;
            for (int c = 0; c < B; ++c) {
                lo = std::min(lo, C[static_cast<size_t>(x) * B + c]);
                hi = std::max(hi, C[static_cast<size_t>(x) * B + c]);
            }
            if (hi - lo > 1) return false;
        }
        return true;
    }
    std::vector<int> kind;  // per student: students of one kind have the same text values

    std::vector<int> nameCnt;  // [group * B + c]

    // Weight of the fourth power of a class average's deviation: 0 while annealing (smooth), above 0
    // at the end so that the class furthest off counts most.
    double sharp = 0.0;
    void setSharp(double v) {
        sharp = v;
        for (int k = 0; k < scores; ++k)
            for (int c = 0; c < B; ++c) {
                const size_t o = static_cast<size_t>(k) * B + c;
                term[o] = scoreTerm(k, S[o], cnt[o]);
            }
    }

    double scoreTerm(int k, double s, int c) const {
        if (c <= 0) return 0.0;
        const double d = 10.0 * (s * (1.0 / c) - mean[static_cast<size_t>(k)]);
        const double d2 = d * d;
        return scoreW[static_cast<size_t>(k)] * (d2 + d2 * d2 * sharp);
    }

    double cost() const {
        double total = 0.0;
        for (double t : term) total += t;
        for (size_t f = 0; f < featW.size(); ++f)
            for (int c = 0; c < B; ++c) {
                const double d = dev(static_cast<int>(f), c);
                total += featW[f] * d * d;
            }
        return total;
    }

    // Whether i and j may exchange classes without bringing same-name students together.
    bool namesAllow(int i, int j) const {
        const int a = cls[static_cast<size_t>(i)], b = cls[static_cast<size_t>(j)];
        const int gi = sameName[static_cast<size_t>(i)], gj = sameName[static_cast<size_t>(j)];
        if (gi == gj) return true;  // same group (or none): they just change places
        if (gi && nameCnt[static_cast<size_t>(gi) * B + b] > 0) return false;
        if (gj && nameCnt[static_cast<size_t>(gj) * B + a] > 0) return false;
        return true;
    }

    // Change of cost if i and j (in different classes) exchanged classes.
    double delta(int i, int j) const {
        const int a = cls[static_cast<size_t>(i)], b = cls[static_cast<size_t>(j)];
        double d = 0.0;
        const size_t oi = static_cast<size_t>(i) * scores, oj = static_cast<size_t>(j) * scores;
        for (int k = 0; k < scores; ++k) {
            const char hi = has[oi + k], hj = has[oj + k];
            const int vi = hi ? val[oi + k] : 0, vj = hj ? val[oj + k] : 0;
            if (hi == hj && vi == vj) continue;
            const size_t ka = static_cast<size_t>(k) * B + a, kb = static_cast<size_t>(k) * B + b;
            if (hi & hj) {  // the usual case: both have a score, the counts stay
                const double w = scoreW[static_cast<size_t>(k)], mu = mean[static_cast<size_t>(k)];
                const double da = 10.0 * ((S[ka] - vi + vj) * inv[ka] - mu);
                const double db = 10.0 * ((S[kb] + vi - vj) * inv[kb] - mu);
                const double a2 = da * da, b2 = db * db;
                d += w * (a2 + a2 * a2 * sharp + b2 + b2 * b2 * sharp) - term[ka] - term[kb];
                continue;
            }
            d += scoreTerm(k, S[ka] - vi + vj, cnt[ka] - hi + hj) +
                 scoreTerm(k, S[kb] + vi - vj, cnt[kb] + hi - hj) - term[ka] - term[kb];
        }
        const size_t fi = static_cast<size_t>(i) * dims, fj = static_cast<size_t>(j) * dims;
        for (int t = 0; t < dims; ++t) {
            const int x = feat[fi + t], y = feat[fj + t];
            if (x == y) continue;
            // A deviation e that moves by one changes e^2 by 1 +- 2e.
            if (x >= 0) d += featW[static_cast<size_t>(x)] * (2.0 - 2.0 * dev(x, a) + 2.0 * dev(x, b));
            if (y >= 0) d += featW[static_cast<size_t>(y)] * (2.0 - 2.0 * dev(y, b) + 2.0 * dev(y, a));
        }
        return d;
    }

    // One student of a feature leaves class `from` for class `to`.
    void move(size_t base, int from, int to) {
        --C[base + from];
        ++C[base + to];
        D[base + from] = C[base + from] - E[base + from];
        D[base + to] = C[base + to] - E[base + to];
    }

    void exchange(int i, int j) {
        const int a = cls[static_cast<size_t>(i)], b = cls[static_cast<size_t>(j)];
        const size_t oi = static_cast<size_t>(i) * scores, oj = static_cast<size_t>(j) * scores;
        for (int k = 0; k < scores; ++k) {
            const char hi = has[oi + k], hj = has[oj + k];
            const int vi = hi ? val[oi + k] : 0, vj = hj ? val[oj + k] : 0;
            const size_t ka = static_cast<size_t>(k) * B + a, kb = static_cast<size_t>(k) * B + b;
            S[ka] += vj - vi;
            S[kb] += vi - vj;
            cnt[ka] += hj - hi;
            cnt[kb] += hi - hj;
            inv[ka] = cnt[ka] > 0 ? 1.0 / cnt[ka] : 0.0;
            inv[kb] = cnt[kb] > 0 ? 1.0 / cnt[kb] : 0.0;
            term[ka] = scoreTerm(k, S[ka], cnt[ka]);
            term[kb] = scoreTerm(k, S[kb], cnt[kb]);
        }
        const size_t fi = static_cast<size_t>(i) * dims, fj = static_cast<size_t>(j) * dims;
        for (int t = 0; t < dims; ++t) {
            const int x = feat[fi + t], y = feat[fj + t];
            if (x == y) continue;
            if (x >= 0) {
                move(static_cast<size_t>(x) * B, a, b);
            }
            if (y >= 0) {
                move(static_cast<size_t>(y) * B, b, a);
            }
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
        std::swap(cls[static_cast<size_t>(i)], cls[static_cast<size_t>(j)]);
    }
};

bool loadGrade(const WorkingSet& ws, Database& db, int j, Grade& g, std::vector<int>& banOf) {
    const int B = j > 0 && j <= ws.jiMax ? ws.jiBanNum[j] : 0;
    if (B < 2) return false;
    g.B = B;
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
    for (int f = 2; f <= ws.fCount - 1; ++f) {
        const int use = ws.fUse[static_cast<size_t>(f)];
        if (ws.fName[static_cast<size_t>(f)].isEmpty() ||
            (use != kUseGender && use != kUseScore && use != kUseText))
            continue;
        items.push_back({f, use, 1.0 + 0.1 * (ws.fCount - f)});
        cols += QStringLiteral(", stu.") + quoteId(ws.fName[static_cast<size_t>(f)]);
    }
    for (const Item& it : items) {
        if (it.use == kUseScore) {
            ++g.scores;
            g.scoreW.push_back(it.w);
        }
    }

    // Value lists of the text items, and the layer lines of the score items.
    std::vector<std::unordered_map<QString, int>> valueIndex(items.size());
    std::vector<std::vector<int>> textValue;  // per student, per text item: index, -1 for empty
    for (Query q =
             db.query(QStringLiteral("select stu.stuId, stu.banId") + cols +
                          QStringLiteral(" from stu join ban on stu.banId=ban.banid where ban.jiid=? and "
                                         "stu.年级=? and ((stu.state=0) or (stu.state is null)) "
                                         "order by stu.stuId"),
                      {j, ws.jiName[static_cast<size_t>(j)]});
         q.next();) {
        const int s = q.intValue(0);
        const auto c = classIndex.find(q.intValue(1));
        if (c == classIndex.end()) continue;
        g.id.push_back(s);
        g.cls.push_back(c->second);
        const bool inSet = s > 0 && s <= ws.stuMax;
        g.movable.push_back(inSet && ws.stuTeshu[static_cast<size_t>(s)] == kMarkNone ? 1 : 0);
        g.sameName.push_back(inSet ? ws.stuSameName[static_cast<size_t>(s)] : 0);
        std::vector<int> texts;
        for (size_t k = 0; k < items.size(); ++k) {
            const QVariant x = q.value(static_cast<int>(k) + 2);
            const bool present = !x.isNull() && !x.toString().isEmpty();
            if (items[k].use == kUseScore) {
                bool ok = false;
                const int v = present ? x.toInt(&ok) : 0;
                g.has.push_back(present && ok ? 1 : 0);
                g.val.push_back(present && ok ? v : 0);
            } else {
                int index = -1;
                if (present) {
                    auto [it, fresh] =
                        valueIndex[k].try_emplace(x.toString(), static_cast<int>(valueIndex[k].size()));
                    index = it->second;
                }
                texts.push_back(index);
            }
        }
        textValue.push_back(std::move(texts));
    }
    g.n = static_cast<int>(g.id.size());
    if (g.n == 0) return false;

    // Features: every value of every text item, then three layers per score item.
    std::vector<int> textBase;
    int features = 0;
    int textItems = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].use == kUseScore) continue;
        textBase.push_back(features);
        features += static_cast<int>(valueIndex[k].size());
        for (size_t v = 0; v < valueIndex[k].size(); ++v) g.featW.push_back(kCount * items[k].w);
        ++textItems;
    }
    const int layerBase = features;
    g.textFeatures = features;
    for (int k = 0; k < g.scores; ++k)
        for (int l = 0; l < 3; ++l) g.featW.push_back(kLayer * g.scoreW[static_cast<size_t>(k)]);
    features += 3 * g.scores;
    g.dims = textItems + 3 * g.scores;
    g.textDims = textItems;
    g.feat.assign(static_cast<size_t>(g.n) * g.dims, -1);
    for (int i = 0; i < g.n; ++i) {
        const size_t o = static_cast<size_t>(i) * g.dims;
        for (int t = 0; t < textItems; ++t) {
            const int v = textValue[static_cast<size_t>(i)][static_cast<size_t>(t)];
            if (v >= 0) g.feat[o + t] = textBase[static_cast<size_t>(t)] + v;
        }
        int k = 0;
        for (const Item& it : items) {
            if (it.use != kUseScore) continue;
            // An empty score stands as 0 for the layers, as it does for the score lines.
            const int v = g.val[static_cast<size_t>(i) * g.scores + k];
            const size_t d = o + textItems + 3 * static_cast<size_t>(k);
            const int base = layerBase + 3 * k;
            if (v >= ws.lineTop10[j][it.f]) g.feat[d] = base;
            if (v >= ws.lineTop20[j][it.f]) g.feat[d + 1] = base + 1;
            if (v <= ws.lineBottom10[j][it.f]) g.feat[d + 2] = base + 2;
            ++k;
        }
    }

    // Class sums, counts and shares.
    g.S.assign(static_cast<size_t>(g.scores) * B, 0.0);
    g.cnt.assign(static_cast<size_t>(g.scores) * B, 0);
    g.mean.assign(static_cast<size_t>(g.scores), 0.0);
    std::vector<int> size(static_cast<size_t>(B), 0);
    std::vector<double> total(static_cast<size_t>(features), 0.0);
    g.C.assign(static_cast<size_t>(features) * B, 0);
    g.E.assign(static_cast<size_t>(features) * B, 0.0);
    int groups = 0;
    for (int i = 0; i < g.n; ++i) {
        const int c = g.cls[static_cast<size_t>(i)];
        ++size[static_cast<size_t>(c)];
        for (int k = 0; k < g.scores; ++k) {
            const size_t o = static_cast<size_t>(i) * g.scores + k;
            if (!g.has[o]) continue;
            g.S[static_cast<size_t>(k) * B + c] += g.val[o];
            ++g.cnt[static_cast<size_t>(k) * B + c];
        }
        for (int t = 0; t < g.dims; ++t) {
            const int x = g.feat[static_cast<size_t>(i) * g.dims + t];
            if (x < 0) continue;
            ++g.C[static_cast<size_t>(x) * B + c];
            total[static_cast<size_t>(x)] += 1.0;
        }
        groups = std::max(groups, g.sameName[static_cast<size_t>(i)]);
    }
    for (int k = 0; k < g.scores; ++k) {
        double s = 0.0;
        int m = 0;
        for (int c = 0; c < B; ++c) {
            s += g.S[static_cast<size_t>(k) * B + c];
            m += g.cnt[static_cast<size_t>(k) * B + c];
        }
        g.mean[static_cast<size_t>(k)] = m > 0 ? s / m : 0.0;
    }
    g.inv.assign(static_cast<size_t>(g.scores) * B, 0.0);
    for (size_t o = 0; o < g.inv.size(); ++o) g.inv[o] = g.cnt[o] > 0 ? 1.0 / g.cnt[o] : 0.0;
    g.term.assign(static_cast<size_t>(g.scores) * B, 0.0);
    for (int k = 0; k < g.scores; ++k)
        for (int c = 0; c < B; ++c)
            g.term[static_cast<size_t>(k) * B + c] =
                g.scoreTerm(k, g.S[static_cast<size_t>(k) * B + c], g.cnt[static_cast<size_t>(k) * B + c]);
    for (int x = 0; x < features; ++x)
        for (int c = 0; c < B; ++c)
            g.E[static_cast<size_t>(x) * B + c] =
                total[static_cast<size_t>(x)] * size[static_cast<size_t>(c)] / g.n;
    g.D.resize(g.C.size());
    for (size_t o = 0; o < g.C.size(); ++o) g.D[o] = g.C[o] - g.E[o];
    std::map<std::vector<int>, int> kinds;
    g.kind.assign(static_cast<size_t>(g.n), 0);
    for (int i = 0; i < g.n; ++i) {
        const auto first = g.feat.begin() + static_cast<std::ptrdiff_t>(i) * g.dims;
        g.kind[static_cast<size_t>(i)] =
            kinds.try_emplace(std::vector<int>(first, first + g.textDims), static_cast<int>(kinds.size()))
                .first->second;
    }
    g.nameCnt.assign(static_cast<size_t>(groups + 1) * B, 0);
    for (int i = 0; i < g.n; ++i)
        if (g.sameName[static_cast<size_t>(i)])
            ++g.nameCnt[static_cast<size_t>(g.sameName[static_cast<size_t>(i)]) * B +
                        g.cls[static_cast<size_t>(i)]];
    return true;
}

// Visits the movable students in the given order, each time making the best exchange of the
// student with a movable student of another class while one lowers the cost, until a whole pass
// finds none or the work runs out. Returns the number of exchanges made.
int descend(Grade& g, const std::vector<int>& order, long long& work) {
    int made = 0;
    for (bool improved = true; improved && work > 0;) {
        improved = false;
        for (const int i : order) {
            double best = -kEps;
            int partner = -1;
            const int a = g.cls[static_cast<size_t>(i)];
            for (const int j : order) {
                if (g.cls[static_cast<size_t>(j)] == a) continue;
                const double d = g.delta(i, j);
                if (d < best && g.namesAllow(i, j)) {
                    best = d;
                    partner = j;
                }
            }
            work -= static_cast<long long>(order.size());
            if (partner >= 0) {
                g.exchange(i, partner);
                ++made;
                improved = true;
            }
            if (work <= 0) break;
        }
    }
    return made;
}

// For every movable student (in `order`), the k movable students most like it: the same text values
// where possible, then the nearest scores, higher-priority items weighing more. Exchanges with them
// change the balance only a little, which is what the search needs once it is close.
std::vector<int> neighbours(const Grade& g, const std::vector<int>& order, int k) {
    const int m = static_cast<int>(order.size());
    k = std::min(k, m - 1);
    std::vector<int> near;
    if (k <= 0) return near;
    near.reserve(static_cast<size_t>(m) * k);
    std::vector<std::pair<double, int>> dist(static_cast<size_t>(m));
    for (const int i : order) {
        for (int x = 0; x < m; ++x) {
            const int j = order[static_cast<size_t>(x)];
            double d = 0.0;
            for (int s = 0; s < g.scores; ++s) {
                const size_t oi = static_cast<size_t>(i) * g.scores + s,
                             oj = static_cast<size_t>(j) * g.scores + s;
                const double diff = g.scoreW[static_cast<size_t>(s)] * (g.val[oi] - g.val[oj]);
                d += diff * diff + (g.has[oi] != g.has[oj] ? 1e8 : 0.0);
            }
            for (int t = 0; t < g.dims; ++t)
                if (g.feat[static_cast<size_t>(i) * g.dims + t] !=
                    g.feat[static_cast<size_t>(j) * g.dims + t])
                    d += g.featW[static_cast<size_t>(std::max(g.feat[static_cast<size_t>(i) * g.dims + t],
                                                              g.feat[static_cast<size_t>(j) * g.dims + t]))] *
                         1000.0;
            dist[static_cast<size_t>(x)] = {j == i ? 1e300 : d, j};
        }
        std::partial_sort(dist.begin(), dist.begin() + k, dist.end());
        for (int x = 0; x < k; ++x) near.push_back(dist[static_cast<size_t>(x)].second);
    }
    return near;
}

// The finest steps there are for the class averages: exchanges between two classes of students of
// one kind (the same text values, so that no value count changes), one or two at a time. Sweeps
// over the pairs of classes, the worst classes first, taking the best single or double exchange of
// each pair that lowers the cost, until a sweep finds none or the work runs out.
int polishPairs(Grade& g, long long& work) {
    int made = 0;
    const int B = g.B;
    std::vector<std::vector<int>> members(static_cast<size_t>(B));
    for (int i = 0; i < g.n; ++i)
        if (g.movable[static_cast<size_t>(i)])
            members[static_cast<size_t>(g.cls[static_cast<size_t>(i)])].push_back(i);
    std::vector<std::pair<int, int>> pairs;
    for (bool improved = true; improved && work > 0 && !g.evenEnough();) {
        improved = false;
        std::vector<std::pair<double, int>> badness;
        for (int c = 0; c < B; ++c) {
            double bad = 0.0;
            for (int k = 0; k < g.scores; ++k) bad += g.term[static_cast<size_t>(k) * B + c];
            badness.push_back({-bad, c});
        }
        std::sort(badness.begin(), badness.end());
        for (int x = 0; x < B && work > 0; ++x) {
            for (int y = x + 1; y < B && work > 0; ++y) {
                const int a = badness[static_cast<size_t>(x)].second,
                          b = badness[static_cast<size_t>(y)].second;
                pairs.clear();
                for (const int i : members[static_cast<size_t>(a)])
                    for (const int j : members[static_cast<size_t>(b)])
                        if (g.kind[static_cast<size_t>(i)] == g.kind[static_cast<size_t>(j)] &&
                            g.namesAllow(i, j))
                            pairs.push_back({i, j});
                const size_t np = pairs.size();
                std::vector<double> single(np);
                double best = -kEps;
                size_t bp = np, bq = np;
                for (size_t p = 0; p < np; ++p) {
                    single[p] = g.delta(pairs[p].first, pairs[p].second);
                    if (single[p] < best) {
                        best = single[p];
                        bp = p;
                        bq = np;
                    }
                }
                for (size_t p = 0; p < np; ++p) {
                    const auto [i, j] = pairs[p];
                    g.exchange(i, j);
                    for (size_t q = p + 1; q < np; ++q) {
                        const auto [u, v] = pairs[q];
                        if (u == i || v == j) continue;
                        const double d = single[p] + g.delta(u, v);
                        if (d < best && g.namesAllow(u, v)) {
                            best = d;
                            bp = p;
                            bq = q;
                        }
                    }
                    g.exchange(j, i);
                }
                work -= static_cast<long long>(np * np / 2 + np + 1);
                if (bp == np) continue;
                for (const size_t p : {bp, bq}) {
                    if (p == np) continue;
                    const auto [i, j] = pairs[p];
                    g.exchange(i, j);
                    std::replace(members[static_cast<size_t>(a)].begin(),
                                 members[static_cast<size_t>(a)].end(), i, j);
                    std::replace(members[static_cast<size_t>(b)].begin(),
                                 members[static_cast<size_t>(b)].end(), j, i);
                    ++made;
                }
                improved = true;
                if (g.evenEnough()) return made;
            }
        }
    }
    return made;
}

}  // namespace

DeepBalanceResult deepBalance(const WorkingSet& ws, Database& db, int jiId, RandomSource& random) {
    DeepBalanceResult result;
    Grade g;
    std::vector<int> banOf;
    if (!loadGrade(ws, db, jiId, g, banOf)) return result;

    std::vector<int> order;
    for (int i = 0; i < g.n; ++i)
        if (g.movable[static_cast<size_t>(i)]) order.push_back(i);
    result.movable = static_cast<int>(order.size());
    g.setSharp(kSharp);
    result.costBefore = result.costAfter = g.cost();
    // A grade already as even as the balance line can show stays as it is.
    if (order.size() < 2 || g.evenEnough()) return result;
    const std::vector<int> start = g.cls;

    const long long m = static_cast<long long>(order.size());
    auto pick = [&] { return order[static_cast<size_t>(random.draw(static_cast<int>(m)) - 1)]; };
    const std::vector<int> near = neighbours(g, order, kNear);
    const int k = static_cast<int>(near.size() / order.size());
    std::vector<int> slot(static_cast<size_t>(g.n), -1);
    for (size_t x = 0; x < order.size(); ++x) slot[static_cast<size_t>(order[x])] = static_cast<int>(x);

    // The starting temperature follows the typical cost of a worsening exchange in this grade.
    double uphill = 0.0;
    int ups = 0;
    for (int x = 0; x < 400; ++x) {
        const int i = pick(), j = pick();
        if (g.cls[static_cast<size_t>(i)] == g.cls[static_cast<size_t>(j)]) continue;
        const double d = g.delta(i, j);
        if (d > 0) {
            uphill += d;
            ++ups;
        }
    }
    const double heat = ups ? kStartHeat * uphill / ups : 1.0;

    g.setSharp(kSharp);
    Grade best = g;
    long long polishWork = kPolishWork;
    double t0 = heat;
    for (int round = 0; round < kRounds; ++round) {
        // Annealing over drawn exchanges, half of them with a student much like the first: at
        // first worse ones are taken often enough to leave the local optimum, later hardly ever.
        // Each round after the first starts from the best so far, less hot.
        g.setSharp(0.0);
        const long long proposals = std::min(kProposalsPerStudent * m, kProposalCap);
        const int stages = 1000;
        const long long perStage = std::max(1LL, proposals / stages);
        constexpr int kScale = 1 << 20;
        for (int stage = 0; stage < stages; ++stage) {
            // Cools geometrically from t0 to t0 * kEndHeat.
            const double t = t0 * expNeg(kCooling * stage / stages);
            for (long long p = 0; p < perStage; ++p) {
                const int i = pick();
                const int j = k > 0 && random.draw(2) == 1
                                  ? near[static_cast<size_t>(slot[static_cast<size_t>(i)]) * k +
                                         static_cast<size_t>(random.draw(k) - 1)]
                                  : pick();
                if (g.cls[static_cast<size_t>(i)] == g.cls[static_cast<size_t>(j)]) continue;
                const double d = g.delta(i, j);
                if (d > 0) {
                    if (d > 30.0 * t) continue;
                    if (random.draw(kScale) > expNeg(d / t) * kScale) continue;
                }
                if (g.namesAllow(i, j)) g.exchange(i, j);
            }
        }
        // Down to the nearest local optimum, then the fine steps.
        long long work = std::min(m * m, kDescentWork);
        descend(g, order, work);
        g.setSharp(kSharp);
        polishPairs(g, polishWork);
        if (g.cost() < best.cost() - kEps)
            best = g;
        else
            g = best;
        if (best.evenEnough()) break;
        t0 *= kReheat;
    }
    g = best;
    result.costAfter = g.cost();

    Transaction tx(db);
    for (int i = 0; i < g.n; ++i) {
        if (g.cls[static_cast<size_t>(i)] == start[static_cast<size_t>(i)]) continue;
        db.exec(QStringLiteral("update stu set banId=? where stuId=?"),
                {banOf[static_cast<size_t>(g.cls[static_cast<size_t>(i)])], g.id[static_cast<size_t>(i)]});
        ++result.moved;
    }
    tx.commit();
    return result;
}

}  // namespace qhfb
