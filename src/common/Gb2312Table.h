#pragma once

#include <cstdint>

namespace qhfb {

// One GB2312 hanzi: its Unicode code point and its GB2312 row-cell number, (row × 100 + cell).
struct Gb2312Hanzi {
    char16_t codePoint;
    std::uint16_t rowCell;
};

// The 6,763 GB2312 hanzi (rows 16 to 87), ordered by code point (generated from iconv once).
extern const Gb2312Hanzi kGb2312Hanzi[6763];

}  // namespace qhfb
