#include "align/cyclesync/SteDirection.h"

#include "align/cyclesync/SteKernels.h"
#include "camera/mvg/multiview/Triangulation.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

namespace align {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr double kTinyNoise = 1.7453292519943295e-8; // 1e-6 degree

// Middle element for an odd count, mean of the two middle ones for an even count; +inf when empty.
double median(std::vector<double> values)
{
    if (values.empty())
        return kInf;
    const std::size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + mid, values.end());
    const double upper = values[mid];
    if (values.size() % 2 == 1)
        return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + mid);
    return 0.5 * (lower + upper);
}

} // namespace

double SteBearingSigma(const SteOptions &options)
{
    return options.ste_bearing_sigma_deg > 1e-6 ? options.ste_bearing_sigma_deg * kDegToRad : kTinyNoise;
}

double SteParallaxFloor(const SteOptions &options)
{
    double sigmaFloor = SteBearingSigma(options);
    if (options.ste_floor_sigma_deg > 0.0)
        sigmaFloor = options.ste_floor_sigma_deg > 1e-6 ? options.ste_floor_sigma_deg * kDegToRad : kTinyNoise;
    double floor = options.ste_sin_parallax_min;
    if (options.ste_floor_factor > 0.0 && options.ste_inlier_threshold > 1e-9)
        floor = std::max(floor, 2.0 * options.ste_floor_factor * sigmaFloor / options.ste_inlier_threshold);
    return std::min(floor, options.ste_sin_parallax_cap);
}

double SteInlierThreshold(double parallaxSine, const SteOptions &options)
{
    return std::max(options.ste_threshold_sigmas * 2.0 * SteBearingSigma(options) / std::max(parallaxSine, 1e-6),
                    options.ste_inlier_threshold);
}

const char *SteGateName(int gate)
{
    static const char *const names[] = {"none", "input", "too_few_normals", "eig", "plane_conc", "dir_sigma",
                                        "inliers", "ratio", "median_err", "vote_margin", "zero_vote_bad"};
    return gate >= 0 && gate <= 10 ? names[gate] : "unknown";
}

