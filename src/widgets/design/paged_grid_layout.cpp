/*
 * Turns a width and a cell count into the paged grid's geometry. metrics chains the steps in
 * order: columns, rows, cells per page, pages, area height, cell side. Each step feeds the next,
 * and no function keeps state.
 */
#include "widgets/design/paged_grid_layout.h"

#include <algorithm>
#include <cmath>

namespace PagedGridLayout {

int columns(double width)
{
    const int cols = int(std::floor((width + kGap) / (kRowHeight + kGap)));
    return std::clamp(cols, 1, kMaxColumns);
}

int rows(int itemCount, int cols, int maxRows)
{
    const int wanted = int(std::ceil(double(itemCount + cols - 1) / double(cols)));
    return std::clamp(wanted, 1, std::max(1, maxRows));
}

int cellsPerPage(int cols, int rows) { return cols * rows; }

int pages(int itemCount, int perPage)
{
    if (perPage < 1 || itemCount <= perPage)
        return 1;
    return (itemCount + perPage - 1) / perPage;
}

double pageAreaHeight(int rows) { return rows * kRowHeight + (rows - 1) * kGap; }

double cellSide(double width, int cols) { return (width - 2 * kSideFree - kGap * (cols - 1)) / cols; }

QPair<int, int> pageRange(int page, int perPage, int itemCount)
{
    const int start = page * perPage;
    const int end = std::min(start + perPage, itemCount);
    const int count = std::clamp(end - start, 0, std::max(itemCount, 0));
    return {start, start + count};
}

// Example with width 400, 30 cells and maxRows 3: columns floor(405/57)=7; rows ceil(36/7)=6,
// limited to 3; perPage 21; pages (30+20)/21=2; areaHeight 3×52+2×5=166; cellSide
// (400−48−30)/7=46.
Metrics metrics(double width, int itemCount, int maxRows)
{
    Metrics m;
    m.cols = columns(width);
    m.rows = rows(itemCount, m.cols, maxRows);
    m.perPage = cellsPerPage(m.cols, m.rows);
    m.pages = pages(itemCount, m.perPage);
    m.areaHeight = pageAreaHeight(m.rows);
    m.cellSide = cellSide(width, m.cols);
    return m;
}

} // namespace PagedGridLayout
