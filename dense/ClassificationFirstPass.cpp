// The first pass of the ground classification: DSM, one plane per cell,
// components of agreeing planes.
#include "dense/Classification.h"

#include "core/Approximator.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include <Eigen/SVD>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

QString translated(const char *key)
{
    return QCoreApplication::translate("HolClassification", key);
}

double signOf(double value)
{
    return value > 0.0 ? 1.0 : value < 0.0 ? -1.0 : 0.0;
}

} // namespace

QSet<int> Classification::classifyFirst(Approximator::Proxy &proxy)
{
    if (!mPointCloud || !mOptions || !mOptions->dsmOptions)
        throw std::logic_error("The classification needs a cloud and options");
    const std::shared_ptr<Approximator::Main> main = proxy.asMain(4);
    main->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("ClassifyFirst:Reconstruct"), 3.0);
    main->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("ClassifyFirst:DsmCpHistogram"), 1.5);
    main->setPhase(2, Approximator::Fn::Constant(1.0), QStringLiteral("ClassifyFirst:GetPlanes"), 7.5);
    main->setPhase(3, Approximator::Fn::Constant(1.0), QStringLiteral("ClassifyFirst:GetConnComponents"), 14.0);

    std::set<HolmvarenPointCloud::Code> visible;
    for (const auto &[code, pointClass] : mPointCloud->pointClasses())
        if (pointClass.visible)
            visible.insert(code);
    HolDsmCalculation::Options &dsmOptions = *mOptions->dsmOptions;
    dsmOptions.cloud = mPointCloud;
    dsmOptions.classes.enabled = true;
    dsmOptions.classes.codes = visible;

    {
        HolDsmCalculation calculation(mOptions->dsmOptions);
        calculation.computeBounds();
        calculation.alignBoundsToGrid();
        mDsm = calculation.calculate(main->proxy(0));
    }
    proxy.checkPoint();
    main->proxy(1).asStepper(1)->step(1);

    mSelectedComponents.clear();
    mPlanes.clear();
    getPlanes(main->proxy(2));
    const QVector<int> largest = getConnComponents(main->proxy(3));
    mDefaultComponent = largest.isEmpty() ? -1 : largest.back();
    return mSelectedComponents;
}

void Classification::getPlanes(Approximator::Proxy &proxy)
{
    if (!mDsm)
        throw std::logic_error("The classification has no DSM");
    getPlanes(mDsm->heightGrid(), mPlanes, proxy);
}

void Classification::getPlanes(const HolmvarenMeshCloud::HeightGrid &heights, Planes &planes,
                               Approximator::Proxy &proxy) const
{
    Q_EMIT proxy.statusChanged(false, translated("creating_planes"));
    const auto rows = int(heights.rows());
    const auto cols = int(heights.cols());
    const std::shared_ptr<Approximator::Stepper> stepper = proxy.asStepper(std::size_t(rows) * std::size_t(cols));
    planes.resize(rows);
    for (QVector<CellPlane> &row : planes)
        row.resize(cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            proxy.checkPoint();
            CellPlane &plane = planes[r][c];
            plane = CellPlane();
            const double hc = heights(r, c);
            if (hc == -kInfinity) {
                stepper->step(1);
                continue;
            }
            double uc = 0.0;
            double vc = 0.0;
            cellCoordinates(r, c, uc, vc);
            const QVector<Eigen::MatrixXd> window = cellNeighbourhood(heights, r, c);
            const Eigen::MatrixXd &u = window[0];
            const Eigen::MatrixXd &v = window[1];
            const Eigen::MatrixXd &z = window[2];
            Eigen::MatrixXd distances(u.rows(), u.cols());
            for (Eigen::Index j = 0; j < u.cols(); ++j)
                for (Eigen::Index i = 0; i < u.rows(); ++i)
                    distances(i, j) = std::sqrt((v(i, j) - vc) * (v(i, j) - vc) + (u(i, j) - uc) * (u(i, j) - uc));
            const Eigen::MatrixXd covariance = neighbourCovariance(distances, u, v, z);
            if (covariance.size() == 9) {
                const Eigen::JacobiSVD<Eigen::Matrix3d> svd(Eigen::Matrix3d(covariance), Eigen::ComputeFullV);
                Eigen::Vector3d n = svd.matrixV().col(2);
                n.normalize();
                n *= signOf(n.z());
                plane.valid = true;
                plane.nx = n.x();
                plane.ny = n.y();
                plane.nz = n.z();
                // The plane passes through the cell's own point (d is +0 for the zero normal).
                plane.d = -(n.x() * uc + n.y() * vc + n.z() * hc) + 0.0;
            }
            stepper->step(1);
        }
    }
}

QVector<Eigen::MatrixXd> Classification::cellNeighbourhood(const HolmvarenMeshCloud::HeightGrid &heights, int row,
                                                           int column) const
{
    const int k = mOptions->planeRadius;
    const int top = std::max(row - k, 0);
    const int bottom = std::min(row + k, int(heights.rows()) - 1);
    const int left = std::max(column - k, 0);
    const int right = std::min(column + k, int(heights.cols()) - 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QVector<Eigen::MatrixXd> window(3, Eigen::MatrixXd(std::max(bottom - top + 1, 0), std::max(right - left + 1, 0)));
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            double u = nan;
            double v = nan;
            double z = heights(r, c);
            if (z == -kInfinity)
                z = nan;
            else
                cellCoordinates(r, c, u, v);
            window[0](r - top, c - left) = u;
            window[1](r - top, c - left) = v;
            window[2](r - top, c - left) = z;
        }
    }
    return window;
}

Eigen::MatrixXd Classification::neighbourCovariance(Eigen::MatrixXd &distances, const Eigen::MatrixXd &u,
                                                    const Eigen::MatrixXd &v, const Eigen::MatrixXd &z) const
{
    distances = distances.array().isNaN().select(kInfinity, distances);
    const int m = std::max(mOptions->planeNeighbours, 0);
    Eigen::MatrixX3d picked(m, 3);
    int count = 0;
    for (; count < m; ++count) {
        Eigen::Index bestRow = -1;
        Eigen::Index bestColumn = -1;
        double best = kInfinity;
        for (Eigen::Index j = 0; j < distances.cols(); ++j) {
            for (Eigen::Index i = 0; i < distances.rows(); ++i) {
                if (distances(i, j) < best) {
                    best = distances(i, j);
                    bestRow = i;
                    bestColumn = j;
                }
            }
        }
        // Only cells with a height are fitted, each once.
        if (bestRow < 0)
            break;
        picked.row(count) << u(bestRow, bestColumn), v(bestRow, bestColumn), z(bestRow, bestColumn);
        distances(bestRow, bestColumn) = kInfinity;
    }
    if (count < 3)
        return Eigen::MatrixXd();
    Eigen::MatrixX3d x = picked.topRows(count);
    x.rowwise() -= x.colwise().mean();
    return (x.transpose() * x) / double(count - 1);
}
