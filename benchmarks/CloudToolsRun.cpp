// Runs one point-cloud tool on a cloud file and prints one line: tool, threads,
// points in, points out, wall seconds (loading excluded) and peak RSS in MiB.
// Usage: korvenda_cloud_tools_run normals FILE THREADS SAMPLE_RATIO [OUT]
//        korvenda_cloud_tools_run grid FILE THREADS SPACING RADIUS [OUT]
// SAMPLE_RATIO 1 orients through every point. OUT receives the local
// positions (normals: and normals) as little-endian float32 rows, for peers;
// POINTS writes only the positions (no tool runs).
#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "dense/CloudNormalsCalculator.h"
#include "dense/PointCloudGridSampling.h"
#include "dense/PointCloudRandomSampling.h"
#include "io/registry/FormatRegistry.h"
#include "model/HolmvarenPointCloud.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <omp.h>
#include <tbb/global_control.h>

namespace {

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Writes x y z (and nx ny nz) of every live point as float32.
bool writeRows(const HolmvarenPointCloud &cloud, const QString &path, bool withNormals)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        const PointXYZRGBL &p = cloud.point(i);
        const float row[6] = {p.x, p.y, p.z, p.normalX, p.normalY, p.normalZ};
        file.write(reinterpret_cast<const char *>(row), qint64(sizeof(float)) * (withNormals ? 6 : 3));
    }
    return file.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s normals FILE THREADS SAMPLE_RATIO [OUT]\n"
                     "       %s grid FILE THREADS SPACING RADIUS [OUT]\n",
                     argv[0], argv[0]);
        return 2;
    }
    const std::string tool = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);
    const int threads = std::atoi(argv[3]);
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
    omp_set_num_threads(threads);

    HolmvarenPointCloud::Ptr cloud;
    HolmvarenPointCloud::load(pointCloudFormatForFile(path), cloud, path, nullptr, CsHandler::defaultHandler());
    if (!cloud) {
        std::fprintf(stderr, "cannot load %s\n", argv[2]);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    HolmvarenPointCloud::Ptr output = cloud;
    QString out;
    bool withNormals = false;
    if (tool == "normals") {
        const double ratio = std::atof(argv[4]);
        CloudNormalsCalculator calculator(cloud.get(), 7);
        if (ratio < 1.0) {
            PointCloudRandomSampling sampling(cloud.get());
            sampling.setPercentage(ratio * 100.0);
            calculator.setIndices(sampling.sampleIndices());
        }
        calculator.run(nullptr);
        out = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString();
        withNormals = true;
    } else if (tool == "grid" && argc > 5) {
        PointCloudGridSampling sampling;
        sampling.setPointCloud(cloud.get());
        sampling.setGridCellSize(std::atof(argv[4]));
        sampling.setInterpolationRadius(std::atof(argv[5]));
        Approximator::Run run;
        output = sampling.run(run.root());
        out = argc > 6 ? QString::fromLocal8Bit(argv[6]) : QString();
    } else if (tool == "points") {
        out = QString::fromLocal8Bit(argv[4]);
    } else {
        std::fprintf(stderr, "unknown tool %s\n", tool.c_str());
        return 2;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %d %zu %zu %.3f %.1f\n", tool.c_str(), threads, cloud->size(), output->size(), seconds,
                peakRssMiB());
    if (!out.isEmpty() && !writeRows(*output, out, withNormals)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
