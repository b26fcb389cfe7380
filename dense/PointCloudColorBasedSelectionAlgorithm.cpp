#include "dense/PointCloudColorBasedSelectionAlgorithm.h"

#include "core/Approximator.h"
#include "model/HolmvarenPointCloud.h"
#include "model/PointFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace {

long double linearChannel(int value)
{
    const long double c = value / 255.0L;
    return c <= 0.04045L ? c / 12.92L : std::pow((c + 0.055L) / 1.055L, 2.4L);
}

// The linearised channel of every 8-bit value, computed once.
const std::array<long double, 256> &linearChannels()
{
    static const std::array<long double, 256> table = [] {
        std::array<long double, 256> values{};
        for (int i = 0; i < 256; ++i)
            values[std::size_t(i)] = linearChannel(i);
        return values;
    }();
    return table;
}

long double labF(long double t)
{
    return t > 0.008856L ? std::cbrt(t) : (903.3L * t + 16.0L) / 116.0L;
}

} // namespace

void PointCloudColorBasedSelectionAlgorithm::xyzToLab(Eigen::Vector3d &xyz)
{
    const long double fx = labF(xyz.x() / 0.9504L);
    const long double fy = labF(xyz.y());
    const long double fz = labF(xyz.z() / 1.0888L);
    xyz = Eigen::Vector3d(double(116.0L * fy - 16.0L), double(500.0L * (fx - fy)), double(200.0L * (fy - fz)));
}

Eigen::Vector3d PointCloudColorBasedSelectionAlgorithm::rgbToLab(int red, int green, int blue)
{
    const auto &linear = linearChannels();
    const long double r = linear[std::size_t(red)];
    const long double g = linear[std::size_t(green)];
    const long double b = linear[std::size_t(blue)];
    Eigen::Vector3d xyz(double(0.4124564L * r + 0.3575761L * g + 0.1804375L * b),
                        double(0.2126729L * r + 0.7151522L * g + 0.072175L * b),
                        double(0.0193339L * r + 0.119192L * g + 0.9503041L * b));
    xyzToLab(xyz);
    return xyz;
}

double PointCloudColorBasedSelectionAlgorithm::deltaE(const Eigen::Vector3d &a, const Eigen::Vector3d &b)
{
    const Eigen::Vector3d d = a - b;
    const double m = d.cwiseAbs().maxCoeff();
    if (m == 0.0)
        return 0.0;
    return (d / m).norm() * m;
}

void PointCloudColorBasedSelectionAlgorithm::run(Approximator::Proxy *progress)
{
    if (!mCloud)
        throw std::runtime_error("No cloud selected in algorithm");
    HolmvarenPointCloud &cloud = *mCloud;
    const PointClassPredicate visible = PointClassPredicate::fromVisibleClasses(cloud);
    const PointSelectionPredicate unselected(false);
    const std::optional<PointBoxPredicate> inBox =
        mBox ? std::optional<PointBoxPredicate>(PointBoxPredicate(cloud.origin(), *mBox)) : std::nullopt;
    const Eigen::Vector3d reference = rgbToLab(qRed(mColor), qGreen(mColor), qBlue(mColor));
    const std::size_t n = cloud.size();
    const auto stepper = progress ? progress->asStepper(n) : nullptr;
    std::vector<std::uint8_t> marks(n, 0);
    std::mutex progressMutex;

    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), [&](const tbb::blocked_range<std::size_t> &range) {
        if (stepper)
            stepper->checkPoint();
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const PointXYZRGBL &point = cloud.point(i);
            if (!visible(point) || !unselected(point) || (inBox && !(*inBox)(point)))
                continue;
            const double difference = deltaE(reference, rgbToLab(point.red, point.green, point.blue));
            if (difference / 100.0 <= mTolerance)
                marks[i] = 1;
        }
        if (stepper) {
            std::lock_guard<std::mutex> lock(progressMutex);
            stepper->step(range.size());
        }
    });
    if (stepper)
        stepper->checkPoint();

    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), [&](const tbb::blocked_range<std::size_t> &range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
            if (marks[i])
                cloud.point(i).setSelected(true);
    });
    Q_EMIT cloud.cloudModelChanged(HolmvarenCloud::ChangeLabels);
}
