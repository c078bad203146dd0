// Internal to the balance state (BalanceState.cpp, GradeSwapSearch.cpp, CostKernels.h): the per-call
// tables from which the cost of any swap of two students of a grade follows, and the rounding and
// layer helpers every cost shares. Not for the rest of the program.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "division/BalanceState.h"

namespace qhfb {

namespace {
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

constexpr double kShift52 = 4503599627370496.0;  // 2^52
constexpr std::int64_t kShift52Bits = 0x4330000000000000;
}  // namespace

// Which kind of cost a table serves; they differ in the outline penalty and the text unit.
enum class CostKind { Grade, Line };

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

}  // namespace qhfb
