// Internal to the swap searches (GradeSwapSearch.cpp and the layer swaps in BalanceState.cpp): the
// tallies of the cheapest pairs as costs are stored, and the choice of tie-rule entry point over
// them. Not for the rest of the program.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "division/BigAllocator.h"
#include "division/CandidateSort.h"

namespace qhfb {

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
int narrowTieWinner(BigVector<std::int32_t>& cost, const LeastTally& tally, BigVector<int>& order,
                    int threads, const FirstPassCounts* counts) {
    return tally.placesKept() ? quickSortFirstOfLeast(cost, tally.places, threads, kParallelPassFrom, counts)
                              : quickSortFirstOfFresh(cost, order, threads, kParallelPassFrom, counts);
}
}  // namespace

}  // namespace qhfb
