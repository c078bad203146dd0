#pragma once

#include <cstdint>
#include <vector>

#include "division/BigAllocator.h"

namespace qhfb {

// Quicksort passes over at least this many pair costs are shared by two threads.
constexpr int kParallelPassFrom = 1 << 16;

// Sorts costs ascending with the quicksort whose tie order decides between equal costs, carrying
// order along.
void quickSortCandidates(std::vector<std::int64_t>& cost, std::vector<int>& order, int lo, int hi);
// Runs only the part of that quicksort that decides index 0 and returns order[0] afterwards. Passes
// over ranges of at least parallelFrom entries are shared by `threads` threads (at most two are
// used), with the same result.
int quickSortFirst(std::vector<std::int64_t>& cost, std::vector<int>& order, int threads = 1,
                   int parallelFrom = 1 << 16);
// The same for a list whose order is still the identity, without building the order of the whole
// list; scratch is working room.
int quickSortFirstOfFresh(BigVector<std::int64_t>& cost, BigVector<int>& scratch, int threads = 1,
                          int parallelFrom = 1 << 16);
// How many costs of each block of a list are at least and at most the one at its middle (index
// (size - 1) / 2), the first pivot; block b covers blockStart[b] up to blockStart[b + 1] - 1, and
// the last entry of blockStart is the list's size.
struct FirstPassCounts {
    std::vector<int> blockStart;
    std::vector<int> atLeast, atMost;
};
// The same over costs that fit 32 bits (half the memory to pass over); with counts, the first pass
// takes its stops from there instead of counting them again.
int quickSortFirstOfFresh(BigVector<std::int32_t>& cost, BigVector<int>& scratch, int threads = 1,
                          int parallelFrom = 1 << 16, const FirstPassCounts* counts = nullptr);
// The same without an order: least holds the places of every cost equal to the least (one of them
// ends at index 0), and the one that does is followed through the passes. Cheaper than carrying an
// order along while least is short.
int quickSortFirstOfLeast(BigVector<std::int32_t>& cost, const std::vector<int>& least, int threads = 1,
                          int parallelFrom = 1 << 16, const FirstPassCounts* counts = nullptr);

}  // namespace qhfb
