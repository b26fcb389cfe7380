// oneTBB before Qt: TBB declares members named emit.
#include "mesh/FaceObservations.h"

#include "mesh/BilinearSample.h"
#include "mesh/RayIntersectionWithOrigin.h"

#include "camera/Bundle.h"
#include "camera/CameraModel.h"
#include "core/Approximator.h"
#include "model/HolmvarenMesh.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace {

constexpr double InlierWeight = 0.006;

float linearise(unsigned char c)
{
    return float(std::pow(double(c) / 255.0, 2.4));
}

std::array<float, 3> oklabOf(const mvg::image::RGBColor &p)
{
    std::array<float, 3> c{linearise(p.r()), linearise(p.g()), linearise(p.b())};
    linearRgbToOklab(c);
    return c;
}

Eigen::Vector3d colorOf(const FaceProjectionInfo &info)
{
    return Eigen::Vector3d(info.meanColor[0], info.meanColor[1], info.meanColor[2]);
}

bool allFinite(const Eigen::Vector3d &v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

void linearRgbToOklab(std::array<float, 3> &color)
{
    const float r = color[0], g = color[1], b = color[2];
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    color[0] = 0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s;
    color[1] = 1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s;
    color[2] = 0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s;
}

double gaussianWeight(const Eigen::Vector3d &color, const Eigen::Vector3d &mean,
                      const Eigen::Matrix3d &inverseCovariance)
{
    const Eigen::Vector3d d = color - mean;
    return std::exp(-0.5 * d.dot(inverseCovariance * d));
}

Eigen::Vector3d colorMeanShift(const Eigen::Vector3d &start, const std::vector<Eigen::Vector4d> &rows,
                               const Eigen::Vector3d &s)
{
    constexpr double SqrtTwoPi = 2.5066282746310002;
    Eigen::Vector3d m = start;
    for (int iteration = 0; iteration < 10; ++iteration) {
        Eigen::Vector3d next;
        for (int k = 0; k < 3; ++k) {
            double weighted = 0.0, weights = 0.0;
            for (const Eigen::Vector4d &row : rows) {
                const double z = (row[k] - m[k]) / s[k];
                const double w = row[3] * std::exp(-0.5 * z * z) / (s[k] * SqrtTwoPi);
                weighted += w * row[k];
                weights += w;
            }
            next[k] = weighted / weights;
        }
        m = next;
    }
    return m;
}

void checkPhotoconsistency(std::vector<FaceProjectionInfo> &infos)
{
    const std::size_t n = infos.size();
    if (n <= 3)
        return;
    std::vector<Eigen::Vector4d> rows(n);
    for (std::size_t i = 0; i < n; ++i)
        rows[i] << infos[i].meanColor[0], infos[i].meanColor[1], infos[i].meanColor[2], infos[i].area;
    std::vector<char> inlier(n, 1);
    std::vector<Eigen::Vector4d> inliers = rows;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Eigen::Vector3d mean(nan, nan, nan), variance(nan, nan, nan);
    const auto weightOf = [&](const FaceProjectionInfo &info) {
        return gaussianWeight(colorOf(info), mean, variance.cwiseInverse().asDiagonal().toDenseMatrix());
    };
    int budget = 10;
    while (inliers.size() > 3) {
        double areas = 0.0;
        Eigen::Vector3d sum = Eigen::Vector3d::Zero();
        for (const Eigen::Vector4d &row : inliers) {
            areas += row[3];
            sum += row[3] * row.head<3>();
        }
        mean = sum / areas;
        Eigen::Vector3d v = Eigen::Vector3d::Zero();
        for (const Eigen::Vector4d &row : inliers)
            v += row[3] * (row.head<3>() - mean).cwiseAbs2();
        v /= areas;
        if (!(v.array() == v.array()).all() || v.cwiseAbs().maxCoeff() < 0.0005)
            break;
        const Eigen::Vector3d mode = colorMeanShift(mean, inliers, v.cwiseSqrt());
        if (!(mode.array() == mode.array()).all())
            break;
        mean = mode;
        variance = v;
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            const char now = weightOf(infos[i]) >= InlierWeight;
            changed = changed || now != inlier[i];
            inlier[i] = now;
        }
        if (!changed)
            break;
        inliers.clear();
        for (std::size_t i = 0; i < n; ++i)
            if (inlier[i])
                inliers.push_back(rows[i]);
        if (--budget == 0)
            break;
    }
    if (!allFinite(variance) || !allFinite(mean))
        return;
    for (FaceProjectionInfo &info : infos) {
        const double g = weightOf(info);
        if (g < InlierWeight)
            info.quality = std::numeric_limits<float>::quiet_NaN();
        else
            info.quality *= float(g);
    }
}

void calculateVertexValidity(std::size_t begin, std::size_t end, const HolmvarenMesh &mesh,
                             const Eigen::Vector3d &origin, const ViewProjection &view,
                             const RayIntersectionWithOrigin &occlusion, double occlusionStart,
                             std::vector<std::uint8_t> &validity, std::vector<std::array<float, 2>> &positions)
{
    const Eigen::Vector3d center = view.pose.center();
    for (std::size_t i = begin; i < end; ++i) {
        const PointXYZRGBL &p = mesh.point(i);
        const Eigen::Vector3d x = origin + Eigen::Vector3d(p.x, p.y, p.z);
        Eigen::Vector2d pixel;
        if (!view.camera.projectIfVisible(view.pose(x), false, &pixel))
            continue;
        Eigen::Vector3d d = center - x;
        const double distance = d.norm();
        if (distance * distance > 0.0)
            d /= distance;
        if (occlusion.intersect(x, d, nullptr, occlusionStart, distance))
            continue;
        validity[i] = 1;
        positions[i] = {float(pixel.x()), float(pixel.y())};
    }
}

