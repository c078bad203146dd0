#include "common/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

#if defined(_WIN32)
// Qt reads a file's access rights on NTFS only while this counter is above zero.
extern Q_CORE_EXPORT int qt_ntfs_permission_lookup;
#endif

namespace qhfb {

bool keepsFilesInProgramFolder(const QString& programDir) {
    if (programDir.isEmpty()) return false;
    const QDir dir(programDir);
#if defined(_WIN32)
    // The setup program leaves its uninstaller beside the programs it installed.
    const bool installed = QFileInfo::exists(dir.filePath(QStringLiteral("uninstall.exe")));
    ++qt_ntfs_permission_lookup;
    const bool writable = QFileInfo(dir.absolutePath()).isWritable();
    --qt_ntfs_permission_lookup;
    return !installed && writable;
#else
    const bool installed =
        QFileInfo::exists(dir.filePath(QStringLiteral("../share/applications/qinghe-fenban.desktop")));
    return !installed && QFileInfo(dir.absolutePath()).isWritable();
#endif
}

}  // namespace qhfb
