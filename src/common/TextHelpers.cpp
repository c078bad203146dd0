/*
 * Text helpers for cleaning cells, pinyin initials, code-point length and cutting, and rounding.
 * GetPyChar finds a hanzi's row-cell number by binary search in the GB2312 table, which is ordered
 * by code point. It then maps that number to a letter through ascending row-cell ranges. charCount
 * and leftChars treat a well-formed surrogate pair as one character. tenthsMean rounds in
 * integers, so the same mean gives the same digits wherever it is computed.
 */
#include "common/TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/Gb2312Table.h"

namespace qhfb {

QString normalizeText(const QString& text) {
    static const QString fullDigits = QStringLiteral("１２３４５６７８９０");
    static const QString asciiDigits = QStringLiteral("1234567890");
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        // Characters 1 to 32, the controls and the ASCII space, are dropped; code 0 lies outside
        // this range and is kept.
        if (u >= 1 && u <= 32) continue;
        if (u == 0x3000) continue;
        // The position in fullDigits picks the ASCII digit at the same position: full-width 3 sits
        // at index 2 and gives '3'.
        const qsizetype d = fullDigits.indexOf(c);
        if (d >= 0) {
            out += asciiDigits.at(d);
        } else if (u == 0x3002) {  // 。
            out += QLatin1Char('.');
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// The GB2312 row-cell number of a hanzi; 0 for any other character.
int gb2312RowCell(char16_t c) {
    const Gb2312Hanzi* const end = std::end(kGb2312Hanzi);
    // lower_bound needs the table sorted by code point; the equality test below then confirms an
    // exact match.
    const Gb2312Hanzi* const it = std::lower_bound(
        std::begin(kGb2312Hanzi), end, c, [](const Gb2312Hanzi& h, char16_t v) { return h.codePoint < v; });
    return it != end && it->codePoint == c ? it->rowCell : 0;
}

char initialOf(int rowCell) {
    struct Range {
        char letter;
        int last;
    };
    static const Range table[] = {{'A', 1636}, {'B', 1832}, {'C', 2077}, {'D', 2273}, {'E', 2301},
                                  {'F', 2432}, {'G', 2593}, {'H', 2786}, {'J', 3105}, {'K', 3211},
                                  {'L', 3471}, {'M', 3634}, {'N', 3722}, {'O', 3729}, {'P', 3857},
                                  {'Q', 4026}, {'R', 4085}, {'S', 4389}, {'T', 4557}, {'W', 4683},
                                  {'X', 4924}, {'Y', 5248}, {'Z', 5589}};
    // Numbers below row 16, cell 1 give no letter.
    if (rowCell < 1601) return 0;
    // Ranges are tried in ascending order, and the first whose last value reaches rowCell wins:
    // 1700 is above 1636 and at most 1832, so it gives 'B'. Anything above 5589 gives 0.
    for (const Range& r : table)
        if (rowCell <= r.last) return r.letter;
    return 0;
}

}  // namespace

QString GetPyChar(const QString& text) {
    // Each character as its GB2312 form reads: ASCII is copied, a hanzi gives the letter of its
    // row-cell range (none for level 2), anything else (symbols, characters outside GB2312, both
    // halves of a surrogate pair) gives nothing.
    QString out;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out += QLatin1Char(static_cast<char>(u));
        } else if (const char letter = initialOf(gb2312RowCell(u))) {
            out += QLatin1Char(letter);
        }
    }
    return out;
}

qsizetype charCount(const QString& text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    return n;
}

QString leftChars(const QString& text, qsizetype n) {
    if (n <= 0) return QString();
    qsizetype i = 0;
    for (qsizetype chars = 0; i < text.size() && chars < n; ++i, ++chars)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    // i stops just after the nth character, so a pair is never cut: for "a😀b" with n 2, i reaches
    // 3 and the result is "a😀".
    return text.left(i);
}

// std::nearbyint follows the current rounding mode, which is round-to-nearest-even by default.
double roundHalfEven(double x) { return std::nearbyint(x); }

double tenthsMean(qint64 sumTenths, qint64 count, int digits) {
    qint64 scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    // value * scale = sum * scale / (10 * count), rounded half to even in integers.
    const qint64 num = sumTenths * scale;
    const qint64 den = 10 * count;
    const bool neg = num < 0;
    const qint64 a = neg ? -num : num;
    qint64 q = a / den;
    const qint64 rem2 = 2 * (a % den);
    // Rounds up when twice the remainder exceeds the divisor, or equals it with q odd. sumTenths
    // 25, count 1, digits 0 gives q 2 and rem2 10 = den with q even, so 2.0; sumTenths 35 gives q
    // 3, odd, so 4.0. Negatives are rounded by magnitude.
    if (rem2 > den || (rem2 == den && (q % 2) != 0)) ++q;
    return static_cast<double>(neg ? -q : q) / static_cast<double>(scale);
}

}  // namespace qhfb
