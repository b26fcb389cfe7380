#include "align/cyclesync/GlobalSfM_CycleSync_Options.h"

#include <cmath>
#include <sstream>

namespace align {
namespace {

template <typename T>
std::string describe(const char *name, T value, const char *problem)
{
    std::ostringstream os;
    os << name << "=" << value << " " << problem;
    return os.str();
}

} // namespace

std::vector<std::string> GlobalSfM_CycleSync_Options::Check()
{
    std::vector<std::string> problems;
    const auto finite = [&](const char *name, double v) {
        if (!std::isfinite(v))
            problems.push_back(describe(name, v, "is not finite"));
    };
    if (ci_weighted_samples < 1)
    {
        problems.push_back(describe("ci_weighted_samples", ci_weighted_samples, "is below 1; clamped to 1"));
        ci_weighted_samples = 1;
    }
    if (ci_init_samples < 0)
        problems.push_back(describe("ci_init_samples", ci_init_samples, "is negative; no edge is sampled"));
    if (piqp_max_iter < 1)
        problems.push_back(describe("piqp_max_iter", piqp_max_iter, "is below 1; every QP solve fails"));
    if (!(piqp_eps_abs >= 0.0) || !(piqp_eps_rel >= 0.0) || !(piqp_eps_abs + piqp_eps_rel > 0.0))
        problems.push_back(describe("piqp_eps_abs", piqp_eps_abs, "and piqp_eps_rel must be >= 0, one of them > 0"));
    if (!(sinmin >= 0.0 && sinmin <= 1.0))
        problems.push_back(describe("sinmin", sinmin, "is outside [0, 1]"));
    if (!(sinmin_adaptive_quantile >= 0.0 && sinmin_adaptive_quantile <= 1.0))
        problems.push_back(describe("sinmin_adaptive_quantile", sinmin_adaptive_quantile, "is outside [0, 1]"));
    if (!(wls_score_min <= wls_score_max))
        problems.push_back(describe("wls_score_min", wls_score_min, "is above wls_score_max"));
    finite("wls_eps", wls_eps);
    finite("wls_beta_init", wls_beta_init);
    finite("wls_beta", wls_beta);
    finite("ci_weighted_beta", ci_weighted_beta);
    finite("ci_init_beta_max", ci_init_beta_max);
    finite("wls_lambda_c", wls_lambda_c);
    finite("sinmin_adaptive_cos_max", sinmin_adaptive_cos_max);
    return problems;
}

} // namespace align
