#pragma once

#include <QByteArray>
#include <QString>

namespace qhfb::workbook {

// The path of an existing file or folder as the C libraries (freexl, libxlsxwriter) open it: a
// narrow string. Windows reads such a string in the ANSI code page, which cannot spell every name
// (a Chinese name on an English system, a rare character on a Chinese one), so there it is the
// short (8.3) form of the path wherever the volume keeps one.
QByteArray narrowPathOf(const QString& existing);

}  // namespace qhfb::workbook
