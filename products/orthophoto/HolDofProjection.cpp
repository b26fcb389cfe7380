// Projection of the surface into the photographs and the choice of photograph per cell.
#include "products/orthophoto/HolDofCalculation.h"

#include "camera/CameraModel.h"
#include "camera/Pose.h"
#include "core/Approximator.h"
#include "core/BitGrid.h"
#include "products/orthophoto/DofViews.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>

#include <omp.h>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// World position of a node, snapped to the nearest multiple of the cell size; NaN without height.
struct NodePositions
{
    const HolmvarenDOF::Data &record;
    double c;

    Eigen::Vector3d operator()(Eigen::Index i, Eigen::Index j) const
    {
        const double h = record.dsmMatrix(i, j);
        if (h == -std::numeric_limits<double>::infinity() || std::isnan(h))
            return Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN());
        return Eigen::Vector3d(c * std::floor((c * double(j) + record.origin.x()) / c + 0.5),
                               c * std::floor((c * double(i) + record.origin.y()) / c + 0.5),
                               h + record.origin.z());
    }
};

// False only when the block's box certainly lies outside the view's image:
// every corner in front of the camera and the corners' image-plane box
// apart from the image's (widened by half its size for lens distortion).
bool mayReach(const DofView &view, const Eigen::Vector3d &low, const Eigen::Vector3d &high)
{
    Eigen::Vector2d boxMin = Eigen::Vector2d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector2d boxMax = -boxMin;
    int behind = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const Eigen::Vector3d p((corner & 1) ? high.x() : low.x(), (corner & 2) ? high.y() : low.y(),
                                (corner & 4) ? high.z() : low.z());
        const Eigen::Vector3d q = (*view.pose)(p);
        if (!(q.z() > 0.0)) {
            ++behind;
            continue;
        }
        const Eigen::Vector2d n = q.head<2>() / q.z();
        boxMin = boxMin.cwiseMin(n);
        boxMax = boxMax.cwiseMax(n);
    }
    if (behind == 8)
        return false;
    if (behind > 0)
        return true;
    const double w = view.camera->width();
    const double h = view.camera->height();
    Eigen::Vector2d imageMin = Eigen::Vector2d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector2d imageMax = -imageMin;
    for (const Eigen::Vector2d &pixel : std::array<Eigen::Vector2d, 8>{
             Eigen::Vector2d(-0.5, -0.5), Eigen::Vector2d(w / 2, -0.5), Eigen::Vector2d(w - 0.5, -0.5),
             Eigen::Vector2d(w - 0.5, h / 2), Eigen::Vector2d(w - 0.5, h - 0.5), Eigen::Vector2d(w / 2, h - 0.5),
             Eigen::Vector2d(-0.5, h - 0.5), Eigen::Vector2d(-0.5, h / 2)}) {
        const Eigen::Vector2d n = view.camera->imageToCamera(pixel);
        if (!n.allFinite())
            return true;
        imageMin = imageMin.cwiseMin(n);
        imageMax = imageMax.cwiseMax(n);
    }
    const Eigen::Vector2d margin = (imageMax - imageMin) / 2.0;
    imageMin -= margin;
    imageMax += margin;
    return boxMax.x() >= imageMin.x() && boxMin.x() <= imageMax.x() && boxMax.y() >= imageMin.y() &&
           boxMin.y() <= imageMax.y();
}

// Score factor sin(theta) + 1 of a view, theta the angle between its optical axis and the vertical.
double tiltFactor(const DofView &view)
{
    const double t = std::clamp(view.pose->rotate(Eigen::Vector3d::UnitZ()).z(), -1.0, 1.0);
    return std::sin(std::acos(t)) + 1.0;
}

} // namespace

void HolDofCalculation::setData(const std::shared_ptr<HolmvarenDOF::Data> &record, Approximator::Proxy &progress)
{
    mData = record;
    if (!mData->prepared) {
        prepareMatrices(progress);
        prepareProjectableCells();
        mData->prepared = true;
    }
}

