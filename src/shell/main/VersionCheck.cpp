/*
 * Fetches the published version text and the release notes from a configured host on a worker
 * thread, one blocking request after the other. run checks the host with isAllowedHost, fetches
 * the version, and fetches the notes only if the version arrived; it keeps both texts or neither.
 * done_ is set last so the window can poll it.
 */
#include "shell/main/VersionCheck.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <optional>

namespace qhfb {

bool isAllowedHost(const QString& host) {
    const QUrl url(host);
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

VersionFetcher::VersionFetcher(QString host, QObject* parent) : QThread(parent), host_(std::move(host)) {}

// Waiting here keeps the thread from running while its members are destroyed.
VersionFetcher::~VersionFetcher() { wait(); }

namespace {
std::optional<QByteArray> fetch(QNetworkAccessManager& nam, const QUrl& url) {
    QNetworkRequest request(url);
    request.setTransferTimeout(VersionFetcher::kReadTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply may already be finished, and then the loop would never be quit.
    if (!reply->isFinished()) loop.exec();
    std::optional<QByteArray> body;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0, where the reply carries no HTTP status, also counts as success.
    if (reply->error() == QNetworkReply::NoError && (status == 0 || status == 200)) body = reply->readAll();
    reply->deleteLater();
    return body;
}
}  // namespace

void VersionFetcher::run() {
    version_.clear();
    notes_.clear();
    QString base = host_;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (isAllowedHost(base)) {
        QNetworkAccessManager nam;
        const auto version = fetch(nam, QUrl(base + kVersionPath));
        const auto notes = version ? fetch(nam, QUrl(base + kNotesPath)) : std::nullopt;
        if (version && notes) {
            version_ = QString::fromUtf8(*version);
            notes_ = QString::fromUtf8(*notes);
        }
    }
    done_.store(true);
}

}  // namespace qhfb
