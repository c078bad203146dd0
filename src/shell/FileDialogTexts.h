#pragma once

#include <QIdentityProxyModel>

namespace qhfb {

// The file dialog's columns in Chinese whatever the environment's locale: Qt's own list shows
// sizes in "KiB", dates as "13 Dec" and folders as "Folder" unless the system locale is Chinese
// and Qt's translations cover them. This model shows 名称 / 大小 / 类型 / 修改日期 with sizes in
// 字节 / KB / MB / GB, dates as 2026/12/13 23:46 and types as 文件夹 or "XLS 文件".
class FileDialogTexts : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QString sizeText(qint64 bytes);
};

}  // namespace qhfb
