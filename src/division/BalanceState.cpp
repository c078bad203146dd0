#include "division/BalanceState.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <thread>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "division/CandidateSort.h"
#include "division/CpuFeatures.h"
#include "division/HelperThread.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {
const QString kInSchool = QStringLiteral("((state=0) or (state is NULL))");

// Round to nearest, halves to even. Below 2^52 adding and taking away 2^52 rounds exactly so (in the
// default rounding mode), without a library call in the innermost loop.
inline std::int64_t roundToInt(double x) {
    constexpr double kShift = 4503599627370496.0;  // 2^52
    if (x >= 0 && x < kShift) {
        const double shifted = x + kShift;
        return static_cast<std::int64_t>(shifted - kShift);
    }
    return static_cast<std::int64_t>(std::nearbyint(x));
}
inline std::int64_t absl(std::int64_t x) { return x < 0 ? -x : x; }
inline int ceilShare(int count, int classes) { return (count + classes - 1) / classes; }

// Layer bits of a student: 1 top-10, 2 top-20, 4 bottom.
inline unsigned layerBits(int v, int top10, int top20, int bottom10) {
    return (v >= top10 ? 1u : 0u) | (v >= top20 ? 2u : 0u) | (v <= bottom10 ? 4u : 0u);
}

// Which kind of cost a table serves; they differ in the outline penalty and the text unit.
enum class CostKind { Grade, Line };
}  // namespace

// Per-call tables of one grade from which the cost of any swap of two of its students follows in
// O(items): only the two classes of a swap change, so every other class enters through the largest
// and smallest of the other classes' averages and through the deviation sum of the text items.
struct BalanceState::PairTables {
    struct Score {
        int f;
        double w;
        std::vector<int> sum, cnt;                 // by class position
        std::vector<double> othersMax, othersMin;  // [pa * (B + 1) + pb]: classes other than pa, pb
        std::vector<double> avg;                   // by class position
        std::vector<int> byAvg;                    // class positions, highest average first
        std::vector<unsigned char> leave, arrive;  // outline tests by class position (layer bits)
        int top10, top20, bottom10;                // the grade's lines
        // The class average after its sum changes by d.
        double averageAfter(int k, int count, int d) const {
            return count > 0 ? static_cast<double>(sum[k] + d) / count : 0.0;
        }
    };
    struct Text {
        int f;
        double w;
        int values;
        std::int64_t total;                  // deviation sum over the grade
        std::vector<std::int64_t> up, down;  // [k * (values + 1) + v]: change when one joins / leaves
    };
    int B = 0;
    CostKind kind = CostKind::Grade;
    std::vector<Score> scores;
    std::vector<Text> texts;

    // Per-student data of the students taking part, by their place in `stu`.
    std::vector<int> stu, pos;
    std::vector<int> sv;            // [i * scores + si]
    std::vector<unsigned char> sl;  // layer bits, same index
    std::vector<int> tv;            // [i * texts + ti]

    // Adds n students, written in place.
    void addStudents(const BalanceState& st, const int* s, size_t n) {
        const size_t ns = scores.size(), nt = texts.size(), at = stu.size();
        stu.resize(at + n);
        pos.resize(at + n);
        sv.resize((at + n) * ns);
        sl.resize((at + n) * ns);
        tv.resize((at + n) * nt);
        for (size_t k = 0; k < n; ++k) {
            const size_t i = at + k;
            const int* values = st.stuVal[s[k]];
            stu[i] = s[k];
            pos[i] = st.ws_.banXu[st.stuBan[s[k]]];
            for (size_t si = 0; si < ns; ++si) {
                const Score& sc = scores[si];
                const int v = values[sc.f];
                sv[i * ns + si] = v;
                sl[i * ns + si] = static_cast<unsigned char>(layerBits(v, sc.top10, sc.top20, sc.bottom10));
            }
            for (size_t ti = 0; ti < nt; ++ti) tv[i * nt + ti] = values[texts[ti].f];
        }
    }

    // The score term of item si for the swap of stu[i1] (class position pa) and stu[i2] (pb): the
    // spread of all class averages after the swap, times the penalty when a layer goes out of line.
    std::int64_t scoreTerm(size_t si, int i1, int i2, int pa, int pb, size_t pairIdx,
                           std::int64_t penalty) const {
        const size_t ns = scores.size();
        const Score& sc = scores[si];
        const int v1 = sv[i1 * ns + si], v2 = sv[i2 * ns + si];
        const double na = sc.averageAfter(pa, sc.cnt[pa], v2 - v1);
        const double nb = sc.averageAfter(pb, sc.cnt[pb], v1 - v2);
        double hi = sc.othersMax[pairIdx], lo = sc.othersMin[pairIdx];
        if (na > hi) hi = na;
        if (nb > hi) hi = nb;
        if (na < lo) lo = na;
        if (nb < lo) lo = nb;
        std::int64_t term = absl(roundToInt((hi - lo) * 1000.0 * sc.w));
        const unsigned l1 = sl[i1 * ns + si], l2 = sl[i2 * ns + si];
        if ((l1 & ~l2 & sc.leave[pa] & sc.arrive[pb]) || (l2 & ~l1 & sc.leave[pb] & sc.arrive[pa]))
            term *= penalty;
        return term;
    }

    // The deviation sum of text item ti over the grade after the same swap.
    std::int64_t textDeviation(size_t ti, int i1, int i2, int pa, int pb) const {
        const size_t nt = texts.size();
        const Text& t = texts[ti];
        const int v1 = tv[i1 * nt + ti], v2 = tv[i2 * nt + ti];
        std::int64_t d = t.total;
        if (v1 != v2) {
            const size_t w = static_cast<size_t>(t.values) + 1;
            if (v1 >= 1 && v1 <= t.values) d += t.down[pa * w + v1] + t.up[pb * w + v1];
            if (v2 >= 1 && v2 <= t.values) d += t.up[pa * w + v2] + t.down[pb * w + v2];
        }
        return d;
    }

    // The cost of the pair, or false as soon as it is sure to exceed `limit`; rest[k] is a lower
    // bound of the terms from item k on (scores first, then texts).
    bool costWithin(int i1, int i2, const std::int64_t* rest, std::int64_t limit, std::int64_t& out) const {
        const int pa = pos[i1], pb = pos[i2];
        const size_t ns = scores.size(), nt = texts.size();
        std::int64_t total = 0;
        const size_t pairIdx = static_cast<size_t>(pa) * (B + 1) + pb;
        for (size_t si = 0; si < ns; ++si) {
            total += scoreTerm(si, i1, i2, pa, pb, pairIdx, 100);
            if (total + rest[si + 1] > limit) return false;
        }
        for (size_t ti = 0; ti < nt; ++ti) {
            const Text& t = texts[ti];
            const std::int64_t d = textDeviation(ti, i1, i2, pa, pb);
            total += roundToInt(t.w * static_cast<double>(d));
            if (total + rest[ns + ti + 1] > limit) return false;
        }
        out = total;
        return true;
    }

    // The costs (whole-grade kind) of stu[i] with every later student of another class, in order,
    // into out; returns how many. The same arithmetic as cost(), with everything of stu[i] hoisted.
    size_t costRow(int i, std::int64_t* out) const {
        constexpr size_t kMax = 16;
        const size_t ns = scores.size(), nt = texts.size();
        const int m = static_cast<int>(stu.size());
        const int pa = pos[i];
        size_t n = 0;
        if (ns > kMax || nt > kMax) {
            for (int i2 = i + 1; i2 < m; ++i2)
                if (pos[i2] != pa) out[n++] = cost(i, i2);
            return n;
        }
        const size_t width = static_cast<size_t>(B) + 1;
        int v1[kMax], ca[kMax];
        unsigned l1[kMax], leaveA[kMax], arriveA[kMax];
        const double *maxRow[kMax], *minRow[kMax];
        for (size_t si = 0; si < ns; ++si) {
            const Score& sc = scores[si];
            v1[si] = sv[i * ns + si];
            l1[si] = sl[i * ns + si];
            ca[si] = sc.cnt[pa];
            leaveA[si] = sc.leave[pa];
            arriveA[si] = sc.arrive[pa];
            maxRow[si] = sc.othersMax.data() + pa * width;
            minRow[si] = sc.othersMin.data() + pa * width;
        }
        int tv1[kMax];
        const std::int64_t *downA[kMax], *upA[kMax];
        for (size_t ti = 0; ti < nt; ++ti) {
            const Text& t = texts[ti];
            const size_t vw = static_cast<size_t>(t.values) + 1;
            tv1[ti] = tv[i * nt + ti];
            downA[ti] = t.down.data() + pa * vw;
            upA[ti] = t.up.data() + pa * vw;
        }
        for (int i2 = i + 1; i2 < m; ++i2) {
            const int pb = pos[i2];
            if (pb == pa) continue;
            std::int64_t total = 0;
            const int* v2s = sv.data() + static_cast<size_t>(i2) * ns;
            const unsigned char* l2s = sl.data() + static_cast<size_t>(i2) * ns;
            for (size_t si = 0; si < ns; ++si) {
                const Score& sc = scores[si];
                const int v2 = v2s[si];
                const double na = sc.averageAfter(pa, ca[si], v2 - v1[si]);
                const double nb = sc.averageAfter(pb, sc.cnt[pb], v1[si] - v2);
                double hi = maxRow[si][pb], lo = minRow[si][pb];
                if (na > hi) hi = na;
                if (nb > hi) hi = nb;
                if (na < lo) lo = na;
                if (nb < lo) lo = nb;
                std::int64_t term = absl(roundToInt((hi - lo) * 1000.0 * sc.w));
                const unsigned l2 = l2s[si];
                if ((l1[si] & ~l2 & leaveA[si] & sc.arrive[pb]) ||
                    (l2 & ~l1[si] & sc.leave[pb] & arriveA[si]))
                    term *= 100;
                total += term;
            }
            const int* t2s = tv.data() + static_cast<size_t>(i2) * nt;
            for (size_t ti = 0; ti < nt; ++ti) {
                const Text& t = texts[ti];
                const int a = tv1[ti], b = t2s[ti];
                std::int64_t d = t.total;
                if (a != b) {
                    const size_t vw = static_cast<size_t>(t.values) + 1;
                    if (a >= 1 && a <= t.values) d += downA[ti][a] + t.up[pb * vw + a];
                    if (b >= 1 && b <= t.values) d += upA[ti][b] + t.down[pb * vw + b];
                }
                total += roundToInt(t.w * static_cast<double>(d));
            }
            out[n++] = total;
        }
        return n;
    }

