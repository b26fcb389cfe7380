#include "align/global/GlobalRotationStage.h"

#include "align/averaging/GlobalSfM_ACD_RotationSolver.h"
#include "align/global/GlobalSfMEngineInternal.h"

#include <chrono>
#include <iostream>
#include <set>

namespace align {

bool GlobalRotationStage(std::int32_t method, const mvg::rotation_averaging::RelativeRotations &relatives,
                         const std::map<mvg::Pair, mvg::rotation_averaging::Relative_Pair_Hessian> &hessians,
                         bool verbose, std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
                         std::map<mvg::Pair, double> &rotation_residuals)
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

    if (method == 1 || method == 2) {
        std::cerr << "Rotation averaging: method " << method << " is not available" << std::endl;
        return false;
    }
    if (method != 3) {
        std::cerr << "Unknown rotation averaging method " << method << std::endl;
        return false;
    }

    mvg::rotation_averaging::RelativeRotations kept = relatives;
    mvg::Pair_Set rejected;
    const mvg::sfm::GlobalSfM_ACD_RotationSolver solver(verbose);
    const bool ok = solver.Run(kept, hessians, global_rotations, mvg::sfm::ACDOptions{}, &rejected);
    mvg::Pair_Set keptPairs;
    for (const auto &r : kept)
        keptPairs.insert({r.i, r.j});
    if (verbose && !rejected.empty())
        std::cout << "[ACD] Robustly-rejected edges still in the returned graph: " << rejected.size() << std::endl;

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "Found #global_rotations: " << global_rotations.size() << "\n"
              << "Timing: " << seconds << " seconds" << std::endl;
    if (!ok)
        return false;
    mvg::sfm::RotationResiduals(relatives, global_rotations, keptPairs, rotation_residuals);
    return true;
}

} // namespace align
