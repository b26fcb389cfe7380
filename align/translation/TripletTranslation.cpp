#include "align/translation/TripletTranslation.h"

#include "align/translation/LinearProgram.h"
#include "camera/mvg/robust/ACRANSAC.h"

#include <Eigen/Cholesky>
#include <Eigen/Geometry>
#include <Eigen/LU>
#include <Eigen/Eigenvalues>

#include <cmath>
#include <limits>

namespace align {

namespace {

// The L-infinity refit's program grows with its tracks; this many fix the three translations
// well.
constexpr std::size_t kRefitTracks = 24;

using Terms = std::vector<std::pair<std::size_t, double>>;

// Two unit vectors spanning the plane orthogonal to the unit bearing b.
std::array<Eigen::Vector3d, 2> tangentBasis(const Eigen::Vector3d &b)
{
    const Eigen::Vector3d helper = std::abs(b.x()) < 0.9 ? Eigen::Vector3d::UnitX() : Eigen::Vector3d::UnitY();
    const Eigen::Vector3d u1 = b.cross(helper).normalized();
    return {u1, b.cross(u1)};
}

// Variables: t1, t2 (t0 is zero), then one point per track; a camera-frame point of view v is
// p = R_v X + t_v, so a · p = (R_vᵀ a) · X + a · t_v.
struct TripletProgram
{
    const TripletObservations &obs;
    const std::vector<std::uint32_t> &tracks;
    LinearProgram lp;
    std::size_t gammaIndex = 0;

    TripletProgram(const TripletObservations &o, const std::vector<std::uint32_t> &t) : obs(o), tracks(t)
    {
        for (int k = 0; k < 6 + 3 * int(tracks.size()); ++k)
            lp.addVariable(0.0);
    }

    Terms dot(const Eigen::Vector3d &a, int view, std::size_t track) const
    {
        const Eigen::Vector3d onPoint = obs.rotations[view].transpose() * a;
        Terms terms;
        for (int c = 0; c < 3; ++c)
            terms.emplace_back(6 + 3 * track + c, onPoint[c]);
        if (view > 0)
            for (int c = 0; c < 3; ++c)
                terms.emplace_back(3 * (view - 1) + c, a[c]);
        return terms;
    }

    // |u · p| <= gamma with gamma minimised, and b · p >= 1.
    void addBound()
    {
        gammaIndex = lp.addVariable(1.0, 0.0);
        for (std::size_t k = 0; k < tracks.size(); ++k)
            for (int v = 0; v < 3; ++v) {
                const Eigen::Vector3d &b = obs.bearings[tracks[k]][v];
                for (const Eigen::Vector3d &u : tangentBasis(b)) {
                    Terms below = dot(u, v, k), above = below;
                    below.emplace_back(gammaIndex, -1.0);
                    above.emplace_back(gammaIndex, 1.0);
                    lp.addRow(below, -LinearProgram::infinity, 0.0);
                    lp.addRow(above, 0.0, LinearProgram::infinity);
                }
                lp.addRow(dot(b, v, k), 1.0, LinearProgram::infinity);
            }
    }

    bool solve(TripletTranslations &result, std::vector<double> &x) const
    {
        if (!lp.solve(x))
            return false;
        result.translations[0].setZero();
        result.translations[1] = Eigen::Vector3d(x[0], x[1], x[2]);
        result.translations[2] = Eigen::Vector3d(x[3], x[4], x[5]);
        return true;
    }
};

class TripletKernel
{
public:
    using Model = TripletTranslations;
    enum
    {
        MINIMUM_SAMPLES = 4,
        MAX_MODELS = 1
    };

    explicit TripletKernel(const TripletObservations &obs) : mObs(obs)
    {
        // A point falls within e pixels of another by chance with probability pi e² / area.
        const auto *camera = obs.cameras.front()[0];
        mLogAlpha0 = std::log10(M_PI / (double(camera->w()) * double(camera->h())));
    }

    std::size_t NumSamples() const { return mObs.pixels.size(); }

    void Fit(const std::vector<std::uint32_t> &sample, std::vector<Model> *models) const
    {
        Model model;
        if (solveTripletLinear(mObs, sample, model))
            models->push_back(model);
    }

    void Errors(const Model &model, std::vector<double> *errors) const
    {
        for (std::size_t k = 0; k < mObs.pixels.size(); ++k)
            (*errors)[k] = tripletTrackError(mObs, model, k);
    }

