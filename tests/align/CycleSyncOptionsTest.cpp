#include "align/cyclesync/GlobalSfM_CycleSync_Options.h"

#include <gtest/gtest.h>

#include <cmath>

using align::GlobalSfM_CycleSync_Options;

TEST(CycleSyncOptionsTest, DefaultsAndCheck)
{
    GlobalSfM_CycleSync_Options options;
    EXPECT_EQ(options.ste_tyler_schedule, (std::vector<double>{2, 4, 8, 16}));
    EXPECT_EQ(options.ste_min_inliers, 12);
    EXPECT_EQ(options.ste_floor_factor, 0.15);
    EXPECT_EQ(options.ci_seed, -1);
    EXPECT_EQ(options.sinmin, 0.6);
    EXPECT_EQ(options.tride_seed, 2026);
    EXPECT_EQ(options.piqp_max_iter, 1000);
    EXPECT_EQ(options.piqp_eps_abs, 1e-6);
    EXPECT_EQ(options.trip.trip_cauchy_c, 0.1);
    EXPECT_EQ(options.trip.trip_max_triangles_per_edge, 64);
    EXPECT_EQ(options.trip.trip_prior_weight_exponent, 1.0);
    EXPECT_TRUE(options.Check().empty());

    struct Case
    {
        const char *field;
        void (*spoil)(GlobalSfM_CycleSync_Options &);
    } cases[] = {
        {"ci_weighted_samples", [](GlobalSfM_CycleSync_Options &o) { o.ci_weighted_samples = 0; }},
        {"piqp_max_iter", [](GlobalSfM_CycleSync_Options &o) { o.piqp_max_iter = 0; }},
        {"piqp_eps_abs", [](GlobalSfM_CycleSync_Options &o) { o.piqp_eps_abs = -1; }},
        {"sinmin", [](GlobalSfM_CycleSync_Options &o) { o.sinmin = 1.5; }},
        {"wls_beta", [](GlobalSfM_CycleSync_Options &o) { o.wls_beta = NAN; }},
        {"wls_score_min", [](GlobalSfM_CycleSync_Options &o) { o.wls_score_min = 20; }},
    };
    for (const Case &c : cases)
    {
        GlobalSfM_CycleSync_Options spoiled;
        c.spoil(spoiled);
        const std::vector<std::string> problems = spoiled.Check();
        ASSERT_EQ(problems.size(), 1u) << c.field;
        EXPECT_EQ(problems[0].rfind(c.field, 0), 0u) << problems[0];
    }
    GlobalSfM_CycleSync_Options clamped;
    clamped.ci_weighted_samples = -5;
    clamped.Check();
    EXPECT_EQ(clamped.ci_weighted_samples, 1);
    EXPECT_TRUE(clamped.Check().empty());
}
