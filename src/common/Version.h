#pragma once

#include <QString>

namespace qhfb {

// The program's version, as both programs print it and the new-version notice compares it.
inline const QString kVersion = QStringLiteral("5.21 <2024.9.7>");

}  // namespace qhfb
