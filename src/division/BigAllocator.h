#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qhfb {

// An allocator for the swap search's long lists (every pair's cost, the tie rule's order). Fresh
// memory is handed out a page at a time on first touch, and on some systems each 4 KB page costs
// as much as costing thousands of pairs; on Linux these lists are therefore mapped in 2 MB pages
// where the system allows it. Short lists come from the ordinary heap.
template <class T>
struct BigAllocator {
    using value_type = T;

    BigAllocator() = default;
    template <class U>
    BigAllocator(const BigAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
#if defined(__linux__)
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kMappedFrom) {
            const std::size_t length = roundUp(bytes);
            // Mapped with a huge page's room to spare, then trimmed to a huge page boundary.
            void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (raw == MAP_FAILED) throw std::bad_alloc();
            char* const start = static_cast<char*>(raw);
            char* const aligned = start + (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
            if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
            const std::size_t tail = static_cast<std::size_t>(start + length + kHugePage - (aligned + length));
            if (tail > 0) munmap(aligned + length, tail);
            madvise(aligned, length, MADV_HUGEPAGE);
            return reinterpret_cast<T*>(aligned);
        }
#endif
        return std::allocator<T>().allocate(n);
    }

    void deallocate(T* p, std::size_t n) noexcept {
#if defined(__linux__)
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kMappedFrom) {
            munmap(p, roundUp(bytes));
            return;
        }
#endif
        std::allocator<T>().deallocate(p, n);
    }

    friend bool operator==(const BigAllocator&, const BigAllocator&) { return true; }

private:
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    static constexpr std::size_t kMappedFrom = std::size_t{1} << 20;
    static std::size_t roundUp(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
};

template <class T>
using BigVector = std::vector<T, BigAllocator<T>>;

}  // namespace qhfb
