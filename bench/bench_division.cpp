// Division of generated grades: the product engine's median time for a whole fenbanJi per size, its
// peak resident size and, up to 1000 students, its ratio to the plain transcription measured in the
// same run.
// Usage: bench_division [--quick] [--reps N] [--product-only] [--only STUDENTS]
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "BenchTask.h"
#include "division/Division.h"
#include "division/RandomSource.h"
#include "division/WorkingSet.h"
#include "support/TaskFixture.h"
#include "support/reference/ReferenceEngine.h"

using namespace qhfb;

namespace {


// Wall time from `since` until now, in seconds, taken on the steady clock so that a change of the
// system clock during a run cannot shift it.
double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The process's peak resident size since the last reset, in MB (Linux; 0 where unknown).
double peakResidentMb() {
    // The VmHWM line holds the peak resident size in kB, so dividing by 1024 gives MB; where the
    // file cannot be opened, the loop reads no line and 0 comes back.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Starts a new peak at the present resident size, so that each row shows its own.
void resetPeak() {
    // Writing 5 to clear_refs makes Linux reset VmHWM to the present resident size; where the file
    // cannot be opened, the write fails quietly and the peak just keeps growing.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Takes its own copy, so sorting leaves the caller's order alone; an even count averages the
// middle two, e.g. {1, 2, 3, 4} gives 2.5. Callers pass at least one time, since reps and refReps
// are at least 1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The timed span covers reloading stu data and teshu data into the shared working set, so each
// repetition starts from the database as it stands, and the division of grade 1 runs in one
// transaction committed before the clock stops.
double runProduct(test::TaskFixture& fx, WorkingSet& ws, std::uint64_t seed) {
    SeededRandom random(seed);
    const auto t0 = std::chrono::steady_clock::now();
    ws.loadStuData(fx.db());
    ws.loadStuTeshu(fx.db());
    Division division(ws, fx.db(), random);
    Transaction tx(fx.db());
    division.fenbanJi(1);
    tx.commit();
    return seconds(t0);
}

// Mirrors runProduct step for step with the reference engine, so the ratio compares the engines
// alone.
double runReference(test::TaskFixture& fx, WorkingSet& ws, std::uint64_t seed) {
    SeededRandom random(seed);
    const auto t0 = std::chrono::steady_clock::now();
    ws.loadStuData(fx.db());
    ws.loadStuTeshu(fx.db());
    test::ReferenceEngine reference(ws, fx.db(), random);
    Transaction tx(fx.db());
    reference.fenbanJi(1);
    tx.commit();
    return seconds(t0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool quick = args.contains(QStringLiteral("--quick"));
    const bool productOnly = args.contains(QStringLiteral("--product-only"));
    int reps = quick ? 1 : 3;
    const int at = static_cast<int>(args.indexOf(QStringLiteral("--reps")));
    // at > 0 rules out both the program name and an absent option; std::max keeps one run at
    // least, so "--reps 0" or a non-number (toInt gives 0) still runs once.
    if (at > 0 && at + 1 < args.size()) reps = std::max(1, args[at + 1].toInt());

    struct Size {
        int students, classes;
    };
    const std::vector<Size> sizes{{500, 10}, {1000, 20}, {2000, 40}, {3000, 60}, {6000, 120}};
    std::printf("%-10s %-8s %-14s %-16s %-8s %-10s\n", "students", "classes", "product (s)", "reference (s)",
                "ratio", "peak (MB)");
    const int onlyAt = static_cast<int>(args.indexOf(QStringLiteral("--only")));
    // 0 means every size is run.
    const int only = onlyAt > 0 && onlyAt + 1 < args.size() ? args[onlyAt + 1].toInt() : 0;
    for (const Size& size : sizes) {
        if (only > 0 && size.students != only) continue;
        test::TaskFixture fx;
        // The seed grows with the size, so each size is its own repeatable grade, e.g. 500
        // students give seed 20261713.
        bench::buildRandomGrade(fx, size.students, size.classes, 20261213u + static_cast<unsigned>(size.students));
        WorkingSet ws;
        ws.loadAll(fx.db());
        std::vector<double> product;
        // Reset after the grade is built and loaded, and read at 417 before the reference runs, so
        // the peak shows the product runs over what was already resident.
        resetPeak();
        // Repetition r uses seed 1000 + r; the reference runs use the same seeds on the same
        // grade.
        for (int r = 0; r < reps; ++r)
            product.push_back(runProduct(fx, ws, 1000 + static_cast<std::uint64_t>(r)));
        const double p = median(product);
        const double peak = peakResidentMb();
        if (size.students <= 1000 && !productOnly) {
            std::vector<double> reference;
            // Above 500 students the reference runs only once.
            const int refReps = size.students <= 500 ? reps : 1;
            for (int r = 0; r < refReps; ++r)
                reference.push_back(runReference(fx, ws, 1000 + static_cast<std::uint64_t>(r)));
            const double q = median(reference);
            // The ratio q / p is how many times longer the reference takes than the product
            // engine.
            std::printf("%-10d %-8d %-14.3f %-16.3f %-8.1f %-10.0f\n", size.students, size.classes, p, q,
                        q / p, peak);
        } else {
            std::printf("%-10d %-8d %-14.3f %-16s %-8s %-10.0f\n", size.students, size.classes, p, "-", "-",
                        peak);
        }
        std::fflush(stdout);
    }
    return 0;
}