    std::int64_t cost(int i1, int i2) const {
        const int pa = pos[i1], pb = pos[i2];
        const size_t ns = scores.size(), nt = texts.size();
        const std::int64_t penalty = kind == CostKind::Grade ? 100 : 10;
        std::int64_t total = 0;
        const size_t pairIdx = static_cast<size_t>(pa) * (B + 1) + pb;
        for (size_t si = 0; si < ns; ++si) {
            total += scoreTerm(si, i1, i2, pa, pb, pairIdx, penalty);
        }
        for (size_t ti = 0; ti < nt; ++ti) {
            const Text& t = texts[ti];
            const std::int64_t d = textDeviation(ti, i1, i2, pa, pb);
            total += kind == CostKind::Grade ? roundToInt(t.w * static_cast<double>(d))
                                             : roundToInt(t.w * static_cast<double>(d) * 10.0);
        }
        return total;
    }
};

BalanceState::BalanceState(const WorkingSet& ws, Database& db) : ws_(ws), db_(db) {
    stuBan.assign(static_cast<size_t>(ws_.stuMax) + 1, 0);
    stuFixed.assign(static_cast<size_t>(ws_.stuMax) + 1, 0);
    buildItems();
}

BalanceState::~BalanceState() = default;

double BalanceState::weight(int position) const { return 1 + 0.1 * (ws_.fCount - position); }

void BalanceState::buildItems() {
    items_.clear();
    for (int f = 2; f <= ws_.fCount - 1; ++f) {
        if (ws_.fName[f].isEmpty()) continue;
        const int use = ws_.fUse[f];
        if (use == kUseGender || use == kUseScore || use == kUseText) items_.push_back({f, use, weight(f)});
    }
}

std::vector<int> BalanceState::classesOf(int jiId) const {
    std::vector<int> cls(1, 0);
    if (jiId <= 0 || jiId > ws_.jiMax) return cls;
    for (int k = 1; k <= ws_.jiBanNum[jiId] && k <= ws_.banMax; ++k) cls.push_back(ws_.jiBan[jiId][k]);
    return cls;
}

int BalanceState::valuesInUse(int jiId, int f) const {
    int v = 0;
    if (jiId < 0 || jiId > ws_.jiMax) return 0;
    while (v + 1 <= valueMax && jiValCnt(jiId, f, v + 1) > 0) ++v;
    return v;
}

Candidate BalanceState::best() const {
    if (gpOrder.empty()) return {};
    const int k = gpOrder[0];
    return {gpCost[0], gpStu1[k], gpStu2[k]};
}

void BalanceState::fillNoCandidate() { setSingleBest(0, 0, 0); }

void BalanceState::setSingleBest(std::int64_t cost, int s1, int s2) {
    gpCost.assign(1, cost);
    gpOrder.assign(1, 0);
    gpStu1.assign(1, s1);
    gpStu2.assign(1, s2);
}

void BalanceState::getStuVar(int jiId) {
    const int S = ws_.stuMax, F = ws_.fCount, BM = ws_.banMax;
    stuBan.assign(static_cast<size_t>(S) + 1, 0);
    if (stuFixed.size() != static_cast<size_t>(S) + 1) stuFixed.assign(static_cast<size_t>(S) + 1, 0);
    stuVal.reset(S + 1, F + 1);
    nonEmpty_.reset(S + 1, F + 1);
    notNull_.reset(S + 1, F + 1);
    loaded_.assign(static_cast<size_t>(S) + 1, 0);
    banTop10.reset(BM + 1, F + 1);
    banTop20.reset(BM + 1, F + 1);
    banBottom10.reset(BM + 1, F + 1);
    jiTop10.assign(static_cast<size_t>(F) + 1, 0);
    jiTop20.assign(static_cast<size_t>(F) + 1, 0);
    jiBottom10.assign(static_cast<size_t>(F) + 1, 0);
    valueMax = 0;
    jiLoaded_ = jiId;
    buildItems();
    if (S <= 0 || jiId <= 0 || jiId > ws_.jiMax) return;

    QString sql = QStringLiteral("select stuId,banId");
    std::vector<int> named;
    for (int f = 2; f <= F - 1; ++f) {
        if (ws_.fName[f].isEmpty()) continue;
        sql += QLatin1Char(',') + quoteId(ws_.fName[f]);
        named.push_back(f);
    }
    sql += QStringLiteral(" from stu where (年级=?) and (banId>0) and ") + kInSchool +
           QStringLiteral(" order by stuId");

    std::vector<std::vector<QString>> valueLists(static_cast<size_t>(F) + 1);
    std::vector<QHash<QString, int>> index(static_cast<size_t>(F) + 1);
    for (Query q = db_.query(sql, {ws_.jiName[jiId]}); q.next();) {
        const int s = q.intValue(0);
        const int c = q.intValue(1);
        // A row of a missing class id cannot be counted anywhere; it takes no part.
        if (s <= 0 || s > S || c <= 0 || c > BM) continue;
        stuBan[s] = c;
        loaded_[s] = 1;
        for (size_t k = 0; k < named.size(); ++k) {
            const int f = named[k];
            const int col = static_cast<int>(k) + 2;
            const bool isNull = q.isNull(col);
            const QString text = q.text(col);
            notNull_[s][f] = isNull ? 0 : 1;
            nonEmpty_[s][f] = (isNull || text.isEmpty()) ? 0 : 1;
            const int use = ws_.fUse[f];
            if (use == kUseScore) {
                const int v = q.intValue(col);
                stuVal[s][f] = v;
                const int j = jiId;
                if (v >= ws_.lineTop10[j][f]) ++banTop10[c][f], ++jiTop10[f];
                if (v >= ws_.lineTop20[j][f]) ++banTop20[c][f], ++jiTop20[f];
                if (v <= ws_.lineBottom10[j][f]) ++banBottom10[c][f], ++jiBottom10[f];
            } else if (use == kUseGender || use == kUseText) {
                std::vector<QString>& list = valueLists[f];
                int idx;
                if (text.isEmpty()) {
                    idx = static_cast<int>(list.size()) + 1;  // the first empty slot, left empty
                } else {
                    auto it = index[f].constFind(text);
                    if (it != index[f].constEnd()) {
                        idx = it.value();
                    } else {
                        list.push_back(text);
                        idx = static_cast<int>(list.size());
                        index[f].insert(text, idx);
                    }
                }
                stuVal[s][f] = idx;
                valueMax = std::max(valueMax, idx);
            }
        }
        if (showHook) showHook();
    }
}

void BalanceState::getCount(int jiId) {
    const int S = ws_.stuMax, F = ws_.fCount, BM = ws_.banMax;
    banSum.reset(BM + 1, F + 1);
    banCnt.reset(BM + 1, F + 1);
    jiCnt.reset(ws_.jiMax + 1, F + 1);
    banValCnt.reset(BM + 1, F + 1, valueMax + 1);
    jiValCnt.reset(ws_.jiMax + 1, F + 1, valueMax + 1);
    if (jiId != jiLoaded_) return;
    // The same figures as grouping the grade's rows by class: head counts, score sums and counts
    // of non-NULL scores; text items count every student of the class.
    for (int s = 1; s <= S; ++s) {
        if (!loaded_[s]) continue;
        const int c = stuBan[s];
        ++banSum[c][1];
        for (const Item& it : items_) {
            if (it.use == kUseScore) {
                banSum[c][it.f] += stuVal[s][it.f];
                if (notNull_[s][it.f]) ++banCnt[c][it.f];
            } else {
                ++banCnt[c][it.f];
            }
        }
    }
    for (int c = 1; c <= BM; ++c) {
        const int j = ws_.banJi[c];
        for (const Item& it : items_) jiCnt[j][it.f] += banCnt[c][it.f];
    }
    for (int s = 1; s <= S; ++s) {
        if (!loaded_[s]) continue;
        for (const Item& it : items_) {
            if (it.use == kUseScore) continue;
            ++banValCnt(stuBan[s], it.f, stuVal[s][it.f]);
            ++jiValCnt(ws_.stuJi[s], it.f, stuVal[s][it.f]);
        }
    }
}

void BalanceState::getJiSum(int jiId) {
    const int F = ws_.fCount;
    jiSum.assign(static_cast<size_t>(F) + 1, 0);
    if (banSum.rows() == 0) return;
    for (int c = 1; c <= ws_.banMax; ++c) {
        if (ws_.banJi[c] != jiId) continue;
        for (int f = 1; f <= F; ++f) jiSum[f] += banSum[c][f];
    }
}

bool BalanceState::isOutLine(int s1, int s2, int fieldXu) const {
    const int a = stuBan[s1], b = stuBan[s2];
    if (a <= 0 || a > ws_.banMax || b <= 0 || b > ws_.banMax) return false;
    const int j = ws_.banJi[a];
    const int B = j > 0 ? ws_.jiBanNum[j] : 0;
    if (B <= 0) return false;
    const int f = fieldXu;
    const unsigned l1 =
        layerBits(stuVal[s1][f], ws_.lineTop10[j][f], ws_.lineTop20[j][f], ws_.lineBottom10[j][f]);
    const unsigned l2 =
        layerBits(stuVal[s2][f], ws_.lineTop10[j][f], ws_.lineTop20[j][f], ws_.lineBottom10[j][f]);
    if ((l1 & 1) && !(l2 & 1) && banTop10[a][f] - 1 < jiTop10[f] / B &&
        banTop10[b][f] + 1 > ceilShare(jiTop10[f], B))
        return true;
    if ((l1 & 2) && !(l2 & 2) && banTop20[a][f] - 1 < jiTop20[f] / B &&
        banTop20[b][f] + 1 > ceilShare(jiTop20[f], B))
        return true;
    if ((l1 & 4) && !(l2 & 4) && banBottom10[a][f] - 1 < jiBottom10[f] / B &&
        banBottom10[b][f] + 1 > jiBottom10[f] / B)
        return true;
    return false;
}

