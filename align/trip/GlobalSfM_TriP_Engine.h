#pragma once

// Triangle-based translation refinement: turns unit directions between cameras into camera
// positions by synchronising the log edge lengths that overlapping triangles predict.

#include "align/cyclesync/GlobalSfM_CycleSync_Options.h"
#include "camera/mvg/Types.h"

#include <Eigen/Core>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mvg::system {
class C_Progress;
}

namespace align {

// A retained camera triangle; the sines are proportional to the lengths of the opposite edges.
struct RetainedTriangle
{
    int i = -1, j = -1, k = -1;          // cameras
    int e_ij = -1, e_jk = -1, e_ki = -1; // edges of the pairs (i,j), (j,k), (k,i)
    double sine_k = 0.0;                 // angle at k, opposite e_ij
    double sine_i = 0.0;                 // angle at i, opposite e_jk
    double sine_j = 0.0;                 // angle at j, opposite e_ki
    double closure = 0.0;                // normalised closure residual
    double weight = 0.0;                 // in [1e-6, 1]; rescued triangles at most 0.001
};

// One triangle of an edge's pool.
struct PoolEntry
{
    int triangle = 0;
    double log_sine = 0.0;    // ln of the sine opposite the pool's edge, 0 when unusable
    double sqrt_weight = 0.0; // sqrt of the clamped triangle weight, 0 when unusable
};

// One edge of a location solve.
struct EdgeResidualRecord
{
    mvg::IndexT pose_i = 0;
    mvg::IndexT pose_j = 0;
    double residual = 0.0;
    double weight = 0.0;
    double length = 0.0;
    bool valid = false;
    double base_weight = 0.0;
};

// Acceptance metric of a location solution: lower is better. With a map, weights come from the map
// (key: smaller pose id, larger pose id) and records absent from it are skipped.
double ComputeAcceptanceMetric(const std::vector<EdgeResidualRecord> &records,
                               const std::map<mvg::Pair, double> *referenceWeights, double c);

// Key of entry (row, column) of a 3n x 3n matrix in the location solve's slot table (64-bit, so
// it does not overflow for large camera counts).
inline std::int64_t LocationSlotKey(std::int64_t row, std::int64_t column, std::int64_t n)
{
    return row * (3 * n) + column;
}

// Candidate of the spanning-tree seed; the heap top is the smallest cost, ties broken by triangle.
struct SpanningTreeCandidate
{
    double cost = 0.0;
    std::int64_t pool_position = 0;
    int triangle = 0;
};
struct SpanningTreeCandidateAfter
{
    bool operator()(const SpanningTreeCandidate &a, const SpanningTreeCandidate &b) const
    {
        if (a.cost != b.cost)
            return a.cost > b.cost;
        return a.triangle > b.triangle;
    }
};

// Sorted value groups of the median pairwise spread (one group per edge, possibly empty).
struct SpreadGroups
{
    std::vector<std::int64_t> offsets; // edge count + 1
    std::vector<double> values;
};
// Pairs p < q inside one group with values[q] - values[p] <= w, over all groups.
std::int64_t CountPairsWithinWindow(const SpreadGroups &groups, double w);

class GlobalSfM_TriP_Engine
{
public:
    using DirectionMap = std::map<mvg::Pair, Eigen::Vector3d>;
    using PriorMap = std::map<mvg::Pair, double>;

    struct RawTriangleRecord
    {
        int i = 0, j = 0, k = 0;
        double min_sine = 0.0;
        double closure = 0.0;
        bool valid = false;
    };

    GlobalSfM_TriP_Engine(const DirectionMap &directions, const PriorMap &priors,
                          const GlobalSfM_TriP_Options &options, bool verbose);

