#pragma once

#include <cstdint>
#include <vector>

namespace qhfb {

class Database;
struct WorkingSet;

// A divided grade as the deeper balancing sees it: students 0..n-1 in classes 0..B-1, their
// scores, and the counted categories they belong to (a value of a gender or text item, having a
// score of a score item, a score layer: top 10 %, top 20 %, bottom 10 %). Keeps the class sums and
// counts current under exchanges and says what an exchange would change.
//
// Its measure has two parts compared in order:
//  - band: how far the counts of the categories (every one of them) are from even. A category's class
//    counts differ by at most one exactly when every class holds floor(T/B) or ceil(T/B) of its T
//    students; band adds, per category and class, the weighted square of the number of students
//    outside that range (squared, so that where presets keep a count out of range the others
//    still come as close to even as they can). 0 means every such count difference is at most 1.
//  - rest: the squared deviations of the class averages from the grade's (0.01 point costs 1, plus
//    `sharp` times the fourth power), and lightly the squared deviations of the counts from the
//    class's share.
struct DeepGrade {
    struct Change {
        double band = 0.0;
        double rest = 0.0;
    };

    int B = 0;
    int n = 0;
    std::vector<int> id;   // stuId
    std::vector<int> cls;  // class index
    std::vector<char> movable;
    std::vector<int> sameName;  // same-name group, 0 when none
    std::vector<int> banOf;     // class index -> banid

    // Score items: value (tenths) and whether the student has one, [i * scores + k].
    int scores = 0;
    std::vector<double> scoreW;
    std::vector<int> val;
    std::vector<char> has;
    std::vector<double> mean;  // grade average per item
    std::vector<double> S;     // [k * B + c] class sums
    std::vector<int> cnt;      // [k * B + c] class counts of students with a score
    std::vector<double> inv;   // [k * B + c] 1 / cnt, 0 for none
    std::vector<double> term;  // [k * B + c] the class's weighted deviation

    // Categories: per student and dimension (a text item, a score item's having a score, a layer)
    // the category it counts in, -1 for none.
    int dims = 0;
    std::vector<int> feat;      // [i * dims + d]
    std::vector<double> softW;  // per category: weight of the squared deviation from the share
    std::vector<double> bandW;  // per category: weight of a count outside the band, 0 for none
    std::vector<int> lo, hi;    // per category: the band
    std::vector<int> C;         // [x * B + c] class counts
    std::vector<double> E;      // [x * B + c] the class's share of the grade's count
    std::vector<double> D;      // C - E, kept exact by recomputing it from C
    double band = 0.0;          // the band part of the measure, kept current
    // Per student a number whose sums over two groups of students agree exactly when the groups
    // hold the same categories that have a band (a sum of fixed hash numbers, one per category).
    std::vector<std::uint64_t> mark;
    std::vector<int> nameCnt;  // [group * B + c]
    double sharp = 0.0;
    double soft = 1.0;  // factor of the counts' squared deviations in `rest`

    // Reads the grade's in-school students in its classes from the task file; false when the grade
    // has fewer than two classes or nobody in them. Movable are the students without a preset mark.
    bool load(const WorkingSet& ws, Database& db, int jiId);

    void setSharp(double v);
    double scoreTerm(int k, double s, int c) const;
    double rest() const;
    // The change of the measure if i and j (in different classes) exchanged classes.
    Change delta(int i, int j) const;
    // The change of `rest` if class a handed students to class b for as many with the same
    // categories, the class sums of the score items changing by shift[k] in a (and -shift[k] in b).
    double shiftRest(int a, int b, const int* shift) const;
    void exchange(int i, int j);
    // Whether i and j may exchange classes without bringing same-name students together.
    bool namesAllow(int i, int j) const;
    // The largest gap between class averages of a score item, in tenths.
    double gap(int k) const;
    // Every band count difference at most 1 and every score's class averages under 0.04 apart:
    // more work would hardly show in the balance report.
    bool evenEnough() const;
    // Whether this measure is below another's: band first.
    bool better(double otherBand, double otherRest) const;

private:
    double outside(int x, int count) const;
    void move(int x, int from, int to);
};

}  // namespace qhfb
