#pragma once

#include <QStringList>
#include <vector>

#include "exchange/Workbook.h"
#include "support/TaskFixture.h"

namespace qhfb::test {

inline QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// A sheet from rows of cell texts (row 1 first); empty texts stay empty cells.
inline SheetData sheetOf(const std::vector<QStringList>& rows) {
    SheetData s;
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty()) s.setText(int(r) + 1, c + 1, rows[r][c]);
    return s;
}

// The sheet a workbook being written would read back as (numbers in their shortest form).
inline SheetData sheetOf(const WorkbookBuilder& book) {
    SheetData s;
    for (const WorkbookBuilder::Cell& c : book.cells())
        s.setText(c.row, c.col, c.isNumber ? QString::number(c.number) : c.text);
    return s;
}

// The school most exchange tests start from: 初一 with 1班 (id 1) and 2班 (id 2), 初二 with 1班 (id 3).
inline void addTwoGradesThreeClasses(TaskFixture& task) {
    task.addGrade(S("初一"));
    task.addGrade(S("初二"));
    task.addClass(1, S("1班"));
    task.addClass(1, S("2班"));
    task.addClass(2, S("1班"));
}

}  // namespace qhfb::test
