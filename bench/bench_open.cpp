// Opening a task file of 10,000 students with 10 items and loading the division working set.
#include <cstdio>

#include "BenchTask.h"
#include "BenchUtil.h"
#include "division/WorkingSet.h"
#include "support/TaskFixture.h"

using namespace qhfb;

int main() {
    test::TaskFixture task;
    bench::buildSchool(task);
    const double ms = bench::medianMs(7, [&] {
        task.reopen();
        WorkingSet ws;
        ws.loadAll(task.db());
    });
    std::printf("open + load working set, 10000 students, 10 items: median %.1f ms\n", ms);
    return 0;
}
