#include "shell/EndSignals.h"

#if defined(_WIN32)

#include <QGuiApplication>
#include <QSessionManager>
#include <memory>

namespace qhfb {

// Windows asks every program at logoff and shutdown whether the session may end; Qt passes the
// question on as commitDataRequest. The program ends as its close button ends it, once.
void watchEndSignals(QObject* context, std::function<void()> onEnd) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    auto asked = std::make_shared<bool>(false);
    QObject::connect(
        app, &QGuiApplication::commitDataRequest, context,
        [asked, onEnd = std::move(onEnd)](QSessionManager&) {
            if (*asked) return;
            *asked = true;
            onEnd();
        },
        Qt::DirectConnection);
}

}  // namespace qhfb

#else

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace qhfb {

namespace {
int wakeFds[2] = {-1, -1};
volatile std::sig_atomic_t ending = 0;

// Only async-signal-safe calls here: the event loop learns of the signal through the socket.
void onEndSignal(int sig) {
    if (ending) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    ending = 1;
    const char c = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(wakeFds[1], &c, 1);
}
}  // namespace

void watchEndSignals(QObject* context, std::function<void()> onEnd) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0) return;
    ::fcntl(wakeFds[1], F_SETFL, ::fcntl(wakeFds[1], F_GETFL) | O_NONBLOCK);
    auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, onEnd = std::move(onEnd)] {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(wakeFds[0], &c, 1);
        notifier->setEnabled(false);
        onEnd();
    });
    struct sigaction sa {};
    sa.sa_handler = onEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace qhfb

#endif