    // Members, filled by the stages (see each stage).
    int active_edge_count = 0;
    int largest_component_size = 0;
    double largest_component_fraction = 0.0;
    int n = 0;
    int m = 0;
    GlobalSfM_TriP_Options options;
    bool verbose = false;
    mvg::system::C_Progress *progress = nullptr;
    Eigen::Matrix3Xd edge_directions;
    Eigen::Matrix<int, Eigen::Dynamic, 2> edge_endpoints;
    std::vector<std::vector<int>> camera_neighbors;
    std::vector<std::vector<std::pair<int, int>>> camera_incidence;
    std::map<mvg::IndexT, int> pose_to_camera;
    std::map<int, mvg::IndexT> camera_to_pose;
    std::vector<double> edge_prior_weight;
    std::vector<std::int64_t> edge_pool_offsets;
    std::vector<PoolEntry> edge_pool_entries;
    double max_pair_weight = 1.0;
    std::int64_t triangle_graph_edge_count = 0;
    std::vector<RetainedTriangle> triangles;
    std::vector<int> triangle_component;
    std::vector<std::int64_t> component_triangle_count;
    int component_count = 0;
    std::map<mvg::IndexT, Eigen::Vector3d> camera_positions;
    std::vector<EdgeResidualRecord> edge_residuals;

    // View graph.
    void ExtractViewGraph(const DirectionMap &directions, const PriorMap &priors);
    int FindEdgeId(int a, int b) const;
    Eigen::Vector3d EdgeDirection(int a, int b) const;

    // Runs every stage and both refinements; true when camera_positions holds the solution.
    bool run();

    // Stages of run, in order.
    void PrefilterTriangles();
    void BuildTriangleGraph();
    bool SyncLogScales(Eigen::VectorXd &z);
    // Per-edge distances (normalised later) and weights from the synchronised log-scales.
    bool EstimateDistancesAndWeights(const Eigen::VectorXd &z, std::vector<double> &distances,
                                     std::vector<double> &weights);
    // Camera positions from edge distances and weights (flip flag 1: the edge's direction is negated).
    bool RecoverLocations(const std::vector<double> &distances, const std::vector<double> &weights,
                          const std::vector<signed char> *flipFlags = nullptr);
    // The two refinements of run, on the solution in camera_positions / edge_residuals; each keeps
    // its re-solve unless that is worse on the acceptance metric (ties keep the re-solve).
    void PostLocationReweighting(const std::vector<double> &distances, std::vector<double> &weights);
    void SignFlipRefinement(const std::vector<double> &distances, const std::vector<double> &weights);
    // Conjugate-gradient cap of the location solve: min(option, 3n), at least 1.
    static int LocationCgCap(int option, int n);
    // A solve taking more CG iterations than this refreshes the preconditioner (cap K: 10 when
    // K <= 32, else floor(K / 3)).
    static int PreconditionerRefreshLimit(int cap);
    // Starting log-scales from a minimum-cost spanning forest of the triangle graph.
    Eigen::VectorXd BuildSpanningTreeSeed(bool reliabilityBiased, const std::vector<unsigned char> &active,
                                          const std::vector<int> &activeList) const;
    // Median pairwise disagreement of the scaled log sines over the active pools.
    double MedianPairResidual(const std::vector<double> &x, const std::vector<unsigned char> &active) const;

    // Median of the finite residuals of the records; +infinity when there is none.
    static double MedianResidual(const std::vector<EdgeResidualRecord> &records);
    // Median by selection (+infinity for none): rank floor(k/2); for even k the mean with the element just below it.
    static double SelectionMedian(std::vector<double> values);

    // Triangles.
    // Best-closing triangle through camera a (containing edge e when e >= 0); cameras -1 when none.
    RetainedTriangle FindBestClosingTriangle(int a, int e, double shapeFloor, double closureCeiling) const;
    // Every 3-cycle once, ascending (i, j, k), independent of the thread count.
    void EnumerateRawTriangles(std::vector<RawTriangleRecord> &out) const;
    // Preference order of the per-edge cap: weight descending, closure ascending, then index.
    bool TrianglePrecedes(int x, int y) const;

