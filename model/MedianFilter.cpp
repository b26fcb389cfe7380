#include "model/MedianFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

void medianFilter(Eigen::Ref<Eigen::ArrayXXd> grid, std::uint32_t radius, double noData)
{
    if (radius == 0)
        return;
    const Eigen::Index r = radius;
    const Eigen::Index width = 2 * r + 1;
    const Eigen::Index rows = grid.rows();
    const Eigen::Index cols = grid.cols();
    if (width > rows || width > cols)
        return;
    Eigen::ArrayXXd result = grid;
    std::vector<double> values;
    values.reserve(std::size_t(width * width));
    // Column by column, as the grid is stored; every median reads the input only.
    for (Eigen::Index j = r; j < cols - r; ++j) {
        for (Eigen::Index i = r; i < rows - r; ++i) {
            // NaN has no order; such a cell is left as it is and left out of medians.
            if (grid(i, j) == noData || std::isnan(grid(i, j)))
                continue;
            values.clear();
            for (Eigen::Index c = j - r; c <= j + r; ++c)
                for (Eigen::Index k = i - r; k <= i + r; ++k)
                    if (grid(k, c) != noData && !std::isnan(grid(k, c)))
                        values.push_back(grid(k, c));
            // The element a full sort would put at count / 2.
            const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
            std::nth_element(values.begin(), middle, values.end());
            result(i, j) = *middle;
        }
    }
    grid = result;
}