void HolDofCalculation::prepareMatrices(Approximator::Proxy &progress)
{
    progress.statusChanged(false, tr("preparing_matrices"));
    HolmvarenDOF::Data &record = *mData;
    record.projectedX.clear();
    record.projectedY.clear();
    record.projectedWindow.clear();
    const Eigen::Index rows = record.dsmMatrix.rows();
    const Eigen::Index columns = record.dsmMatrix.cols();
    if (rows == 0 || columns == 0 || !record.imageSet)
        return;
    const NodePositions position{record, double(record.cellSize)};

    // The block's box, for the quick test of each view.
    Eigen::Vector3d low = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector3d high = -low;
    for (Eigen::Index j = 0; j < columns; ++j) {
        for (Eigen::Index i = 0; i < rows; ++i) {
            const Eigen::Vector3d p = position(i, j);
            if (p.allFinite()) {
                low = low.cwiseMin(p);
                high = high.cwiseMax(p);
            }
        }
    }
    if (!low.allFinite())
        return;

    for (const DofView &view : qualifyingDofViews(*record.imageSet)) {
        progress.checkPoint();
        if (!mayReach(view, low, high))
            continue;
        // First the window of nodes the view sees, then the projections inside it.
        int minRow = INT_MAX, maxRow = INT_MIN, minColumn = INT_MAX, maxColumn = INT_MIN;
#pragma omp parallel for schedule(static) reduction(min : minRow, minColumn) reduction(max : maxRow, maxColumn)
        for (Eigen::Index j = 0; j < columns; ++j) {
            for (Eigen::Index i = 0; i < rows; ++i) {
                const Eigen::Vector3d p = position(i, j);
                if (!p.allFinite() || !view.camera->projectIfVisible((*view.pose)(p), false, nullptr))
                    continue;
                minRow = std::min(minRow, int(i));
                maxRow = std::max(maxRow, int(i));
                minColumn = std::min(minColumn, int(j));
                maxColumn = std::max(maxColumn, int(j));
            }
        }
        if (minRow > maxRow)
            continue;
        const QRect window(QPoint(minColumn, minRow), QPoint(maxColumn, maxRow));
        Eigen::MatrixXf x(window.height(), window.width());
        Eigen::MatrixXf y(window.height(), window.width());
#pragma omp parallel for schedule(static)
        for (int j = 0; j < window.width(); ++j) {
            for (int i = 0; i < window.height(); ++i) {
                const Eigen::Vector3d p = position(window.top() + i, window.left() + j);
                if (p.allFinite() && view.camera->projectIfVisible((*view.pose)(p), false, nullptr)) {
                    const Eigen::Vector2d pixel = view.camera->projectWorldPoint(*view.pose, p);
                    x(i, j) = float(pixel.x());
                    y(i, j) = float(pixel.y());
                } else {
                    x(i, j) = NaN;
                    y(i, j) = NaN;
                }
            }
        }
        record.projectedX.emplace(view.id, std::move(x));
        record.projectedY.emplace(view.id, std::move(y));
        record.projectedWindow.emplace(view.id, window);
    }
}

bool HolDofCalculation::projectedNode(Id view, int row, int column, float &x, float &y) const
{
    const auto window = mData->projectedWindow.find(view);
    if (window == mData->projectedWindow.end() || !window->second.contains(column, row))
        return false;
    x = mData->projectedX.at(view)(row - window->second.top(), column - window->second.left());
    y = mData->projectedY.at(view)(row - window->second.top(), column - window->second.left());
    return std::abs(x) <= std::numeric_limits<float>::max() && std::abs(y) <= std::numeric_limits<float>::max();
}

