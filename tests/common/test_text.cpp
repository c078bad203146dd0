/*
 * Unit tests for the shared text helpers. They cover text normalisation, initial letters from the
 * GB2312 table, half-to-even rounding, the recent-files list, and counting and cutting by
 * characters rather than UTF-16 units.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "common/Gb2312Table.h"
#include "common/RecentFiles.h"
#include "common/TextHelpers.h"

using namespace qhfb;

// Ordinary spaces, tabs and the ideographic space are dropped. Full-width digits and the
// ideographic full stop become ASCII, while full-width letters, the full-width comma and the 0x7f
// character pass through unchanged.
TEST(NormalizeText, RemovesSpacesAndControlsAndTurnsFullWidthDigitsToAscii) {
    struct Case {
        QString in, out;
    } cases[] = {
        {QStringLiteral(" 张 三\t"), QStringLiteral("张三")},
        {QStringLiteral("姓\u3000名"), QStringLiteral("姓名")},
        {QStringLiteral("８５。５"), QStringLiteral("85.5")},
        {QStringLiteral("１２３４５６７８９０"), QStringLiteral("1234567890")},
        {QStringLiteral("ＡＢc，"), QStringLiteral("ＡＢc，")},  // letters and other punctuation stay
        {QString(QChar(0x7f)) + QStringLiteral("x"), QString(QChar(0x7f)) + QStringLiteral("x")},
    };
    for (const Case& c : cases) EXPECT_EQ(normalizeText(c.in), c.out) << c.in.toStdString();
}

// ASCII is copied as is and each level-1 GB2312 hanzi gives its upper-case initial. Level-2 hanzi,
// symbols, characters outside GB2312 and lone surrogates give nothing, and a lone surrogate does
// not swallow the character after it.
TEST(GetPyChar, GivesInitialsOfLevelOneCharactersAndCopiesAscii) {
    struct Case {
        QString in, out;
    } cases[] = {
        {QStringLiteral("A张3"), QStringLiteral("AZ3")},
        {QStringLiteral("张三"), QStringLiteral("ZS")},
        {QStringLiteral("初三"), QStringLiteral("CS")},
        {QStringLiteral("啊"), QStringLiteral("A")},   // first level-1 character, row-cell 1601
        {QStringLiteral("座"), QStringLiteral("Z")},   // last level-1 character
        {QStringLiteral("亍"), QString()},             // level 2: nothing
        {QStringLiteral("①"), QString()},              // symbol rows: nothing
        {QStringLiteral("😀张"), QStringLiteral("Z")},  // outside GB2312: nothing, no crash
        {QStringLiteral("鑫"), QString()},             // GBK only, not GB2312
        {QString(QChar(0xD800)) + QStringLiteral("张"), QStringLiteral("Z")},  // a lone surrogate eats nothing
        {QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(GetPyChar(c.in), c.out) << c.in.toStdString();
}

// Adjacent entries must be strictly ascending, which also rules out duplicate code points in the
// table.
TEST(GetPyChar, HanziTableIsOrderedByCodePoint) {
    for (std::size_t i = 1; i < std::size(kGb2312Hanzi); ++i)
        ASSERT_LT(kGb2312Hanzi[i - 1].codePoint, kGb2312Hanzi[i].codePoint) << i;
}

TEST(RoundHalfEven, RoundsHalvesToTheEvenNeighbour) {
    EXPECT_EQ(roundHalfEven(852.5), 852);
    EXPECT_EQ(roundHalfEven(853.5), 854);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(roundHalfEven(2.4999), 2);
}

// Adding 51 paths keeps 50, newest first, so path 1 falls off. Re-adding path 30 moves it to the
// front without a second copy.
TEST(RecentFiles, KeepsFiftyNewestFirstWithoutDuplicates) {
    RecentFiles r;
    for (int i = 1; i <= 51; ++i) r.add(QStringLiteral("/t/%1.qhfb").arg(i));
    ASSERT_EQ(r.size(), 50);
    EXPECT_EQ(r.entry(0), QStringLiteral("/t/51.qhfb"));
    EXPECT_EQ(r.entry(49), QStringLiteral("/t/2.qhfb"));

    r.add(QStringLiteral("/t/30.qhfb"));
    EXPECT_EQ(r.entry(0), QStringLiteral("/t/30.qhfb"));
    EXPECT_EQ(r.entry(1), QStringLiteral("/t/51.qhfb"));
    EXPECT_EQ(r.size(), 50);
    EXPECT_EQ(r.paths().count(QStringLiteral("/t/30.qhfb")), 1);

    // A path differing only in case counts as a new entry and pushes the earlier one to second
    // place.
    r.add(QStringLiteral("/t/30.QHFB"));  // the comparison is exact
    EXPECT_EQ(r.entry(1), QStringLiteral("/t/30.qhfb"));
}

// leftChars keeps whole characters up to n and returns the whole text when n exceeds its length.
// charCount counts a surrogate pair as one character.
TEST(TextCuts, CountAndCutByCharactersNeverInsideASurrogatePair) {
    const QString emoji = QStringLiteral("😀");  // one character, two UTF-16 units
    const QString rare = QStringLiteral("𠀀");  // a CJK character outside the basic plane
    struct Case {
        QString text;
        qsizetype n;
        QString left;
        qsizetype count;
    } cases[] = {
        {QStringLiteral("张三丰"), 2, QStringLiteral("张三"), 3},
        {QStringLiteral("张三"), 5, QStringLiteral("张三"), 2},
        {QStringLiteral("ab") + emoji, 3, QStringLiteral("ab") + emoji, 3},  // the pair stays whole
        {QStringLiteral("a") + emoji + QStringLiteral("b"), 2, QStringLiteral("a") + emoji, 3},
        {emoji + emoji, 1, emoji, 2},
        {rare + QStringLiteral("班"), 1, rare, 2},
        {QStringLiteral("abc"), 0, QString(), 3},
        {QString(), 3, QString(), 0},
        // A lone surrogate (a broken text) counts as one character and is kept as it is.
        {QString(QChar(0xD83D)) + QStringLiteral("x"), 1, QString(QChar(0xD83D)), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(leftChars(c.text, c.n), c.left) << c.text.toStdString() << " " << c.n;
        EXPECT_EQ(charCount(c.text), c.count) << c.text.toStdString();
    }
}
