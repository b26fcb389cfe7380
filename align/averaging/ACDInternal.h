#pragma once

// Private operations of GlobalSfM_ACD_RotationSolver::Run, declared here so that
// tests can reach them. Nothing outside align/averaging includes this header.

#include "align/averaging/ACDOptions.h"
#include "align/averaging/RelativeRotation.h"
#include "camera/mvg/Types.h"

#include <Eigen/Core>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mvg::sfm::acd {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using rotation_averaging::RelativeRotation;
using rotation_averaging::RelativeRotations;
using Rotations = std::vector<Matrix3d>;
using RelativeMap = std::map<Pair, RelativeRotation>;
using InformationMap = std::map<Pair, Matrix3d>;
// An adjacency entry: (neighbour node, edge index).
using AdjacencyEntry = std::pair<int, int>;

// ---- Rotation helpers -------------------------------------------------------

// Returns the rotation vector of M (axis times angle in radians).
Vector3d RotationLog(const Matrix3d &M);
// Returns the rotation by |v| about v/|v|; the identity when |v| < 2^-52.
Matrix3d RotationExp(const Vector3d &v);
// Returns arccos(clamp((trace − 1)/2, −1, 1)) in radians; a NaN trace gives π.
double RotationAngle(const Matrix3d &M);
// Returns the rotation from pose a to pose b under either key order; identity when absent.
Matrix3d GetRelativeRotation(const RelativeMap &map, IndexT a, IndexT b);
// Returns the information of the record's pair for its order (i, j): stored as is,
// conjugated through Rij when only (j, i) is stored, else the identity.
Matrix3d GetPairInformation(const InformationMap &map, const RelativeRotation &relative);
// Right-multiplies every rotation by the transpose of the first (first becomes I).
void AnchorFirstRotation(Rotations &rotations);
// Returns the nearest rotation to M: U·Vᵀ of its SVD, with the direction of the smallest
// singular value flipped when the determinant would be −1 (Newton polar iteration when
// det M > 0 and M is well conditioned, Jacobi SVD otherwise); the zero matrix gives I.
Matrix3d ProjectToRotation(const Matrix3d &M);
// Returns true when all nine entries are finite.
bool IsFinite(const Matrix3d &M);
// Returns the inverse by cofactors over the determinant (not tested for zero); det may be null.
Matrix3d CofactorInverse(const Matrix3d &M, double *det = nullptr);

// ---- Triplet loop-consistency pass ------------------------------------------

// Bin count of the loop-error histogram: half-degree bins 0 .. 360.
constexpr int kLoopErrorBins = 361;
using LoopErrorHistogram = std::array<int64_t, kLoopErrorBins>;

// Returns the half-degree bin of a loop error in degrees (bin 360 takes the rest).
int LoopErrorBin(double errorDeg);

// The graph the pre-filter counts triangles on: one edge per pair-map entry,
// oriented from the lower to the higher pose id.
struct PrefilterGraph
{
    std::vector<IndexT> ids;             // node -> pose id, ascending
    std::map<IndexT, int> nodeOf;        // pose id -> node
    std::vector<IndexT> lo, hi;          // per edge: smaller and larger pose id
    Rotations R;                         // per edge: rotation from lo to hi
    std::vector<Pair> pair;              // per edge: the entry's own pair (i, j)
    std::vector<int> offsets;            // n + 1
    std::vector<AdjacencyEntry> entries; // per node, sorted by neighbour then edge
};

// Builds the pre-filter graph of a pair map (map order gives the edges).
PrefilterGraph BuildPrefilterGraph(const RelativeMap &pairMap);

// Per-edge triangle support and bad counts, and the merged loop-error histogram.
struct TripletSupport
{
    std::vector<int> support;
    std::vector<int> bad;
    LoopErrorHistogram histogram{};
};

// Runs the parallel triplet pass over every edge of the graph.
TripletSupport CountTripletSupport(const PrefilterGraph &graph, double maxErrorDeg);

// The loop-error quantiles of the histogram, in degrees.
struct LoopErrorPercentiles
{
    int64_t total = 0;
    double p25 = 0.0;
    double median = 0.0;
    double p75 = 0.0;
    double max = 0.0;
};
LoopErrorPercentiles ComputeLoopErrorPercentiles(const LoopErrorHistogram &histogram);

