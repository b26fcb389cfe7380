#include "tests/align/SyntheticFeatureViews.h"

#include "align/pairs/PartialRegions.h"
#include "camera/FeatureFileNames.h"

#include <algorithm>
#include <random>

namespace pairtest {

namespace {

constexpr double kMeanGroundHeight = 4.0;

// Ground footprint (x0, y0, x1, y1) of a nadir view; widthAlongX tells which
// image axis runs along the world's x.
Eigen::Vector4d footprint(const ViewSpec &spec, bool widthAlongX)
{
    const double depth = spec.position.z() - kMeanGroundHeight;
    double halfX = spec.width / 2.0 * depth / spec.focal;
    double halfY = spec.height / 2.0 * depth / spec.focal;
    if (!widthAlongX)
        std::swap(halfX, halfY);
    return {spec.position.x() - halfX, spec.position.y() - halfY, spec.position.x() + halfX,
            spec.position.y() + halfY};
}

double overlap(const Eigen::Vector4d &a, const Eigen::Vector4d &b)
{
    const double w = std::min(a[2], b[2]) - std::max(a[0], b[0]);
    const double h = std::min(a[3], b[3]) - std::max(a[1], b[1]);
    return w > 0 && h > 0 ? w * h / ((a[2] - a[0]) * (a[3] - a[1])) : 0.0;
}

} // namespace

SyntheticGround makeGround(double xMin, double xMax, double yMin, double yMax, std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(xMin, xMax), y(yMin, yMax), z(0.0, 2 * kMeanGroundHeight);
    std::uniform_int_distribution<int> byte(0, 255);
    SyntheticGround ground;
    for (std::size_t k = 0; k < count; ++k) {
        ground.points.emplace_back(x(random), y(random), z(random));
        mvg::features::SiftDescriptor d;
        for (auto &v : d)
            v = static_cast<unsigned char>(byte(random));
        ground.descriptors.push_back(d);
    }
    return ground;
}

bool writeFeatures(const HolmvarenImageSet &set, const SyntheticGround &ground, unsigned seed)
{
    const Bundle &bundle = *set.bundle();
    const QDir folder = pairs::featureFolder(set);
    if (!QDir().mkpath(folder.path()))
        return false;
    std::mt19937 random(seed);
    std::normal_distribution<double> pixel(0.0, 0.3);
    std::uniform_int_distribution<int> jitter(-3, 3);
    std::uniform_real_distribution<float> scale(1.0f, 12.0f);
    for (const auto &[id, view] : bundle.views) {
        const PosePrior &prior = bundle.poses_prior.at(view.id_pose);
        const auto &intrinsic = bundle.intrinsics_prior.at(view.id_intrinsic);
        const auto *pinhole = static_cast<const Pinhole *>(intrinsic.camera.get());
        const Eigen::Matrix3d R = prior.cameraRotation();
        const Eigen::Vector3d C = prior.cameraCenter();
        std::vector<mvg::features::SIOPointFeature> features;
        std::vector<mvg::features::SiftDescriptor> descriptors;
        for (std::size_t k = 0; k < ground.points.size(); ++k) {
            const Eigen::Vector3d p = R * (ground.points[k] - C);
            const double u = pinhole->focalLength() * p.x() / p.z() + pinhole->principalPointX() + pixel(random);
            const double v = pinhole->focalLength() * p.y() / p.z() + pinhole->principalPointY() + pixel(random);
            if (p.z() <= 0 || u < 0 || v < 0 || u >= intrinsic.image_size.width() || v >= intrinsic.image_size.height())
                continue;
            features.emplace_back(float(u), float(v), scale(random), 0.0f);
            mvg::features::SiftDescriptor d = ground.descriptors[k];
            for (auto &value : d)
                value = static_cast<unsigned char>(std::clamp(int(value) + jitter(random), 0, 255));
            descriptors.push_back(d);
        }
        const FeatureFilePaths paths = featureFilePaths(bundle, folder, id);
        if (!mvg::features::writeFeatureFile(paths.features.toStdString(), features) ||
            !mvg::features::writeDescriptorFile(paths.descriptors.toStdString(), descriptors))
            return false;
    }
    return true;
}

std::vector<ViewSpec> nadirGrid(int strips, int shots)
{
    std::vector<ViewSpec> specs;
    for (int strip = 0; strip < strips; ++strip)
        for (int shot = 0; shot < shots; ++shot) {
            ViewSpec spec{unsigned(strip * shots + shot), {30.0 * shot, 45.0 * strip, 100.0}, -90, 100};
            spec.width = 400;
            spec.height = 300;
            spec.focal = 400;
            specs.push_back(spec);
        }
    return specs;
}

SyntheticGround groundUnder(const std::vector<ViewSpec> &grid, unsigned seed)
{
    double x0 = grid.front().position.x(), x1 = x0, y0 = grid.front().position.y(), y1 = y0;
    for (const ViewSpec &spec : grid) {
        x0 = std::min(x0, spec.position.x());
        x1 = std::max(x1, spec.position.x());
        y0 = std::min(y0, spec.position.y());
        y1 = std::max(y1, spec.position.y());
    }
    constexpr double margin = 70.0, pointsPerSquareMetre = 400.0 / (100.0 * 75.0);
    const double area = (x1 - x0 + 2 * margin) * (y1 - y0 + 2 * margin);
    return makeGround(x0 - margin, x1 + margin, y0 - margin, y1 + margin, std::size_t(area * pointsPerSquareMetre),
                      seed);
}

std::set<std::pair<unsigned long, unsigned long>> overlappingPairs(const HolmvarenImageSet &set,
                                                                    const std::vector<ViewSpec> &grid,
                                                                    double fraction)
{
    const PosePrior &prior = set.bundle()->poses_prior.at(grid.front().id);
    const bool widthAlongX = std::abs((prior.cameraRotation().transpose() * Eigen::Vector3d::UnitX()).x()) > 0.5;
    std::set<std::pair<unsigned long, unsigned long>> pairs;
    for (const ViewSpec &a : grid)
        for (const ViewSpec &b : grid)
            if (a.id < b.id && overlap(footprint(a, widthAlongX), footprint(b, widthAlongX)) >= fraction)
                pairs.emplace(a.id, b.id);
    return pairs;
}

} // namespace pairtest
