/*
 * Gives an existing path as the narrow string C file functions open. On Windows it is the short
 * form, or else the native path in the local code page; elsewhere it is Qt's file-name encoding.
 */
#include "exchange/workbook/NarrowPath.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QDir>
#include <string>
#else
#include <QFile>
#endif

namespace qhfb::workbook {

QByteArray narrowPathOf(const QString& existing) {
#if defined(_WIN32)
    const QString native = QDir::toNativeSeparators(existing);
    const std::wstring wide = native.toStdWString();
    if (const DWORD n = ::GetShortPathNameW(wide.c_str(), nullptr, 0)) {
        std::wstring buffer(n, L'\0');
        const DWORD written = ::GetShortPathNameW(wide.c_str(), buffer.data(), n);
        // A size query counts the terminator, while a successful copy returns the length without
        // it, so written < n means the buffer held it all.
        if (written > 0 && written < n) return QString::fromWCharArray(buffer.c_str(), int(written)).toLocal8Bit();
    }
    return native.toLocal8Bit();
#else
    return QFile::encodeName(existing);
#endif
}

}  // namespace qhfb::workbook
