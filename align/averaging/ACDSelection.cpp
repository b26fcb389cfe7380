#include "align/averaging/ACDInternal.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace mvg::sfm::acd {

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start, Clock::time_point now)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count()) / 1e6;
}

} // namespace

double MedianResidualDeg(const ACDContext &ctx, const Rotations &R)
{
    const WorkingGraph &g = ctx.graph;
    std::vector<double> values;
    values.reserve(g.E);
    for (int e = 0; e < g.E; ++e) {
        const double theta = EdgeResidualAngle(g, R, e);
        if (!std::isfinite(theta))
            continue;
        values.push_back(theta * 180.0 / M_PI);
    }
    if (values.empty())
        return 180.0;
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

bool SelectCandidate(const ACDContext &ctx, const Rotations &A, const Rotations &B, const std::string &nameA,
                     const std::string &nameB, const std::string &label)
{
    const double tau = ctx.options.tau_min;
    const double FA = EvaluateRobustObjective(ctx, A, tau);
    const double FB = EvaluateRobustObjective(ctx, B, tau);
    const double mA = MedianResidualDeg(ctx, A);
    const double mB = MedianResidualDeg(ctx, B);
    const bool byMedian = ctx.options.select_by_median_residual;
    const bool chooseA = byMedian ? std::isfinite(mA) && (!std::isfinite(mB) || mA <= mB)
                                  : std::isfinite(FA) && (!std::isfinite(FB) || FA <= FB);
    if (ctx.verbose)
        std::cout << "[ACD] Selection (" << label << "): " << nameA << " F=" << FA << " median=" << mA << " deg  vs  "
                  << nameB << " F=" << FB << " median=" << mB << " deg  -> " << (chooseA ? nameA : nameB)
                  << (byMedian ? " (median override)" : " (objective)") << std::endl;
    return chooseA;
}

Rotations InitializeRotations(ACDContext &ctx, Clock::time_point &checkpoint, StageFlags &flags)
{
    const ACDOptions &o = ctx.options;
    const int N = ctx.graph.N;
    const bool iso = o.method != ACD && o.use_isotropic_preinitialization;
    const bool cold = o.method == ACD || (!iso && o.run_anisotropic_acd_initialization);
    const bool cascade = iso && o.run_anisotropic_acd_initialization;

    Rotations Raniso(N, Matrix3d::Identity());
    if (cold) {
        if (ctx.verbose)
            std::cout << "[ACD] Starting anisotropic ACD initialization (identity cold start)..." << std::endl;
        SolveACDWithRestarts(ctx, ctx.graph.Caniso, Raniso, "ANISO-paper");
        const Clock::time_point now = Clock::now();
        if (ctx.verbose)
            std::cout << "[ACD] Initialization candidates: " << millisecondsSince(checkpoint, now) << " ms" << std::endl;
        checkpoint = now;
    }
    Rotations Riso(N, Matrix3d::Identity());
    if (iso) {
        if (ctx.verbose)
            std::cout << "[ACD] Starting isotropic ACD initialization..." << std::endl;
        SolveACDWithRestarts(ctx, ctx.graph.Ciso, Riso, "ISO");
        const Clock::time_point now = Clock::now();
        if (ctx.verbose) {
            std::cout << "[ACD] Isotropic ACD initialization: " << millisecondsSince(checkpoint, now) << " ms"
                      << std::endl;
            std::cout << "[ACD] Median residual after ISO: " << MedianResidualDeg(ctx, Riso) << " deg" << std::endl;
        }
        checkpoint = now;
        if (cascade) {
            const Rotations saved = Riso;
            if (ctx.verbose)
                std::cout << "[ACD] Starting anisotropic ACD initialization (cascade refinement, warm-started)..."
                          << std::endl;
            SolveACDWithRestarts(ctx, ctx.graph.Caniso, Riso, "ANISO-cascade");
            const bool keep = SelectCandidate(ctx, Riso, saved, "ANISO-cascade", "ISO-stage", "init rollback");
            if (!keep)
                Riso = saved;
            flags.keptAniso = keep ? 1 : 0;
            flags.revertedToIso = keep ? 0 : 1;
            const Clock::time_point end = Clock::now();
            if (ctx.verbose)
                std::cout << "[ACD] Anisotropic ACD initialization: " << millisecondsSince(checkpoint, end) << " ms"
                          << std::endl;
            checkpoint = end;
        }
        return Riso;
    }
    if (cold)
        return Raniso;
    if (ctx.verbose)
        std::cerr << "[ACD] WARNING: no ACD initialization was computed (use_isotropic_preinitialization and "
                     "run_anisotropic_acd_initialization are both false, method is ACDAIRLS). AIRLS will start from "
                     "identity."
                  << std::endl;
    Rotations identities(N, Matrix3d::Identity());
    AnchorFirstRotation(identities);
    return identities;
}

Rotations RefineStage(ACDContext &ctx, const Rotations &initial, StageFlags &flags)
{
    if (ctx.verbose)
        std::cout << "[ACD] Starting AIRLS refinement..." << std::endl;
    const double m0 = MedianResidualDeg(ctx, initial);
    int aIters, aAccepted, aBreakdowns, iIters, iAccepted, iBreakdowns;
    Rotations RA = initial;
    RefineRotationsAIRLS(ctx, RA, true, m0, aIters, aAccepted, aBreakdowns);
    const double mA = MedianResidualDeg(ctx, RA);
    Rotations RI = initial;
    RefineRotationsAIRLS(ctx, RI, false, m0, iIters, iAccepted, iBreakdowns);
    const double mI = MedianResidualDeg(ctx, RI);
    if (ctx.verbose)
        std::cout << "[ACD] Median residual: init=" << m0 << "  aniso-AIRLS=" << mA << "  iso-AIRLS=" << mI
                  << " deg\n"
                  << "[ACD] AIRLS traces: aniso iters=" << aIters << " accepted=" << aAccepted
                  << " pcg_breakdowns=" << aBreakdowns << "  iso iters=" << iIters << " accepted=" << iAccepted
                  << " pcg_breakdowns=" << iBreakdowns << std::endl;
    const bool won = SelectCandidate(ctx, RA, RI, "ANISO-AIRLS", "ISO-AIRLS", "airls race");
    Rotations final = won ? std::move(RA) : std::move(RI);
    AnchorFirstRotation(final);
    flags.wonAniso = won ? 1 : 0;
    flags.wonIso = won ? 0 : 1;
    if (ctx.verbose)
        std::cout << "[ACD] Anisotropic-selection frequency: init rollback kept ANISO " << flags.keptAniso
                  << " / reverted to ISO " << flags.revertedToIso << "; AIRLS race won by ANISO " << flags.wonAniso
                  << " / by ISO " << flags.wonIso << std::endl;
    return final;
}

} // namespace mvg::sfm::acd