    // Triangle graph (pools of shared edges). tau is the floored pair threshold.
    static double FloorPairThreshold(double tau);
    static bool PoolPairAdmissible(const PoolEntry &p, const PoolEntry &q, double tau);
    // Admissible pairs of the pools of edges [first, end), and the largest two-largest product.
    void CountTriangleGraphEdges(int first, int end, double tau, std::int64_t &count, double &maxProduct) const;

    // Disagreement statistics and ranking.
    void AccumulateTriangleDisagreement(int first, int end, const std::vector<double> &x, double tau,
                                        std::vector<double> &sum, std::vector<int> &count) const;
    bool PoolHasTriangle(int t, int e) const;
    // Triangle ids sorted by mean ascending, then closure ascending, then index.
    std::vector<int> RankTriangles(const std::vector<double> &mean) const;

    // Log-scale kernels.
    // Chunks of the active list balanced on the pool sizes of each triangle's edges.
    std::vector<mvg::Pair> BuildActiveChunks(const std::vector<int> &activeList) const;
    void SweepLogScales(const std::vector<mvg::Pair> &ranges, const std::vector<int> &activeList, const std::vector<double> &x, double tau, double invW,
                        double invC2, double alpha, std::vector<double> &y) const;
    double SyncObjective(const std::vector<double> &x, const std::vector<unsigned char> &active, double tau,
                         double c) const;
    void CenterLogScalesPerComponent(const std::vector<int> &activeList, std::vector<double> &x) const;
    // The Cauchy-weighted normal equations of the sync objective, weights frozen at the log-scales
    // 'at': y = L x over the active triangles (the system the log-scale sweep relaxes), and its
    // diagonal and right-hand side.
    void ApplyLogScaleSystem(const std::vector<mvg::Pair> &ranges, const std::vector<int> &activeList,
                             const std::vector<double> &at, const std::vector<double> &x, double tau, double invW,
                             double invC2, std::vector<double> &y) const;
    void LogScaleSystemDiagonal(const std::vector<mvg::Pair> &ranges, const std::vector<int> &activeList,
                                const std::vector<double> &at, double tau, double invW, double invC2,
                                std::vector<double> &diagonal, std::vector<double> &rhs) const;

    // Triangle weight from its closure (scale c) and the smallest prior of its edges.
    double TriangleWeight(const RetainedTriangle &t, double c) const;

private:
    void Log(const std::string &line) const;
    // Reweighted least-squares passes solved by conjugate gradients, from z to the fixed point the
    // sweeps relax towards; z changes only when the objective falls.
    void PolishLogScales(std::vector<double> &z, const std::vector<unsigned char> &active,
                         const std::vector<int> &activeList, double gate, double c) const;
    bool RunWeiszfeldSweeps(std::vector<double> &z, int maxIterations, const char *label,
                            const std::vector<unsigned char> &active, const std::vector<int> &activeList,
                            double gate, double c, double alpha) const;
    // Residuals of edge e with its stored and with the opposite sign; false when the edge is not testable.
    bool SignedResiduals(int e, const std::vector<double> &distances, const std::vector<double> &weights,
                         double &plus, double &minus) const;
    bool AdmitRescueTriangle(const RetainedTriangle &candidate, double c, std::vector<std::vector<int>> &lists);
    static double TriangleSqrtWeight(const RetainedTriangle &t);
    // Verbose report of a camera left outside the covered component: its starved edges (no
    // triangle in the pool) with their best closing candidate, then a summary line.
    void ReportDroppedCamera(int c, const std::vector<unsigned char> &covered) const;
    // Calls fn(entry, log side length, weight product) for every pool entry of another
    // triangle on a side of triangle i that passes the pair gate (gap <= tau, product >= 1e-9).
    template <typename Fn>
    void ForEachCoupledEntry(int i, double tau, Fn &&fn) const;
    void EnumerateTrianglesInRange(int first, int end, std::vector<std::vector<RawTriangleRecord>> &buckets) const;
};

} // namespace align