void HolDofCalculation::prepareProjectableCells()
{
    HolmvarenDOF::Data &record = *mData;
    record.projectableCells.clear();
    record.chosenCells.clear();
    const int cellRows = std::max(0, int(record.dsmMatrix.rows()) - 1);
    const int cellColumns = std::max(0, int(record.dsmMatrix.cols()) - 1);
    // One grid per view, the views in parallel; the maps are filled in view order.
    const std::vector<std::pair<Id, QRect>> windows(record.projectedWindow.begin(), record.projectedWindow.end());
    std::vector<BitGrid> grids(windows.size());
#pragma omp parallel for schedule(dynamic, 1)
    for (int v = 0; v < int(windows.size()); ++v) {
        const auto &[id, window] = windows[std::size_t(v)];
        BitGrid projectable(cellRows, cellColumns);
        float x = 0.0f;
        float y = 0.0f;
        // Only the cells whose four nodes lie in the window can be set.
        for (int r = std::max(0, window.top()); r < std::min(cellRows, window.bottom()); ++r) {
            for (int k = std::max(0, window.left()); k < std::min(cellColumns, window.right()); ++k) {
                if (projectedNode(id, r, k, x, y) && projectedNode(id, r, k + 1, x, y) &&
                    projectedNode(id, r + 1, k, x, y) && projectedNode(id, r + 1, k + 1, x, y))
                    projectable.set(r, k, true);
            }
        }
        grids[std::size_t(v)] = std::move(projectable);
    }
    for (std::size_t v = 0; v < windows.size(); ++v) {
        record.projectableCells.emplace(windows[v].first, std::move(grids[v]));
        record.chosenCells.emplace(windows[v].first, BitGrid(cellRows, cellColumns));
    }
}

bool HolDofCalculation::hasProjection(Id view) const
{
    return mData->projectedX.count(view) > 0;
}

bool HolDofCalculation::isProjectable(Id view, int row, int column) const
{
    const auto grid = mData->projectableCells.find(view);
    return grid != mData->projectableCells.end() && hasProjection(view) && grid->second.test(row, column);
}

bool HolDofCalculation::isNearChosen(Id view, int row, int column) const
{
    if (!hasProjection(view))
        return false;
    const BitGrid &chosen = mData->chosenCells.at(view);
    for (int r = std::max(0, row - 1); r <= std::min(chosen.rows() - 1, row + 1); ++r) {
        for (int k = std::max(0, column - 1); k <= std::min(chosen.columns() - 1, column + 1); ++k) {
            if (chosen.test(r, k))
                return true;
        }
    }
    return false;
}

QMap<qint64, double> HolDofCalculation::viewScores(int row, int column) const
{
    QMap<qint64, double> scores;
    for (const DofView &view : qualifyingDofViews(*mData->imageSet)) {
        if (!isProjectable(view.id, row, column))
            continue;
        const Eigen::Vector2d p = view.camera->cameraToImage(Eigen::Vector2d::Zero());
        float x = 0.0f;
        float y = 0.0f;
        projectedNode(view.id, row, column, x, y);
        const double d2 = (p.y() - y) * (p.y() - y) + (p.x() - x) * (p.x() - x);
        scores.insert(qint64(view.id), d2 * tiltFactor(view));
    }
    return scores;
}