    double logalpha0() const { return mLogAlpha0; }
    double multError() const { return 1.0; }

private:
    const TripletObservations &mObs;
    double mLogAlpha0 = 0.0;
};

} // namespace

bool solveTripletLinear(const TripletObservations &observations, const std::vector<std::uint32_t> &tracks,
                        TripletTranslations &result)
{
    // Rows u · (R_v X + t_v) = 0 for both tangents of every observation; unknowns t1, t2, then
    // the points: the null vector of the stacked rows, signed to put the points ahead.
    const Eigen::Index unknowns = 6 + 3 * Eigen::Index(tracks.size());
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(6 * Eigen::Index(tracks.size()), unknowns);
    Eigen::Index row = 0;
    for (std::size_t k = 0; k < tracks.size(); ++k)
        for (int v = 0; v < 3; ++v)
            for (const Eigen::Vector3d &u : tangentBasis(observations.bearings[tracks[k]][v])) {
                A.block<1, 3>(row, 6 + 3 * Eigen::Index(k)) = (observations.rotations[v].transpose() * u).transpose();
                if (v > 0)
                    A.block<1, 3>(row, 3 * (v - 1)) = u.transpose();
                ++row;
            }
    // The eigenvector of the smallest eigenvalue of AᵀA (ascending order).
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(A.transpose() * A);
    if (eigen.info() != Eigen::Success)
        return false;
    Eigen::VectorXd x = eigen.eigenvectors().col(0);
    double ahead = 0.0;
    for (std::size_t k = 0; k < tracks.size(); ++k)
        for (int v = 0; v < 3; ++v) {
            const Eigen::Vector3d X = x.segment<3>(6 + 3 * Eigen::Index(k));
            const Eigen::Vector3d t = v == 0 ? Eigen::Vector3d::Zero() : Eigen::Vector3d(x.segment<3>(3 * (v - 1)));
            ahead += observations.bearings[tracks[k]][v].dot(observations.rotations[v] * X + t) > 0 ? 1.0 : -1.0;
        }
    if (ahead < 0)
        x = -x;
    if (!x.allFinite())
        return false;
    result.translations[0].setZero();
    result.translations[1] = x.segment<3>(0);
    result.translations[2] = x.segment<3>(3);
    return true;
}

bool solveTripletLInfinity(const TripletObservations &observations, const std::vector<std::uint32_t> &tracks,
                           TripletTranslations &result)
{
    TripletProgram program(observations, tracks);
    program.addBound();
    std::vector<double> x;
    return program.solve(result, x);
}

double tripletTrackError(const TripletObservations &observations, const TripletTranslations &model,
                         std::size_t track)
{
    // The point nearest to the three rays: with P_v = I - b_v b_vᵀ,
    // (sum R_vᵀ P_v R_v) X = -sum R_vᵀ P_v t_v.
    Eigen::Matrix3d normal = Eigen::Matrix3d::Zero();
    Eigen::Vector3d right = Eigen::Vector3d::Zero();
    for (int v = 0; v < 3; ++v) {
        const Eigen::Vector3d &b = observations.bearings[track][v];
        const Eigen::Matrix3d RtP = observations.rotations[v].transpose() * (Eigen::Matrix3d::Identity() - b * b.transpose());
        normal += RtP * observations.rotations[v];
        right -= RtP * model.translations[v];
    }
    const Eigen::LDLT<Eigen::Matrix3d> solver(normal);
    if (solver.info() != Eigen::Success || std::abs(normal.determinant()) < 1e-18)
        return std::numeric_limits<double>::infinity();
    const Eigen::Vector3d point = solver.solve(right);
    double largest = 0.0;
    for (int v = 0; v < 3; ++v) {
        const Eigen::Vector3d p = observations.rotations[v] * point + model.translations[v];
        if (!p.allFinite() || p.dot(observations.bearings[track][v]) <= 0.0)
            return std::numeric_limits<double>::infinity();
        const Eigen::Vector2d pixel = observations.cameras[track][v]->project(p, true);
        largest = std::max(largest, (pixel - observations.pixels[track][v]).squaredNorm());
    }
    return largest;
}

bool estimateTripletTranslations(const TripletObservations &observations, std::uint32_t seed,
                                 std::size_t minInliers, TripletTranslations &result,
                                 std::vector<std::uint32_t> &inliers)
{
    inliers.clear();
    const std::size_t tracks = observations.pixels.size();
    if (tracks < std::max<std::size_t>(minInliers, TripletKernel::MINIMUM_SAMPLES + 1))
        return false;
    const TripletKernel kernel(observations);
    TripletTranslations model;
    const double nfa = mvg::robust::ACRANSAC(kernel, inliers, 256, &model, 8.0, seed).second;
    if (!(nfa < 0.0) || inliers.size() < minInliers || 2 * inliers.size() < tracks)
        return false;
    // The L-infinity refit on (at most kRefitTracks of, evenly spread) the inliers.
    std::vector<std::uint32_t> refit;
    const std::size_t step = (inliers.size() + kRefitTracks - 1) / kRefitTracks;
    for (std::size_t k = 0; k < inliers.size(); k += step)
        refit.push_back(inliers[k]);
    return solveTripletLInfinity(observations, refit, result);
}

} // namespace align
