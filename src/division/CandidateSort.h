#pragma once

#include <cstdint>
#include <vector>

#include "division/BigAllocator.h"

namespace qhfb {

// The tie rule: of several equally cheap candidates, the one quickSortCandidates leaves at index 0 of
// the list (candidates in the order they were listed) wins. It is the rule itself; the other entry
// points return the entry it would leave there while doing less work, and the quicksort test holds
// each of them to it on lists full of ties.
//
// variant                   when                                        why
// quickSortCandidates       a partner for a preset or a hand move       short lists; the rule, which
//                           (getGP_sim); every list of the              the others must agree with
//                           transcription in the tests
// quickSortFirst            layer swaps with a cost outside 32 bits     only the passes over ranges
//                                                                       that hold index 0
// quickSortFirstOfFresh     whole-grade ties with a cost outside 32     the same, and the order made
//   (64-bit)                bits or a text value outside its list       only where the passes look
// quickSortFirstOfFresh     ties of the whole grade or the layer        half the memory to stream,
//   (32-bit)                swaps, many equally cheap pairs             AVX-512 passes, the first
//                                                                       stops counted as costs are stored
// quickSortFirstOfLeast     the same, few equally cheap pairs (at       follows those entries through
//                           most max(16, pairs / 256))                  the passes, no order carried
//
// narrowTieWinner (GradeSwapSearch.h) chooses between the last two.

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