bool HolDofCalculation::chooseViews(const Eigen::MatrixXi &selection)
{
    selectedViews.clear();
    HolmvarenDOF::Data &record = *mData;
    const int cellRows = std::max(0, int(record.dsmMatrix.rows()) - 1);
    const int cellColumns = std::max(0, int(record.dsmMatrix.cols()) - 1);
    if (selection.size() > 0) {
        for (Eigen::Index i = 0; i < selection.size(); ++i) {
            const int v = selection.data()[i];
            if (v != -1 && v >= 0 && hasProjection(Id(v)))
                selectedViews.insert(v);
        }
        for (auto &[id, grid] : record.chosenCells)
            grid.clearAll();
        const int rows = std::min(cellRows, int(selection.rows()));
        const int columns = std::min(cellColumns, int(selection.cols()));
        for (int r = 0; r < rows; ++r) {
            for (int k = 0; k < columns; ++k) {
                const int v = selection(r, k);
                if (v >= 0 && isProjectable(Id(v), r, k))
                    record.chosenCells.at(Id(v)).set(r, k, true);
            }
        }
        return true;
    }

    // Automatic: the view nearest its principal point wins, ties to the lower id.
    struct Candidate
    {
        Id id;
        Eigen::Vector2d principal;
        double tilt;
        const BitGrid *projectable;
        BitGrid *chosen;
    };
    std::vector<Candidate> candidates;
    for (const DofView &view : qualifyingDofViews(*record.imageSet)) {
        if (!hasProjection(view.id))
            continue;
        candidates.push_back(Candidate{view.id, view.camera->cameraToImage(Eigen::Vector2d::Zero()), tiltFactor(view),
                                       &record.projectableCells.at(view.id), &record.chosenCells.at(view.id)});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.id < b.id; });
    if (candidates.empty())
        return false;
#pragma omp parallel for schedule(dynamic, 16)
    for (int r = 0; r < cellRows; ++r) {
        std::vector<int> best(std::size_t(cellColumns), -1);
        for (int k = 0; k < cellColumns; ++k) {
            double bestScore = std::numeric_limits<double>::infinity();
            for (std::size_t v = 0; v < candidates.size(); ++v) {
                const Candidate &candidate = candidates[v];
                if (!candidate.projectable->test(r, k))
                    continue;
                float x = 0.0f;
                float y = 0.0f;
                projectedNode(candidate.id, r, k, x, y);
                const double dx = candidate.principal.x() - x;
                const double dy = candidate.principal.y() - y;
                const double score = (dy * dy + dx * dx) * candidate.tilt;
                if (best[std::size_t(k)] < 0 || score < bestScore) {
                    bestScore = score;
                    best[std::size_t(k)] = int(v);
                }
            }
        }
        // Bits of neighbouring rows share words.
#pragma omp critical
        for (int k = 0; k < cellColumns; ++k) {
            if (best[std::size_t(k)] >= 0)
                candidates[std::size_t(best[std::size_t(k)])].chosen->set(r, k, true);
        }
    }
    return false;
}

bool HolDofCalculation::pieceBox(const BitGrid &projectable, const BitGrid &near, int margin, int &minRow,
                                 int &maxRow, int &minColumn, int &maxColumn) const
{
    const auto bounds = [](const BitGrid &grid, int &r0, int &r1, int &k0, int &k1) {
        r0 = INT_MAX;
        r1 = INT_MIN;
        k0 = INT_MAX;
        k1 = INT_MIN;
        const std::vector<std::uint64_t> &words = grid.words();
        for (std::size_t w = 0; w < words.size(); ++w) {
            std::uint64_t bits = words[w];
            while (bits) {
                const int bit = __builtin_ctzll(bits);
                bits &= bits - 1;
                const std::int64_t index = std::int64_t(w) * 64 + bit;
                const int r = int(index / grid.columns());
                const int k = int(index % grid.columns());
                r0 = std::min(r0, r);
                r1 = std::max(r1, r);
                k0 = std::min(k0, k);
                k1 = std::max(k1, k);
            }
        }
        return r0 <= r1;
    };
    int nr0, nr1, nk0, nk1, pr0, pr1, pk0, pk1;
    if (!bounds(near, nr0, nr1, nk0, nk1) || !bounds(projectable, pr0, pr1, pk0, pk1)) {
        minRow = maxRow = minColumn = maxColumn = 0;
        return false;
    }
    minRow = std::max(nr0 - margin, pr0);
    minColumn = std::max(nk0 - margin, pk0);
    maxRow = std::min(nr1 + margin, pr1);
    maxColumn = std::min(nk1 + margin, pk1);
    return true;
}
