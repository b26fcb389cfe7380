#include "mesh/MeshToPointCloudConverter.h"

#include "core/Approximator.h"
#include "model/HolmvarenMesh.h"

#include <Eigen/Dense>

#include <cmath>
#include <random>
#include <stdexcept>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

namespace {

// Triangles per block of samples; each block draws from its own generator.
constexpr std::size_t kBlock = 4096;

Eigen::Vector3f position(const PointXYZRGBL &p)
{
    return Eigen::Vector3f(p.x, p.y, p.z);
}

// Heron's formula in single precision; a degenerate triangle gives 0.
float heronArea(const Eigen::Vector3f &a, const Eigen::Vector3f &b, const Eigen::Vector3f &c)
{
    const float ea = (b - a).norm(), eb = (a - c).norm(), ec = (c - b).norm();
    const float s = (ec + ea + eb) / 2;
    const float radicand = (s - ea) * s * (s - ec) * (s - eb);
    const float area = std::sqrt(radicand);
    return radicand < 0 || std::isnan(area) ? 0.0f : area;
}

Eigen::Vector3f unitNormal(const Eigen::Vector3f &a, const Eigen::Vector3f &b, const Eigen::Vector3f &c)
{
    const Eigen::Vector3f ab = b - a, ac = c - a;
    const Eigen::Vector3f n = ab.cross(ac);
    if (n.norm() > ab.norm() * ac.norm() * std::numeric_limits<float>::epsilon())
        return n / n.norm();
    Eigen::Matrix<float, 2, 3> rows;
    rows << ab.transpose(), ac.transpose();
    const Eigen::JacobiSVD<Eigen::Matrix<float, 2, 3>> svd(rows, Eigen::ComputeFullV);
    return svd.matrixV().col(2);
}

// One uniform float in [0, 1) from one 32-bit draw.
float uniform(std::mt19937 &rng, std::uniform_real_distribution<float> &distribution)
{
    const float r = distribution(rng);
    return r < 1.0f ? r : 0.99999994f;
}

} // namespace

MeshToPointCloudConverter::MeshToPointCloudConverter(std::unique_ptr<AbstractDensityStrategy> strategy)
    : mStrategy(std::move(strategy))
{
}

MeshToPointCloudConverter::~MeshToPointCloudConverter() = default;

void MeshToPointCloudConverter::setDensityStrategy(std::unique_ptr<AbstractDensityStrategy> strategy)
{
    mStrategy = std::move(strategy);
}

HolmvarenPointCloud::Ptr MeshToPointCloudConverter::run(Approximator::Proxy *progress) const
{
    if (!mMesh || !mStrategy)
        throw std::runtime_error("Error converting Mesh");
    std::shared_ptr<Approximator::Stepper> stepper;
    if (progress)
        stepper = progress->cast<Approximator::Stepper>(3);
    auto advance = [&] {
        if (stepper) {
            stepper->step(1);
            stepper->checkPoint();
        }
    };

    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->setOrigin(mMesh->origin());
    cloud->resetHistory();
    advance();

    const std::vector<HolmvarenMesh::Triangle> &triangles = mMesh->triangles();
    const std::size_t n = triangles.size();
    auto corner = [&](std::size_t t, int c) { return position(mMesh->point(triangles[t][std::size_t(c)])); };
    std::vector<float> areas(n);
    tbb::parallel_for(std::size_t(0), n, [&](std::size_t t) { areas[t] = heronArea(corner(t, 0), corner(t, 1), corner(t, 2)); });
    // Summed in a fixed order (and in double), so the total never depends on the threads.
    const double totalSum = tbb::parallel_deterministic_reduce(
        tbb::blocked_range<std::size_t>(0, n, kBlock), 0.0,
        [&](const tbb::blocked_range<std::size_t> &r, double sum) {
            for (std::size_t t = r.begin(); t != r.end(); ++t)
                sum += areas[t];
            return sum;
        },
        [](double a, double b) { return a + b; });
    const float totalArea = float(totalSum);
    advance();

    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    std::vector<std::vector<PointXYZRGBL>> samples(blocks);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t block) {
        std::mt19937 rng(std::mt19937::result_type(5489u + block));
        std::uniform_real_distribution<float> distribution(0.0f, 1.0f);
        std::vector<PointXYZRGBL> &out = samples[block];
        const std::size_t first = block * kBlock, end = std::min(n, first + kBlock);
        double expectedTotal = 0;
        for (std::size_t t = first; t < end; ++t)
            expectedTotal += double(mStrategy->pointCount(areas[t], totalArea, n));
        if (std::isfinite(expectedTotal))
            out.reserve(std::size_t(expectedTotal + 4 * std::sqrt(expectedTotal) + 16));
        for (std::size_t t = first; t < end; ++t) {
            const PointXYZRGBL &pa = mMesh->point(triangles[t][0]);
            const PointXYZRGBL &pb = mMesh->point(triangles[t][1]);
            const PointXYZRGBL &pc = mMesh->point(triangles[t][2]);
            const Eigen::Vector3f a = position(pa), b = position(pb), c = position(pc);
            const Eigen::Vector3f normal = unitNormal(a, b, c);
            const float r0 = uniform(rng, distribution);
            const float expected = mStrategy->pointCount(areas[t], totalArea, n);
            if (!std::isfinite(expected))
                continue;
            const float whole = std::floor(expected);
            const float k = whole + (r0 < expected - whole ? 1.0f : 0.0f);
            for (float j = 0; j < k; ++j) {
                const float r1 = uniform(rng, distribution);
                const float r2 = uniform(rng, distribution);
                const float s = std::sqrt(r1);
                const float wa = 1 - s, wb = s * (1 - r2), wc = s * r2;
                const Eigen::Vector3f p = wa * a + wb * b + wc * c;
                PointXYZRGBL point;
                point.x = p.x();
                point.y = p.y();
                point.z = p.z();
                point.w = 1.0f;
                point.red = pa.red;
                point.green = pa.green;
                point.blue = pa.blue;
                point.alpha = 255;
                point.label = pa.label;
                point.normalX = normal.x();
                point.normalY = normal.y();
                point.normalZ = normal.z();
                point.confidence = 1.0f;
                point.scale = wa * pa.scale + wb * pb.scale + wc * pc.scale;
                out.push_back(point);
            }
        }
    });
    std::size_t total = 0;
    for (const auto &block : samples)
        total += block.size();
    HolmvarenCloud::PointVector &points = *cloud->points();
    points.reserve(total);
    for (auto &block : samples) {
        points.insert(points.end(), block.begin(), block.end());
        std::vector<PointXYZRGBL>().swap(block);
    }
    advance();

    cloud->resetHistory();
    cloud->setHasNormals(true);
    cloud->name = QStringLiteral("%1-converted").arg(mMesh->name);
    cloud->notifyNameChanged();
    cloud->setModified(true);
    return cloud;
}
