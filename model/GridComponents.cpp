#include "model/GridComponents.h"

#include <algorithm>
#include <limits>

namespace {

// Equivalence classes of provisional labels; every class is represented by
// its smallest member, which is the label its cells finally take.
class LabelClasses
{
public:
    std::int32_t add()
    {
        const auto label = static_cast<std::int32_t>(mParent.size());
        mParent.push_back(label);
        return label;
    }

    std::int32_t find(std::int32_t label)
    {
        while (mParent[std::size_t(label)] != label) {
            std::int32_t &parent = mParent[std::size_t(label)];
            parent = mParent[std::size_t(parent)];
            label = parent;
        }
        return label;
    }

    void join(std::int32_t a, std::int32_t b)
    {
        a = find(a);
        b = find(b);
        if (a < b)
            mParent[std::size_t(b)] = a;
        else if (b < a)
            mParent[std::size_t(a)] = b;
    }

    std::size_t size() const { return mParent.size(); }

private:
    std::vector<std::int32_t> mParent;
};

} // namespace

void labelGridComponents(const Eigen::Ref<const Eigen::ArrayXXd> &grid, Eigen::ArrayXXi &labels,
                         std::vector<GridComponent> &components, bool eightConnected, double value)
{
    const Eigen::Index rows = grid.rows();
    const Eigen::Index cols = grid.cols();
    labels.resize(rows, cols);
    labels.setConstant(-1);

    LabelClasses classes;
    for (Eigen::Index r = 0; r < rows; ++r) {
        for (Eigen::Index c = 0; c < cols; ++c) {
            if (!(grid(r, c) == value))
                continue;
            std::int32_t neighbours[4];
            int count = 0;
            const auto collect = [&](Eigen::Index nr, Eigen::Index nc) {
                if (labels(nr, nc) >= 0)
                    neighbours[count++] = labels(nr, nc);
            };
            if (c > 0)
                collect(r, c - 1);
            if (r > 0) {
                collect(r - 1, c);
                if (eightConnected && c > 0)
                    collect(r - 1, c - 1);
                if (eightConnected && c + 1 < cols)
                    collect(r - 1, c + 1);
            }
            if (count == 0) {
                labels(r, c) = classes.add();
                continue;
            }
            const std::int32_t smallest = *std::min_element(neighbours, neighbours + count);
            labels(r, c) = smallest;
            for (int k = 0; k < count; ++k)
                classes.join(smallest, neighbours[k]);
        }
    }

    std::vector<GridComponent> records(classes.size());
    for (GridComponent &record : records) {
        record.minColumn = record.minRow = std::numeric_limits<std::int32_t>::max();
        record.maxColumn = record.maxRow = std::numeric_limits<std::int32_t>::min();
    }
    for (Eigen::Index r = 0; r < rows; ++r) {
        for (Eigen::Index c = 0; c < cols; ++c) {
            if (labels(r, c) < 0)
                continue;
            const std::int32_t label = classes.find(labels(r, c));
            labels(r, c) = label;
            GridComponent &record = records[std::size_t(label)];
            record.minColumn = std::min(record.minColumn, std::int32_t(c));
            record.minRow = std::min(record.minRow, std::int32_t(r));
            record.maxColumn = std::max(record.maxColumn, std::int32_t(c));
            record.maxRow = std::max(record.maxRow, std::int32_t(r));
            ++record.cellCount;
        }
    }
    for (std::size_t label = 0; label < records.size(); ++label) {
        if (records[label].cellCount == 0)
            continue;
        records[label].label = static_cast<std::int32_t>(label);
        components.push_back(records[label]);
    }
}
