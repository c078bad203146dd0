#pragma once

#include <QString>

namespace qhfb {

// Cleans an Excel cell text before it is compared with names in the task: drops control
// characters and spaces (also the ideographic space), turns full-width digits and "。" into ASCII.
QString normalizeText(const QString& text);

// Pinyin initials of a text, by the GB2312 level-1 table; ASCII is copied, other characters
// (level-2 characters, symbols, anything outside GB2312) contribute nothing.
QString GetPyChar(const QString& text);

// Texts are cut and measured by characters (code points): a character outside the basic plane
// (an emoji, a rare CJK character) is one character and is never split into a stray half.
qsizetype charCount(const QString& text);
// The first n characters of text (all of it when it is shorter).
QString leftChars(const QString& text, qsizetype n);

// Round to nearest, halves to the even neighbour.
double roundHalfEven(double x);
// The mean of stored tenths, sumTenths / count / 10, rounded half to even at `digits` decimals in
// exact integer arithmetic (count above 0): every figure of one average agrees wherever it is shown.
double tenthsMean(qint64 sumTenths, qint64 count, int digits);

}  // namespace qhfb
