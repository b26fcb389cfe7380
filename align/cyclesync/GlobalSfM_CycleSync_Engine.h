#pragma once

#include "align/cyclesync/GlobalSfM_CycleSync_Options.h"
#include "camera/mvg/Types.h"

#include <Eigen/Core>

#include <map>
#include <memory>
#include <random>
#include <vector>

namespace mvg::system {
class C_Progress;
}

namespace align {

struct CycleSyncQpWorkspace;

// One triangle of an edge (i, j): the third pose k and the edges (i, k) and (j, k).
struct TriangleRef
{
    int k = 0;
    int e_ik = -1;
    int e_jk = -1;
};

// Returns the angle, in [0, pi] radians, between t_ij and the convex cone of -t_jk and -t_ki:
// 0 when the triangle i -> j -> k -> i closes with positive lengths.
double TriangleCycleAngle(const Eigen::Vector3d &t_ij, const Eigen::Vector3d &t_jk, const Eigen::Vector3d &t_ki);

// Draws a uniform integer in [0, bound - 1] from one 32-bit output per try (multiply and shift,
// rejecting the biased low products), so that the draws are the same with every standard library.
std::uint32_t BoundedDraw(std::mt19937 &generator, std::uint32_t bound);

// The pure Cycle-Sync engine: camera positions from unit edge directions alone, by cycle
// inconsistency, reweighted least squares and a quadratic program per iteration. Lives for one
// attempt; Run may be called once. Results are the same for any number of threads.
class GlobalSfM_CycleSync_Engine
{
public:
    using DirectionMap = std::map<mvg::Pair, Eigen::Vector3d>;

    // Copies the options (checked: a ci_weighted_samples below 1 becomes 1, reported when verbose)
    // and indexes the graph of the direction map. progress may be null; it is not owned.
    GlobalSfM_CycleSync_Engine(const DirectionMap &directions, const GlobalSfM_CycleSync_Options &options,
                               bool verbose, mvg::system::C_Progress *progress);
    virtual ~GlobalSfM_CycleSync_Engine();
    GlobalSfM_CycleSync_Engine(const GlobalSfM_CycleSync_Engine &) = delete;
    GlobalSfM_CycleSync_Engine &operator=(const GlobalSfM_CycleSync_Engine &) = delete;

    // Samples triangles, rates the edges and solves; fills locations. False on cancellation, when
    // the first quadratic program fails, or at once when the engine has no edge.
    bool Run();

    void BuildViewGraph(const DirectionMap &directions);
    // Returns the edge index of the unordered pose pair, or -1.
    int EdgeIndex(int a, int b) const;
    // Returns column EdgeIndex(a, b) of D, negated when a > b; zero when the poses share no edge.
    Eigen::Vector3d OrientedEdgeDirection(int a, int b, const Eigen::Matrix3Xd &D) const;
    // True when the angle at k between the sides towards i and j is far enough from 0 and pi.
    bool IsTriangleWellConditioned(int i, int j, int k, const Eigen::Matrix3Xd &D) const;
    void SampleTriangles();

    std::vector<double> ComputeInitialCycleInconsistency() const;
    void PrepareCycleInconsistency();

    bool SolveWeightedLeastSquares();
    Eigen::VectorXd ComputeWeightedCycleInconsistency(const Eigen::Matrix3Xd &D, const Eigen::VectorXd &r,
                                                      int iteration) const;
    // Solves the weighted QP for t (3N) and alpha (K); overwrites them only on success.
    // Virtual so that a test can make chosen solves fail.
    virtual bool SolvePositionQP(const Eigen::VectorXd &w, Eigen::VectorXd &t, Eigen::VectorXd &alpha);

    std::unique_ptr<CycleSyncQpWorkspace> qp_workspace;
    int num_poses = 0;
    int num_edges = 0;
    GlobalSfM_CycleSync_Options options;
    bool verbose = false;
    mvg::system::C_Progress *progress = nullptr;
    Eigen::Matrix3Xd edge_directions;                             // unit direction of edge e, lower to higher pose
    Eigen::Matrix<int, Eigen::Dynamic, 2> edge_endpoints;         // (lower, higher) pose index of edge e
    std::vector<std::vector<TriangleRef>> edge_triangle_refs;     // triangles chosen per edge
    std::vector<std::vector<int>> pose_neighbors;                 // ascending, each once
    std::vector<std::vector<std::pair<int, int>>> pose_incidence; // (neighbour, edge), ascending
    std::map<mvg::IndexT, int> pose_to_index;
    std::map<int, mvg::IndexT> index_to_pose;
    std::vector<int> edge_has_triangle;                           // 1 where the edge has a triangle
    std::vector<double> initial_inconsistency;                    // per edge, in [0, 1]
    std::map<mvg::IndexT, Eigen::Vector3d> locations;             // solved positions by pose id
    double adaptive_cos_threshold = -1.0;                         // -1: unset
    std::vector<double> final_weights; // edge weights after the last iteration of Run (empty before)

private:
    bool canceled() const;
    void writeLocations(const Eigen::VectorXd &t);
};

} // namespace align