void calculateFaceProjectionInfos(std::size_t begin, std::size_t end, const HolmvarenMesh &mesh,
                                  const Eigen::Vector3d &origin, const ViewProjection &view,
                                  const std::vector<std::uint8_t> &validity,
                                  const std::vector<std::array<float, 2>> &positions,
                                  std::vector<std::pair<std::uint32_t, FaceProjectionInfo>> &out)
{
    const int width = view.gradient.Width(), height = view.gradient.Height();
    for (std::size_t f = begin; f < end; ++f) {
        const HolmvarenMesh::Triangle &t = mesh.triangle(f);
        if (!validity[t[0]] || !validity[t[1]] || !validity[t[2]])
            continue;
        Eigen::Vector3d corners[3];
        for (int k = 0; k < 3; ++k) {
            const PointXYZRGBL &p = mesh.point(t[k]);
            corners[k] = origin + Eigen::Vector3d(p.x, p.y, p.z);
        }
        Eigen::Vector3d normal = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
        if (normal.squaredNorm() > 0.0)
            normal.normalize();
        else
            continue;
        const Eigen::Vector3d centroid = (corners[0] + corners[1] + corners[2]) / 3.0;
        if (!view.camera.isFacing(view.pose(centroid), view.pose.rotate(normal)))
            continue;

        const float x[3] = {positions[t[0]][0], positions[t[1]][0], positions[t[2]][0]};
        const float y[3] = {positions[t[0]][1], positions[t[1]][1], positions[t[2]][1]};
        const float area = ((y[1] - y[0]) * (x[2] - x[1]) - (y[2] - y[1]) * (x[1] - x[0])) / 2.0f;
        const int xmin = int(std::min({x[0], x[1], x[2]}) + 0.5f), xmax = int(std::max({x[0], x[1], x[2]}) + 0.5f);
        const int ymin = int(std::min({y[0], y[1], y[2]}) + 0.5f), ymax = int(std::max({y[0], y[1], y[2]}) + 0.5f);
        std::size_t count = 0;
        double gradientSum = 0.0;
        std::array<double, 3> colorSum{};
        for (int row = std::max(ymin, 0); row <= ymax && row < height; ++row)
            for (int column = std::max(xmin, 0); column <= xmax && column < width; ++column) {
                const float px = column + 0.5f, py = row + 0.5f;
                bool covered = true;
                for (int k = 0; k < 3 && covered; ++k) {
                    const int n = (k + 1) % 3;
                    covered = (x[n] - x[k]) * (py - y[k]) - (y[n] - y[k]) * (px - x[k]) <= 0.0f;
                }
                if (!covered)
                    continue;
                ++count;
                gradientSum += view.gradient(row, column);
                const std::array<float, 3> c = oklabOf(view.image(row, column));
                for (int k = 0; k < 3; ++k)
                    colorSum[k] += c[k];
            }
        FaceProjectionInfo info;
        info.viewId = view.viewId;
        info.area = area;
        if (count > 0) {
            info.quality = float(gradientSum / double(count)) * area;
            for (int k = 0; k < 3; ++k)
                info.meanColor[k] = float(colorSum[k] / double(count));
        } else {
            const float cx = (x[0] + x[1] + x[2]) / 3.0f, cy = (y[0] + y[1] + y[2]) / 3.0f;
            const auto g = sampleBilinear<1>(width, height, cx, cy, [&](int r, int c) {
                return std::array<float, 1>{float(view.gradient(r, c))};
            });
            const auto rgb = sampleBilinear<3>(view.image.Width(), view.image.Height(), cx, cy, [&](int r, int c) {
                const mvg::image::RGBColor &p = view.image(r, c);
                return std::array<float, 3>{float(p.r()), float(p.g()), float(p.b())};
            });
            info.quality = float(g[0]) * area;
            info.meanColor = oklabOf(mvg::image::RGBColor(rgb[0], rgb[1], rgb[2]));
        }
        out.emplace_back(std::uint32_t(f), info);
    }
}

void projectView(FaceObservationContext &context, const CameraView &view, const TextureRgbImage &image,
                 const TextureGreyImage &gradient)
{
    if (context.stepper)
        context.stepper->checkPoint();
    const std::size_t vertexCount = context.mesh.size();
    std::vector<std::uint8_t> validity(vertexCount, 0);
    std::vector<std::array<float, 2>> positions(vertexCount, {0.0f, 0.0f});
    const Pose pose = context.bundle.poses.at(view.poseId);
    const CameraModel *camera = context.bundle.intrinsics.at(view.intrinsicId).camera.get();
    if (!camera)
        throw std::out_of_range("map::at");
    std::cout << "Calculating vertex validity for view: " << view.viewId << std::endl;
    const ViewProjection projection{*camera, pose, std::uint16_t(view.viewId & 0xFFFF), image, gradient};

    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, vertexCount, 1), [&](const auto &range) {
        calculateVertexValidity(range.begin(), range.end(), context.mesh, context.origin, projection,
                                context.occlusion, context.occlusionStart, validity, positions);
    });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, context.mesh.triangles().size(), 1),
                      [&](const auto &range) {
                          calculateFaceProjectionInfos(range.begin(), range.end(), context.mesh, context.origin,
                                                       projection, validity, positions,
                                                       context.threadLists.local());
                      });
    for (auto &list : context.threadLists) {
        for (const auto &[face, info] : list)
            context.faceInfos[face].push_back(info);
        std::vector<std::pair<std::uint32_t, FaceProjectionInfo>>().swap(list);
    }
    if (context.stepper)
        context.stepper->step(1);
}