// Clears triplets and lists every triangle of the pair graph once, ids ascending.
void FindTriplets(const Pair_Set &pairs, std::vector<std::array<IndexT, 3>> &triplets);

// Writes the loop-consistency report of the raw relatives (verbose only).
void ReportLoopConsistency(const RelativeRotations &relatives);

// Returns the pair set of the relatives.
Pair_Set PairsOf(const RelativeRotations &relatives);
// Keeps the relatives whose two poses are in nodes, in order.
void KeepRelativesWithin(RelativeRotations &relatives, const std::set<IndexT> &nodes);

// Triplet pre-filter with its component cleanup; false when the cleanup leaves no pose.
bool TripletPrefilter(RelativeRotations &relatives, const ACDOptions &options, bool verbose);
// Keeps only the largest 2-edge-connected component of the relatives.
void ConnectivityContract(RelativeRotations &relatives, bool verbose);

// ---- Edge weights -----------------------------------------------------------

// What NormalizeEdgeWeights did (added to, never reset).
struct EdgeWeightCounters
{
    int noInformation = 0;
    int rawUnusable = 0;
    int upperClamp = 0;
    int lowerClamp = 0;
    int emptyProducerFallback = 0;
};

// Divides each weight by the median of its population and clamps it into
// [1/max_edge_weight, max_edge_weight]; unusable weights go to the floor.
void NormalizeEdgeWeights(const ACDOptions &options, std::vector<double> &weights,
                          const std::vector<uint8_t> *noInformation, const std::vector<uint8_t> *producer,
                          EdgeWeightCounters &counters);

// ---- Working graph ----------------------------------------------------------

// Normalises a pair Hessian to mean eigenvalue 1; false (K untouched) on failure.
bool NormalizeInformation(const Matrix3d &H, Matrix3d &K, double &mu);
// Returns (1 − alpha)·K + alpha·I when alpha > 0, else K.
Matrix3d BlendInformation(const Matrix3d &K, double alpha);

// The compact graph shared by every phase after the numbering.
struct WorkingGraph
{
    int N = 0;
    int E = 0;
    std::vector<IndexT> poseIds;            // node -> pose id, ascending
    std::vector<std::array<int, 2>> ends;   // per edge (a, b), a from pose i
    Rotations Rab;                          // projected relative rotations
    Rotations K;                            // blended normalised information
    std::vector<double> wAniso, wIso;       // normalised weights
    std::vector<uint8_t> noInformation;     // edge without usable information
    std::vector<uint8_t> producerCeres;     // producer code 1
    Rotations Caniso, Ciso;                 // ACD edge matrices
    std::vector<int> offsets;               // N + 1
    std::vector<AdjacencyEntry> adjacency;  // runs in edge order

    // Population figures of the build (for the report).
    int normalizationFailures = 0;
    int noMeasurement = 0;
    int fallbackBlend = 0;
    EdgeWeightCounters anisoCounters, isoCounters;
};

// Numbers the poses of the relatives and builds the working graph (no report).
WorkingGraph BuildWorkingGraph(const RelativeRotations &relatives, const InformationMap &hessians,
                               const std::map<Pair, int> &producers, const ACDOptions &options);
// Writes the edge-weight population report of the graph.
void ReportEdgeWeightPopulation(const WorkingGraph &graph);

// ---- Solver context ----------------------------------------------------------

// What the phases after the numbering share within one Run call.
struct ACDContext
{
    const WorkingGraph &graph;
    const ACDOptions &options; // the clamped copy
    bool verbose = false;
    Rotations spanningTreeStart; // empty until first needed
};

// ---- Residuals, weights and objectives ---------------------------------------

// ω_e = log(R_bᵀ · R_ab · R_a) of one edge.
Vector3d EdgeResidual(const WorkingGraph &graph, const Rotations &R, int e);
// The residual angle of an edge with finite end rotations, summed z, y, x; NaN when
// either end rotation has a non-finite entry.
double EdgeResidualAngle(const WorkingGraph &graph, const Rotations &R, int e, Vector3d *residual = nullptr);

