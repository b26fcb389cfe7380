// The second pass of the ground classification: a terrain model under the
// regions that are not terrain, the low regions added, the band selection.
#include "dense/Classification.h"

#include "core/Approximator.h"
#include "model/GridComponents.h"
#include "model/Interpolation.h"
#include "model/PointFilters.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

constexpr double kMissing = -std::numeric_limits<double>::infinity();

QString translated(const char *key)
{
    return QCoreApplication::translate("HolClassification", key);
}

// Interpolates one hole of the terrain grid over its box grown by one cell.
// The window is copied first, with the cells of other holes (written by
// other threads meanwhile) read as no data from the hole labels instead,
// and only the hole's own cells are written back.
void fillHole(Eigen::ArrayXXd &terrain, const Eigen::ArrayXXi &holeLabels, const GridComponent &hole,
              Eigen::ArrayXXd &window, Interpolation::Mask &mask)
{
    const Eigen::Index top = std::max(hole.minRow - 1, 0);
    const Eigen::Index left = std::max(hole.minColumn - 1, 0);
    const Eigen::Index bottom = std::min<Eigen::Index>(hole.maxRow + 1, terrain.rows() - 1);
    const Eigen::Index right = std::min<Eigen::Index>(hole.maxColumn + 1, terrain.cols() - 1);
    const Eigen::Index height = bottom - top + 1;
    const Eigen::Index width = right - left + 1;
    window.resize(height, width);
    mask.resize(height, width);
    for (Eigen::Index c = 0; c < width; ++c) {
        for (Eigen::Index r = 0; r < height; ++r) {
            const int label = holeLabels(top + r, left + c);
            mask(r, c) = label == hole.label;
            window(r, c) = label >= 0 ? kMissing : terrain(top + r, left + c);
        }
    }
    Interpolation::interpolateMasked(window, mask);
    for (Eigen::Index c = 0; c < width; ++c)
        for (Eigen::Index r = 0; r < height; ++r)
            if (mask(r, c))
                terrain(top + r, left + c) = window(r, c);
}

// Sum and count of the height differences of one marked label.
struct LabelHeight
{
    double sum = 0.0;
    int count = 0;
};

} // namespace

