#pragma once

#include <QString>
#include <vector>

#include "division/Grid.h"

namespace qhfb {

class Database;

// How an information item takes part in the division (the `fUse` codes).
enum ItemUse { kUseFixed = 0, kUseGender = 1, kUseScore = 2, kUseText = 3, kUseNone = 9 };

// Preset marks of `stuTeshu`, later ones overwriting earlier ones while loading.
enum PresetMark {
    kMarkNone = 0,
    kMarkAssignedOrHeld = 1,
    kMarkExcluded = 2,
    kMarkGroup = 3,
    kMarkMovedByHand = -1
};

// The in-memory picture of the open task file the division engine works on. Every id-indexed array
// has one cell per id from 0 to the largest id; cell 0 is never a real id and stays empty.
struct WorkingSet {
    // Scalars
    int jiMax = 0;
    int banMax = 0;
    int stuMax = 0;
    int fCount = 0;

    // Grades and classes (loadBanData)
    std::vector<QString> jiName;   // by jiid
    std::vector<QString> banName;  // by banid
    std::vector<int> banStuNum;    // cap, 0 = none
    std::vector<int> banJi;        // grade of the class
    IntGrid jiBan;                 // [jiid][position 1..] -> banid, classes in ascending banid
    std::vector<int> banXu;        // position of the class in its grade
    std::vector<int> jiBanNum;     // classes per grade

    // Items (loadStuData), by position in ascending R (`fieldXu`)
    std::vector<QString> fName;
    std::vector<int> fUse;
    std::vector<int> fMode;
    std::vector<int> fXu;  // by Fid -> position

    // Students (loadStuData), by stuId, deleted ones included
    std::vector<QString> stuName;
    std::vector<int> stuJi;
    std::vector<int> stuState;
    std::vector<char> stuExists;  // 1 for ids that are rows of stu

    // Score lines [jiid][position]
    IntGrid lineTop10;
    IntGrid lineTop20;
    IntGrid lineBottom10;

    // Presets (loadStuTeshu)
    std::vector<int> yufenStu, yufenBan;
    std::vector<int> bufenStu, bufenBan;
    std::vector<int> nopaiStu;
    std::vector<int> stuBufen;  // by stuId
    std::vector<int> stuTeshu;  // by stuId, a PresetMark
    int zMax = 0;
    int zSize = 0;
    IntGrid tongStu;    // [z][k 1..zSize]
    IntGrid butongStu;  // [z][k 1..zSize]
    int sameNameCount = 0;
    int sameNameSize = 0;
    IntGrid sameNameStu;           // [group][k 1..]
    std::vector<int> stuSameName;  // by stuId

    bool isStudent(int id) const { return id > 0 && id <= stuMax && stuExists[id]; }

    // The three loaders; each throws away its part and rebuilds it from the task file.
    void loadBanData(Database& db);
    void loadStuData(Database& db);
    void loadStuTeshu(Database& db);
    // All three in the order an open runs them.
    void loadAll(Database& db);
};

}  // namespace qhfb
