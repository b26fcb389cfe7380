// Computes the depth maps of a saved project as the surface reconstruction
// does (CPU depth-map stage at LEVEL, then the reconstruction's depth-map
// filter) and writes them as peer inputs into OUT_FOLDER: one "W;H;1;" +
// float32 file per reference view (masked depths, 0 = none) and cameras.txt,
// whose first line is "# origin X Y Z" (the workspace origin in project
// coordinates) and every further line "path width height fx fy cx cy R
// (row by row, world to camera) C" in workspace coordinates. Prints
// "depthmaps_s S filter_s F views N".
// Usage: korvenda_surface_depth_views PROJECT.Kvp LEVEL THREADS OUT_FOLDER
#include "camera/Bundle.h"
#include "core/Approximator.h"
#include "dense/DenseReconstructionOptionsNURVO.h"
#include "dense/DepthmapCalculationAlgorithm.h"
#include "mesh/SurfaceReconstruction.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"
#include "nurvo/DepthmapFilter.h"
#include "nurvo/fusion/SourceViews.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

namespace {

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PROJECT.Kvp LEVEL THREADS OUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[4];
    try {
        Approximator::Run loading;
        const std::shared_ptr<HolmvarenProject> project =
            HolmvarenProject::load(QString::fromLocal8Bit(argv[1]), &loading.root());
        if (!project) {
            std::fprintf(stderr, "%s: not a project file\n", argv[1]);
            return 1;
        }
        auto options = std::make_shared<DenseReconstructionOptionsNURVO>(std::atoi(argv[2]));
        options->devices.clear();
        options->threads = std::atoi(argv[3]);

        // The library's own lines go to standard error.
        std::streambuf *coutBuffer = std::cout.rdbuf(std::cerr.rdbuf());
        auto start = std::chrono::steady_clock::now();
        DepthmapCalculationAlgorithm stage(project->imageSet(), options);
        Approximator::Run run;
        stage.run(run.root());
        const double depthmapSeconds = since(start);
        const std::shared_ptr<Workspace> workspace = stage.workspace();
        start = std::chrono::steady_clock::now();
        DepthmapFilter filter(workspace);
        configureReconstructionFilter(filter);
        filter.run(false, nullptr, false);
        const double filterSeconds = since(start);
        std::cout.rdbuf(coutBuffer);

        const Eigen::Vector3d origin = denseOriginPose(*project->imageSet()->bundle()).center();
        std::ofstream cameras(out + "/cameras.txt");
        cameras.precision(17);
        cameras << "# origin " << origin.x() << ' ' << origin.y() << ' ' << origin.z() << '\n';
        int written = 0;
        for (const std::int32_t index : workspace->refViews) {
            const Workspace::ViewInfo &info = workspace->views[std::size_t(index)];
            RefView view(info.width, info.height, info.K);
            if (!loadViewMaps(*workspace, index, false, true, false, view))
                continue;
            const std::string path = out + "/view_" + std::to_string(index) + ".bin";
            std::ofstream file(path, std::ios::binary);
            file << view.width << ';' << view.height << ";1;";
            for (int j = 0; j < view.height; ++j)
                for (int i = 0; i < view.width; ++i) {
                    const float d = view.depth(j, i);
                    file.write(reinterpret_cast<const char *>(&d), sizeof d);
                }
            cameras << path << ' ' << info.width << ' ' << info.height << ' ' << info.K(0, 0) << ' ' << info.K(1, 1)
                    << ' ' << info.K(0, 2) << ' ' << info.K(1, 2);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    cameras << ' ' << info.R(r, c);
            cameras << ' ' << info.C.x() << ' ' << info.C.y() << ' ' << info.C.z() << '\n';
            ++written;
        }
        std::printf("depthmaps_s %.1f filter_s %.1f views %d\n", depthmapSeconds, filterSeconds, written);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
