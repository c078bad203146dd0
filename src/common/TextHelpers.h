#pragma once

#include <QString>

namespace qhfb {

// Cleans an Excel cell text before it is compared with names in the task: drops control
// characters and spaces (also the ideographic space), turns full-width digits and "。" into ASCII.
QString normalizeText(const QString& text);

// Pinyin initials of a text, by the GB2312 level-1 table; ASCII is copied, other characters
// (level-2 characters, symbols, anything outside GB2312) contribute nothing.
QString GetPyChar(const QString& text);

// Round to nearest, halves to the even neighbour.
double roundHalfEven(double x);

}  // namespace qhfb
