// Runs the depth-map stage on a rendered synthetic flight and prints one line:
// level, threads, views, wall seconds, CPU seconds (scene loading included), peak RSS, the host budget, the
// reference views and (with STOP_AFTER) the delay from a stop to the return.
// Usage: korvenda_dense_stage_run SCENE_FOLDER render|LEVEL THREADS [VIEWS [WIDTH [STOP_AFTER_S]]]
// "render" renders the flight into SCENE_FOLDER (reused when present) and exits.
#include "core/Approximator.h"
#include "dense/DenseReconstructionOptionsNURVO.h"
#include "dense/DepthmapCalculationAlgorithm.h"
#include "nurvo/Workspace.h"
#include "tests/dense/StageScene.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SCENE_FOLDER render|LEVEL THREADS [VIEWS [WIDTH [STOP_AFTER_S]]]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const std::string mode = argv[2];
    const int threads = std::atoi(argv[3]);
    const int views = argc > 4 ? std::atoi(argv[4]) : 18;
    const int width = argc > 5 ? std::atoi(argv[5]) : 4000;
    const double stopAfter = argc > 6 ? std::atof(argv[6]) : 0.0;

    const auto scene = korvenda::test::makeStageScene("site-nadir", views, width, folder, nullptr, threads);
    if (mode == "render")
        return 0;

    auto options = std::make_shared<DenseReconstructionOptionsNURVO>(std::atoi(mode.c_str()));
    options->devices.clear();
    options->threads = threads;
    DepthmapCalculationAlgorithm stage(scene->imageSet, options);
    Approximator::Run run;
    using Clock = std::chrono::steady_clock;
    Clock::time_point stopped;
    std::thread stopper;
    if (stopAfter > 0.0)
        stopper = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::duration<double>(stopAfter));
            stopped = Clock::now();
            run.control().stop();
        });
    const Clock::time_point start = Clock::now();
    std::string outcome = "ok";
    {
        // The library's own lines go to standard error.
        std::streambuf *out = std::cout.rdbuf(std::cerr.rdbuf());
        try {
            stage.run(run.root());
        } catch (const std::exception &e) {
            outcome = e.what();
        }
        std::cout.rdbuf(out);
    }
    const Clock::time_point end = Clock::now();
    if (stopper.joinable())
        stopper.join();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    std::printf("level %s threads %d views %d width %d time_s %.1f cpu_s %.0f peak_MiB %.0f budget_MiB %.0f refs %zu",
                mode.c_str(), threads, views, width, std::chrono::duration<double>(end - start).count(), cpu,
                usage.ru_maxrss / 1024.0, options->hostMemoryBudget / 1048576.0,
                stage.workspace() ? stage.workspace()->refViews.size() : 0);
    if (stopAfter > 0.0)
        std::printf(" stop_delay_s %.2f", std::chrono::duration<double>(end - stopped).count());
    std::printf(" outcome %s\n", outcome.c_str());
    return 0;
}