// ω_e = log(R_bᵀ · R_ab · R_a) of every edge (parallel).
void ComputeEdgeResiduals(const ACDContext &ctx, const Rotations &R, std::vector<Vector3d> &residuals);
// Returns A_e of an edge: identity (isotropic) or K_e, conjugated and symmetrised.
Matrix3d EdgeInformation(const ACDContext &ctx, const Rotations &R, int e, bool anisotropic);
// Writes W_e and the accepted flags (parallel); returns the number of rejected edges.
int ComputeRobustEdgeWeights(const ACDContext &ctx, const Rotations &R, const std::vector<Vector3d> &residuals,
                             bool anisotropic, double c, double rhoMax, double wMin, std::vector<Matrix3d> &weights,
                             std::vector<uint8_t> &accepted);
// Σ over accepted edges of w·q/(q + c) in the mode given; +∞ terms for non-finite values.
double EvaluateMaskedObjective(const ACDContext &ctx, const Rotations &R, bool anisotropic, double c,
                               const std::vector<uint8_t> &accepted);
// Full anisotropic objective with c = τ² over every usable edge.
double EvaluateRobustObjective(const ACDContext &ctx, const Rotations &R, double tau);
// Returns the residual-angle limit in radians (largest double when unlimited).
double ResidualLimit(const ACDOptions &options);

// ---- ACD sweeps ----------------------------------------------------------------

// Returns a uniform draw in [0, bound) by rejection (bound ≥ 1).
uint32_t BoundedDraw(std::mt19937 &generator, uint32_t bound);
// Fisher–Yates shuffle of order driven by BoundedDraw.
void ShuffleNodeOrder(std::vector<int> &order, std::mt19937 &generator);
// One ACD run with the edge matrices C from R (in/out).
void RunACDSweeps(const ACDContext &ctx, const Rotations &C, Rotations &R, const std::string &tag);
// Maximum-spanning-tree start over the isotropic weights.
Rotations ComputeSpanningTreeStart(const WorkingGraph &graph);
// Returns F = −Σ_e ⟨R_b · R_aᵀ, C_e⟩ in edge order.
double ACDObjective(const WorkingGraph &graph, const Rotations &C, const Rotations &R);
// Best of the given start, the spanning-tree start and identity restarts.
void SolveACDWithRestarts(ACDContext &ctx, const Rotations &C, Rotations &R, const std::string &tag);

// ---- Candidates and stages -------------------------------------------------------

// Median residual angle in degrees; 180 when no edge is usable.
double MedianResidualDeg(const ACDContext &ctx, const Rotations &R);
// True when A is chosen (ties go to A).
bool SelectCandidate(const ACDContext &ctx, const Rotations &A, const Rotations &B, const std::string &nameA,
                     const std::string &nameB, const std::string &label);

// Flags of the two choices, for the selection-frequency line and the rejection test.
struct StageFlags
{
    int keptAniso = 0;
    int revertedToIso = 0;
    int wonAniso = 0;
    int wonIso = 0;
};

// Initial rotations (step 11 of Run); checkpoint is renewed by the timing lines.
Rotations InitializeRotations(ACDContext &ctx, std::chrono::steady_clock::time_point &checkpoint,
                              StageFlags &flags);
// The AIRLS race (step 12 of Run); returns the anchored winner.
Rotations RefineStage(ACDContext &ctx, const Rotations &initial, StageFlags &flags);

// ---- AIRLS -----------------------------------------------------------------------

// Refines R in place by AIRLS in the given mode; counters are zeroed on entry.
void RefineRotationsAIRLS(const ACDContext &ctx, Rotations &R, bool anisotropic, double startResidualDeg,
                          int &iterations, int &accepted, int &pcgBreakdowns);

// ---- Final report and cleanup ------------------------------------------------------

// Residual histograms, statistics and worst lists of the final rotations (verbose only).
void ReportFinalResiduals(const RelativeRotations &relatives, const std::map<IndexT, Matrix3d> &globalRotations);
// The edges that the robust loss rejects at the final rotations.
Pair_Set CollectRejectedEdges(const ACDContext &ctx, const RelativeRotations &relatives, const Rotations &R,
                              bool anisotropicWon);
// Keeps the largest 2-edge-connected component; false (both emptied) when degenerate.
bool FinalCleanup(RelativeRotations &relatives, std::map<IndexT, Matrix3d> &globalRotations, bool verbose);

} // namespace mvg::sfm::acd
