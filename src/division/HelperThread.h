#pragma once

#include <functional>

namespace qhfb {

// Runs the helper's half of a two-thread step on one long-lived second thread, so that the many
// short steps of a division do not each pay for starting a thread.
//
// Use: runBoth([&] { helper's half }, [&] { own half }); it returns when both halves are done. When
// another caller holds the helper at that moment, both halves run one after the other on the
// calling thread instead; callers must not depend on the halves running at the same time.
void runBoth(const std::function<void()>& helperPart, const std::function<void()>& ownPart);

}  // namespace qhfb
