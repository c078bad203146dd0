#include "common/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace qhfb {

bool keepsFilesInProgramFolder(const QString& programDir) {
    if (programDir.isEmpty()) return false;
    const QDir dir(programDir);
    const bool installed =
        QFileInfo::exists(dir.filePath(QStringLiteral("../share/applications/qinghe-fenban.desktop")));
    return !installed && QFileInfo(dir.absolutePath()).isWritable();
}

}  // namespace qhfb
