#include "align/qp/SparseBoxQp.h"

#include <Eigen/Dense>
#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <vector>

namespace qp {
namespace {

constexpr double kFractionToBoundary = 0.995;
constexpr double kRegInit = 1e-6;
constexpr double kRegMin = 1e-11;

double infNorm(const Eigen::VectorXd &v)
{
    return v.size() == 0 ? 0.0 : v.cwiseAbs().maxCoeff();
}

// Position of entry (row, col) in the value array of a compressed column-major matrix, or -1.
int entryPosition(const SparseBoxQp::SparseMatrix &m, int row, int col)
{
    const int *inner = m.innerIndexPtr();
    const int *begin = inner + m.outerIndexPtr()[col];
    const int *end = inner + m.outerIndexPtr()[col + 1];
    const int *it = std::lower_bound(begin, end, row);
    return it != end && *it == row ? static_cast<int>(it - inner) : -1;
}

// Largest step in (0, 1] that keeps v + step * dv >= (1 - tau) * v.
double maxStep(const Eigen::VectorXd &v, const Eigen::VectorXd &dv, double tau)
{
    double step = 1.0;
    for (Eigen::Index i = 0; i < v.size(); ++i)
        if (dv[i] < 0.0)
            step = std::min(step, -tau * v[i] / dv[i]);
    return step;
}

} // namespace

struct SparseBoxQp::Private
{
    int n = 0;
    int p = 0;
    SparseMatrix P; // upper triangle
    SparseMatrix A;
    Eigen::VectorXd c, b, xl, xu;
    std::vector<int> low, up; // variables with a finite lower / upper bound
    bool boundsConsistent = true;

    // The quasi-definite KKT system [H, A'; A, -delta I] is solved through the positive definite
    // H = P + rho I + D (sparse Cholesky) and the small dense Schur complement A H^-1 A' + delta I,
    // so that the dense equality rows never enter the sparse factor.
    SparseMatrix H;                // upper triangle of P plus every diagonal entry
    std::vector<double> hBase;     // H's values without the diagonal terms of the iteration
    std::vector<int> hFromP;       // P's value index -> H's value index
    std::vector<int> diagonal;     // H's value index of each diagonal entry
    Eigen::SimplicialLLT<SparseMatrix, Eigen::Upper, Eigen::AMDOrdering<int>> cholesky;
    Eigen::MatrixXd HinvAt;        // H^-1 A'
    Eigen::LDLT<Eigen::MatrixXd> schur;
    bool analysed = false;

