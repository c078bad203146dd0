#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

#include "stats/StatTable.h"

namespace qhfb {

class Database;
struct WorkingSet;

// A node of the grade and class tree: kind 0 whole school (id 0), 1 grade (jiid), 2 class (banid),
// 3 the not-yet-divided students of a grade (minus the jiid).
struct TreeNode {
    enum Kind { School = 0, Grade = 1, Class = 2, Undivided = 3 };
    int kind = School;
    int id = 0;
    static TreeNode school() { return {School, 0}; }
    static TreeNode grade(int jiid) { return {Grade, jiid}; }
    static TreeNode ofClass(int banid) { return {Class, banid}; }
    static TreeNode undivided(int jiid) { return {Undivided, -jiid}; }
};

// The score layer chosen in the side bar's list; its index is the list's index.
enum class Layer { Top10 = 0, Top20 = 1, Bottom10 = 2 };
// "前10％", "前20％" or "末10％": the suffix of a layer column's name.
QString layerSuffix(Layer layer);
// The side bar's list entries, "年级前10%", "年级前20%", "年级末10%".
QStringList layerChoices();

// The gender pie: two slices "男" and "女"; `shown` is false when the task has no item named 性别.
struct GenderPie {
    bool shown = false;
    int male = 0;
    int female = 0;
};

// What the statistics side bar shows for a tree node.
struct SidePanelStats {
    StatTable averages;  // root: one row per grade; grade or class node: one row per class of the grade
    StatTable layers;    // grade or class node only: per class, the students in the chosen layer
    GenderPie gender;
};

// The side bar for a node, with the score lines as the working set last built them. Grids count
// in-school students only (classes: only those in a class); the pie counts every student of the
// node whatever its state. Nothing (all empty) when the task has no student table.
//   SidePanelStats s = reshowTjBd(store.db(), ws, TreeNode::grade(1), Layer::Top10);
SidePanelStats reshowTjBd(Database& db, const WorkingSet& ws, TreeNode node, Layer layer);
StatTable averageGrid(Database& db, TreeNode node);
StatTable layerGrid(Database& db, const WorkingSet& ws, TreeNode node, Layer layer);
GenderPie genderPie(Database& db, TreeNode node);

// The bar chart of the statistics detail window: the category labels (carried by the white label
// series titled "班级"), then one bar series per class of the grade in class id order with one value
// per label. Score items: average, top 10 %, top 20 %, bottom 10 % counts; other items: one count
// per value that occurs among the in-school students of the whole school.
struct ChartSeries {
    QString title;  // class name
    int banId = 0;
    std::vector<double> values;  // one per label
};
struct ChartData {
    QString title;  // item name + "（年级：" + grade name + "）"
    QString labelSeriesTitle = QStringLiteral("班级");
    QStringList labels;
    std::vector<ChartSeries> classes;
};
ChartData reshowChart(Database& db, const WorkingSet& ws, int jiid, int fid);

// The detail window's two lists: grades by jiid and the counted items in priority order.
struct ListEntry {
    int id = 0;
    QString name;
};
std::vector<ListEntry> chartGrades(Database& db);
std::vector<ListEntry> chartItems(Database& db);
// The item drawn when the window opens: the one at priority position 2, 0 when there is none.
int firstChartItem(const WorkingSet& ws);
// Proposed picture name: "统计 初一 语文 2024.9.1  8.5" (no leading zeros, two spaces before the hour).
QString chartPictureName(const QString& grade, const QString& item, const QDateTime& when);
// Appends ".BMP" unless the name already ends in exactly ".BMP".
QString withBmpExtension(const QString& name);

}  // namespace qhfb
