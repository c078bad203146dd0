#pragma once

#include <QObject>
#include <functional>

namespace qhfb {

// Turns SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C) into a call of onEnd on the
// event loop, so the program can end as its close button ends it. A second signal ends the program
// at once. On Windows the logoff or shutdown (the session manager's commit request) calls onEnd.
// Call once, after the application object exists; onEnd lives as long as context.
void watchEndSignals(QObject* context, std::function<void()> onEnd);

}  // namespace qhfb
