// Bundle adjustment of synthetic views-only blocks, beside colmap's
// bundle_adjuster (benchmarks/bundle_adjustment_vs_colmap.sh runs both).
//   run      --views N --type pinhole|radial --threads K [--colmap DIR] [--loss 0|1]
//            builds the perturbed block, writes it as a colmap text model into
//            DIR when asked, adjusts it (without the Huber loss for --loss 0,
//            the cost colmap minimises) and prints one line of figures;
//   evaluate --views N --type pinhole|radial --model DIR
//            prints the RMS reprojection error of colmap's adjusted text model
//            against the same observations.

#include "align/Bundle_Adjustment_Ceres.h"
#include "tests/align/AdjustmentTestScene.h"

#include <Eigen/Geometry>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <locale>
#include <map>
#include <sstream>
#include <string>

namespace {

using namespace mvg::sfm;

struct Arguments
{
    std::string mode;
    int views = 50;
    std::string type = "pinhole";
    int threads = 1;
    std::string colmap;
    std::string model;
    bool verbose = false;
    bool loss = true;
};

Arguments parse(int argc, char **argv)
{
    Arguments a;
    if (argc > 1)
        a.mode = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--views")
            a.views = std::stoi(value);
        else if (key == "--type")
            a.type = value;
        else if (key == "--threads")
            a.threads = std::stoi(value);
        else if (key == "--colmap")
            a.colmap = value;
        else if (key == "--model")
            a.model = value;
        else if (key == "--verbose")
            a.verbose = value == "1";
        else if (key == "--loss")
            a.loss = value != "0";
    }
    return a;
}

// The same perturbed block for the same arguments.
SfM_Data perturbedBlock(const Arguments &a, std::size_t *observations)
{
    korvenda::test::AdjustmentSceneOptions options;
    options.type = a.type == "radial" ? synthetic::CameraType::RadialK1 : synthetic::CameraType::Pinhole;
    options.views = a.views;
    options.pointsPerView = 100;
    options.ring = false;
    options.seed = 11;
    const korvenda::test::AdjustmentScene source = korvenda::test::makeAdjustmentScene(options);
    SfM_Data scene = korvenda::test::deepCopy(source.truth);
    korvenda::test::perturb(scene, korvenda::test::Perturbation());
    *observations = 0;
    // Tracks of one view constrain nothing (and colmap refuses them).
    for (auto it = scene.structure.begin(); it != scene.structure.end();)
        if (it->second.obs.size() < 2) {
            it = scene.structure.erase(it);
        } else {
            *observations += it->second.obs.size();
            ++it;
        }
    return scene;
}

// colmap's pixel centres are at (0.5, 0.5) from ours.
void writeColmapModel(const SfM_Data &scene, const std::string &folder)
{
    std::ofstream cameras(folder + "/cameras.txt"), images(folder + "/images.txt"), points(folder + "/points3D.txt");
    for (std::ofstream *file : {&cameras, &images, &points}) {
        file->imbue(std::locale::classic());
        file->precision(17);
    }
    for (const auto &[id, intrinsic] : scene.intrinsics) {
        const std::vector<double> p = intrinsic->getParams();
        cameras << id + 1 << (p.size() == 4 ? " SIMPLE_RADIAL " : " SIMPLE_PINHOLE ") << intrinsic->w() << " "
                << intrinsic->h() << " " << p[0] << " " << p[1] + 0.5 << " " << p[2] + 0.5;
        if (p.size() == 4)
            cameras << " " << p[3];
        cameras << "\n";
    }
    // Per view the observations in landmark order; their index is the 2-D point index.
    std::map<mvg::IndexT, std::vector<std::pair<mvg::IndexT, Eigen::Vector2d>>> perView;
    std::map<mvg::IndexT, std::vector<std::pair<mvg::IndexT, std::size_t>>> tracks;
    for (const auto &[id, landmark] : scene.structure)
        for (const auto &[viewId, observation] : landmark.obs) {
            auto &list = perView[viewId];
            tracks[id].emplace_back(viewId, list.size());
            list.emplace_back(id, observation.x);
        }
    for (const auto &[id, view] : scene.views) {
        const mvg::geometry::Pose3 &pose = scene.poses.at(view->id_pose);
        const Eigen::Quaterniond q(pose.rotation());
        const Eigen::Vector3d t = pose.translation();
        images << id + 1 << " " << q.w() << " " << q.x() << " " << q.y() << " " << q.z() << " " << t.x() << " "
               << t.y() << " " << t.z() << " " << view->id_intrinsic + 1 << " " << view->s_Img_path << "\n";
        for (const auto &[point, x] : perView[id])
            images << x.x() + 0.5 << " " << x.y() + 0.5 << " " << point + 1 << " ";
        images << "\n";
    }
    for (const auto &[id, landmark] : scene.structure) {
        points << id + 1 << " " << landmark.X.x() << " " << landmark.X.y() << " " << landmark.X.z() << " 128 128 128 0";
        for (const auto &[viewId, index] : tracks[id])
            points << " " << viewId + 1 << " " << index;
        points << "\n";
    }
}

