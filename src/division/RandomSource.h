#pragma once

#include <QString>
#include <cstdint>
#include <random>
#include <vector>

namespace qhfb {

// The one source of every random draw of a division. A draw is uniform over 1..n.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual int draw(int n) = 0;
    // A line that lets a public division be replayed ("随机种子: N", or the draws file).
    virtual QString describe() const = 0;
    // The seed as a number a person can type again; empty when the draws have no seed.
    virtual QString seedText() const { return {}; }
};

// A generator seeded once per run. The same seed gives the same draws, so a run can be replayed.
class SeededRandom : public RandomSource {
public:
    explicit SeededRandom(std::uint64_t seed);
    // A seed taken from the clock and the system's entropy source.
    static std::uint64_t freshSeed();
    std::uint64_t seed() const { return seed_; }
    int draw(int n) override;
    QString describe() const override;
    QString seedText() const override { return QString::number(seed_); }

private:
    std::uint64_t seed_;
    std::mt19937_64 gen_;
};

// Draws read from a list of non-negative integers: a draw over 1..n answers 1 + (x mod n) for the
// next integer x, starting again at the first integer when the list is used up.
class ListedDraws : public RandomSource {
public:
    explicit ListedDraws(std::vector<std::uint64_t> values, QString origin = QString());
    // Reads whitespace-separated non-negative integers; on failure returns false and sets error.
    static bool readFile(const QString& path, std::vector<std::uint64_t>& values, QString& error);
    int draw(int n) override;
    QString describe() const override;
    size_t used() const { return used_; }

private:
    std::vector<std::uint64_t> values_;
    QString origin_;
    size_t next_ = 0;
    size_t used_ = 0;
};

}  // namespace qhfb
