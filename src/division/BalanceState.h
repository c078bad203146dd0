#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "division/CandidateSort.h"
#include "division/Grid.h"
#include "division/WorkingSet.h"

namespace qhfb {

class Database;

// A rows x cols x depth table in one block, indexed (row, col, depth); every cell starts at 0.
class IntCube {
public:
    void reset(int rows, int cols, int depth) {
        rows_ = rows;
        cols_ = cols;
        depth_ = depth;
        cells_.assign(static_cast<size_t>(rows) * cols * depth, 0);
    }
    int& operator()(int r, int c, int d) { return cells_[(static_cast<size_t>(r) * cols_ + c) * depth_ + d]; }
    int operator()(int r, int c, int d) const {
        return cells_[(static_cast<size_t>(r) * cols_ + c) * depth_ + d];
    }
    int depth() const { return depth_; }

private:
    int rows_ = 0, cols_ = 0, depth_ = 0;
    std::vector<int> cells_;
};

// One entry of the candidate list: the cost of a swap (or exchange) and its two students.
struct Candidate {
    std::int64_t cost = 0;
    int stu1 = 0;
    int stu2 = 0;
};

// The division state of one grade and the balance measures on it.
//
// Use: build it over a loaded WorkingSet and the open connection, then for a grade j call
//   getStuVar(j); getCount(j); getJiSum(j);
// after that any number of cost functions, each followed by what the caller does with best():
//   getGP_sim(student, itsClass, otherClass);  best().stu2 is the best exchange partner in otherClass
//                                              (0 = none; the whole sorted list is in gp*).
//   getGP(j);                                  best() is the best swap of the whole grade.
//   getGP_line(position, layer, cls);          best() is the best swap moving a layer student out of cls.
// Moves go through chnStuBan, which keeps the state current without touching the task file.
// Students with stuFixed set are never offered as swap partners.
class BalanceState {
public:
    BalanceState(const WorkingSet& ws, Database& db);
    ~BalanceState();

    // Division state (ids are database ids, positions are item positions in priority order).
    std::vector<int> stuBan;  // by stuId
    IntGrid stuVal;           // [stuId][position]
    int valueMax = 0;
    IntGrid banSum;                                 // [banid][position]; position 1 = head count
    IntGrid banCnt;                                 // [banid][position]
    IntGrid jiCnt;                                  // [jiid][position]
    IntCube banValCnt;                              // (banid, position, value index)
    IntCube jiValCnt;                               // (jiid, position, value index)
    std::vector<int> jiSum;                         // by position
    IntGrid banTop10, banTop20, banBottom10;        // [banid][position]
    std::vector<int> jiTop10, jiTop20, jiBottom10;  // by position
    std::vector<int> stuFixed;                      // by stuId
    bool inChnStu = false;                          // true while the manual move window is in use

    // The candidate list of the cost function that ran last, sorted by cost: gpOrder[0] is the
    // best. getGP keeps only the winning entry (its list would hold every pair of the grade).
    std::vector<std::int64_t> gpCost;
    std::vector<int> gpOrder, gpStu1, gpStu2;
    Candidate best() const;

    // Called where the full-screen show draws a name; it must not touch the division.
    std::function<void()> showHook;
    // Worker threads for the whole-grade search (results never depend on it).
    int workers = 0;                     // 0 = one per core, at most two
    std::int64_t parallelFrom = 100000;  // fewer pairs than this are costed on one thread

    void getStuVar(int jiId);
    void getCount(int jiId);
    void getJiSum(int jiId);
    bool isOutLine(int s1, int s2, int fieldXu) const;
    void getGP(int jiId);
    // The same, for a caller that stops when the best cost is `enough` or more: then the winner of
    // several equally cheap pairs is not looked for and best() names no students.
    void getGP(int jiId, std::int64_t enough);
    void getGP_sim(int teshuStu, int frmBan, int toBan);
    void getGP_line(int fieldXu, int topType, int frmBan);
    // Moves one student from class frmBan to toBan in the division state only.
    void chnStuBan(int stuId, int frmBan, int toBan);

    const WorkingSet& workingSet() const { return ws_; }

    // The priority weight 1 + 0.1 x (fCount - position).
    double weight(int position) const;

private:
    struct Item {
        int f;
        int use;
        double w;
    };
    struct PairTables;

    void buildItems();
    void buildTables(PairTables& t, int jiId, bool lineCost) const;
    std::int64_t allPairsWinner(const PairTables& t, std::int64_t& minCost);
    void fillNoCandidate();
    void loadNonEmpty(int stuId);
    void setSingleBest(std::int64_t cost, int s1, int s2);
    // Position classes of grade j, 1..B.
    std::vector<int> classesOf(int jiId) const;
    int valuesInUse(int jiId, int f) const;

    const WorkingSet& ws_;
    Database& db_;
    std::vector<Item> items_;
    int jiLoaded_ = 0;
    std::vector<char> loaded_;             // by stuId: row read by getStuVar
    Grid<char> nonEmpty_;                  // [stuId][position]: value neither NULL nor ''
    Grid<char> notNull_;                   // [stuId][position]
    BigVector<std::int64_t> costBuf_;    // every pair's cost of the last whole-grade search
    BigVector<std::int32_t> costBuf32_;  // the same when every cost fits 32 bits
    BigVector<int> orderBuf_;
    std::unique_ptr<PairTables> gradeTables_;  // the whole-grade search's, kept from round to round
    std::vector<std::vector<std::int64_t>> textTables_;  // the text terms of the whole-grade search
    std::vector<int> gradeStudents_;                     // the whole-grade search's students, kept likewise
    std::unique_ptr<PairTables> lineTables_;             // the layer swaps' tables, kept likewise
    BigVector<std::int32_t> lineCost32_;                 // their costs for the tie rule, when they fit 32 bits
    BigVector<int> lineOrder_;                           // and their order, where it is carried along
};

}  // namespace qhfb
