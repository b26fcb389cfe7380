// Cuts a cloud file into three tiles along x that overlap by a third of a
// tile, each its own random half of its points, moves the outer tiles 1 and
// 2 by 0.2 degrees about their centres and 0.2 m, registers them onto the
// middle tile 0 and prints one line: mode, threads, wall seconds (loading
// excluded), of which seconds of normals, peak RSS in MiB, and the largest
// rotation (degrees) and displacement at a tile's centre (metres) left over.
// Usage: korvenda_registration_run FILE THREADS normal|precise|fast [OUTDIR]
// Normals are computed as the run would (20 nearest, no orientation subset)
// before it, so the run finds them and the split can be shown.
// OUTDIR receives, for peers, each tile's 10 % uniform sample as float64
// x y z rows relative to tile 0's origin (tileK.bin), and truth.txt with one
// line per moved tile: its misplacement (16 numbers, row by row, in those
// coordinates) and its centre.
#include "benchmarks/RunSupport.h"
#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "dense/AutomaticMultiviewRegistration.h"
#include "dense/CloudNormalsCalculator.h"
#include "dense/Frame.h"
#include "io/registry/FormatRegistry.h"
#include "model/HolmvarenPointCloud.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <omp.h>
#include <tbb/global_control.h>

namespace {

Eigen::Vector3d originOf(const HolmvarenCloud &cloud)
{
    return {cloud.origin().x, cloud.origin().y, cloud.origin().z};
}

Eigen::Matrix4d translation(const Eigen::Vector3d &t)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topRightCorner<3, 1>() = t;
    return m;
}

