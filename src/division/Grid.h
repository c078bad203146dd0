#pragma once

#include <vector>

namespace qhfb {

// A rows x cols table in one block, indexed [row][col]; every cell starts at 0.
template <class T>
class Grid {
public:
    Grid() = default;
    Grid(int rows, int cols) { reset(rows, cols); }
    void reset(int rows, int cols) {
        rows_ = rows;
        cols_ = cols;
        cells_.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), T{});
    }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    T* operator[](int r) { return cells_.data() + static_cast<size_t>(r) * cols_; }
    const T* operator[](int r) const { return cells_.data() + static_cast<size_t>(r) * cols_; }
    T at(int r, int c) const { return r >= 0 && r < rows_ && c >= 0 && c < cols_ ? (*this)[r][c] : T{}; }

private:
    int rows_ = 0;
    int cols_ = 0;
    std::vector<T> cells_;
};

using IntGrid = Grid<int>;

}  // namespace qhfb