void BalanceState::loadNonEmpty(int stuId) {
    // A student the grade's load did not read: look at its row as stored.
    QString sql = QStringLiteral("select stuId");
    std::vector<int> named;
    for (int f = 2; f <= ws_.fCount - 1; ++f) {
        if (ws_.fName[f].isEmpty()) continue;
        sql += QLatin1Char(',') + quoteId(ws_.fName[f]);
        named.push_back(f);
    }
    sql += QStringLiteral(" from stu where stuId=?");
    for (int f = 0; f <= ws_.fCount; ++f) nonEmpty_[stuId][f] = 0;
    Query q = db_.query(sql, {stuId});
    if (!q.next()) return;
    for (size_t k = 0; k < named.size(); ++k) {
        const int col = static_cast<int>(k) + 1;
        nonEmpty_[stuId][named[k]] = (q.isNull(col) || q.text(col).isEmpty()) ? 0 : 1;
    }
}

void BalanceState::chnStuBan(int stuId, int frmBan, int toBan) {
    if (stuId <= 0 || stuId > ws_.stuMax) return;
    stuBan[stuId] = toBan;
    if (frmBan < 0 || frmBan > ws_.banMax || toBan < 0 || toBan > ws_.banMax || banCnt.rows() == 0) return;
    if (!loaded_[stuId]) loadNonEmpty(stuId);
    const int jf = ws_.banJi[frmBan], jt = ws_.banJi[toBan];
    for (int f = 2; f <= ws_.fCount - 1; ++f) {
        if (ws_.fName[f].isEmpty() || !nonEmpty_[stuId][f]) continue;
        --banCnt[frmBan][f];
        --jiCnt[jf][f];
        ++banCnt[toBan][f];
        ++jiCnt[jt][f];
    }
    for (const Item& it : items_) {
        const int f = it.f;
        const int v = stuVal[stuId][f];
        if (it.use == kUseScore) {
            banSum[frmBan][f] -= v;
            banSum[toBan][f] += v;
            if (v >= ws_.lineTop10[jf][f]) --banTop10[frmBan][f], ++banTop10[toBan][f];
            if (v >= ws_.lineTop20[jf][f]) --banTop20[frmBan][f], ++banTop20[toBan][f];
            if (v <= ws_.lineBottom10[jf][f]) --banBottom10[frmBan][f], ++banBottom10[toBan][f];
        } else if (v >= 0 && v <= valueMax) {
            --banValCnt(frmBan, f, v);
            ++banValCnt(toBan, f, v);
        }
    }
}

namespace {
struct MinTally {
    std::int64_t min = std::numeric_limits<std::int64_t>::max();
    std::int64_t count = 0;
    std::int64_t first = -1;
    void add(std::int64_t c, std::int64_t idx) {
        if (c < min) {
            min = c;
            count = 1;
            first = idx;
        } else if (c == min) {
            ++count;
            first = std::min(first, idx);
        }
    }
    void merge(const MinTally& o) {
        if (o.count == 0) return;
        if (o.min < min) {
            *this = o;
        } else if (o.min == min) {
            count += o.count;
            first = std::min(first, o.first);
        }
    }
};

// How many equally cheapest pairs among `pairs` the tie rule follows through its passes instead of
// carrying an order along: following one costs a search in its block per pass, carrying the order
// a move per entry moved.
inline std::int64_t mostFollowed(std::int64_t pairs) { return std::max<std::int64_t>(16, pairs / 256); }

// The same, also keeping the places of the least cost while there are at most maxPlaces of them.
struct LeastTally : MinTally {
    std::int64_t maxPlaces = 0;
    std::vector<int> places;
    explicit LeastTally(std::int64_t most = 0) : maxPlaces(most) {}
    void add(std::int64_t c, std::int64_t idx) {
        if (c > min) return;
        if (c < min) places.clear();
        MinTally::add(c, idx);
        if (count <= maxPlaces) places.push_back(static_cast<int>(idx));
    }
    void merge(const LeastTally& o) {
        if (o.count == 0) return;
        if (o.min < min) {
            *this = o;
        } else if (o.min == min) {
            MinTally::merge(o);
            places.insert(places.end(), o.places.begin(), o.places.end());
        }
    }
    bool placesKept() const { return count <= maxPlaces; }
};

// The tie rule's winner over 32-bit costs: the equally cheapest pairs are followed through the
// passes while they are few, else an order is carried along in `order`.
int narrowTieWinner(BigVector<std::int32_t>& cost, const LeastTally& tally, BigVector<int>& order, int threads,
                    const FirstPassCounts* counts) {
    return tally.placesKept() ? quickSortFirstOfLeast(cost, tally.places, threads, kParallelPassFrom, counts)
                              : quickSortFirstOfFresh(cost, order, threads, kParallelPassFrom, counts);
}
}  // namespace

void BalanceState::buildTables(PairTables& t, int jiId, bool lineCost) const {
    t.kind = lineCost ? CostKind::Line : CostKind::Grade;
    const std::vector<int> cls = classesOf(jiId);
    const int B = static_cast<int>(cls.size()) - 1;
    t.B = B;
    const int shareOf = jiId > 0 && jiId <= ws_.jiMax ? ws_.jiBanNum[jiId] : 0;
    const int Bs = shareOf > 0 ? shareOf : 1;
    const size_t width = static_cast<size_t>(B) + 1;
    const double inf = std::numeric_limits<double>::infinity();
    // Tables kept from an earlier call are filled again in place, without new memory.
    size_t scoresMade = 0, textsMade = 0;
    t.stu.clear();
    t.pos.clear();
    t.sv.clear();
    t.sl.clear();
    t.tv.clear();
    for (const Item& it : items_) {
        const int f = it.f;
        if (it.use == kUseScore) {
            if (t.scores.size() <= scoresMade) t.scores.emplace_back();
            PairTables::Score& sc = t.scores[scoresMade++];
            sc.f = f;
            sc.w = it.w;
            sc.sum.assign(width, 0);
            sc.cnt.assign(width, 0);
            std::vector<double> avg(width, 0.0);
            sc.leave.assign(width, 0);
            sc.arrive.assign(width, 0);
            const int t10 = jiTop10[f] / Bs, c10 = ceilShare(jiTop10[f], Bs);
            const int t20 = jiTop20[f] / Bs, c20 = ceilShare(jiTop20[f], Bs);
            const int tb = jiBottom10[f] / Bs;
            for (int k = 1; k <= B; ++k) {
                const int c = cls[k];
                sc.sum[k] = banSum[c][f];
                sc.cnt[k] = banCnt[c][f];
                avg[k] = sc.cnt[k] > 0 ? static_cast<double>(sc.sum[k]) / sc.cnt[k] : 0.0;
                sc.leave[k] = static_cast<unsigned char>((banTop10[c][f] - 1 < t10 ? 1 : 0) |
                                                         (banTop20[c][f] - 1 < t20 ? 2 : 0) |
                                                         (banBottom10[c][f] - 1 < tb ? 4 : 0));
                sc.arrive[k] = static_cast<unsigned char>((banTop10[c][f] + 1 > c10 ? 1 : 0) |
                                                          (banTop20[c][f] + 1 > c20 ? 2 : 0) |
                                                          (banBottom10[c][f] + 1 > tb ? 4 : 0));
            }
            // The three highest and lowest classes are enough to know the extremes without any two.
            std::vector<int> byAvg(static_cast<size_t>(B));
            std::iota(byAvg.begin(), byAvg.end(), 1);
            std::stable_sort(byAvg.begin(), byAvg.end(), [&](int x, int y) { return avg[x] > avg[y]; });
            const size_t keep = std::min<size_t>(3, byAvg.size());
            sc.avg = avg;
            sc.byAvg = byAvg;
            sc.othersMax.assign(width * width, -inf);
            sc.othersMin.assign(width * width, inf);
            for (int pa = 1; pa <= B; ++pa) {
                for (int pb = 1; pb <= B; ++pb) {
                    for (size_t q = 0; q < keep; ++q) {
                        const int k = byAvg[q];
                        if (k != pa && k != pb) {
                            sc.othersMax[pa * width + pb] = avg[k];
                            break;
                        }
                    }
                    for (size_t q = 0; q < keep; ++q) {
                        const int k = byAvg[byAvg.size() - 1 - q];
                        if (k != pa && k != pb) {
                            sc.othersMin[pa * width + pb] = avg[k];
                            break;
                        }
                    }
                }
            }
            sc.top10 = ws_.lineTop10.at(jiId, f);
            sc.top20 = ws_.lineTop20.at(jiId, f);
            sc.bottom10 = ws_.lineBottom10.at(jiId, f);

        } else {
            if (t.texts.size() <= textsMade) t.texts.emplace_back();
            PairTables::Text& tx = t.texts[textsMade++];
            tx.f = f;
            tx.w = it.w;
            tx.values = valuesInUse(jiId, f);
            tx.total = 0;
            const size_t vw = static_cast<size_t>(tx.values) + 1;
            tx.up.assign(width * vw, 0);
            tx.down.assign(width * vw, 0);
            const std::int64_t unit = lineCost ? 1 : 1000;
            const int jc = jiCnt[jiId][f];
            for (int k = 1; k <= B; ++k) {
                const int c = cls[k];
                for (int v = 1; v <= tx.values; ++v) {
                    const double e =
                        static_cast<double>(static_cast<std::int64_t>(jiValCnt(jiId, f, v)) * banCnt[c][f]) /
                        jc;
                    const std::int64_t r = lineCost ? roundToInt(e) : roundToInt(e * 1000);
                    const std::int64_t n = banValCnt(c, f, v);
                    const std::int64_t dev = absl(r - unit * n);
                    tx.total += dev;
                    tx.up[k * vw + v] = absl(r - unit * (n + 1)) - dev;
                    tx.down[k * vw + v] = absl(r - unit * (n - 1)) - dev;
                }
            }
        }
    }
    t.scores.resize(scoresMade);
    t.texts.resize(textsMade);
}

