#include "division/CandidateSort.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "division/CpuFeatures.h"
#include "division/HelperThread.h"

namespace qhfb {

namespace {

// Where the scanners of a quicksort pass stop: the left one at places whose cost is not below the
// pivot, the right one at places whose cost is not above it. Gathered a block at a time without
// branches (at each place the test is a coin toss a branch would mispredict); out needs room for
// 16 more places than are gathered.
template <class Cost>
void countStops(const Cost* cost, int from, int to, Cost pivot, int& left, int& right) {
    int nl = 0, nr = 0;
    for (int k = from; k < to; ++k) {
        nl += !(cost[k] < pivot);
        nr += !(pivot < cost[k]);
    }
    left = nl;
    right = nr;
}

// The left stops of from..to-1, ascending.
template <class Cost>
int leftStops(const Cost* cost, int from, int to, Cost pivot, int* out) {
    int n = 0;
    for (int k = from; k < to; ++k) {
        out[n] = k;
        n += !(cost[k] < pivot);
    }
    return n;
}

// The right stops of from down to past+1, descending.
template <class Cost>
int rightStops(const Cost* cost, int from, int past, Cost pivot, int* out) {
    int n = 0;
    for (int k = from; k > past; --k) {
        out[n] = k;
        n += !(pivot < cost[k]);
    }
    return n;
}

#if defined(__x86_64__)

__attribute__((target("avx512f"))) void countWide(const std::int32_t* cost, int from, int to,
                                                   std::int32_t pivot, int& left, int& right) {
    const __m512i pv = _mm512_set1_epi32(pivot);
    int nl = 0, nr = 0, k = from;
    for (; k + 16 <= to; k += 16) {
        const __m512i c = _mm512_loadu_si512(cost + k);
        nl += __builtin_popcount(_mm512_cmpge_epi32_mask(c, pv));
        nr += __builtin_popcount(_mm512_cmple_epi32_mask(c, pv));
    }
    for (; k < to; ++k) {
        nl += !(cost[k] < pivot);
        nr += !(pivot < cost[k]);
    }
    left = nl;
    right = nr;
}

__attribute__((target("avx512f"))) int leftWide(const std::int32_t* cost, int from, int to, std::int32_t pivot,
                                                 int* out) {
    const __m512i pv = _mm512_set1_epi32(pivot);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    int n = 0, k = from;
    for (; k + 16 <= to; k += 16) {
        const __mmask16 stops = _mm512_cmpge_epi32_mask(_mm512_loadu_si512(cost + k), pv);
        const __m512i places = _mm512_add_epi32(_mm512_set1_epi32(k), lanes);
        _mm512_storeu_si512(out + n, _mm512_maskz_compress_epi32(stops, places));
        n += __builtin_popcount(stops);
    }
    for (; k < to; ++k) {
        out[n] = k;
        n += !(cost[k] < pivot);
    }
    return n;
}

__attribute__((target("avx512f"))) int rightWide(const std::int32_t* cost, int from, int past,
                                                  std::int32_t pivot, int* out) {
    const __m512i pv = _mm512_set1_epi32(pivot);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    int n = 0, k = from;
    for (; k - 16 >= past; k -= 16) {
        // Places k, k-1, ..., k-15 in that order.
        const __m512i ascending = _mm512_loadu_si512(cost + k - 15);
        const __m512i c = _mm512_mask_permutexvar_epi32(ascending, 0xFFFF, reverse, ascending);
        const __mmask16 stops = _mm512_cmple_epi32_mask(c, pv);
        const __m512i places = _mm512_sub_epi32(_mm512_set1_epi32(k), lanes);
        _mm512_storeu_si512(out + n, _mm512_maskz_compress_epi32(stops, places));
        n += __builtin_popcount(stops);
    }
    for (; k > past; --k) {
        out[n] = k;
        n += !(pivot < cost[k]);
    }
    return n;
}


// The place of the next pass, if any, whose stops a pass counts while it writes: the range
// lo..hi, its pivot, and per block of kCountBlock places from lo the costs at least and at most
// that pivot.
constexpr int kCountBlock = 512;
struct NextPass {
    int lo = 0, hi = -1;
    std::int32_t pivot = 0;
};

// Looks for the rest-th (from 0) cost not below the pivot in whole vectors from `from` up, as long
// as they end by `end`: returns its place, or -1 with `from` moved on and `rest` lowered past the
// stops seen.
__attribute__((target("avx512f,bmi2"))) int nthLeftWide(const std::int32_t* cost, int& from, int end, int& rest,
                                                         std::int32_t pivot) {
    const __m512i pv = _mm512_set1_epi32(pivot);
    for (; from + 16 <= end; from += 16) {
        const unsigned stops = _mm512_cmpge_epi32_mask(_mm512_loadu_si512(cost + from), pv);
        const int n = __builtin_popcount(stops);
        if (rest < n) return from + __builtin_ctz(_pdep_u32(1u << rest, stops));
        rest -= n;
    }
    return -1;
}
// The same for the rest-th cost not above the pivot from `from` down, in vectors that stay above
// `past`.
__attribute__((target("avx512f,bmi2"))) int nthRightWide(const std::int32_t* cost, int& from, int past, int& rest,
                                                          std::int32_t pivot) {
    const __m512i pv = _mm512_set1_epi32(pivot);
    for (; from - 16 >= past; from -= 16) {
        // Places from-15..from; their stops are counted from the top.
        const unsigned stops = _mm512_cmple_epi32_mask(_mm512_loadu_si512(cost + from - 15), pv);
        const int n = __builtin_popcount(stops);
        if (rest < n) return from - 15 + __builtin_ctz(_pdep_u32(1u << (n - 1 - rest), stops));
        rest -= n;
    }
    return -1;
}

// Adds the costs at least and at most the pivot of from..to-1 to their blocks' counts.
void countInto(const std::int32_t* cost, int from, int to, const NextPass& next, int* atLeast, int* atMost) {
    while (from < to) {
        const int block = (from - next.lo) / kCountBlock;
        const int end = std::min(to, next.lo + (block + 1) * kCountBlock);
        int l, r;
        countWide(cost, from, end, next.pivot, l, r);
        atLeast[block] += l;
        atMost[block] += r;
        from = end;
    }
}

// Makes the exchanges whose left stops lie in leftFirst..leftLast and whose right stops lie in
// rightLast..rightFirst (as many of either), a vector of places at a time: the right side's
// stops are gathered into a queue as it is scanned, and spread over the left side's stops in
// order. What goes with each cost moves along in order, or the fresh order takes the place it came
// from. With next given, the costs that end up in the next pass's range are counted against its
// pivot as they are written. Only stop places are written, so another thread may work next to it.
__attribute__((target("avx512f"))) void exchangeWide(std::int32_t* cost, int* order, int* fresh, std::int32_t pivot,
                                                      int lo, int leftFirst, int leftLast, int rightFirst,
                                                      int rightLast, const NextPass* next, int* atLeast,
                                                      int* atMost) {
    constexpr int kQueue = 512;
    constexpr int kPrefetchAhead = 2048;  // bytes
    alignas(64) std::int32_t values[kQueue + 32];
    alignas(64) int goesWith[kQueue + 32];
    int head = 0, tail = 0, scan = rightFirst;
    const __m512i pv = _mm512_set1_epi32(pivot);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const bool moveOrder = order != nullptr;
    const bool carry = moveOrder || fresh != nullptr;  // neither: only the costs move
    const __m512i nextPivot = _mm512_set1_epi32(next ? next->pivot : 0);
    // Vectors start on multiples of 16 from lo, so that none crosses a counting block.
    for (int base = lo + ((leftFirst - lo) & ~15); base <= leftLast; base += 16) {
        __mmask16 inRange = 0xFFFF;
        if (base < leftFirst) inRange &= static_cast<__mmask16>(0xFFFF << (leftFirst - base));
        if (leftLast - base < 15) inRange &= static_cast<__mmask16>((1u << (leftLast - base + 1)) - 1);
        _mm_prefetch(reinterpret_cast<const char*>(cost + base) + kPrefetchAhead, _MM_HINT_T0);
        const __m512i c = _mm512_maskz_loadu_epi32(inRange, cost + base);
        const __mmask16 stops = _mm512_mask_cmpge_epi32_mask(inRange, c, pv);
        const int need = __builtin_popcount(stops);
        if (tail - head < need) {
            if (head > 0) {
                for (int k = head; k < tail; ++k) {
                    values[k - head] = values[k];
                    if (carry) goesWith[k - head] = goesWith[k];
                }
                tail -= head;
                head = 0;
            }
            while (tail <= kQueue - 16 && scan >= rightLast) {
                if (scan - 15 >= rightLast) {
                    // Places scan, scan-1, ..., scan-15 in that order.
                    _mm_prefetch(reinterpret_cast<const char*>(cost + scan - 15) - kPrefetchAhead, _MM_HINT_T0);
                    const __m512i ascending = _mm512_loadu_si512(cost + scan - 15);
                    const __m512i r = _mm512_mask_permutexvar_epi32(ascending, 0xFFFF, reverse, ascending);
                    const __mmask16 taken = _mm512_cmple_epi32_mask(r, pv);
                    _mm512_storeu_si512(values + tail, _mm512_maskz_compress_epi32(taken, r));
                    if (carry) {
                        __m512i with = _mm512_sub_epi32(_mm512_set1_epi32(scan), lanes);
                        if (moveOrder) {
                            const __m512i orders = _mm512_loadu_si512(order + scan - 15);
                            with = _mm512_mask_permutexvar_epi32(orders, 0xFFFF, reverse, orders);
                        }
                        _mm512_storeu_si512(goesWith + tail, _mm512_maskz_compress_epi32(taken, with));
                    }
                    tail += __builtin_popcount(taken);
                    scan -= 16;
                } else {
                    for (; scan >= rightLast; --scan) {
                        if (pivot < cost[scan]) continue;
                        values[tail] = cost[scan];
                        if (carry) goesWith[tail] = moveOrder ? order[scan] : scan;
                        ++tail;
                    }
                }
            }
        }
        const __m512i in = _mm512_maskz_expand_epi32(stops, _mm512_loadu_si512(values + head));
        _mm512_mask_storeu_epi32(cost + base, stops, in);
        if (carry) {
            const __m512i with = _mm512_maskz_expand_epi32(stops, _mm512_loadu_si512(goesWith + head));
            _mm512_mask_storeu_epi32(moveOrder ? order + base : fresh + base, stops, with);
        }
        head += need;
        if (next && base <= next->hi) {
            __mmask16 counted = inRange;
            if (next->hi - base < 15) counted &= static_cast<__mmask16>((1u << (next->hi - base + 1)) - 1);
            const __m512i now = _mm512_mask_blend_epi32(stops, c, in);
            const int block = (base - next->lo) / kCountBlock;
            atLeast[block] += __builtin_popcount(_mm512_mask_cmpge_epi32_mask(counted, now, nextPivot));
            atMost[block] += __builtin_popcount(_mm512_mask_cmple_epi32_mask(counted, now, nextPivot));
        }
    }
}
#endif

// The same, with the wide kernels where the processor has them.
template <class Cost>
void countIn(const Cost* cost, int from, int to, Cost pivot, int& left, int& right) {
#if defined(__x86_64__)
    if constexpr (std::is_same_v<Cost, std::int32_t>)
        if (hasAvx512()) return countWide(cost, from, to, pivot, left, right);
#endif
    countStops(cost, from, to, pivot, left, right);
}
template <class Cost>
int leftIn(const Cost* cost, int from, int to, Cost pivot, int* out) {
#if defined(__x86_64__)
    if constexpr (std::is_same_v<Cost, std::int32_t>)
        if (hasAvx512()) return leftWide(cost, from, to, pivot, out);
#endif
    return leftStops(cost, from, to, pivot, out);
}
template <class Cost>
int rightIn(const Cost* cost, int from, int past, Cost pivot, int* out) {
#if defined(__x86_64__)
    if constexpr (std::is_same_v<Cost, std::int32_t>)
        if (hasAvx512()) return rightWide(cost, from, past, pivot, out);
#endif
    return rightStops(cost, from, past, pivot, out);
}

}  // namespace

void quickSortCandidates(std::vector<std::int64_t>& cost, std::vector<int>& order, int lo, int hi) {
    while (lo < hi) {
        const std::int64_t pivot = cost[(lo + hi) / 2];
        int i = lo, j = hi;
        do {
            while (cost[i] < pivot) ++i;
            while (pivot < cost[j]) --j;
            if (i <= j) {
                std::swap(cost[i], cost[j]);
                std::swap(order[i], order[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j) quickSortCandidates(cost, order, lo, j);
        lo = i;
    }
}

namespace {

// One partitioning pass of the quicksort over lo..hi (pivot the value at the middle), for a caller
// that goes on with lo..j only: past j the costs and the order are left as they fall. order may be
// null; with fresh given, the order is taken to be the identity and fresh receives it for lo..j
// (and at least for lo). Returns the scanners' final (i, j).
//
// On long ranges two threads share the pass. The pass is fully told by two lists: the positions
// whose cost is at least the pivot, ascending (where the left scanner stops), and those whose cost
// is at most the pivot, descending (where the right scanner stops). The k-th exchange swaps the
// k-th entries of both lists, and exchanges go on exactly as long as the left one is not past the
// right one; between the two scanners nothing has moved yet, so each scanner stops at these places
// only, or at the first place already exchanged, once the lists cross.
//
// With followed given, the entries at those places are followed instead of an order: each place
// moves to where the pass takes its entry.
template <class Cost, class FreshList = std::vector<int>>
std::pair<int, int> hoarePass(Cost* cost, int* order, int lo, int hi, int threads, int parallelFrom,
                              FreshList* fresh, const FirstPassCounts* given = nullptr,
                              FirstPassCounts* nextCounts = nullptr, std::vector<int>* followed = nullptr) {
    if (nextCounts) nextCounts->blockStart.clear();
    const Cost pivot = cost[lo + (hi - lo) / 2];
    // Short ranges: the plain pass. Longer ones: stops gathered without branches, by two threads
    // when the range is long enough to be worth sharing.
    constexpr int kBranchlessFrom = 2048;
    const bool shared = threads > 1 && hi - lo >= parallelFrom;
    if (!shared && hi - lo < kBranchlessFrom) {
        if (fresh) {
            fresh->resize(static_cast<size_t>(hi) + 1);
            std::iota(fresh->begin() + lo, fresh->end(), lo);
            order = fresh->data();
        }
        // Followed entries ride along as their numbers in an order of this range (-1 elsewhere).
        std::vector<int> numbers;
        if (followed) {
            numbers.assign(static_cast<size_t>(hi - lo) + 1, -1);
            for (size_t e = 0; e < followed->size(); ++e) numbers[(*followed)[e] - lo] = static_cast<int>(e);
            order = numbers.data() - lo;
        }
        int i = lo, j = hi;
        do {
            while (cost[i] < pivot) ++i;
            while (pivot < cost[j]) --j;
            if (i <= j) {
                std::swap(cost[i], cost[j]);
                if (order) std::swap(order[i], order[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (followed)
            for (int p = lo; p <= hi; ++p)
                if (order[p] >= 0) (*followed)[order[p]] = p;
        return {i, j};
    }
    // Where each scanner stops follows from the costs alone: the left one at the places whose cost
    // is at least the pivot, ascending, the right one at those whose cost is at most the pivot,
    // descending. The k-th exchange swaps the k-th stops of both, and exchanges go on as long as
    // the left stop is not past the right one. Counting the stops per block lets each thread find
    // its first stops and then scan on its own, as the one-thread pass would.
    // The stops may have been counted already, by whoever wrote the costs.
    constexpr int kBlock = 512;
    const bool counted = given != nullptr && lo == 0 && !given->blockStart.empty() && given->blockStart.back() == hi + 1;
    const int n = hi - lo + 1;
    const int blocks = counted ? static_cast<int>(given->blockStart.size()) - 1 : (n + kBlock - 1) / kBlock;
    std::vector<int> blockStart(static_cast<size_t>(blocks) + 1);
    std::vector<int> leftBefore(static_cast<size_t>(blocks) + 1, 0), rightAfter(static_cast<size_t>(blocks) + 1, 0);
    auto both = [shared](const std::function<void()>& helperPart, const std::function<void()>& ownPart) {
        if (shared) {
            runBoth(helperPart, ownPart);
        } else {
            helperPart();
            ownPart();
        }
    };
    if (counted) {
        blockStart = given->blockStart;
        std::copy(given->atLeast.begin(), given->atLeast.end(), leftBefore.begin() + 1);
        std::copy(given->atMost.begin(), given->atMost.end(), rightAfter.begin());
    } else {
        for (int b = 0; b <= blocks; ++b) blockStart[b] = std::min(hi + 1, lo + b * kBlock);
        auto count = [&](int b0, int b1) {
            for (int b = b0; b < b1; ++b)
                countIn(cost, blockStart[b], blockStart[b + 1], pivot, leftBefore[b + 1], rightAfter[b]);
        };
        both([&] { count(blocks / 2, blocks); }, [&] { count(0, blocks / 2); });
    }
    for (int b = 0; b < blocks; ++b) leftBefore[b + 1] += leftBefore[b];
    for (int b = blocks; b-- > 0;) rightAfter[b] += rightAfter[b + 1];
    const size_t na = static_cast<size_t>(leftBefore[blocks]), nb = static_cast<size_t>(rightAfter[0]);
    // The k-th left stop (k < na) and the k-th right stop (k < nb), in the costs as they were.
    auto leftStop = [&](size_t k) {
        const int b = static_cast<int>(std::upper_bound(leftBefore.begin(), leftBefore.end(), static_cast<int>(k)) -
                                       leftBefore.begin()) - 1;
        int rest = static_cast<int>(k) - leftBefore[b];
        int p = blockStart[b];
#if defined(__x86_64__)
        // The stop lies in this block; whole vectors may read past the block, not past the range.
        if constexpr (std::is_same_v<Cost, std::int32_t>)
            if (hasAvx512())
                if (const int at = nthLeftWide(cost, p, hi + 1, rest, pivot); at >= 0) return at;
#endif
        for (;; ++p)
            if (!(cost[p] < pivot) && rest-- == 0) return p;
    };
    auto rightStop = [&](size_t k) {
        // rightAfter falls; the block whose stops from the right include the k-th.
        int b = blocks - 1;
        {
            int first = 0, last = blocks - 1;
            while (first < last) {
                const int mid = first + (last - first + 1) / 2;
                if (rightAfter[mid] > static_cast<int>(k))
                    first = mid;
                else
                    last = mid - 1;
            }
            b = first;
        }
        int rest = static_cast<int>(k) - rightAfter[b + 1];
        int p = blockStart[b + 1] - 1;
#if defined(__x86_64__)
        if constexpr (std::is_same_v<Cost, std::int32_t>)
            if (hasAvx512())
                if (const int at = nthRightWide(cost, p, lo - 1, rest, pivot); at >= 0) return at;
#endif
        for (;; --p)
            if (!(pivot < cost[p]) && rest-- == 0) return p;
    };
    // The rank of a left stop at place y (from the left) and of a right stop (from the right),
    // counted in y's block.
    auto blockOf = [&](int y) {
        return static_cast<int>(std::upper_bound(blockStart.begin(), blockStart.end(), y) - blockStart.begin()) - 1;
    };
    auto leftRank = [&](int y) {
        const int b = blockOf(y);
        int before, unused;
        countIn(cost, blockStart[b], y, pivot, before, unused);
        return static_cast<size_t>(leftBefore[b] + before);
    };
    auto rightRank = [&](int y) {
        const int b = blockOf(y);
        int unused, after;
        countIn(cost, y + 1, blockStart[b + 1], pivot, unused, after);
        return static_cast<size_t>(rightAfter[b + 1] + after);
    };
    size_t swaps = 0, beyond = std::min(na, nb);
    while (swaps < beyond) {
        const size_t k = swaps + (beyond - swaps) / 2;
        if (leftStop(k) <= rightStop(k))
            swaps = k + 1;
        else
            beyond = k;
    }
    // The stops after the last exchange, read before anything moves.
    const int lastLeft = leftStop(swaps - 1), lastRight = rightStop(swaps - 1);
    const int nextLeft = swaps < na ? leftStop(swaps) : hi + 1;
    const int nextRight = swaps < nb ? rightStop(swaps) : lo - 1;
    // Where the scanners end, known before anything moves. The pivot's own place stops both
    // scanners, so there is at least one exchange.
    int endI, endJ;
    {
        const int ip = lastLeft + 1, jp = lastRight - 1;
        if (ip > jp) {
            endI = ip;
            endJ = jp;
        } else {
            endI = nextLeft <= jp ? nextLeft : jp + 1;
            endJ = nextRight >= ip ? nextRight : ip - 1;
        }
    }
    if (followed) {
        // Each followed place is exchanged with the stop of the same rank on the other side, or
        // stays; its ranks are counted before anything moves.
        for (int& y : *followed) {
            if (!(cost[y] < pivot)) {
                const size_t rank = leftRank(y);
                if (rank < swaps) {
                    y = rightStop(rank);
                    continue;
                }
            }
            if (!(pivot < cost[y])) {
                const size_t rank = rightRank(y);
                if (rank < swaps) y = leftStop(rank);
            }
        }
    }
    if (fresh) {
        const size_t needed = static_cast<size_t>(std::max({lo, lastLeft, endJ})) + 1;
        // Room to spare: the next round's list needs about as much, and every fresh block of this
        // size costs page faults.
        if (fresh->capacity() < needed) fresh->reserve(needed + needed / 4);
        if (fresh->size() < needed) fresh->resize(needed);
        int* const f = fresh->data();
        const int end = static_cast<int>(needed), middle = lo + (end - lo) / 2;
        both([&] { std::iota(f + middle, f + end, middle); }, [&] { std::iota(f + lo, f + middle, lo); });
    }
    // Each thread makes its share of the exchanges, scanning between its stops as the one-thread
    // pass does; the shares touch disjoint places. The stops are gathered a chunk at a time, and
    // each share scans only up to its own last stops, so the threads never read what the other
    // one writes.
    const size_t half = swaps / 2;
#if defined(__x86_64__)
    if constexpr (std::is_same_v<Cost, std::int32_t>) {
        if (hasAvx512()) {
            // The next pass goes over lo..endJ; its stops are counted here when it is long.
            NextPass next;
            const bool counting = nextCounts && lo == 0 && endJ - lo >= kBranchlessFrom;
            if (counting) {
                next.lo = lo;
                next.hi = endJ;
                // Its pivot's place holds a right stop's cost after this pass if it is a left stop.
                const int at = lo + (endJ - lo) / 2;
                next.pivot = cost[at];
                if (at <= lastLeft && !(cost[at] < pivot)) next.pivot = cost[rightStop(leftRank(at))];
            }
            const int nextBlocks = counting ? (endJ - lo) / kCountBlock + 1 : 0;
            std::vector<int> counts(4 * static_cast<size_t>(nextBlocks), 0);
            int* const helperAtLeast = counts.data();
            int* const helperAtMost = helperAtLeast + nextBlocks;
            int* const mainAtLeast = helperAtMost + nextBlocks;
            int* const mainAtMost = mainAtLeast + nextBlocks;
            int* const freshPlaces = fresh ? fresh->data() : nullptr;
            const NextPass* const nextPass = counting ? &next : nullptr;
            const int firstLeft = leftStop(0);
            const int mainLastLeft = half > 0 ? leftStop(half - 1) : 0;
            const int helperFirstLeft = leftStop(half), helperFirstRight = rightStop(half);
            const int firstRight = rightStop(0), mainLastRight = half > 0 ? rightStop(half - 1) : 0;
            both(
                [&] {
                    exchangeWide(cost, order, freshPlaces, pivot, lo, helperFirstLeft, lastLeft, helperFirstRight,
                                 lastRight, nextPass, helperAtLeast, helperAtMost);
                },
                [&] {
                    if (half > 0)
                        exchangeWide(cost, order, freshPlaces, pivot, lo, firstLeft, mainLastLeft, firstRight,
                                     mainLastRight, nextPass, mainAtLeast, mainAtMost);
                });
            if (counting) {
                // The places between the shares' stops keep their costs.
                countInto(cost, lo, firstLeft, next, mainAtLeast, mainAtMost);
                if (half > 0) countInto(cost, mainLastLeft + 1, helperFirstLeft, next, mainAtLeast, mainAtMost);
                countInto(cost, lastLeft + 1, endJ + 1, next, mainAtLeast, mainAtMost);
                nextCounts->blockStart.resize(static_cast<size_t>(nextBlocks) + 1);
                nextCounts->atLeast.resize(static_cast<size_t>(nextBlocks));
                nextCounts->atMost.resize(static_cast<size_t>(nextBlocks));
                for (int b = 0; b < nextBlocks; ++b) {
                    nextCounts->blockStart[b] = lo + b * kCountBlock;
                    nextCounts->atLeast[b] = helperAtLeast[b] + mainAtLeast[b];
                    nextCounts->atMost[b] = helperAtMost[b] + mainAtMost[b];
                }
                nextCounts->blockStart[nextBlocks] = endJ + 1;
            }
            return {endI, endJ};
        }
    }
#endif
    const int helperLeft = half < swaps ? leftStop(half) : 0, helperRight = half < swaps ? rightStop(half) : 0;
    const int mainLeft = half > 0 ? leftStop(0) : 0, mainRight = half > 0 ? rightStop(0) : 0;
    int* const freshOrder = fresh ? fresh->data() : nullptr;
    auto exchange = [&](size_t from, size_t to, int i, int j, int lastI, int lastJ) {
        constexpr int kChunk = 1024;
        int lefts[kChunk + 16], rights[kChunk + 16];
        int nl = 0, nr = 0, takenL = 0, takenR = 0;
        int scanL = i, scanR = j;  // next places to look at
        for (size_t k = from; k < to; ++k) {
            if (takenL == nl) {
                nl = takenL = 0;
                while (nl == 0) {
                    const int end = std::min(lastI + 1, scanL + kChunk);
                    nl = leftIn(cost, scanL, end, pivot, lefts);
                    scanL = end;
                }
            }
            if (takenR == nr) {
                nr = takenR = 0;
                while (nr == 0) {
                    const int end = std::max(lastJ - 1, scanR - kChunk);
                    nr = rightIn(cost, scanR, end, pivot, rights);
                    scanR = end;
                }
            }
            const int a = lefts[takenL++], b = rights[takenR++];
            cost[a] = cost[b];
            if (order) order[a] = order[b];
            if (freshOrder) freshOrder[a] = b;
        }
    };
    const int mainLastLeft = half > 0 ? leftStop(half - 1) : 0, mainLastRight = half > 0 ? rightStop(half - 1) : 0;
    both([&] { exchange(half, swaps, helperLeft, helperRight, lastLeft, lastRight); },
            [&] { exchange(0, half, mainLeft, mainRight, mainLastLeft, mainLastRight); });
    return {endI, endJ};
}

// After a pass that ended with the scanners at (i, j): narrows lo..hi to the part that holds index
// 0, or returns false when index 0 is final already.
inline bool keepFirstPart(int i, int j, int& lo, int& hi) {
    if (0 <= j)
        hi = j;
    else if (i <= 0)
        lo = i;
    else
        return false;
    return true;
}

// Entries followed through the passes instead of an order: their places now, and at first.
struct Followed {
    std::vector<int> places, origins;
};

// The quicksort's passes over lo..hi that hold index 0, carrying order along (where given) and
// following the followed entries (where given). Each pass counts the next one's stops as it
// writes its costs; the first one's may be given.
template <class Cost>
void passesHoldingFirst(Cost* cost, int* order, int lo, int hi, int threads, int parallelFrom,
                        const FirstPassCounts* given, Followed* followed) {
    FirstPassCounts made[2];
    int turn = 0;
    while (lo < hi) {
        FirstPassCounts* next = &made[turn];
        turn ^= 1;
        const auto [i, j] = hoarePass(cost, order, lo, hi, threads, parallelFrom, static_cast<std::vector<int>*>(nullptr),
                                      given && !given->blockStart.empty() ? given : nullptr, next,
                                      followed ? &followed->places : nullptr);
        given = next;
        if (!keepFirstPart(i, j, lo, hi)) break;
        if (!followed) continue;
        // Entries that left the range are not followed further.
        size_t kept = 0;
        for (size_t e = 0; e < followed->places.size(); ++e) {
            if (followed->places[e] < lo || followed->places[e] > hi) continue;
            followed->places[kept] = followed->places[e];
            followed->origins[kept++] = followed->origins[e];
        }
        followed->places.resize(kept);
        followed->origins.resize(kept);
    }
}

// The same with order valid on lo..hi; returns the entry that ends at index 0.
template <class CostList, class OrderList>
int followFirst(CostList& cost, OrderList& order, int lo, int hi, int threads, int parallelFrom,
                const FirstPassCounts* given = nullptr) {
    passesHoldingFirst(cost.data(), order.data(), lo, hi, threads, parallelFrom, given, nullptr);
    return order[0];
}
}  // namespace

int quickSortFirst(std::vector<std::int64_t>& cost, std::vector<int>& order, int threads, int parallelFrom) {
    const int hi = static_cast<int>(cost.size()) - 1;
    if (hi < 0) return -1;
    // Only the ranges that hold index 0 matter for the winner; the others are left unsorted.
    return followFirst(cost, order, 0, hi, threads, parallelFrom);
}

namespace {
template <class Cost>
int firstOfFresh(BigVector<Cost>& cost, BigVector<int>& scratch, int threads, int parallelFrom,
                 const FirstPassCounts* counts = nullptr) {
    const int hi = static_cast<int>(cost.size()) - 1;
    if (hi < 0) return -1;
    // The first pass over the whole list, with the order still the identity: it is built only for
    // the part that the following passes look at.
    // Each pass counts the next one's stops as it writes its costs.
    FirstPassCounts nextCounts;
    const auto [i, j] = hoarePass(cost.data(), nullptr, 0, hi, threads, parallelFrom, &scratch, counts, &nextCounts);
    (void)i;
    if (j < 0) return scratch[0];  // index 0 is final already
    return followFirst(cost, scratch, 0, j, threads, parallelFrom, &nextCounts);
}
}  // namespace

int quickSortFirstOfFresh(BigVector<std::int64_t>& cost, BigVector<int>& scratch, int threads,
                          int parallelFrom) {
    return firstOfFresh(cost, scratch, threads, parallelFrom);
}

int quickSortFirstOfFresh(BigVector<std::int32_t>& cost, BigVector<int>& scratch, int threads,
                          int parallelFrom, const FirstPassCounts* counts) {
    return firstOfFresh(cost, scratch, threads, parallelFrom, counts);
}

int quickSortFirstOfLeast(BigVector<std::int32_t>& cost, const std::vector<int>& least, int threads,
                          int parallelFrom, const FirstPassCounts* counts) {
    if (cost.empty()) return -1;
    Followed followed{least, least};
    passesHoldingFirst(cost.data(), nullptr, 0, static_cast<int>(cost.size()) - 1, threads, parallelFrom, counts,
                       &followed);
    for (size_t e = 0; e < followed.places.size(); ++e)
        if (followed.places[e] == 0) return followed.origins[e];
    throw std::logic_error("quickSortFirstOfLeast: no entry of the least cost ends first");
}

}  // namespace qhfb