// Takes colmap's adjusted cameras, poses and points into scene.
bool readColmapModel(const std::string &folder, SfM_Data &scene)
{
    const auto lines = [](const std::string &path) {
        std::vector<std::string> out;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#')
                out.push_back(line);
        return out;
    };
    const auto cameraLines = lines(folder + "/cameras.txt");
    const auto imageLines = lines(folder + "/images.txt");
    const auto pointLines = lines(folder + "/points3D.txt");
    if (cameraLines.empty() || imageLines.empty() || pointLines.empty())
        return false;
    for (const std::string &line : cameraLines) {
        std::istringstream in(line);
        in.imbue(std::locale::classic());
        mvg::IndexT id;
        std::string model;
        unsigned w, h;
        in >> id >> model >> w >> h;
        std::vector<double> p;
        for (double v; in >> v;)
            p.push_back(v);
        p[1] -= 0.5;
        p[2] -= 0.5;
        scene.intrinsics.at(id - 1)->updateFromParams(p);
    }
    for (std::size_t i = 0; i < imageLines.size(); i += 2) {
        std::istringstream in(imageLines[i]);
        in.imbue(std::locale::classic());
        mvg::IndexT id;
        double qw, qx, qy, qz;
        Eigen::Vector3d t;
        in >> id >> qw >> qx >> qy >> qz >> t.x() >> t.y() >> t.z();
        mvg::geometry::Pose3 &pose = scene.poses.at(scene.views.at(id - 1)->id_pose);
        pose.rotation() = Eigen::Quaterniond(qw, qx, qy, qz).normalized().toRotationMatrix();
        pose.center() = -pose.rotation().transpose() * t;
    }
    for (const std::string &line : pointLines) {
        std::istringstream in(line);
        in.imbue(std::locale::classic());
        mvg::IndexT id;
        Eigen::Vector3d X;
        in >> id >> X.x() >> X.y() >> X.z();
        scene.structure.at(id - 1).X = X;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const Arguments a = parse(argc, argv);
    std::size_t observations = 0;
    SfM_Data scene = perturbedBlock(a, &observations);
    if (a.mode == "evaluate") {
        const double before = korvenda::test::residualRms(scene);
        if (!readColmapModel(a.model, scene)) {
            std::cerr << "cannot read the colmap model in " << a.model << "\n";
            return 1;
        }
        std::printf("colmap views=%d observations=%zu rmse_before=%.4f rmse_after=%.4f\n", a.views, observations,
                    before, korvenda::test::residualRms(scene));
        return 0;
    }
    if (a.mode != "run") {
        std::cerr << "usage: run|evaluate --views N --type pinhole|radial [--threads K] [--colmap DIR] [--model DIR]\n";
        return 2;
    }
    if (!a.colmap.empty())
        writeColmapModel(scene, a.colmap);
    const double before = korvenda::test::residualRms(scene);
    BundleAdjustmentCeresOptions options(a.verbose, false);
    options.threadCount = static_cast<std::uint32_t>(a.threads);
    options.useLossFunction = a.loss;
    Bundle_Adjustment_Ceres adjuster(options);
    BundleAdjustmentOptimizeOptions refine;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = adjuster.Adjust(scene, refine);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("ours views=%d observations=%zu threads=%d loss=%d ok=%d seconds=%.3f rmse_before=%.4f rmse_after=%.4f\n",
                a.views, observations, a.threads, a.loss ? 1 : 0, ok ? 1 : 0, seconds, before, korvenda::test::residualRms(scene));
    return ok ? 0 : 1;
}
