#pragma once

#include <cstdint>
#include <vector>

#include "division/WorkingSet.h"

namespace qhfb {
class Database;
class RandomSource;
}  // namespace qhfb

namespace qhfb::test {

// A plain transcription of the balance measures and the division of a grade: every cost is
// computed from scratch over all classes and values, the division state is rebuilt with the
// grouping queries, a move reads the student's row, and the whole candidate list is sorted. It is
// slow on purpose and serves only as the yardstick for the product engine in tests and benchmarks.
class ReferenceEngine {
public:
    ReferenceEngine(const WorkingSet& ws, Database& db, RandomSource& random);

    // Returns true when the grade was divided (false: nothing to divide or caps too small).
    bool fenbanJi(int jiId);

    std::vector<int> stuBan;
    std::vector<std::vector<int>> stuVal;
    int valueMax = 0;
    std::vector<std::vector<int>> banSum, banCnt, jiCnt;
    std::vector<std::vector<std::vector<int>>> banValCnt, jiValCnt;
    std::vector<int> jiSum;
    std::vector<std::vector<int>> banTop10, banTop20, banBottom10;
    std::vector<int> jiTop10, jiTop20, jiBottom10;
    std::vector<int> stuFixed;
    bool inChnStu = false;
    std::vector<std::int64_t> gpCost;
    std::vector<int> gpOrder, gpStu1, gpStu2;

    void getStuVar(int jiId);
    void getCount(int jiId);
    void getJiSum(int jiId);
    bool isOutLine(int s1, int s2, int f) const;
    void getGP(int jiId);
    void getGP_sim(int teshuStu, int frmBan, int toBan);
    void getGP_line(int f, int topType, int frmBan);
    void chnStuBan(int stuId, int frmBan, int toBan);
    void fenBanStu(int s1, int b1, int b2);

    bool capsRefused = false;  // the last fenbanJi stopped at the caps

private:
    double w(int f) const { return 1 + 0.1 * (ws_.fCount - f); }
    QString itemColumns() const;
    void finishList();

    const WorkingSet& ws_;
    Database& db_;
    RandomSource& random_;
};

}  // namespace qhfb::test