    // Iterate: x, y, slacks and multipliers of the bounds (indexed like low / up).
    Eigen::VectorXd x, y, sl, zl, su, zu;
};

SparseBoxQp::SparseBoxQp() = default;
SparseBoxQp::~SparseBoxQp() = default;

void SparseBoxQp::setup(const SparseMatrix &P, const Eigen::VectorXd &c, const SparseMatrix &A,
                        const Eigen::VectorXd &b, const Eigen::VectorXd &x_l, const Eigen::VectorXd &x_u)
{
    const Eigen::Index n = P.rows();
    if (P.cols() != n || c.size() != n || A.cols() != n || A.rows() != b.size() || x_l.size() != n ||
        x_u.size() != n)
        throw std::invalid_argument("SparseBoxQp::setup: sizes of P, c, A, b, x_l and x_u do not match");
    auto priv = std::make_unique<Private>();
    priv->n = static_cast<int>(n);
    priv->p = static_cast<int>(A.rows());
    priv->P = P;
    priv->P.makeCompressed();
    priv->A = A;
    priv->A.makeCompressed();
    priv->c = c;
    priv->b = b;
    priv->xl = x_l;
    priv->xu = x_u;
    for (int j = 0; j < priv->n; ++j)
        for (SparseMatrix::InnerIterator it(priv->P, j); it; ++it)
            if (it.row() > j)
                throw std::invalid_argument("SparseBoxQp::setup: P must hold its upper triangle only");
    for (int i = 0; i < priv->n; ++i)
    {
        if (std::isnan(x_l[i]) || std::isnan(x_u[i]))
            throw std::invalid_argument("SparseBoxQp::setup: a bound is not a number");
        if (std::isfinite(x_l[i]))
            priv->low.push_back(i);
        if (std::isfinite(x_u[i]))
            priv->up.push_back(i);
        if (x_l[i] > x_u[i] || x_l[i] == std::numeric_limits<double>::infinity() ||
            x_u[i] == -std::numeric_limits<double>::infinity())
            priv->boundsConsistent = false;
    }

    std::vector<Eigen::Triplet<double, int>> triplets;
    triplets.reserve(static_cast<std::size_t>(priv->P.nonZeros()) + priv->n);
    for (int j = 0; j < priv->n; ++j)
        for (SparseMatrix::InnerIterator it(priv->P, j); it; ++it)
            triplets.emplace_back(static_cast<int>(it.row()), j, 0.0);
    for (int i = 0; i < priv->n; ++i)
        triplets.emplace_back(i, i, 0.0);
    priv->H.resize(priv->n, priv->n);
    priv->H.setFromTriplets(triplets.begin(), triplets.end());
    priv->H.makeCompressed();

    priv->hFromP.resize(static_cast<std::size_t>(priv->P.nonZeros()));
    for (int j = 0; j < priv->n; ++j)
        for (int k = priv->P.outerIndexPtr()[j]; k < priv->P.outerIndexPtr()[j + 1]; ++k)
            priv->hFromP[k] = entryPosition(priv->H, priv->P.innerIndexPtr()[k], j);
    priv->diagonal.resize(priv->n);
    for (int i = 0; i < priv->n; ++i)
        priv->diagonal[i] = entryPosition(priv->H, i, i);
    priv->hBase.assign(static_cast<std::size_t>(priv->H.nonZeros()), 0.0);
    for (std::size_t k = 0; k < priv->hFromP.size(); ++k)
        priv->hBase[priv->hFromP[k]] = priv->P.valuePtr()[k];

    d = std::move(priv);
    mResult = Result();
}

void SparseBoxQp::update(const SparseMatrix &P)
{
    if (!d)
        throw std::logic_error("SparseBoxQp::update called before setup");
    const bool samePattern = P.isCompressed() && P.rows() == d->n && P.cols() == d->n &&
                             P.nonZeros() == d->P.nonZeros() &&
                             std::equal(P.outerIndexPtr(), P.outerIndexPtr() + d->n + 1, d->P.outerIndexPtr()) &&
                             std::equal(P.innerIndexPtr(), P.innerIndexPtr() + P.nonZeros(), d->P.innerIndexPtr());
    if (!samePattern)
        throw std::invalid_argument("SparseBoxQp::update: P's pattern differs from the one set up");
    std::copy(P.valuePtr(), P.valuePtr() + P.nonZeros(), d->P.valuePtr());
    for (std::size_t k = 0; k < d->hFromP.size(); ++k)
        d->hBase[d->hFromP[k]] = d->P.valuePtr()[k];
}

Status SparseBoxQp::solve()
{
    const auto finish = [this](Status status) {
        mResult.info.status = status;
        if (mSettings.verbose)
            std::printf("PIQP status: %d after %d iterations\n", static_cast<int>(status), mResult.info.iter);
        return status;
    };
    mResult.info = Info();
    if (!d)
        return finish(PIQP_UNSOLVED);
    if (mSettings.max_iter < 1 || !(mSettings.eps_abs >= 0.0) || !(mSettings.eps_rel >= 0.0) ||
        !(mSettings.eps_abs + mSettings.eps_rel > 0.0) || !(mSettings.eps_duality_gap_abs >= 0.0) ||
        !(mSettings.eps_duality_gap_rel >= 0.0) ||
        !(mSettings.eps_duality_gap_abs + mSettings.eps_duality_gap_rel > 0.0))
        return finish(PIQP_INVALID_SETTINGS);
    if (!d->boundsConsistent)
        return finish(PIQP_PRIMAL_INFEASIBLE);

    Private &s = *d;
    const int n = s.n, p = s.p;
    const auto nl = static_cast<Eigen::Index>(s.low.size());
    const auto nu = static_cast<Eigen::Index>(s.up.size());
    const double bounds = static_cast<double>(nl + nu);

    // Start inside the box, every slack and multiplier at 1.
    s.x = Eigen::VectorXd::Zero(n);
    for (int i = 0; i < n; ++i)
    {
        const bool hasLow = std::isfinite(s.xl[i]), hasUp = std::isfinite(s.xu[i]);
        if (hasLow && hasUp)
            s.x[i] = 0.5 * (s.xl[i] + s.xu[i]);
        else if (hasLow)
            s.x[i] = std::max(0.0, s.xl[i] + 1.0);
        else if (hasUp)
            s.x[i] = std::min(0.0, s.xu[i] - 1.0);
    }
    s.y = Eigen::VectorXd::Zero(p);
    s.sl = Eigen::VectorXd::Ones(nl);
    s.zl = Eigen::VectorXd::Ones(nl);
    s.su = Eigen::VectorXd::Ones(nu);
    s.zu = Eigen::VectorXd::Ones(nu);
    for (Eigen::Index k = 0; k < nl; ++k)
        s.sl[k] = std::max(s.x[s.low[k]] - s.xl[s.low[k]], 1.0);
    for (Eigen::Index k = 0; k < nu; ++k)
        s.su[k] = std::max(s.xu[s.up[k]] - s.x[s.up[k]], 1.0);

    if (!s.analysed)
    {
        s.cholesky.analyzePattern(s.H);
        s.analysed = true;
    }

    double rho = kRegInit, delta = kRegInit;
    Eigen::VectorXd rd(n), rp(p), rl(nl), ru(nu), Px(n), Aty(n), Ax(p);
    Eigen::VectorXd rhs(n + p);
    Eigen::VectorXd dx(n), dy(p), dsl(nl), dzl(nl), dsu(nu), dzu(nu);
    Eigen::VectorXd dxa(n), dya(p), dsla(nl), dzla(nl), dsua(nu), dzua(nu);
    Eigen::VectorXd rcl(nl), rcu(nu);

    // Solves the Newton system for complementarity residuals rcl, rcu (s z - target).
    const auto direction = [&](Eigen::VectorXd &ox, Eigen::VectorXd &oy, Eigen::VectorXd &osl, Eigen::VectorXd &ozl,
                               Eigen::VectorXd &osu, Eigen::VectorXd &ozu) {
        rhs.head(n) = -rd;
        for (Eigen::Index k = 0; k < nl; ++k)
            rhs[s.low[k]] -= (rcl[k] + s.zl[k] * rl[k]) / s.sl[k];
        for (Eigen::Index k = 0; k < nu; ++k)
            rhs[s.up[k]] += (rcu[k] + s.zu[k] * ru[k]) / s.su[k];
        rhs.tail(p) = rp;
        // H dx + A'w = r1, A dx - delta w = r2, with w = -dy.
        const Eigen::VectorXd u = s.cholesky.solve(Eigen::VectorXd(rhs.head(n)));
        const Eigen::VectorXd wv = p > 0 ? Eigen::VectorXd(s.schur.solve(s.A * u - rhs.tail(p))) : Eigen::VectorXd();
        ox = p > 0 ? Eigen::VectorXd(u - s.HinvAt * wv) : u;
        oy = -wv;
        for (Eigen::Index k = 0; k < nl; ++k)
        {
            osl[k] = ox[s.low[k]] + rl[k];
            ozl[k] = (-rcl[k] - s.zl[k] * osl[k]) / s.sl[k];
        }
        for (Eigen::Index k = 0; k < nu; ++k)
        {
            osu[k] = -ox[s.up[k]] + ru[k];
            ozu[k] = (-rcu[k] - s.zu[k] * osu[k]) / s.su[k];
        }
    };

    for (int iter = 0;; ++iter)
    {
        mResult.info.iter = iter;
        Px = s.P.selfadjointView<Eigen::Upper>() * s.x;
        Ax = s.A * s.x;
        Aty = s.A.transpose() * s.y;
        rd = Px + s.c - Aty;
        for (Eigen::Index k = 0; k < nl; ++k)
        {
            rd[s.low[k]] -= s.zl[k];
            rl[k] = s.x[s.low[k]] - s.xl[s.low[k]] - s.sl[k];
        }
        for (Eigen::Index k = 0; k < nu; ++k)
        {
            rd[s.up[k]] += s.zu[k];
            ru[k] = s.xu[s.up[k]] - s.x[s.up[k]] - s.su[k];
        }
        rp = s.b - Ax;
        const double comp = s.sl.dot(s.zl) + s.su.dot(s.zu);
        const double mu = bounds > 0 ? comp / bounds : 0.0;

        const double xPx = s.x.dot(Px), cx = s.c.dot(s.x);
        Info &info = mResult.info;
        info.primal_obj = 0.5 * xPx + cx;
        info.primal_res = std::max({infNorm(rp), infNorm(rl), infNorm(ru)});
        info.dual_res = infNorm(rd);
        info.gap = comp;
        if (!std::isfinite(info.primal_res) || !std::isfinite(info.dual_res) || !std::isfinite(comp))
            return finish(PIQP_NUMERICS);
        const double primalScale = std::max({infNorm(Ax), infNorm(s.b), infNorm(s.x), infNorm(s.sl), infNorm(s.su)});
        const double dualScale = std::max({infNorm(Px), infNorm(Aty), infNorm(s.c), infNorm(s.zl), infNorm(s.zu)});
        const double gapScale = std::max({std::abs(xPx), std::abs(cx), std::abs(s.b.dot(s.y))});
        if (mSettings.verbose)
            std::printf("PIQP iter %3d  obj % .6e  pres %.2e  dres %.2e  gap %.2e  rho %.1e\n", iter,
                        info.primal_obj, info.primal_res, info.dual_res, comp, rho);
        if (info.primal_res <= mSettings.eps_abs + mSettings.eps_rel * primalScale &&
            info.dual_res <= mSettings.eps_abs + mSettings.eps_rel * dualScale &&
            comp <= mSettings.eps_duality_gap_abs + mSettings.eps_duality_gap_rel * gapScale)
            break;
        if (iter >= mSettings.max_iter)
            return finish(PIQP_MAX_ITER_REACHED);

        // Factorise the regularised Hessian and the Schur complement of the equality rows; raise
        // the regularisation when a pivot vanishes.
        bool factored = false;
        for (int attempt = 0; attempt < 4 && !factored; ++attempt)
        {
            double *values = s.H.valuePtr();
            std::copy(s.hBase.begin(), s.hBase.end(), values);
            for (int i = 0; i < n; ++i)
                values[s.diagonal[i]] += rho;
            for (Eigen::Index k = 0; k < nl; ++k)
                values[s.diagonal[s.low[k]]] += s.zl[k] / s.sl[k];
            for (Eigen::Index k = 0; k < nu; ++k)
                values[s.diagonal[s.up[k]]] += s.zu[k] / s.su[k];
            s.cholesky.factorize(s.H);
            factored = s.cholesky.info() == Eigen::Success;
            if (factored && p > 0)
            {
                s.HinvAt = s.cholesky.solve(Eigen::MatrixXd(s.A.transpose()));
                Eigen::MatrixXd S = s.A * s.HinvAt;
                S.diagonal().array() += delta;
                s.schur.compute(S);
                factored = s.schur.info() == Eigen::Success && s.HinvAt.allFinite();
            }
            if (!factored)
            {
                rho *= 100.0;
                delta *= 100.0;
            }
        }
        if (!factored)
            return finish(PIQP_NUMERICS);

        // Predictor (affine scaling) direction.
        rcl = s.sl.cwiseProduct(s.zl);
        rcu = s.su.cwiseProduct(s.zu);
        direction(dxa, dya, dsla, dzla, dsua, dzua);
        double stepP = std::min(maxStep(s.sl, dsla, 1.0), maxStep(s.su, dsua, 1.0));
        double stepD = std::min(maxStep(s.zl, dzla, 1.0), maxStep(s.zu, dzua, 1.0));
        double sigma = 0.0;
        if (bounds > 0)
        {
            const double muAff = ((s.sl + stepP * dsla).dot(s.zl + stepD * dzla) +
                                  (s.su + stepP * dsua).dot(s.zu + stepD * dzua)) /
                                 bounds;
            sigma = std::pow(std::clamp(muAff / mu, 0.0, 1.0), 3);
        }

        // Corrector with the second-order term and the centring target sigma * mu.
        rcl = (s.sl.cwiseProduct(s.zl) + dsla.cwiseProduct(dzla)).array() - sigma * mu;
        rcu = (s.su.cwiseProduct(s.zu) + dsua.cwiseProduct(dzua)).array() - sigma * mu;
        direction(dx, dy, dsl, dzl, dsu, dzu);
        const double step = std::min({maxStep(s.sl, dsl, kFractionToBoundary), maxStep(s.su, dsu, kFractionToBoundary),
                                      maxStep(s.zl, dzl, kFractionToBoundary), maxStep(s.zu, dzu, kFractionToBoundary)});
        if (!dx.allFinite() || !dy.allFinite() || !std::isfinite(step))
            return finish(PIQP_NUMERICS);
        s.x += step * dx;
        s.y += step * dy;
        s.sl += step * dsl;
        s.zl += step * dzl;
        s.su += step * dsu;
        s.zu += step * dzu;

        // The proximal centres follow the iterate; their weights shrink with the barrier.
        rho = std::max(kRegMin, std::min(rho, 0.1 * mu));
        delta = std::max(kRegMin, std::min(delta, 0.1 * mu));
    }

    mResult.x = s.x;
    mResult.y = s.y;
    mResult.z_l = Eigen::VectorXd::Zero(n);
    mResult.z_u = Eigen::VectorXd::Zero(n);
    for (Eigen::Index k = 0; k < nl; ++k)
        mResult.z_l[s.low[k]] = s.zl[k];
    for (Eigen::Index k = 0; k < nu; ++k)
        mResult.z_u[s.up[k]] = s.zu[k];
    return finish(PIQP_SOLVED);
}

} // namespace qp
