#pragma once

#include <QColor>

namespace qhfb {

// Colours of the settings file are 0x00BBGGRR integers (red in the lowest byte).
inline QColor colorFromBgr(quint32 v) { return QColor(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff); }
inline quint32 bgrFromColor(const QColor& c) {
    return static_cast<quint32>(c.red()) | (static_cast<quint32>(c.green()) << 8) |
           (static_cast<quint32>(c.blue()) << 16);
}

}  // namespace qhfb
