#pragma once

#include <QString>
#include <QThread>
#include <atomic>

#include "common/Version.h"

namespace qhfb {

// The shell's fixed texts and the paths on the maker's server.
inline const QString kAppTitle = QStringLiteral("青禾分班");
inline const QString kVersionPath = QStringLiteral("/upfile/NewVerFb.txt");
inline const QString kNotesPath = QStringLiteral("/upfile/NewVerLogoFb.txt");
inline const QString kDownloadPath = QStringLiteral("/upfile/newverfb.exe");
inline const QString kHelpPath = QStringLiteral("/fbhelp/7.html");
inline const QString kProductPath = QStringLiteral("/fb.html");

// True for an https:// host, and for plain http on 127.0.0.1 (a local test server).
bool isAllowedHost(const QString& host);

// Fetches the published version text and the release notes once, on its own thread. The window
// reads `version()` and `notes()` only after `isDone()`; any failure leaves the version empty.
class VersionFetcher : public QThread {
    Q_OBJECT
public:
    explicit VersionFetcher(QString host, QObject* parent = nullptr);
    ~VersionFetcher() override;
    bool isDone() const { return done_.load(); }
    QString version() const { return version_; }
    QString notes() const { return notes_; }

    static constexpr int kReadTimeoutMs = 10000;

protected:
    void run() override;

private:
    QString host_;
    QString version_;
    QString notes_;
    std::atomic<bool> done_{false};
};

}  // namespace qhfb
