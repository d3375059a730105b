#pragma once

#include <QPair>

// Layout arithmetic of the paged grid: how many columns fit a width, how many rows a
// page holds, how many pages the cells need and which cells a page shows.
namespace PagedGridLayout {

constexpr double kRowHeight = 52; // height of one row of cells
constexpr double kGap = 5; // gap between cells, both directions
constexpr double kSideFree = 24; // free space on the left and right of a page
constexpr int kMaxColumns = 8;

// floor((width + 5) / 57), limited to 1..8.
int columns(double width);
// ceil((n + cols - 1) / cols) in real division, limited to 1..maxRows. This gives one row
// more than the cells fill whenever cols > 1 and n mod cols != 1; the page area is sized by it.
int rows(int itemCount, int cols, int maxRows);
int cellsPerPage(int cols, int rows);
// ceil(n / perPage) when n > perPage, else 1.
int pages(int itemCount, int perPage);
// rows x 52 + (rows - 1) x 5.
double pageAreaHeight(int rows);
// (width - 48 - 5 (cols - 1)) / cols: the side of a square cell.
double cellSide(double width, int cols);
// The cells of page `page`: [first, second) with second = min(first + perPage, n),
// the count limited to 0..n.
QPair<int, int> pageRange(int page, int perPage, int itemCount);

struct Metrics {
    int cols = 1;
    int rows = 1;
    int perPage = 1;
    int pages = 1;
    double areaHeight = kRowHeight;
    double cellSide = 0;
};
Metrics metrics(double width, int itemCount, int maxRows);

} // namespace PagedGridLayout
