/*
 * A proxy over the file dialog's file-system model that supplies its own display texts for the
 * size, type and modified columns and for all four header titles. The name column and all other
 * roles come unchanged from the source. Each row's QFileInfo is read from the source model through
 * mapToSource.
 */
#include "shell/FileDialogTexts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemModel>

namespace qhfb {

namespace {
enum Column { Name, Size, Type, Modified };
}  // namespace

QString FileDialogTexts::sizeText(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 字节").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // The value is divided by 1024 until it drops below 1024 or reaches TB. Values under 10 keep
    // one decimal: 1536 bytes gives "1.5 KB" and 51200 gives "50 KB".
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', value < 10.0 ? 1 : 0) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QVariant FileDialogTexts::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    // When the source is not a QFileSystemModel, every cell falls back to the plain identity
    // behaviour.
    if (!files || role != Qt::DisplayRole || index.column() == Name) return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    switch (index.column()) {
        case Size:
            return info.isDir() ? QString() : sizeText(info.size());
        case Type:
            if (info.isDir()) return QStringLiteral("文件夹");
            // A file without a suffix shows as 文件; otherwise report.xls, for example, gives "XLS
            // 文件".
            return info.suffix().isEmpty() ? QStringLiteral("文件")
                                           : info.suffix().toUpper() + QStringLiteral(" 文件");
        case Modified:
            return info.lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
        default:
            return QIdentityProxyModel::data(index, role);
    }
}

QVariant FileDialogTexts::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
            case Name:
                return QStringLiteral("名称");
            case Size:
                return QStringLiteral("大小");
            case Type:
                return QStringLiteral("类型");
            case Modified:
                return QStringLiteral("修改日期");
            default:
                break;
        }
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

}  // namespace qhfb