SteResult computeSteDirection(const bool *verbose, const Eigen::Matrix3Xd &first, const Eigen::Matrix3Xd &second,
                              const SteOptions &options)
{
    SteResult result;
    result.observations = static_cast<int>(first.cols());
    result.medianResidual = kInf;
    result.selectionThreshold = kInf;
    result.tylerChange = kInf;
    result.dirSigmaDeg = kInf;
    if (first.cols() == 0 || first.cols() != second.cols())
    {
        result.gate = kSteGateInput;
        return result;
    }

    const double floor = SteParallaxFloor(options);
    result.parallaxFloor = floor;

    Eigen::Matrix3Xd normalBuffer;
    std::vector<int> kept;
    BuildEpipolarNormals(first, second, normalBuffer, kept, floor);
    result.validNormals = static_cast<int>(kept.size());
    if (result.validNormals < options.ste_min_inliers)
    {
        if (!(floor > options.ste_sin_parallax_min))
        {
            result.gate = kSteGateTooFewNormals;
            return result;
        }
        const double lowered = std::min(options.ste_sin_parallax_min, options.ste_sin_parallax_cap);
        BuildEpipolarNormals(first, second, normalBuffer, kept, lowered);
        result.parallaxFloor = lowered;
        result.validNormals = static_cast<int>(kept.size());
        if (result.validNormals < options.ste_min_inliers)
        {
            result.gate = kSteGateTooFewNormals;
            return result;
        }
        result.parallaxFloorRescue = true;
    }
    const auto m = static_cast<Eigen::Index>(kept.size());
    const Eigen::Matrix3Xd normals = normalBuffer.leftCols(m);

    if (options.ste_subspace_dim != 2 && verbose != nullptr && *verbose)
    {
        std::ostringstream line;
        line << "[STE] ste_subspace_dim=" << options.ste_subspace_dim << " is not the paper's d=2; clamped to 2.\n";
        std::cout << line.str() << std::flush;
    }

    std::vector<double> gammas;
    for (double g : options.ste_gammas)
        if (std::isfinite(g) && g > 1.0)
            gammas.push_back(g);
    if (gammas.empty())
    {
        result.gate = kSteGateInput;
        return result;
    }

    // Fit every shrink factor; keep the one with most inliers, then the smallest median residual.
    const double tau = options.ste_inlier_threshold > 0.0 ? options.ste_inlier_threshold : 0.0;
    Eigen::Matrix3d scatter = Eigen::Matrix3d::Identity();
    double chosenGamma = 0.0, chosenChange = kInf;
    int chosenIterations = 0;
    double chosenThreshold = kInf;
    if (m > 0)
    {
        long bestCount = -1;
        double bestMedian = kInf;
        Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen;
        std::vector<double> residuals(static_cast<std::size_t>(m));
        for (double g : gammas)
        {
            const SteShapeResult fit = EstimateSteShape(normals, g);
            eigen.compute(fit.shape);
            if (eigen.info() == Eigen::Success)
            {
                const Eigen::Vector3d u = eigen.eigenvectors().col(0);
                for (Eigen::Index i = 0; i < m; ++i)
                    residuals[i] = std::abs(u.dot(normals.col(i)));
            }
            else
                std::fill(residuals.begin(), residuals.end(), kInf);
            const long count = std::count_if(residuals.begin(), residuals.end(), [tau](double r) { return r < tau; });
            const double med = median(residuals);
            if (bestCount < 0 || count > bestCount || (count == bestCount && med < bestMedian))
            {
                bestCount = count;
                bestMedian = med;
                scatter = fit.shape;
                chosenGamma = g;
                chosenIterations = fit.iterations;
                chosenChange = fit.final_change;
                chosenThreshold = tau;
            }
        }
    }

    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen(scatter);
    if (eigen.info() != Eigen::Success)
    {
        result.gate = kSteGateEig;
        return result;
    }
    result.gamma = chosenGamma;
    result.tylerIterations = chosenIterations;
    result.tylerChange = chosenChange;
    result.selectionThreshold = chosenThreshold;
    const Eigen::Vector3d lambda = eigen.eigenvalues();
    Eigen::Vector3d v = eigen.eigenvectors().col(0);
    result.planeConcentration = 1.0 - lambda[0];

    double sigmaDir = kInf;
    if (lambda[1] - lambda[0] > 1e-15)
    {
        const double a = std::max(lambda[0], 1e-12);
        const double b = std::max(static_cast<double>(m) * lambda[1], 1e-12);
        const double spread = lambda[0] >= 0.0 ? std::sqrt(1.0 + lambda[0] / (lambda[1] - lambda[0])) : 1.0;
        sigmaDir = std::isfinite(spread) ? std::sqrt(a / b) * spread : kInf;
    }
    result.dirSigmaDeg = sigmaDir / kDegToRad;
    if (options.ste_min_plane_concentration > result.planeConcentration)
    {
        result.gate = kSteGatePlaneConc;
        return result;
    }
    if (sigmaDir > options.ste_max_dir_sigma_deg * kDegToRad)
    {
        result.gate = kSteGateDirSigma;
        return result;
    }

    // Unit bearings of the kept matches.
    Eigen::Matrix3Xd f(3, m), g(3, m);
    for (Eigen::Index i = 0; i < m; ++i)
    {
        Eigen::Vector3d out;
        f.col(i) = NormalizeOrCopy(out, first.col(kept[i]));
        g.col(i) = NormalizeOrCopy(out, second.col(kept[i]));
    }

    // Normal vote: the sign of v that puts more matches in front of both cameras.
    long P = 0, Q = 0;
    for (Eigen::Index i = 0; i < m; ++i)
    {
        const Eigen::Vector3d n = normals.col(i);
        const double a = v.cross(Eigen::Vector3d(g.col(i))).dot(n);
        const double b = v.cross(Eigen::Vector3d(f.col(i))).dot(n);
        P += a > 0.0 && b > 0.0 ? 1 : 0;
        Q += a < 0.0 && b < 0.0 ? 1 : 0;
    }
    if (P < Q)
        v = -v;

    std::vector<double> normalised;
    normalised.reserve(static_cast<std::size_t>(m));
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    for (Eigen::Index i = 0; i < m; ++i)
    {
        const Eigen::Vector3d fi = f.col(i), gi = g.col(i);
        const double threshold = SteInlierThreshold(fi.cross(gi).norm(), options);
        const double e = std::abs(v.dot(normals.col(i)));
        normalised.push_back(e / threshold);
        if (!(e < threshold))
            continue;
        ++result.inliers;
        if (fi.dot(gi) > 0.9995)
        {
            ++result.guardSkipped;
            continue;
        }
        Eigen::Vector3d X;
        if (!mvg::multiview::Triangulate2View(I, Eigen::Vector3d::Zero(), I, -v, fi, gi, X,
                                              mvg::multiview::ETriangulationMethod::INVERSE_DEPTH_WEIGHTED_MIDPOINT))
        {
            ++result.triangulationFailed;
            continue;
        }
        const double d1 = X.dot(fi), d2 = (X - v).dot(gi);
        if (d1 > 0.0 && d2 > 0.0)
            ++result.frontVotes;
        else if (d1 > 0.0 || d2 > 0.0)
            ++result.mixedDepth;
        else
            ++result.behindVotes;
    }
    result.inlierRatio = m > 0 ? static_cast<double>(result.inliers) / static_cast<double>(m) : 0.0;
    result.medianResidual = median(normalised);
    result.validNormals = static_cast<int>(m);

    if (result.inliers < options.ste_min_inliers)
        result.gate = kTooFewInliers;
    else if (options.ste_min_inlier_ratio > result.inlierRatio)
        result.gate = kSteGateRatio;
    else if (result.medianResidual > options.ste_max_median_residual)
        result.gate = kSteGateMedianErr;
    else
    {
        const int V = result.frontVotes + result.behindVotes;
        Eigen::Vector3d out;
        if (V > 0)
        {
            const double margin = std::abs(result.frontVotes - result.behindVotes) / static_cast<double>(V);
            if (options.ste_min_vote_margin > margin)
                result.gate = kSteGateVoteMargin;
            else
            {
                result.direction = NormalizeOrCopy(out, result.frontVotes >= result.behindVotes ? v : Eigen::Vector3d(-v));
                result.success = true;
            }
        }
        else if (result.triangulationFailed > 0 || result.mixedDepth > 0)
            result.gate = kSteGateZeroVoteBad;
        else
        {
            result.direction = NormalizeOrCopy(out, v);
            result.zeroVoteAccept = true;
            result.success = true;
        }
    }
    return result;
}

} // namespace align
