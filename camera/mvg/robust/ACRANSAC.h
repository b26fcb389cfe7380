#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace mvg::robust {

// A-contrario RANSAC after "Automatic homographic registration of a pair of
// images, with a contrario elimination of outliers" (Moisan, Moulon,
// Monasse, IPOL 2012). A model is kept when its number of false alarms,
// NFA = (n - s) m C(n, k) C(k, s) alpha(e_k)^(k - s), is below 1, where e_k
// is the k-th smallest residual and alpha(e) = alpha0 e^multError the
// probability that a random datum has residual e or less.
//
// Kernel: MINIMUM_SAMPLES, MAX_MODELS, NumSamples(), Fit(sample, &models),
// Errors(model, &errors) (the squared residual of every datum), logalpha0(),
// multError().
//
// Runs nIter iterations (10 % kept in reserve: once a meaningful model is
// found, the reserve samples only among its inliers); residuals above
// precision (given in residual units, not squared) never count. The draws
// come from a Mersenne Twister seeded with seed, so a run is reproducible.
// Fills inliers (ascending indices) and model with the best model; returns
// (largest squared inlier residual, log10 NFA); the estimate succeeded when
// the second value is below 0 and inliers is not empty.
template <typename Kernel>
std::pair<double, double> ACRANSAC(const Kernel &kernel, std::vector<std::uint32_t> &inliers, std::size_t nIter,
                                   typename Kernel::Model *model,
                                   double precision = std::numeric_limits<double>::infinity(),
                                   std::uint32_t seed = 0)
{
    inliers.clear();
    const std::size_t s = Kernel::MINIMUM_SAMPLES;
    const std::size_t n = kernel.NumSamples();
    if (n <= s || nIter == 0)
        return {0.0, std::numeric_limits<double>::infinity()};
    const double maxError = std::isinf(precision) ? precision : precision * precision;

    // log10 of C(n, k) and of C(k, s), for k = 0 .. n, from summed logarithms.
    std::vector<double> logFactorial(n + 1, 0.0);
    for (std::size_t k = 2; k <= n; ++k)
        logFactorial[k] = logFactorial[k - 1] + std::log10(double(k));
    std::vector<double> logCn(n + 1), logCk(n + 1);
    for (std::size_t k = 0; k <= n; ++k) {
        logCn[k] = logFactorial[n] - logFactorial[k] - logFactorial[n - k];
        logCk[k] = k < s ? 0.0 : logFactorial[k] - logFactorial[s] - logFactorial[k - s];
    }
    const double logE0 = std::log10(double(Kernel::MAX_MODELS) * double(n - s));
    const double logAlpha0 = kernel.logalpha0();
    const double multError = kernel.multError();

    std::mt19937 random(seed);
    std::vector<std::uint32_t> pool(n);
    std::iota(pool.begin(), pool.end(), 0u);
    std::vector<std::uint32_t> sample(s);
    std::vector<std::pair<double, std::uint32_t>> residuals(n);
    std::vector<double> errors(n);
    std::vector<typename Kernel::Model> models;

    double bestNfa = std::numeric_limits<double>::infinity();
    double bestError = 0.0;
    const std::size_t reserve = nIter / 10;
    std::size_t iterations = nIter - reserve;
    bool refining = false;
    for (std::size_t iter = 0; iter < iterations; ++iter) {
        if (pool.size() < s)
            break;
        // A partial Fisher-Yates shuffle draws s distinct data.
        for (std::size_t i = 0; i < s; ++i) {
            std::uniform_int_distribution<std::size_t> pick(i, pool.size() - 1);
            std::swap(pool[i], pool[pick(random)]);
            sample[i] = pool[i];
        }
        models.clear();
        kernel.Fit(sample, &models);
        for (const auto &candidate : models) {
            // Only residuals within the precision can be inliers: sort just those.
            kernel.Errors(candidate, &errors);
            std::size_t kept = 0;
            for (std::uint32_t i = 0; i < n; ++i)
                if (errors[i] <= maxError)
                    residuals[kept++] = {errors[i], i};
            std::sort(residuals.begin(), residuals.begin() + std::ptrdiff_t(kept));
            double modelNfa = std::numeric_limits<double>::infinity();
            std::size_t modelK = 0;
            for (std::size_t k = s + 1; k <= kept; ++k) {
                const double error = residuals[k - 1].first;
                const double logAlpha = logAlpha0 + multError * std::log10(error + std::numeric_limits<float>::epsilon());
                const double nfa = logE0 + logAlpha * double(k - s) + logCn[k] + logCk[k];
                if (nfa < modelNfa) {
                    modelNfa = nfa;
                    modelK = k;
                }
            }
            if (modelK && modelNfa < bestNfa) {
                bestNfa = modelNfa;
                bestError = residuals[modelK - 1].first;
                inliers.resize(modelK);
                for (std::size_t k = 0; k < modelK; ++k)
                    inliers[k] = residuals[k].second;
                *model = candidate;
            }
        }
        if (!refining && bestNfa < 0.0 && reserve > 0) {
            refining = true;
            pool = inliers;
            iterations = iter + 1 + reserve;
        }
    }
    if (!(bestNfa < 0.0))
        inliers.clear();
    std::sort(inliers.begin(), inliers.end());
    return {bestError, bestNfa};
}

} // namespace mvg::robust