namespace {

constexpr double kShift52 = 4503599627370496.0;  // 2^52
constexpr std::int64_t kShift52Bits = 0x4330000000000000;

// One score item's term for stu[i] (class pa) against every later student, in plain loops over
// arrays so that the compiler can cost several pairs at once. The arithmetic is the same, step for
// step, as the single-pair cost: the same sums, the same division, the same rounding.
struct ScoreColumn {
    const double* v;         // the score of each student
    const double* classSum;  // the sum of the student's class
    const double* classCnt;  // the count of the student's class (1 where it is 0 or less)
    const std::int64_t* cntPositive;
    // Its part of the outline test: (not in a layer & its class is full there) in bits 0-2,
    // (in a layer & its class would fall short without it) in bits 3-5.
    const std::int64_t* outline;
    const std::int64_t* pos;  // the class position of each student
};

// What the row's own student brings. The other classes' highest average, against a partner of
// class pb, is hiMain unless pb is hiClass, then hiAlt; the lowest likewise.
struct ScoreRow {
    std::int64_t hiClass, loClass;
    double hiMain, hiAlt, loMain, loAlt;
    double sumA, v1, countA;
    bool countAPositive;
    std::int64_t outlineMask;  // the row's side of the outline test, matching ScoreColumn::outline
    double w;
    std::int64_t penaltyLess1;  // the term is multiplied by 1 + this where a layer goes out of line
};

// Both averages are divided on every lane (the counts are at least 1 there) and masked after, and
// the selects are written as bit masks, so the loop has no branch and vectorises; every lane still
// does exactly the single-pair arithmetic.
// The first item stores its terms, the others add theirs. kAllCounted: every class has a score of
// the item, so no average is 0 by default and nothing needs masking.
template <bool kFirst, bool kAllCounted>
inline __attribute__((always_inline)) void scoreTerms(int from, int to, const ScoreColumn& col, const ScoreRow& row,
                                                      std::int64_t* __restrict cost) {
    const double* __restrict v = col.v;
    const double* __restrict classSum = col.classSum;
    const double* __restrict classCnt = col.classCnt;
    const std::int64_t* __restrict cntPositive = col.cntPositive;
    const std::int64_t* __restrict outline = col.outline;
    const std::int64_t* __restrict pos = col.pos;
    const double v1 = row.v1, countA = row.countA, w = row.w;
    const double sumAMinusV1 = row.sumA - v1;
    const std::int64_t maskA = row.countAPositive ? -1 : 0;
    const std::int64_t hiClass = row.hiClass, loClass = row.loClass, outlineMask = row.outlineMask;
    const std::int64_t penaltyLess1 = row.penaltyLess1;
    const double hiMain = row.hiMain, hiAlt = row.hiAlt, loMain = row.loMain, loAlt = row.loAlt;
    for (int k = from; k < to; ++k) {
        const double v2 = v[k];
        const double qa = (sumAMinusV1 + v2) / countA;
        const double qb = (classSum[k] - v2 + v1) / classCnt[k];
        std::int64_t qaBits, qbBits;
        std::memcpy(&qaBits, &qa, sizeof qaBits);
        std::memcpy(&qbBits, &qb, sizeof qbBits);
        if constexpr (!kAllCounted) {
            qaBits &= maskA;
            qbBits &= -cntPositive[k];
        }
        double na, nb;
        std::memcpy(&na, &qaBits, sizeof na);
        std::memcpy(&nb, &qbBits, sizeof nb);
        const std::int64_t p = pos[k];
        double hi = p == hiClass ? hiAlt : hiMain;
        double lo = p == loClass ? loAlt : loMain;
        hi = na > hi ? na : hi;
        hi = nb > hi ? nb : hi;
        lo = na < lo ? na : lo;
        lo = nb < lo ? nb : lo;
        const double y = (hi - lo) * 1000.0 * w + kShift52;
        std::int64_t bits;
        std::memcpy(&bits, &y, sizeof bits);
        const std::int64_t term = bits - kShift52Bits;
        // x the penalty where a layer goes out of line.
        const std::int64_t mask = -static_cast<std::int64_t>((outline[k] & outlineMask) != 0);
        const std::int64_t value = term * (1 + (penaltyLess1 & mask));
        if constexpr (kFirst)
            cost[k] = value;
        else
            cost[k] += value;
    }
}

__attribute__((optimize("O3"), target_clones("arch=x86-64-v4", "avx2", "default"))) void storeScoreTerms(
    int from, int to, const ScoreColumn& col, const ScoreRow& row, bool allCounted, std::int64_t* __restrict cost) {
    if (allCounted)
        scoreTerms<true, true>(from, to, col, row, cost);
    else
        scoreTerms<true, false>(from, to, col, row, cost);
}

__attribute__((optimize("O3"), target_clones("arch=x86-64-v4", "avx2", "default"))) void addScoreTerms(
    int from, int to, const ScoreColumn& col, const ScoreRow& row, bool allCounted, std::int64_t* __restrict cost) {
    if (allCounted)
        scoreTerms<false, true>(from, to, col, row, cost);
    else
        scoreTerms<false, false>(from, to, col, row, cost);
}

// Adds a text item's term from the table of the current student: index[k] names the cell of
// student k's class and value.
__attribute__((optimize("O3"), target_clones("arch=x86-64-v4", "avx2", "default"))) void addTableTerms(
    int from, int to, const int* index, const std::int64_t* table, std::int64_t* cost) {
    for (int k = from; k < to; ++k) cost[k] += table[index[k]];
}

// Two text items' rows of the current student (first: values 1..w0-1, second: 1..w1-1, each a
// value's classes 1..B side by side in rows of `width`) made into one table over both values, cell
// (a * w1 + b) * width + pb.
__attribute__((optimize("O3"), target_clones("arch=x86-64-v4", "avx2", "default"))) void combineTextRows(
    int w0, int w1, int width, const std::int64_t* __restrict first, const std::int64_t* __restrict second,
    std::int64_t* __restrict out) {
    for (int a = 1; a < w0; ++a)
        for (int b = 1; b < w1; ++b)
            for (int pb = 1; pb < width; ++pb)
                out[(a * w1 + b) * width + pb] = first[a * width + pb] + second[b * width + pb];
}

// The least of cost[from..to), or the largest value where that is empty.
__attribute__((optimize("O3"), target_clones("arch=x86-64-v4", "avx2", "default"))) std::int64_t leastOf(
    const std::int64_t* cost, int from, int to) {
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    for (int k = from; k < to; ++k) least = cost[k] < least ? cost[k] : least;
    return least;
}

struct RowRange {
    std::int64_t min, max;
    std::int64_t pivot;   // the first pass's pivot
    int atLeast, atMost;  // costs at least and at most the pivot
};

// Stores the costs of the pairs with students from..to-1 (score terms in row, text terms looked up
// by each student's cell of table) and widens range by them.
#if defined(__clang__)
// clang clones no function template: its builds (sanitizers, fuzzing) run this one plainly.
#define QHFB_STORE_ROW_CLONES
#else
#define QHFB_STORE_ROW_CLONES __attribute__((optimize("O3"), target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
template <class Cost>
QHFB_STORE_ROW_CLONES void storeRow(
    int from, int to, const std::int64_t* row, const std::int64_t* table, const int* index,
    Cost* __restrict out, RowRange& range) {
    std::int64_t lo = range.min, hi = range.max;
    const std::int64_t pivot = range.pivot;
    int atLeast = 0, atMost = 0;
    for (int k = from; k < to; ++k) {
        const std::int64_t c = row[k] + table[index[k]];
        out[k - from] = static_cast<Cost>(c);
        lo = c < lo ? c : lo;
        hi = c > hi ? c : hi;
        atLeast += c >= pivot;
        atMost += c <= pivot;
    }
    range.min = lo;
    range.max = hi;
    range.atLeast += atLeast;
    range.atMost += atMost;
}

#if defined(__x86_64__)

// Stores the 32-bit costs of a whole row whose text terms are in row already, leaving out the
// students of the own class pa as it goes; returns how many were stored. The same figures as
// storeRow over the pieces between the own class's members.
__attribute__((target("avx512f,avx512vl"))) int storeRowSkippingOwn(int from, int to, int pa, const int* pos,
                                                                     const std::int64_t* row, std::int32_t* out,
                                                                     RowRange& range) {
    const __m256i own = _mm256_set1_epi32(pa);
    const __m512i pivot = _mm512_set1_epi64(range.pivot);
    __m512i lo = _mm512_set1_epi64(range.min), hi = _mm512_set1_epi64(range.max);
    int n = 0, atLeast = 0, atMost = 0, k = from;
    for (; k + 8 <= to; k += 8) {
        const __mmask8 keep =
            _mm256_cmpneq_epi32_mask(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pos + k)), own);
        const __m512i c = _mm512_loadu_si512(row + k);
        lo = _mm512_mask_min_epi64(lo, keep, lo, c);
        hi = _mm512_mask_max_epi64(hi, keep, hi, c);
        atLeast += __builtin_popcount(_mm512_mask_cmpge_epi64_mask(keep, c, pivot));
        atMost += __builtin_popcount(_mm512_mask_cmple_epi64_mask(keep, c, pivot));
        const int kept = __builtin_popcount(keep);
        _mm256_mask_storeu_epi32(out + n, static_cast<__mmask8>((1u << kept) - 1),
                                 _mm256_maskz_compress_epi32(keep, _mm512_maskz_cvtepi64_epi32(0xFF, c)));
        n += kept;
    }
    alignas(64) std::int64_t lows[8], highs[8];
    _mm512_store_si512(lows, lo);
    _mm512_store_si512(highs, hi);
    std::int64_t low = *std::min_element(lows, lows + 8), high = *std::max_element(highs, highs + 8);
    for (; k < to; ++k) {
        if (pos[k] == pa) continue;
        const std::int64_t c = row[k];
        out[n++] = static_cast<std::int32_t>(c);
        low = c < low ? c : low;
        high = c > high ? c : high;
        atLeast += c >= range.pivot;
        atMost += c <= range.pivot;
    }
    range.min = low;
    range.max = high;
    range.atLeast += atLeast;
    range.atMost += atMost;
    return n;
}
#endif

// Every student's columns of one score item for the row loops: its value and its class's figures.
struct ScoreColumns {
    std::vector<double> v, sum, cnt;
    std::vector<std::int64_t> cntPositive, layers, outline;
    ScoreColumn column(const std::int64_t* pos) const {
        return {v.data(), sum.data(), cnt.data(), cntPositive.data(), outline.data(), pos};
    }
};

