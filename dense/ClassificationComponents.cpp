// Components of neighbouring DSM cells whose planes agree.
#include "dense/Classification.h"

#include "core/Approximator.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// Classes of provisional labels; a class's root is its smallest label.
class LabelClasses
{
public:
    int add()
    {
        const auto label = int(mParent.size());
        mParent.push_back(label);
        return label;
    }

    int find(int label)
    {
        while (mParent[std::size_t(label)] != label) {
            mParent[std::size_t(label)] = mParent[std::size_t(mParent[std::size_t(label)])];
            label = mParent[std::size_t(label)];
        }
        return label;
    }

    // Labels given out so far, plus one for the unused 0.
    std::size_t size() const { return mParent.size(); }

    void join(int a, int b)
    {
        a = find(a);
        b = find(b);
        if (a != b)
            mParent[std::size_t(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<int> mParent{0};
};

} // namespace

QVector<int> Classification::getConnComponents(Approximator::Proxy &proxy)
{
    Q_EMIT proxy.statusChanged(false, QCoreApplication::translate("HolClassification", "connecting_components"));
    if (!mDsm)
        throw std::logic_error("The classification has no DSM");
    const HolmvarenMeshCloud::HeightGrid heights = mDsm->heightGrid();
    const Eigen::Index rows = heights.rows();
    const Eigen::Index cols = heights.cols();
    bool planesFit = mPlanes.size() == rows;
    for (const QVector<CellPlane> &row : mPlanes)
        planesFit = planesFit && row.size() == cols;
    if (!planesFit)
        throw std::logic_error("The planes do not cover the DSM's grid");
    mLabels.resize(rows, cols);
    mLabels.setZero();

    const std::shared_ptr<Approximator::Main> main = proxy.asMain(2);
    main->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("ClassifyFirst:GetConnComponents:Main"), 100.0);
    main->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("ClassifyFirst:GetConnComponents:TheRest"),
                   1.0);
    const std::shared_ptr<Approximator::Stepper> scan = main->proxy(0).asStepper(std::size_t(rows * cols));

    const double maxAngle = mOptions->normalAngle;
    const double maxDistance = mOptions->pointPlaneDist;
    // Whether the earlier cell q joins p: both normals within the angle, q's
    // point near p's plane (both strict). The cosine is clamped, so that
    // parallel planes whose dot product rounds above 1 still join.
    const auto joins = [&](const CellPlane &p, int qr, int qc) {
        const CellPlane &q = mPlanes[qr][qc];
        const double cosine = std::clamp(p.nx * q.nx + p.ny * q.ny + p.nz * q.nz, -1.0, 1.0);
        if (!(std::acos(cosine) < maxAngle))
            return false;
        double u = 0.0;
        double v = 0.0;
        cellCoordinates(qr, qc, u, v);
        return std::abs(p.nx * u + p.ny * v + p.nz * heights(qr, qc) + p.d) < maxDistance;
    };

    LabelClasses classes;
    for (Eigen::Index r = 0; r < rows; ++r) {
        for (Eigen::Index c = 0; c < cols; ++c) {
            proxy.checkPoint();
            const CellPlane &p = mPlanes[int(r)][int(c)];
            if (p.valid) {
                int found[2] = {0, 0};
                int count = 0;
                if (r > 0 && mLabels(r - 1, c) > 0 && joins(p, int(r - 1), int(c)))
                    found[count++] = mLabels(r - 1, c);
                if (c > 0 && mLabels(r, c - 1) > 0 && joins(p, int(r), int(c - 1))
                    && (count == 0 || found[0] != mLabels(r, c - 1)))
                    found[count++] = mLabels(r, c - 1);
                if (count == 0) {
                    mLabels(r, c) = classes.add();
                } else {
                    mLabels(r, c) = count == 1 ? found[0] : std::min(found[0], found[1]);
                    if (count == 2)
                        classes.join(found[0], found[1]);
                }
            }
            scan->step(1);
        }
    }

    const std::shared_ptr<Approximator::Stepper> rest = main->proxy(1).asStepper(4);
    proxy.checkPoint();
    for (Eigen::Index i = 0; i < mLabels.size(); ++i)
        if (mLabels(i) > 0)
            mLabels(i) = classes.find(mLabels(i));
    rest->step(1);
    proxy.checkPoint();

    std::vector<int> cellCounts(std::size_t(classes.size()), 0);
    for (Eigen::Index r = 0; r < rows; ++r)
        for (Eigen::Index c = 0; c < cols; ++c)
            if (mLabels(r, c) > 0)
                ++cellCounts[std::size_t(mLabels(r, c))];
    rest->step(1);
    proxy.checkPoint();

    std::vector<int> order;
    for (std::size_t label = 1; label < cellCounts.size(); ++label)
        if (cellCounts[label] > 0)
            order.push_back(int(label));
    // Equal sizes stay in label order, so the result does not vary.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return cellCounts[std::size_t(a)] < cellCounts[std::size_t(b)]; });
    rest->step(1);
    proxy.checkPoint();

    QVector<int> largest;
    for (std::size_t i = order.size() > 10 ? order.size() - 10 : 0; i < order.size(); ++i)
        largest.push_back(order[i]);
    rest->step(1);
    return largest;
}
