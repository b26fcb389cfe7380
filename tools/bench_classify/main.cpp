// Runs the ground classification the way its wizard does (first pass, the
// default component, second pass, apply) on a cloud file and prints one
// line: file, threads, points, first-pass and second-pass seconds (loading
// excluded), peak RSS in MiB, and the ground recall and precision against
// the file's own class 2 ("-" when the file has none).
//   korvenda_bench_classify FILE THREADS [METRES_PER_UNIT] [lidar|photo] [CELL] [OUT]
// The default lengths are converted to the file's unit; "lidar" takes the
// lowest point per DSM cell and a 0.15 m band over the terrain. CELL (in the
// file's unit) replaces the 1 m DSM cell of the defaults. OUT receives
// x y z (float32, local) and the resulting ground flag (uint8) of every
// point, for peers.
#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "dense/Classification.h"
#include "io/registry/FormatRegistry.h"
#include "model/HolmvarenPointCloud.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include <omp.h>
#include <tbb/global_control.h>

namespace {

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool writeResult(const HolmvarenPointCloud &cloud, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        const PointXYZRGBL &p = cloud.point(i);
        const float xyz[3] = {p.x, p.y, p.z};
        const char ground = p.code() == Classification::GroundCode ? 1 : 0;
        file.write(reinterpret_cast<const char *>(xyz), sizeof(xyz));
        file.write(&ground, 1);
    }
    return file.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE THREADS [METRES_PER_UNIT] [lidar|photo] [CELL] [OUT]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int threads = std::atoi(argv[2]);
    const double metresPerUnit = argc > 3 ? std::atof(argv[3]) : 1.0;
    const bool lidar = argc > 4 && std::strcmp(argv[4], "lidar") == 0;
    const double cell = argc > 5 ? std::atof(argv[5]) : 1.0 / metresPerUnit;
    const QString out = argc > 6 ? QString::fromLocal8Bit(argv[6]) : QString();
    if (threads < 1 || !(metresPerUnit > 0.0) || !(cell > 0.0)) {
        std::fprintf(stderr, "bad THREADS, METRES_PER_UNIT or CELL\n");
        return 2;
    }
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
    omp_set_num_threads(threads);

    HolmvarenPointCloud::Ptr cloud;
    try {
        HolmvarenPointCloud::load(pointCloudFormatForFile(path), cloud, path, nullptr, CsHandler::defaultHandler());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], e.what());
        return 1;
    }
    if (!cloud) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    // As the project does with a new cloud: every class present is visible.
    cloud->updatePointClasses();
    std::vector<bool> reference(cloud->size());
    std::size_t referenceCount = 0;
    for (std::size_t i = 0; i < cloud->size(); ++i) {
        reference[i] = cloud->point(i).code() == Classification::GroundCode;
        referenceCount += reference[i];
    }

    auto options = std::make_shared<Classification::Options>();
    options->dsmOptions->cellSize = float(cell);
    options->pointPlaneDist /= metresPerUnit;
    options->terrainDistThreshold /= metresPerUnit;
    options->smoothingMaxDistance /= metresPerUnit;
    if (lidar) {
        options->dsmOptions->heightMode = HolDsmCalculation::LOWEST;
        options->smoothingMaxDistance = 0.15 / metresPerUnit;
    }
    Classification classification;
    classification.setPointCloud(cloud);
    classification.setOptions(options);
    double firstSeconds = 0.0;
    double secondSeconds = 0.0;
    try {
        auto start = std::chrono::steady_clock::now();
        Approximator::Run first;
        classification.classifyFirst(first.root());
        firstSeconds = secondsSince(start);
        classification.resetSelection();
        classification.toggleComponent(classification.defaultComponent());
        start = std::chrono::steady_clock::now();
        Approximator::Run second;
        classification.classifySecond(second.root());
        classification.apply();
        secondSeconds = secondsSince(start);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "classification failed: %s\n", e.what());
        return 1;
    }

    std::size_t predicted = 0;
    std::size_t truePositive = 0;
    for (std::size_t i = 0; i < cloud->size(); ++i) {
        const bool ground = cloud->point(i).code() == Classification::GroundCode;
        predicted += ground;
        truePositive += ground && reference[i];
    }
    char recall[32] = "-";
    char precision[32] = "-";
    if (referenceCount > 0) {
        std::snprintf(recall, sizeof(recall), "%.4f", double(truePositive) / double(referenceCount));
        std::snprintf(precision, sizeof(precision), "%.4f",
                      predicted ? double(truePositive) / double(predicted) : 0.0);
    }
    std::printf("%s %d %zu %.3f %.3f %.1f %s %s %zu\n", argv[1], threads, cloud->size(), firstSeconds, secondSeconds,
                peakRssMiB(), recall, precision, predicted);
    if (!out.isEmpty() && !writeResult(*cloud, out)) {
        std::fprintf(stderr, "cannot write %s\n", argv[6]);
        return 1;
    }
    return 0;
}