QSet<int> Classification::classifySecond(Approximator::Proxy &proxy)
{
    if (mSelectedComponents.isEmpty())
        return mSelectedComponents;
    if (!mDsm || !mPointCloud || mLabels.rows() != mDsm->heightGrid().rows()
        || mLabels.cols() != mDsm->heightGrid().cols())
        throw std::logic_error("The second classification pass needs a first pass");
    const std::shared_ptr<Approximator::Main> main = proxy.asMain(2);
    main->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("ClassifySecond:Interpolation"), 100.0);
    main->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("ClassifySecond:TheRest"), 1.0);

    const HolmvarenMeshCloud::HeightGrid &dsmHeights = mDsm->heightGrid();
    const Eigen::Index rows = dsmHeights.rows();
    const Eigen::Index cols = dsmHeights.cols();
    Eigen::MatrixXi marked = mLabels;
    for (Eigen::Index i = 0; i < marked.size(); ++i)
        if (mSelectedComponents.contains(marked(i)))
            marked(i) = TerrainMarker;

    const Eigen::ArrayXXd measured = dsmHeights.array();
    Eigen::ArrayXXd terrain = measured;
    Q_EMIT main->statusChanged(false, translated("labeling_holes"));
    for (Eigen::Index i = 0; i < terrain.size(); ++i)
        if (terrain(i) != kMissing && marked(i) != TerrainMarker)
            terrain(i) = kMissing;
    Eigen::ArrayXXi holeLabels;
    std::vector<GridComponent> holes;
    labelGridComponents(terrain, holeLabels, holes, false, kMissing);

    Q_EMIT main->statusChanged(false, translated("interpolating"));
    {
        const std::shared_ptr<Approximator::Stepper> stepper = main->proxy(0).asStepper(holes.size());
        Approximator::RunControl &control = proxy.runControl();
        std::mutex stepMutex;
        const auto holeCount = std::ptrdiff_t(holes.size());
#pragma omp parallel
        {
            Eigen::ArrayXXd window;
            Interpolation::Mask mask;
#pragma omp for schedule(dynamic, 1)
            for (std::ptrdiff_t h = 0; h < holeCount; ++h) {
                control.waitIfPaused();
                if (control.isHalted())
                    continue;
                fillHole(terrain, holeLabels, holes[std::size_t(h)], window, mask);
                std::lock_guard<std::mutex> lock(stepMutex);
                stepper->step(1);
            }
        }
        proxy.checkPoint();
    }

    const std::shared_ptr<Approximator::Stepper> rest = main->proxy(1).asStepper(3);
    proxy.checkPoint();

    Q_EMIT rest->statusChanged(false, translated("computing_average_heights"));
    // Sums run over the cells in row-major scan order, label by label.
    std::unordered_map<int, LabelHeight> heightsOfLabel;
    LabelHeight terrainHeight;
    for (Eigen::Index r = 0; r < rows; ++r) {
        for (Eigen::Index c = 0; c < cols; ++c) {
            const int label = marked(r, c);
            LabelHeight &entry = label == TerrainMarker ? terrainHeight : heightsOfLabel[label];
            entry.sum += measured(r, c) - terrain(r, c);
            ++entry.count;
        }
    }
    rest->step(1);
    proxy.checkPoint();

    Q_EMIT rest->statusChanged(false, translated("updating_labels"));
    // Every cell of a marked label other than the marker carries that label
    // in the label grid too; the marker's cells are terrain already.
    const double threshold = mOptions->terrainDistThreshold;
    for (const auto &[label, entry] : heightsOfLabel)
        if (entry.sum / entry.count < threshold)
            mSelectedComponents.insert(label);
    rest->step(1);
    proxy.checkPoint();

    if (mOptions->smoothing) {
        Q_EMIT rest->statusChanged(false, translated("smoothing"));
        HolmvarenPointCloud &cloud = *mPointCloud;
        cloud.clearSelection();
        const double offsetX = mDsm->origin().x - cloud.origin().x;
        const double offsetY = mDsm->origin().y - cloud.origin().y;
        const double offsetZ = mDsm->origin().z - cloud.origin().z;
        const PointClassPredicate visible = PointClassPredicate::fromVisibleClasses(cloud);
        const float s = mOptions->dsmOptions->cellSize;
        const double band = mOptions->smoothingMaxDistance;
        const float lastColumn = float(cols - 1);
        const float lastRow = float(rows - 1);
        const std::shared_ptr<HolmvarenCloud::PointVector> points = cloud.points();
        PointXYZRGBL *data = points->data();
        const auto n = std::ptrdiff_t(cloud.size());
        // Grid position along one axis: the two nodes and the weight of the second.
        const auto axis = [](float g, float last, Eigen::Index &i0, Eigen::Index &i1, float &f) {
            g = std::min(g, last);
            if (g > 0.0f) {
                i0 = Eigen::Index(std::floor(g));
                i1 = Eigen::Index(std::ceil(g));
                f = g - std::floor(g);
            } else {
                i0 = i1 = 0;
                f = 0.0f;
            }
        };
        // An empty grid has no terrain: every visible point stays unselected.
        const std::ptrdiff_t gridPoints = rows > 0 && cols > 0 ? n : 0;
#pragma omp parallel for schedule(static)
        for (std::ptrdiff_t i = 0; i < gridPoints; ++i) {
            PointXYZRGBL &p = data[i];
            if (!visible(p))
                continue;
            const auto gx = float((p.x - offsetX) / s);
            const auto gy = float((p.y - offsetY) / s);
            Eigen::Index c0 = 0, c1 = 0, r0 = 0, r1 = 0;
            float fx = 0.0f;
            float fy = 0.0f;
            axis(gx, lastColumn, c0, c1, fx);
            axis(gy, lastRow, r0, r1, fy);
            const double t = (1.0 - fy) * ((1.0 - fx) * terrain(r0, c0) + fx * terrain(r0, c1))
                             + fy * ((1.0 - fx) * terrain(r1, c0) + fx * terrain(r1, c1));
            const auto d = float(p.z - offsetZ - t);
            p.setSelected(-50.0 * band < d && d < band);
        }
    }
    rest->step(1);
    Q_EMIT mPointCloud->cloudModelChanged(HolmvarenCloud::ChangeLabels);
    return mSelectedComponents;
}