bool writeSample(const HolmvarenPointCloud &tile, const Eigen::Vector3d &referenceOrigin, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const Eigen::Vector3d offset = originOf(tile) - referenceOrigin;
    for (std::uint64_t i : uniformSampleIndices(tile, 10.0)) {
        const PointXYZRGBL &p = tile.point(i);
        const double row[3] = {p.x + offset.x(), p.y + offset.y(), p.z + offset.z()};
        file.write(reinterpret_cast<const char *>(row), sizeof(row));
    }
    return file.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE THREADS normal|precise|fast [OUTDIR]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int threads = std::atoi(argv[2]);
    const std::string modeName = argv[3];
    const AutomaticRegistrationMode mode = modeName == "precise" ? AutomaticRegistrationPrecise
                                           : modeName == "fast"  ? AutomaticRegistrationFast
                                                                 : AutomaticRegistrationNormal;
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(std::max(threads, 1)));
    omp_set_num_threads(std::max(threads, 1));

    HolmvarenPointCloud::Ptr cloud;
    HolmvarenPointCloud::load(pointCloudFormatForFile(path), cloud, path, nullptr, CsHandler::defaultHandler());
    if (!cloud) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    Eigen::Vector3d min, max;
    cloud->boundingBox(min, max);
    const double width = (max.x() - min.x()) * 3.0 / 7.0; // tiles at 0, 2/3 and 4/3 of a width
    std::mt19937 random(20261218);
    std::bernoulli_distribution half(0.5);
    std::vector<std::size_t> indices[3];
    for (std::size_t i = 0; i < cloud->size(); ++i) {
        const double x = cloud->point(i).x - min.x();
        for (int k = 0; k < 3; ++k) {
            // Tile 0, the reference, is the middle one, so each tile overlaps it.
            const double start = (k == 0 ? 1 : k == 1 ? 0 : 2) * width * 2.0 / 3.0;
            if (x >= start && x <= start + width && half(random))
                indices[k].push_back(i);
        }
    }
    HolmvarenPointCloud::Ptr tiles[3];
    Eigen::Matrix4d misplacements[3];
    Eigen::Vector3d centres[3];
    const Eigen::Vector3d axes[3] = {Eigen::Vector3d::UnitZ(), {0.2, 0.3, 1.0}, {-0.3, 0.1, 1.0}};
    const Eigen::Vector3d shifts[3] = {Eigen::Vector3d::Zero(), {0.12, -0.12, 0.1}, {-0.1, 0.15, -0.08}};
    for (int k = 0; k < 3; ++k) {
        tiles[k] = HolmvarenPointCloud::fromIndices(*cloud, indices[k]);
        tiles[k]->name = QStringLiteral("tile %1").arg(k);
        Eigen::Vector3d lo, hi;
        tiles[k]->boundingBox(lo, hi);
        centres[k] = originOf(*tiles[k]) + (lo + hi) / 2.0;
        const double degrees = k == 0 ? 0.0 : 0.2;
        const Eigen::Matrix3d r =
            Eigen::AngleAxisd(degrees * M_PI / 180.0, axes[k].normalized()).toRotationMatrix();
        misplacements[k] = Eigen::Matrix4d::Identity();
        misplacements[k].topLeftCorner<3, 3>() = r;
        misplacements[k].topRightCorner<3, 1>() = centres[k] - r * centres[k] + shifts[k];
        if (k > 0)
            tiles[k]->transform(HolmvarenCloud::Matrix34d(misplacements[k].topRows<3>()));
    }
    cloud.reset();

    const Eigen::Vector3d referenceOrigin = originOf(*tiles[0]);
    if (argc > 4) {
        const QString folder = QString::fromLocal8Bit(argv[4]);
        QFile truth(folder + QStringLiteral("/truth.txt"));
        if (!truth.open(QIODevice::WriteOnly | QIODevice::Text))
            return 1;
        QTextStream out(&truth);
        out.setRealNumberPrecision(17);
        for (int k = 0; k < 3; ++k) {
            if (!writeSample(*tiles[k], referenceOrigin, folder + QStringLiteral("/tile%1.bin").arg(k)))
                return 1;
            if (k == 0)
                continue;
            const Eigen::Matrix4d local =
                translation(-referenceOrigin) * misplacements[k] * translation(referenceOrigin);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    out << local(r, c) << ' ';
            const Eigen::Vector3d centre = centres[k] - referenceOrigin;
            out << centre.x() << ' ' << centre.y() << ' ' << centre.z() << '\n';
        }
    }

    AutomaticMultiviewRegistration registration;
    registration.setReferenceCloud(tiles[0].get());
    registration.setSourceClouds({tiles[1].get(), tiles[2].get()});
    registration.setIterationRounds(mode.iterationRounds);
    registration.setSamplingPercentage(mode.samplingPercentage);
    // The normals the run would compute, timed apart.
    const auto start = std::chrono::steady_clock::now();
    for (const auto &tile : tiles) {
        CloudNormalsCalculator calculator(tile.get(), 20);
        calculator.setIndices({});
        calculator.run(nullptr);
    }
    const auto normalsDone = std::chrono::steady_clock::now();
    Approximator::Run run;
    const auto result = registration.run(run.root());
    const auto end = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();
    const double normalSeconds = std::chrono::duration<double>(normalsDone - start).count();

    double worstDegrees = result.size() == 2 ? 0.0 : 180.0;
    double worstShift = result.size() == 2 ? 0.0 : 1e9;
    for (const auto &record : result) {
        const int k = record.cloud == tiles[1].get() ? 1 : 2;
        const Eigen::Matrix4d left = record.transformation * misplacements[k];
        const Eigen::Matrix3d r = left.topLeftCorner<3, 3>();
        const Eigen::Vector3d moved = r * centres[k] + left.topRightCorner<3, 1>();
        worstDegrees = std::max(worstDegrees, Eigen::AngleAxisd(r).angle() * 180.0 / M_PI);
        worstShift = std::max(worstShift, (moved - centres[k]).norm());
    }
    std::printf("%s %d %.3f %.3f %.1f %.6f %.5f\n", modeName.c_str(), threads, seconds, normalSeconds, peakMegabytes(),
                worstDegrees, worstShift);
    return 0;
}
