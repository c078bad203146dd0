#pragma once

#include <QByteArray>
#include <QString>

namespace qhfb::workbook {

// A stream read out of an OLE2 compound file.
struct CompoundStream {
    bool ok = false;
    QString error;  // reason, without the common prefix
    QByteArray data;
    bool inMiniStream = false;  // stored in the mini stream (smaller than the cut-off)
};

// Finds the stream named `name` (or `altName`) in the compound file held in `file`.
CompoundStream readCompoundStream(const QByteArray& file, const QString& name, const QString& altName);

// A compound file (512-byte sectors) holding one stream `name`. Streams shorter than 4096 bytes
// are padded with zero bytes so that they never belong in the mini stream.
QByteArray writeCompoundFile(const QString& name, QByteArray stream);

}  // namespace qhfb::workbook
