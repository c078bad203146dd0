// The vectorised cost kernels of the swap searches (declared in CostKernels.h). GCC builds each in
// clones for x86-64-v4, AVX2 and plain x86-64 and picks one when the program starts; the row store
// that leaves out the own class is written with AVX-512 intrinsics and runs only where hasAvx512
// says so (QHFB_PLAIN_KERNELS=1 turns it off).
#include "division/CostKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qhfb {

namespace {
// Both averages are divided on every lane (the counts are at least 1 there) and masked after, and
// the selects are written as bit masks, so the loop has no branch and vectorises; every lane still
// does exactly the single-pair arithmetic.
// The first item stores its terms, the others add theirs. kAllCounted: every class has a score of
// the item, so no average is 0 by default and nothing needs masking.
template <bool kFirst, bool kAllCounted>
inline __attribute__((always_inline)) void scoreTerms(int from, int to, const ScoreColumn& col,
                                                      const ScoreRow& row, std::int64_t* __restrict cost) {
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
}  // namespace

QHFB_KERNEL_CLONES void storeScoreTerms(
    int from, int to, const ScoreColumn& col, const ScoreRow& row, bool allCounted,
    std::int64_t* __restrict cost) {
    if (allCounted)
        scoreTerms<true, true>(from, to, col, row, cost);
    else
        scoreTerms<true, false>(from, to, col, row, cost);
}

QHFB_KERNEL_CLONES void addScoreTerms(
    int from, int to, const ScoreColumn& col, const ScoreRow& row, bool allCounted,
    std::int64_t* __restrict cost) {
    if (allCounted)
        scoreTerms<false, true>(from, to, col, row, cost);
    else
        scoreTerms<false, false>(from, to, col, row, cost);
}

QHFB_KERNEL_CLONES void addTableTerms(
    int from, int to, const int* index, const std::int64_t* table, std::int64_t* cost) {
    for (int k = from; k < to; ++k) cost[k] += table[index[k]];
}

QHFB_KERNEL_CLONES void combineTextRows(
    int w0, int w1, int width, const std::int64_t* __restrict first, const std::int64_t* __restrict second,
    std::int64_t* __restrict out) {
    for (int a = 1; a < w0; ++a)
        for (int b = 1; b < w1; ++b)
            for (int pb = 1; pb < width; ++pb)
                out[(a * w1 + b) * width + pb] = first[a * width + pb] + second[b * width + pb];
}

QHFB_KERNEL_CLONES std::int64_t leastOf(
    const std::int64_t* cost, int from, int to) {
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    for (int k = from; k < to; ++k) least = cost[k] < least ? cost[k] : least;
    return least;
}

#if defined(__x86_64__)

__attribute__((target("avx512f,avx512vl"))) int storeRowSkippingOwn(int from, int to, int pa, const int* pos,
                                                                    const std::int64_t* row,
                                                                    std::int32_t* out, RowRange& range) {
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

}  // namespace qhfb
