/*
 * Implements two random sources behind one draw interface. SeededRandom draws from a 64-bit
 * Mersenne Twister seeded once, so its seed alone reproduces a run. ListedDraws answers from a
 * fixed list of integers, cycling back to the first when the list runs out. Both map draws to 1..n
 * and answer 1 when n <= 1. Only the seeded source rejects values to remove modulo bias, while
 * listed values are reduced directly.
 */
#include "division/RandomSource.h"

#include <QFile>
#include <chrono>
#include <limits>

namespace qhfb {

SeededRandom::SeededRandom(std::uint64_t seed) : seed_(seed), gen_(seed) {}

std::uint64_t SeededRandom::freshSeed() {
    std::random_device rd;
    const auto now =
        static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    // The first entropy word is shifted into the upper half before both words and the clock count
    // are XORed together.
    const std::uint64_t mixed = (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^ now;
    // Keep seeds short enough to read aloud and type again.
    return mixed % 1000000000ULL;
}

int SeededRandom::draw(int n) {
    // n <= 1 returns without advancing gen_, so trivial draws do not shift the later sequence.
    if (n <= 1) return 1;
    // Rejection keeps every value equally likely and the sequence the same on every platform.
    const std::uint64_t range = static_cast<std::uint64_t>(n);
    // limit is the largest multiple of range not above the maximum; e.g. for n = 3 the maximum
    // 2^64-1 is itself divisible by 3, so only that one value is redrawn.
    const std::uint64_t limit =
        std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % range;
    std::uint64_t x;
    do {
        x = gen_();
    } while (x >= limit);
    // x % range lies in 0..n-1, shifted to 1..n.
    return 1 + static_cast<int>(x % range);
}

QString SeededRandom::describe() const { return QStringLiteral("随机种子: %1").arg(seed_); }

ListedDraws::ListedDraws(std::vector<std::uint64_t> values, QString origin)
    : values_(std::move(values)), origin_(std::move(origin)) {}

// values is cleared before parsing, so a failure partway leaves only the numbers read up to the
// bad word.
bool ListedDraws::readFile(const QString& path, std::vector<std::uint64_t>& values, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取随机数文件：%1").arg(path);
        return false;
    }
    values.clear();
    // simplified() collapses every whitespace run to one space and trims the ends, so splitting on
    // a space gives the words; an empty file gives one empty word, skipped below.
    const QList<QByteArray> words = file.readAll().simplified().split(' ');
    for (const QByteArray& w : words) {
        if (w.isEmpty()) continue;
        bool ok = false;
        // A word with other characters, or too large for 64 bits, sets ok to false.
        const qulonglong v = w.toULongLong(&ok);
        if (!ok) {
            error = QStringLiteral("随机数文件中有非负整数以外的内容：%1").arg(QString::fromUtf8(w));
            return false;
        }
        values.push_back(v);
    }
    if (values.empty()) {
        error = QStringLiteral("随机数文件中没有数：%1").arg(path);
        return false;
    }
    return true;
}

int ListedDraws::draw(int n) {
    // used_ counts every call, even those answered without a list value, so it can exceed the list
    // length.
    ++used_;
    if (values_.empty()) return 1;
    // E.g. values {7, 2}: draw(3) gives 1 + 7 % 3 = 2, the next gives 3, and the third wraps back
    // to 7.
    const std::uint64_t x = values_[next_];
    next_ = (next_ + 1) % values_.size();
    // Unlike the seeded source, a draw with n <= 1 still uses up one list value before answering
    // 1.
    if (n <= 1) return 1;
    return 1 + static_cast<int>(x % static_cast<std::uint64_t>(n));
}

QString ListedDraws::describe() const { return QStringLiteral("随机数文件: %1").arg(origin_); }

}  // namespace qhfb
