// An in-memory table: a header row and data rows of text cells, addressed
// as Cells(column, row) like a grid.
#pragma once

#include <string>
#include <vector>

namespace tobrix {

// Keeps rows_ as a vector of rows, each a vector of cells, so Cells(col, row) indexes the row
// first; every size change goes through Resize, and at() makes an out-of-range cell throw
// std::out_of_range.
class TGrid {
public:
    TGrid(int colCount = 1, int rowCount = 2) { Resize(colCount, rowCount); }

    int ColCount() const { return cols_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    void SetColCount(int n) { Resize(n, RowCount()); }
    void SetRowCount(int n) { Resize(cols_, n); }
    void AddRow() { SetRowCount(RowCount() + 1); }

    std::string& Cells(int col, int row) { return rows_.at(static_cast<size_t>(row)).at(static_cast<size_t>(col)); }
    const std::string& Cells(int col, int row) const {
        return rows_.at(static_cast<size_t>(row)).at(static_cast<size_t>(col));
    }
    void ClearRow(int row) {
        for (auto& c : rows_.at(static_cast<size_t>(row))) c.clear();
    }

private:
    void Resize(int cols, int rowCount) {
        // SetColCount(0) still leaves one column and a negative row count leaves none; cells added
        // by growing start empty.
        cols_ = cols < 1 ? 1 : cols;
        rows_.resize(static_cast<size_t>(rowCount < 0 ? 0 : rowCount));
        for (auto& r : rows_) r.resize(static_cast<size_t>(cols_));
    }
    int cols_ = 1;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace tobrix
