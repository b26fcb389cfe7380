#include "align/global/GlobalRotationStage.h"

#include "align/averaging/GlobalSfM_ACD_RotationSolver.h"
#include "align/averaging/RobustRotationAveraging.h"
#include "align/global/GlobalSfMEngineInternal.h"
#include "camera/mvg/numeric/Histogram.h"
#include "camera/mvg/numeric/Statistics.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <set>

namespace align {

bool GlobalRotationStage(std::int32_t method, const mvg::rotation_averaging::RelativeRotations &relatives,
                         const std::map<mvg::Pair, mvg::rotation_averaging::Relative_Pair_Hessian> &hessians,
                         bool verbose, std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
                         std::map<mvg::Pair, double> &rotation_residuals, mvg::Pair_Set *keptPairs)
{
    if (relatives.empty())
        return false;
    rotation_residuals.clear();
    std::set<mvg::IndexT> poses;
    for (const auto &r : relatives) {
        poses.insert(r.i);
        poses.insert(r.j);
    }
    std::cout << "\n-------------------------------" << "\n" << " Global rotations computation: " << "\n"
              << "  #relative rotations: " << relatives.size() << "\n"
              << "  #global rotations: " << poses.size() << std::endl;
    const auto start = std::chrono::steady_clock::now();

    bool ok = false;
    mvg::Pair_Set used;
    if (method == 1 || method == 2) {
        ok = mvg::rotation_averaging::averageRotationsRobust(method, relatives, global_rotations, &used);
    } else if (method == 3) {
        mvg::rotation_averaging::RelativeRotations kept = relatives;
        mvg::Pair_Set rejected;
        const mvg::sfm::GlobalSfM_ACD_RotationSolver solver(verbose);
        ok = solver.Run(kept, hessians, global_rotations, mvg::sfm::ACDOptions{}, &rejected);
        for (const auto &r : kept)
            used.insert({r.i, r.j});
        if (verbose && !rejected.empty())
            std::cout << "[ACD] Robustly-rejected edges still in the returned graph: " << rejected.size() << std::endl;
    } else {
        std::cerr << "Unknown rotation averaging method " << method << std::endl;
        return false;
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "Found #global_rotations: " << global_rotations.size() << "\n"
              << "Timing: " << seconds << " seconds" << std::endl;
    if (!ok)
        return false;
    PrintRotationResiduals(std::cout,
                           mvg::sfm::RotationResiduals(relatives, global_rotations, used, rotation_residuals));
    if (keptPairs)
        *keptPairs = std::move(used);
    return true;
}

void PrintRotationResiduals(std::ostream &os, const std::vector<float> &residuals)
{
    if (residuals.empty())
        return;
    const float largest = *std::max_element(residuals.begin(), residuals.end());
    mvg::Histogram<float> all(0.0f, largest, 20);
    all.Add(residuals.begin(), residuals.end());
    os << "\nRelative/Global degree rotations residual errors {0," << largest << "}:\n" << all.ToString() << std::endl;
    mvg::Histogram<float> low(0.0f, 5.0f, 20);
    low.Add(residuals.begin(), residuals.end());
    os << "\nRelative/Global degree rotations residual errors {0,5}:\n" << low.ToString() << std::endl;
    os << "\nStatistics about global rotation evaluation:" << std::endl;
    mvg::printMinMaxMeanMedian(os, std::vector<double>(residuals.begin(), residuals.end()));
}

} // namespace align