// The columns of every score item of t's students, their class positions, and per item whether
// every class has a score of it. With order given, column j holds the student at place order[j].
template <class Tables>
void buildScoreColumns(const Tables& t, std::vector<ScoreColumns>& cols, std::vector<std::int64_t>& pos64,
                       std::vector<char>& allCounted, const std::vector<int>* order = nullptr) {
    const size_t ns = t.scores.size();
    const int m = static_cast<int>(t.stu.size());
    cols.resize(ns);
    for (size_t si = 0; si < ns; ++si) {
        const auto& sc = t.scores[si];
        ScoreColumns& c = cols[si];
        c.v.resize(m);
        c.sum.resize(m);
        c.cnt.resize(m);
        c.cntPositive.resize(m);
        c.layers.resize(m);
        c.outline.resize(m);
        for (int i = 0; i < m; ++i) {
            const int from = order ? (*order)[i] : i;
            const int p = t.pos[from];
            c.v[i] = t.sv[from * ns + si];
            c.sum[i] = sc.sum[p];
            c.cnt[i] = sc.cnt[p] > 0 ? sc.cnt[p] : 1;
            c.cntPositive[i] = sc.cnt[p] > 0 ? 1 : 0;
            const std::int64_t l = t.sl[from * ns + si];
            c.layers[i] = l;
            c.outline[i] = (~l & sc.arrive[p] & 7) | ((l & sc.leave[p] & 7) << 3);
        }
    }
    pos64.resize(m);
    for (int i = 0; i < m; ++i) pos64[i] = t.pos[order ? (*order)[i] : i];
    allCounted.assign(ns, 1);
    for (size_t si = 0; si < ns; ++si)
        for (int k = 1; k <= t.B; ++k)
            if (t.scores[si].cnt[k] <= 0) allCounted[si] = 0;
}

// What every row of class pa has in common for one score item: the other classes' extremes, the
// weight and the penalty.
template <class Score>
ScoreRow classFigures(const Score& sc, int B, int pa, CostKind kind) {
    const double inf = std::numeric_limits<double>::infinity();
    // The first two of the three highest (lowest) classes other than the row's own.
    auto firstTwo = [&](bool highest, int& first, int& second) {
        first = second = 0;
        for (int q = 0; q < std::min(3, B); ++q) {
            const int k = sc.byAvg[highest ? q : B - 1 - q];
            if (k == pa) continue;
            (first ? second : first) = k;
            if (second) break;
        }
    };
    int hi1, hi2, lo1, lo2;
    firstTwo(true, hi1, hi2);
    firstTwo(false, lo1, lo2);
    ScoreRow r{};
    r.hiClass = hi1;
    r.hiMain = hi1 ? sc.avg[hi1] : -inf;
    r.hiAlt = hi2 ? sc.avg[hi2] : -inf;
    r.loClass = lo1;
    r.loMain = lo1 ? sc.avg[lo1] : inf;
    r.loAlt = lo2 ? sc.avg[lo2] : inf;
    r.w = sc.w;
    r.penaltyLess1 = kind == CostKind::Grade ? 99 : 9;
    return r;
}

// The figures of every class and score item, [si * (B + 1) + pa], made once for all the rows.
template <class Tables>
std::vector<ScoreRow> allClassFigures(const Tables& t, CostKind kind) {
    const size_t width = static_cast<size_t>(t.B) + 1;
    std::vector<ScoreRow> figures(t.scores.size() * width);
    for (size_t si = 0; si < t.scores.size(); ++si)
        for (int pa = 1; pa <= t.B; ++pa) figures[si * width + pa] = classFigures(t.scores[si], t.B, pa, kind);
    return figures;
}

// What student i (class pa) brings to its row of one score item, over its class's figures.
template <class Score>
ScoreRow rowFigures(const Score& sc, const ScoreRow& ofClass, int pa, const ScoreColumns& c, int i) {
    ScoreRow r = ofClass;
    const std::int64_t layers = c.layers[i];
    r.sumA = c.sum[i];
    r.v1 = c.v[i];
    r.countA = c.cnt[i];
    r.countAPositive = c.cntPositive[i] != 0;
    r.outlineMask = (layers & sc.leave[pa] & 7) | ((~layers & sc.arrive[pa] & 7) << 3);
    return r;
}

// The text term of a student of class pa and value a against one of class pb and value b (b in
// the list); the same arithmetic as the single-pair cost of that kind.
template <class Text>
std::int64_t textTerm(const Text& tx, bool line, int pa, int a, int pb, int b) {
    const size_t vw = static_cast<size_t>(tx.values) + 1;
    std::int64_t d = tx.total;
    if (a != b) {
        if (a >= 1 && a <= tx.values) d += tx.down[pa * vw + a] + tx.up[pb * vw + a];
        d += tx.up[pa * vw + b] + tx.down[pb * vw + b];
    }
    return line ? roundToInt(tx.w * static_cast<double>(d) * 10.0) : roundToInt(tx.w * static_cast<double>(d));
}

// The text term of a student of class pa and value a against each class pb and value b, into
// out[b * (B + 1) + pb] (a value's classes side by side, for loops over classes).
template <class Text>
void fillTextRow(const Text& tx, int B, bool line, int pa, int a, std::int64_t* out) {
    for (int pb = 1; pb <= B; ++pb)
        for (int b = 1; b <= tx.values; ++b) out[b * (B + 1) + pb] = textTerm(tx, line, pa, a, pb, b);
}

// Whether every student's text values lie in their lists, as the text tables need.
template <class Tables>
bool textValuesFit(const Tables& t) {
    const size_t nt = t.texts.size();
    for (size_t ti = 0; ti < nt; ++ti)
        for (size_t i = 0; i < t.stu.size(); ++i)
            if (t.tv[i * nt + ti] < 1 || t.tv[i * nt + ti] > t.texts[ti].values) return false;
    return true;
}

// Each student's cell in the text tables, per text item: its value's row and its class's column,
// b * (B + 1) + pb, as fillTextRow lays them out.
template <class Tables>
std::vector<std::vector<int>> textCells(const Tables& t) {
    const size_t nt = t.texts.size(), m = t.stu.size();
    std::vector<std::vector<int>> cells(nt, std::vector<int>(m));
    for (size_t ti = 0; ti < nt; ++ti)
        for (size_t i = 0; i < m; ++i) cells[ti][i] = t.tv[i * nt + ti] * (t.B + 1) + t.pos[i];
    return cells;
}

// Every row (pa, a) of a text item's whole-grade table, row (pa, a) at out + (pa * vw + a) * cells
// (vw = values + 1, cells = (B + 1) * vw), each as fillTextRow writes it; the same figures, made
// with loops over the classes that the compiler vectorises.
template <class Text>
__attribute__((optimize("O3"))) void fillTextTable(const Text& tx, int B, std::int64_t* out) {
    const size_t vw = static_cast<size_t>(tx.values) + 1, width = static_cast<size_t>(B) + 1;
    const size_t cells = width * vw;
    // The changes of each class, value by value with the classes side by side.
    std::vector<std::int64_t> upByValue(vw * width), downByValue(vw * width);
    for (size_t pb = 1; pb < width; ++pb) {
        for (size_t v = 1; v < vw; ++v) {
            upByValue[v * width + pb] = tx.up[pb * vw + v];
            downByValue[v * width + pb] = tx.down[pb * vw + v];
        }
    }
    const double w = tx.w;
    for (int pa = 1; pa <= B; ++pa) {
        for (int a = 1; a <= tx.values; ++a) {
            std::int64_t* row = out + (pa * vw + a) * cells;
            for (int b = 1; b <= tx.values; ++b) {
                std::int64_t* o = row + b * width;
                if (a == b) {
                    std::fill(o + 1, o + width, roundToInt(w * static_cast<double>(tx.total)));
                    continue;
                }
                const std::int64_t base = tx.total + tx.down[pa * vw + a] + tx.up[pa * vw + b];
                const std::int64_t* __restrict upA = upByValue.data() + a * width;
                const std::int64_t* __restrict downB = downByValue.data() + b * width;
                // Rounded to nearest, halves to even, by adding 2^52, as roundToInt does for
                // 0 <= x < 2^52; a row with any other figure is made again the plain way.
                bool plain = false;
                for (size_t pb = 1; pb < width; ++pb) {
                    const double x = w * static_cast<double>(base + upA[pb] + downB[pb]);
                    plain |= !(x >= 0 && x < kShift52);
                    const double y = x + kShift52;
                    std::int64_t bits;
                    std::memcpy(&bits, &y, sizeof bits);
                    o[pb] = bits - kShift52Bits;
                }
                if (plain)
                    for (size_t pb = 1; pb < width; ++pb)
                        o[pb] = roundToInt(w * static_cast<double>(base + upA[pb] + downB[pb]));
            }
        }
    }
}

}  // namespace

void BalanceState::getGP(int jiId) { getGP(jiId, -1); }

// Every pair's cost in enumeration order (s1 ascending, then s2 ascending), then the pair the
// quicksort leaves at index 0. Returns that pair's code (first * m + second, places in t.stu);
// minCost is its cost.
std::int64_t BalanceState::allPairsWinner(const PairTables& t, std::int64_t& minCost) {
    const int m = static_cast<int>(t.stu.size());
    std::vector<std::int64_t> offs(static_cast<size_t>(m) + 1, 0);
    {
        std::vector<int> later(static_cast<size_t>(t.B) + 1, 0);
        std::vector<std::int64_t> count(static_cast<size_t>(m), 0);
        for (int i = m - 1; i >= 0; --i) {
            count[i] = (m - 1 - i) - later[t.pos[i]];
            ++later[t.pos[i]];
        }
        for (int i = 0; i < m; ++i) offs[i + 1] = offs[i] + count[i];
    }
    const std::int64_t total = offs[m];
    // The quicksort's first pivot is the pair in the middle: costed alone first, so that the rows
    // can count their costs against it while they are stored.
    const std::int64_t middle = total > 0 ? (total - 1) / 2 : 0;
    std::int64_t firstPivot = 0;
    // The two students (places in t.stu) of the pair with this number.
    auto pairAt = [&](std::int64_t number) {
        const int i = static_cast<int>(std::upper_bound(offs.begin(), offs.end(), number) - offs.begin()) - 1;
        std::int64_t rest = number - offs[i];
        int i2 = i + 1;
        for (;; ++i2) {
            if (t.pos[i2] == t.pos[i]) continue;
            if (rest == 0) break;
            --rest;
        }
        return std::pair{i, i2};
    };
    if (total > 0) {
        const auto [i, i2] = pairAt(middle);
        firstPivot = t.cost(i, i2);
    }
    FirstPassCounts firstPass;
    firstPass.blockStart.assign(offs.begin(), offs.end());
    firstPass.atLeast.assign(static_cast<size_t>(m), 0);
    firstPass.atMost.assign(static_cast<size_t>(m), 0);
    if (total > std::numeric_limits<int>::max()) throw std::length_error("too many pairs");
    std::vector<ScoreColumns> cols;
    std::vector<std::int64_t> pos64;
    std::vector<char> allCounted;
    buildScoreColumns(t, cols, pos64, allCounted);
    const std::vector<ScoreRow> ofClass = allClassFigures(t, CostKind::Grade);
    const size_t ns = t.scores.size(), nt = t.texts.size();
    const int B = t.B;
    const size_t width = static_cast<size_t>(B) + 1;
    const bool tablesFit = textValuesFit(t);
    const std::vector<std::vector<int>> textIndex = textCells(t);
    // Kept from round to round: fresh tables of this size would cost page faults every round.
    if (textTables_.size() < nt) textTables_.resize(nt);
    std::vector<const std::int64_t*> textTables(nt, nullptr);
    for (size_t ti = 0; ti < nt && tablesFit; ++ti) {
        const auto& tx = t.texts[ti];
        const size_t cells = width * (static_cast<size_t>(tx.values) + 1);
        if (cells * cells > (size_t{1} << 22)) continue;
        std::vector<std::int64_t>& table = textTables_[ti];
        if (table.size() < cells * cells) table.resize(cells * cells);
        fillTextTable(tx, B, table.data());
        textTables[ti] = table.data();
    }
    std::vector<std::vector<int>> members(width);
    for (int i = 0; i < m; ++i) members[t.pos[i]].push_back(i);
    // Two text items: each student's cell of a table over its class and both its values.
    std::vector<int> pairIndex;
    if (nt == 2 && tablesFit) {
        const size_t w0 = static_cast<size_t>(t.texts[0].values) + 1, w1 = static_cast<size_t>(t.texts[1].values) + 1;
        if (width * w0 * w1 <= (size_t{1} << 16)) {
            pairIndex.resize(m);
            for (int i = 0; i < m; ++i)
                pairIndex[i] = static_cast<int>((t.tv[i * nt] * w1 + t.tv[i * nt + 1]) * width + t.pos[i]);
        }
    }
    // Costs are kept in 32 bits when they all fit, which halves what the tie rule passes over.
    constexpr std::int64_t kNarrowMax = std::numeric_limits<std::int32_t>::max();
    bool narrow = true;
    // Stand-ins for an absent text item: a one-cell table of 0 and every student pointing at it.
    const std::vector<std::int64_t> zeroTable(1, 0);
    const std::vector<int> zeroIndex(static_cast<size_t>(m), 0);
    // A thread's working rows, made once per costing of every pair.
    struct RowScratch {
        std::vector<std::int64_t> row;
        std::vector<std::vector<std::int64_t>> textTerms;
        std::vector<std::int64_t> pairTable;
    };
    auto makeScratch = [&] {
        RowScratch r;
        r.row.resize(static_cast<size_t>(m));
        r.textTerms.resize(nt);
        if (!pairIndex.empty()) r.pairTable.assign(width * (t.texts[0].values + 1) * (t.texts[1].values + 1), 0);
        return r;
    };
    auto work = [&](int i0, int i1, LeastTally& tally, bool& wide, RowScratch& scratch) {
        if (!tablesFit) {
            for (int i = i0; i < i1; ++i) {
                const std::int64_t from = offs[i];
                const size_t n = t.costRow(i, costBuf_.data() + from);
                for (size_t k = 0; k < n; ++k)
                    tally.add(costBuf_[static_cast<size_t>(from) + k], from + static_cast<std::int64_t>(k));
                wide = true;
            }
            return;
        }
        std::vector<std::int64_t>& row = scratch.row;
        std::vector<std::vector<std::int64_t>>& textTerms = scratch.textTerms;
        std::vector<std::int64_t>& pairTable = scratch.pairTable;
        for (int i = i0; i < i1; ++i) {
            const int pa = t.pos[i];
            if (ns == 0) std::fill(row.begin() + i + 1, row.end(), 0);
            for (size_t si = 0; si < ns; ++si) {
                const auto& sc = t.scores[si];
                const ScoreColumns& c = cols[si];
                const ScoreColumn col = c.column(pos64.data());
                const ScoreRow own = rowFigures(sc, ofClass[si * width + pa], pa, c, i);
                if (si == 0)
                    storeScoreTerms(i + 1, m, col, own, allCounted[si], row.data());
                else
                    addScoreTerms(i + 1, m, col, own, allCounted[si], row.data());
            }
            // A text item's term depends only on the other student's class and value: one small table,
            // shared by every student of the same class and value.
            // One table is looked up while the row is stored, in the same pass: a single text item's,
            // or two items' added into one table over both values. Any other is added beforehand.
            const std::int64_t* inlineTable = zeroTable.data();
            const int* inlineIndex = zeroIndex.data();
            const std::int64_t* tables[2] = {nullptr, nullptr};
            for (size_t ti = 0; ti < nt; ++ti) {
                const auto& tx = t.texts[ti];
                const size_t vw = static_cast<size_t>(tx.values) + 1;
                const int a = t.tv[i * nt + ti];
                const std::int64_t* table;
                if (textTables[ti]) {
                    table = textTables[ti] + (pa * vw + a) * (width * vw);
                } else {
                    textTerms[ti].assign(width * vw, 0);
                    fillTextRow(tx, B, false, pa, a, textTerms[ti].data());
                    table = textTerms[ti].data();
                }
                if (ti < 2 && nt <= 2)
                    tables[ti] = table;
                else
                    addTableTerms(i + 1, m, textIndex[ti].data(), table, row.data());
            }
            if (nt == 1) {
                inlineTable = tables[0];
                inlineIndex = textIndex[0].data();
            } else if (nt == 2 && !pairIndex.empty()) {
                const int w0 = t.texts[0].values + 1, w1 = t.texts[1].values + 1;
                combineTextRows(w0, w1, static_cast<int>(width), tables[0], tables[1], pairTable.data());
                inlineTable = pairTable.data();
                inlineIndex = pairIndex.data();
            } else if (nt == 2) {
                addTableTerms(i + 1, m, textIndex[1].data(), tables[1], row.data());
                inlineTable = tables[0];
                inlineIndex = textIndex[0].data();
            }
            // The row's pairs are the later students between the later members of the own class.
            const std::int64_t rowStart = offs[i];
            std::int64_t idx = rowStart;
            RowRange range{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                           firstPivot, 0, 0};
            const std::vector<int>& own = members[pa];
            int from = i + 1;
#if defined(__x86_64__)
            if (narrow && hasAvx512()) {
                addTableTerms(i + 1, m, inlineIndex, inlineTable, row.data());
                idx += storeRowSkippingOwn(i + 1, m, pa, t.pos.data(), row.data(), costBuf32_.data() + idx, range);
                from = m + 1;
            }
#endif
            for (auto q = std::upper_bound(own.begin(), own.end(), i); from <= m; ++q) {
                const int to = q == own.end() ? m : *q;
                if (narrow)
                    storeRow(from, to, row.data(), inlineTable, inlineIndex, costBuf32_.data() + idx, range);
                else
                    storeRow(from, to, row.data(), inlineTable, inlineIndex, costBuf_.data() + idx, range);
                idx += to - from;
                if (q == own.end()) break;
                from = to + 1;
            }
            if (idx == rowStart) continue;
            firstPass.atLeast[i] = range.atLeast;
            firstPass.atMost[i] = range.atMost;
            wide |= range.min < 0 || range.max > kNarrowMax;
            if (range.min <= tally.min) {
                std::int64_t k = rowStart;
                if (narrow) {
                    const std::int32_t* out = costBuf32_.data();
                    for (; k < idx; ++k) if (out[k] == range.min) tally.add(range.min, k);
                } else {
                    const std::int64_t* out = costBuf_.data();
                    for (; k < idx; ++k) if (out[k] == range.min) tally.add(range.min, k);
                }
            }
        }
    };
    int threads = workers > 0
                      ? workers
                      : std::min(2, std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
    if (total < parallelFrom) threads = 1;
    const std::int64_t followed = mostFollowed(total);
    LeastTally tally(followed);
    auto costAll = [&] {
        tally = LeastTally(followed);
        bool wide = false, otherWide = false;
        if (threads <= 1) {
            RowScratch scratch = makeScratch();
            work(0, m, tally, wide, scratch);
        } else {
            // Both threads take runs of rows of about equal numbers of pairs as they come free: the
            // late rows are short, and their own work per row would leave one thread behind.
            constexpr int kRuns = 64;
            std::vector<int> runStart{0};
            for (int k = 1; k < kRuns; ++k) {
                const int row = static_cast<int>(std::lower_bound(offs.begin(), offs.end(), total * k / kRuns) -
                                                 offs.begin());
                if (row > runStart.back() && row < m) runStart.push_back(row);
            }
            runStart.push_back(m);
            std::atomic<size_t> nextRun{0};
            auto take = [&](LeastTally& mine, bool& mineWide) {
                RowScratch scratch = makeScratch();
                for (size_t r; (r = nextRun.fetch_add(1)) + 1 < runStart.size();)
                    work(runStart[r], runStart[r + 1], mine, mineWide, scratch);
            };
            LeastTally other(followed);
            runBoth([&] { take(other, otherWide); }, [&] { take(tally, wide); });
            tally.merge(other);
        }
        return wide || otherWide;
    };
    if (tablesFit) {
        costBuf32_.resize(static_cast<size_t>(total));
        if (costAll()) {
            // Some cost needs 64 bits: all of them again, wide.
            narrow = false;
            costBuf32_ = {};
            costBuf_.resize(static_cast<size_t>(total));
            costAll();
        } else {
            costBuf_ = {};
        }
    } else {
        narrow = false;
        costBuf32_ = {};
        costBuf_.resize(static_cast<size_t>(total));
        costAll();
    }
    minCost = tally.min;
    std::int64_t winner = tally.first;
    if (tally.count > 1) {
        // The rows are the blocks of the first pass, their stops counted as they were stored.
        const bool counted = narrow && costBuf32_[static_cast<size_t>(middle)] == firstPivot;
        winner = narrow ? narrowTieWinner(costBuf32_, tally, orderBuf_, threads, counted ? &firstPass : nullptr)
                        : quickSortFirstOfFresh(costBuf_, orderBuf_, threads, kParallelPassFrom);
    }
    const auto [i, i2] = pairAt(winner);
    return static_cast<std::int64_t>(i) * m + i2;
}

void BalanceState::getGP(int jiId, std::int64_t enough) {
    if (!gradeTables_) gradeTables_ = std::make_unique<PairTables>();
    PairTables& t = *gradeTables_;
    buildTables(t, jiId, false);
    int hookCalls = 0;
    std::vector<int>& taking = gradeStudents_;
    taking.clear();
    for (int s = 1; s <= ws_.stuMax; ++s) {
        const int c = stuBan[s];
        if (c <= 0 || c > ws_.banMax || ws_.banJi[c] != jiId) continue;
        ++hookCalls;
        if (!stuFixed[s]) taking.push_back(s);
    }
    t.addStudents(*this, taking.data(), taking.size());
    if (showHook)
        for (int k = 0; k < hookCalls; ++k) showHook();

    const int m = static_cast<int>(t.stu.size());
    const int B = t.B;
    std::vector<std::vector<int>> members(static_cast<size_t>(B) + 1);
    for (int i = 0; i < m; ++i) members[t.pos[i]].push_back(i);

    // A lower bound of every item's term for each pair of classes: a swap can only widen the spread
    // of the other classes' averages, and it changes a text deviation by at least the cheapest
    // leaving and joining values present in the two classes.
    const size_t ns = t.scores.size(), nt = t.texts.size(), ni = ns + nt;
    const size_t width = static_cast<size_t>(B) + 1;
    // present[(ti * width + k) * vw + v]: class k has a student of value v in text item ti
    // (vw: that item's values + 1).
    size_t vwMax = 1;
    for (const auto& tx : t.texts) vwMax = std::max(vwMax, static_cast<size_t>(tx.values) + 1);
    std::vector<char> present(nt * width * vwMax, 0);
    for (size_t ti = 0; ti < nt; ++ti) {
        for (int i = 0; i < m; ++i) {
            const int v = t.tv[i * nt + ti];
            if (v >= 1 && v <= t.texts[ti].values) present[(ti * width + t.pos[i]) * vwMax + v] = 1;
        }
    }
    struct ClassPair {
        int p, q;
        std::int64_t bound;
        size_t rest;  // into `rests`
    };
    std::vector<ClassPair> classPairs;
    classPairs.reserve(width * width / 2);
    std::vector<std::int64_t> rests;
    rests.reserve(width * width / 2 * (ni + 1));
    for (int p = 1; p <= B; ++p) {
        if (members[p].empty()) continue;
        for (int q = p + 1; q <= B; ++q) {
            if (members[q].empty()) continue;
            const size_t at = rests.size();
            rests.resize(at + ni + 1, 0);
            std::int64_t* lb = rests.data() + at;
            for (size_t si = 0; si < ns; ++si) {
                const auto& sc = t.scores[si];
                const double hi = sc.othersMax[p * width + q], lo = sc.othersMin[p * width + q];
                if (B >= 3) lb[si] = absl(roundToInt((hi - lo) * 1000.0 * sc.w));
            }
            for (size_t ti = 0; ti < nt; ++ti) {
                const auto& tx = t.texts[ti];
                const size_t vw = static_cast<size_t>(tx.values) + 1;
                const char* inP = present.data() + (ti * width + p) * vwMax;
                const char* inQ = present.data() + (ti * width + q) * vwMax;
                std::int64_t leaveMin = std::numeric_limits<std::int64_t>::max();
                std::int64_t joinMin = std::numeric_limits<std::int64_t>::max();
                for (int v = 1; v <= tx.values; ++v) {
                    if (inP[v]) leaveMin = std::min(leaveMin, tx.down[p * vw + v] + tx.up[q * vw + v]);
                    if (inQ[v]) joinMin = std::min(joinMin, tx.up[p * vw + v] + tx.down[q * vw + v]);
                }
                std::int64_t d = tx.total;
                if (leaveMin != std::numeric_limits<std::int64_t>::max() &&
                    joinMin != std::numeric_limits<std::int64_t>::max())
                    d += std::min<std::int64_t>(0, leaveMin + joinMin);
                lb[ns + ti] = roundToInt(tx.w * static_cast<double>(d));
            }
            for (size_t k = ni; k-- > 0;) lb[k] += lb[k + 1];
            classPairs.push_back({p, q, lb[0], at});
        }
    }
    if (classPairs.empty()) {
        fillNoCandidate();
        return;
    }
    std::stable_sort(classPairs.begin(), classPairs.end(),
                     [](const ClassPair& x, const ClassPair& y) { return x.bound < y.bound; });

    // The cheapest pairs, class pair by class pair from the most promising; a class pair or a pair
    // whose bound already exceeds the cheapest cost found is skipped. Pairs as cheap as the
    // cheapest are never skipped, so their count is exact.
    struct Found {
        std::int64_t min = std::numeric_limits<std::int64_t>::max();
        std::int64_t count = 0;
        int i1 = -1, i2 = -1;
    };
    std::atomic<std::int64_t> bestSoFar{std::numeric_limits<std::int64_t>::max()};
    std::atomic<size_t> nextPair{0};
    // A thread's cheapest so far takes in `count` pairs of cost c, the first of them (i1, i2).
    auto note = [&](Found& mine, std::int64_t c, std::int64_t count, int i1, int i2) {
        if (c < mine.min) {
            mine = {c, count, i1, i2};
            std::int64_t cur = bestSoFar.load();
            while (c < cur && !bestSoFar.compare_exchange_weak(cur, c)) {
            }
        } else if (c == mine.min) {
            mine.count += count;
        }
    };
    // Where every text value lies in its list, a class pair's pairs are costed a row at a time
    // with the whole-grade search's loops, over columns in class order so that a class is one
    // stretch of them; the text terms come from a small table per class pair and pair of values.
    const bool valuesFit = textValuesFit(t);
    std::vector<int> byClass, classStart(width + 1, 0);
    std::vector<ScoreColumns> cols;
    std::vector<std::int64_t> pos64;
    std::vector<char> allCounted;
    std::vector<ScoreRow> ofClass;
    std::vector<std::vector<int>> textValue(nt);
    if (valuesFit) {
        for (int p = 1; p <= B; ++p) {
            classStart[p] = static_cast<int>(byClass.size());
            byClass.insert(byClass.end(), members[p].begin(), members[p].end());
        }
        classStart[B + 1] = m;
        buildScoreColumns(t, cols, pos64, allCounted, &byClass);
        ofClass = allClassFigures(t, CostKind::Grade);
        for (size_t ti = 0; ti < nt; ++ti) {
            textValue[ti].resize(m);
            for (int j = 0; j < m; ++j) textValue[ti][j] = t.tv[byClass[j] * nt + ti];
        }
    }
    auto searchRows = [&](Found& mine) {
        std::vector<std::int64_t> row(static_cast<size_t>(m));
        std::vector<std::vector<std::int64_t>> textTerms(nt);
        for (;;) {
            const size_t k = nextPair.fetch_add(1);
            if (k >= classPairs.size()) return;
            const ClassPair& cp = classPairs[k];
            if (cp.bound > bestSoFar.load(std::memory_order_relaxed)) return;  // sorted: the rest is worse
            const int p = cp.p, q = cp.q, from = classStart[q], to = classStart[q + 1];
            for (size_t ti = 0; ti < nt; ++ti) {
                const auto& tx = t.texts[ti];
                const size_t vw = static_cast<size_t>(tx.values) + 1;
                textTerms[ti].assign(vw * vw, 0);
                for (int a = 1; a <= tx.values; ++a)
                    for (int b = 1; b <= tx.values; ++b) textTerms[ti][a * vw + b] = textTerm(tx, false, p, a, q, b);
            }
            for (int j1 = classStart[p]; j1 < classStart[p + 1]; ++j1) {
                if (cp.bound > bestSoFar.load(std::memory_order_relaxed)) break;
                std::fill(row.begin() + from, row.begin() + to, 0);
                for (size_t si = 0; si < ns; ++si)
                    addScoreTerms(from, to, cols[si].column(pos64.data()),
                                  rowFigures(t.scores[si], ofClass[si * width + p], p, cols[si], j1), allCounted[si],
                                  row.data());
                for (size_t ti = 0; ti < nt; ++ti) {
                    const size_t vw = static_cast<size_t>(t.texts[ti].values) + 1;
                    addTableTerms(from, to, textValue[ti].data(), textTerms[ti].data() + textValue[ti][j1] * vw,
                                  row.data());
                }
                // Most rows have nothing as cheap as this thread's cheapest: only their least is
                // looked at, the count and the first place only where it matters.
                const std::int64_t least = leastOf(row.data(), from, to);
                if (from == to || least > mine.min) continue;
                std::int64_t count = 0;
                int at = -1;
                for (int j2 = from; j2 < to; ++j2) {
                    if (row[j2] != least) continue;
                    if (count++ == 0) at = j2;
                }
                note(mine, least, count, byClass[j1], byClass[at]);
            }
        }
    };
    auto search = [&](Found& found) {
        if (valuesFit) return searchRows(found);
        for (;;) {
            const size_t k = nextPair.fetch_add(1);
            if (k >= classPairs.size()) return;
            const ClassPair& cp = classPairs[k];
            if (cp.bound > bestSoFar.load(std::memory_order_relaxed)) return;  // sorted: the rest is worse
            const std::int64_t* rest = rests.data() + cp.rest;
            for (int i1 : members[cp.p]) {
                std::int64_t limit = bestSoFar.load(std::memory_order_relaxed);
                if (cp.bound > limit) break;
                for (int i2 : members[cp.q]) {
                    std::int64_t c;
                    if (!t.costWithin(i1, i2, rest, limit, c)) continue;
                    if (c < found.min) {
                        found = {c, 1, i1, i2};
                        std::int64_t cur = bestSoFar.load();
                        while (c < cur && !bestSoFar.compare_exchange_weak(cur, c)) {
                        }
                        limit = bestSoFar.load(std::memory_order_relaxed);
                    } else if (c == found.min) {
                        ++found.count;
                    }
                }
            }
        }
    };
    int threads = workers > 0
                      ? workers
                      : std::min(2, std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
    if (static_cast<std::int64_t>(m) * m / 2 < parallelFrom) threads = 1;
    Found found;
    if (threads <= 1) {
        search(found);
    } else {
        Found other;
        runBoth([&] { search(other); }, [&] { search(found); });
        if (other.min < found.min)
            found = other;
        else if (other.min == found.min)
            found.count += other.count;
    }
    if (found.count == 1) {
        const int a = t.stu[found.i1], b = t.stu[found.i2];
        setSingleBest(found.min, std::min(a, b), std::max(a, b));
        return;
    }
    if (enough >= 0 && found.min >= enough) {
        // The caller stops here whichever of the equally cheap pairs would win.
        setSingleBest(found.min, 0, 0);
        return;
    }
    std::int64_t minCost = 0;
    const std::int64_t code = allPairsWinner(t, minCost);
    setSingleBest(minCost, t.stu[code / m], t.stu[code % m]);
}

void BalanceState::getGP_line(int fieldXu, int topType, int frmBan) {
    const int f = fieldXu;
    if (frmBan <= 0 || frmBan > ws_.banMax || f < 0 || f > ws_.fCount) {
        fillNoCandidate();
        return;
    }
    const int j = ws_.banJi[frmBan];
    const int Bs = j > 0 ? ws_.jiBanNum[j] : 0;
    if (Bs <= 0) {
        fillNoCandidate();
        return;
    }
    const IntGrid& layer = topType == 1 ? banTop10 : topType == 2 ? banTop20 : banBottom10;
    const int gradeCount = topType == 1 ? jiTop10[f] : topType == 2 ? jiTop20[f] : jiBottom10[f];
    const int line = topType == 1   ? ws_.lineTop10[j][f]
                     : topType == 2 ? ws_.lineTop20[j][f]
                                    : ws_.lineBottom10[j][f];
    const int room = ceilShare(gradeCount, Bs);
    auto inLayer = [&](int v) { return topType <= 2 ? v >= line : v <= line; };

    if (!lineTables_) lineTables_ = std::make_unique<PairTables>();
    PairTables& t = *lineTables_;
    buildTables(t, j, true);
    std::vector<int> students;
    for (int s = 1; s <= ws_.stuMax; ++s) {
        if (stuBan[s] != frmBan || !inLayer(stuVal[s][f])) continue;
        if (showHook) showHook();
        if (!stuFixed[s]) students.push_back(s);
    }
    // The layer students first, then their candidate partners.
    const int n1 = static_cast<int>(students.size());
    for (int s = 1; s <= ws_.stuMax && n1 > 0; ++s) {
        const int c = stuBan[s];
        if (c <= 0 || c > ws_.banMax || ws_.banJi[c] != j || c == frmBan || stuFixed[s]) continue;
        if (layer[c][f] >= room || inLayer(stuVal[s][f])) continue;
        students.push_back(s);
    }
    t.addStudents(*this, students.data(), students.size());
    const int m = static_cast<int>(t.stu.size());
    const std::int64_t total = static_cast<std::int64_t>(n1) * (m - n1);
    if (total == 0) {
        fillNoCandidate();
        return;
    }
    gpCost.resize(static_cast<size_t>(total));
    LeastTally tally(mostFollowed(total));
    std::int64_t idx = 0;
    // A row per layer student against every candidate, costed as the whole-grade search costs its
    // rows: the score terms in plain loops, the text terms from a table per class and value. Plain
    // pair by pair where a text value lies outside its list.
    const size_t ns = t.scores.size(), nt = t.texts.size();
    const size_t width = static_cast<size_t>(t.B) + 1;
    if (textValuesFit(t)) {
        const std::vector<std::vector<int>> textIndex = textCells(t);
        std::vector<ScoreColumns> cols;
        std::vector<std::int64_t> pos64;
        std::vector<char> allCounted;
        buildScoreColumns(t, cols, pos64, allCounted);
        const std::vector<ScoreRow> ofClass = allClassFigures(t, CostKind::Line);
        std::vector<std::int64_t> row(static_cast<size_t>(m)), textRow;
        for (int i = 0; i < n1; ++i) {
            const int pa = t.pos[i];
            std::fill(row.begin() + n1, row.end(), 0);
            for (size_t si = 0; si < ns; ++si)
                addScoreTerms(n1, m, cols[si].column(pos64.data()),
                              rowFigures(t.scores[si], ofClass[si * width + pa], pa, cols[si], i), allCounted[si],
                              row.data());
            for (size_t ti = 0; ti < nt; ++ti) {
                const auto& tx = t.texts[ti];
                textRow.assign(width * (static_cast<size_t>(tx.values) + 1), 0);
                fillTextRow(tx, t.B, true, pa, t.tv[i * nt + ti], textRow.data());
                addTableTerms(n1, m, textIndex[ti].data(), textRow.data(), row.data());
            }
            for (int i2 = n1; i2 < m; ++i2, ++idx) {
                gpCost[static_cast<size_t>(idx)] = row[i2];
                tally.add(row[i2], idx);
            }
        }
    } else {
        for (int i = 0; i < n1; ++i) {
            for (int i2 = n1; i2 < m; ++i2, ++idx) {
                const std::int64_t c = t.cost(i, i2);
                gpCost[static_cast<size_t>(idx)] = c;
                tally.add(c, idx);
            }
        }
    }
    std::int64_t winner = tally.first;
    if (tally.count > 1) {
        // The tie rule over 32-bit costs where they all fit, following the cheapest while they are
        // few, as the whole-grade search does.
        const auto [lowest, highest] = std::minmax_element(gpCost.begin(), gpCost.end());
        if (*lowest >= 0 && *highest <= std::numeric_limits<std::int32_t>::max()) {
            lineCost32_.assign(gpCost.begin(), gpCost.end());
            winner = narrowTieWinner(lineCost32_, tally, lineOrder_, 1, nullptr);
        } else {
            gpOrder.resize(static_cast<size_t>(total));
            std::iota(gpOrder.begin(), gpOrder.end(), 0);
            winner = quickSortFirst(gpCost, gpOrder);
        }
    }
    const int i = static_cast<int>(winner / (m - n1));
    const int i2 = n1 + static_cast<int>(winner % (m - n1));
    setSingleBest(tally.min, t.stu[i], t.stu[i2]);
}

void BalanceState::getGP_sim(int teshuStu, int frmBan, int toBan) {
    gpCost.clear();
    gpOrder.clear();
    gpStu1.clear();
    gpStu2.clear();
    if (teshuStu <= 0 || teshuStu > ws_.stuMax || frmBan < 0 || frmBan > ws_.banMax || toBan <= 0 ||
        toBan > ws_.banMax || banCnt.rows() == 0) {
        fillNoCandidate();
        return;
    }
    const int g = ws_.banJi[frmBan];
    const std::vector<int> cls = classesOf(g);
    const int B = static_cast<int>(cls.size()) - 1;
    const int frmPos = frmBan > 0 && g > 0 ? ws_.banXu[frmBan] : 0;
    const int toPos = g > 0 && ws_.banJi[toBan] == g ? ws_.banXu[toBan] : 0;

    // Rounded expected counts and deviation sums of the text items over the grade of frmBan.
    struct TextSim {
        int f;
        double w;
        int values;
        std::int64_t total;
        std::vector<std::int64_t> expect;  // [k * (values + 1) + v]
    };
    std::vector<TextSim> texts;
    for (const Item& it : items_) {
        if (it.use == kUseScore) continue;
        TextSim tx{it.f, it.w, valuesInUse(g, it.f), 0, {}};
        const size_t vw = static_cast<size_t>(tx.values) + 1;
        tx.expect.assign((static_cast<size_t>(B) + 1) * vw, 0);
        for (int k = 1; k <= B; ++k) {
            for (int v = 1; v <= tx.values; ++v) {
                const double e = static_cast<double>(static_cast<std::int64_t>(jiValCnt(g, it.f, v)) *
                                                     banCnt[cls[k]][it.f]) /
                                 jiCnt[g][it.f];
                tx.expect[k * vw + v] = roundToInt(e);
                tx.total += absl(tx.expect[k * vw + v] - banValCnt(cls[k], it.f, v));
            }
        }
        texts.push_back(std::move(tx));
    }

    for (int s = 1; s <= ws_.stuMax; ++s) {
        if (stuBan[s] != toBan || stuFixed[s]) continue;
        if (inChnStu && ws_.stuSameName[s] != 0) continue;
        std::int64_t cost = 0;
        size_t ti = 0;
        for (const Item& it : items_) {
            const int f = it.f;
            const int vs = stuVal[s][f], vt = stuVal[teshuStu][f];
            if (it.use == kUseScore) {
                const int cf = banCnt[frmBan][f], ct = banCnt[toBan][f];
                const double fa = cf > 0 ? static_cast<double>(banSum[frmBan][f] + vs - vt) / cf : 0.0;
                const double ta = ct > 0 ? static_cast<double>(banSum[toBan][f] - vs + vt) / ct : 0.0;
                std::int64_t term = absl(roundToInt((fa - ta) * 1000.0 * it.w));
                if (isOutLine(s, teshuStu, f) || isOutLine(teshuStu, s, f)) term *= 100;
                cost += term;
                continue;
            }
            const TextSim& tx = texts[ti++];
            std::int64_t d = tx.total;
            if (vs != vt) {
                const size_t vw = static_cast<size_t>(tx.values) + 1;
                auto shift = [&](int k, int v, int by) {
                    if (k <= 0 || v < 1 || v > tx.values) return;
                    const std::int64_t e = tx.expect[k * vw + v];
                    const std::int64_t n = banValCnt(cls[k], f, v);
                    d += absl(e - (n + by)) - absl(e - n);
                };
                shift(frmPos, vt, -1);
                shift(frmPos, vs, +1);
                shift(toPos, vs, -1);
                shift(toPos, vt, +1);
            }
            cost += roundToInt(it.w * static_cast<double>(d) * 1000.0);
        }
        gpOrder.push_back(static_cast<int>(gpCost.size()));
        gpCost.push_back(cost);
        gpStu1.push_back(teshuStu);
        gpStu2.push_back(s);
    }
    if (gpCost.empty()) {
        fillNoCandidate();
        return;
    }
    quickSortCandidates(gpCost, gpOrder, 0, static_cast<int>(gpCost.size()) - 1);
}

}  // namespace qhfb
