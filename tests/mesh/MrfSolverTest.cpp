// The alpha-expansion solver of the random-field layer, against brute force
// on small random fields.
#include "mesh/mrf/Solver.h"

#include <tbb/task_arena.h>

#include <gtest/gtest.h>

#include <random>

namespace {

using Solver = mrf::mapMAP<float, 1>;

struct Field
{
    std::size_t n = 0;
    std::vector<std::pair<std::size_t, std::size_t>> edges;
    std::vector<std::vector<mrf::_iv_st>> labels;
    std::vector<std::vector<float>> costs;

    double energy(const std::vector<mrf::_iv_st> &offsets) const
    {
        double e = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            e += costs[i][offsets[i]];
        for (const auto &[a, b] : edges)
            e += labels[a][offsets[a]] != labels[b][offsets[b]] ? 1.0 : 0.0;
        return e;
    }
};

Field randomField(std::mt19937 &random)
{
    Field f;
    f.n = std::uniform_int_distribution<std::size_t>(1, 8)(random);
    std::uniform_real_distribution<float> cost(0.0f, 2.0f);
    for (std::size_t i = 0; i < f.n; ++i) {
        std::vector<mrf::_iv_st> set;
        for (mrf::_iv_st l = 0; l < 3; ++l)
            if (random() % 3 != 0)
                set.push_back(l);
        if (set.empty())
            set.push_back(mrf::_iv_st(random() % 3));
        std::vector<float> c;
        for (std::size_t k = 0; k < set.size(); ++k)
            c.push_back(std::round(cost(random) * 4.0f) / 4.0f);
        f.labels.push_back(set);
        f.costs.push_back(c);
    }
    for (std::size_t a = 0; a < f.n; ++a)
        for (std::size_t b = a + 1; b < f.n; ++b)
            if (random() % 2)
                f.edges.emplace_back(a, b);
    return f;
}

struct Result
{
    std::vector<mrf::_iv_st> solution;
    std::vector<float> reported;
};

Result solve(const Field &f, bool withCallback = true)
{
    mrf::Graph<float> graph(f.n);
    for (const auto &[a, b] : f.edges)
        graph.add_edge(a, b, 1.0f);
    graph.update_components();
    mrf::LabelSet<float, 1> labelSet(f.n, false);
    std::vector<mrf::UnaryTable<float, 1>> unaries;
    for (std::size_t i = 0; i < f.n; ++i) {
        labelSet.set_label_set_for_node(i, f.labels[i]);
        unaries.emplace_back(i, &labelSet);
        unaries.back().set_costs(f.costs[i]);
    }
    mrf::PairwisePotts<float, 1> potts(1.0f);
    mrf::StopWhenReturnsDiminish<float, 1> stop(5, 0.01);
    Solver solver;
    solver.set_graph(&graph);
    solver.set_label_set(&labelSet);
    for (std::size_t i = 0; i < f.n; ++i)
        solver.set_unary(i, &unaries[i]);
    for (std::size_t e = 0; e < graph.num_edges(); ++e)
        solver.set_pairwise(e, &potts);
    solver.set_termination_criterion(&stop);
    Result r;
    if (withCallback)
        solver.set_logging_callback([&](mrf::luint_t, float energy) { r.reported.push_back(energy); });
    solver.optimize(r.solution, mrf::mapMAP_control());
    return r;
}

// Calls visit with every labelling (offsets) of the field.
template <typename Visit>
void enumerate(const Field &f, const Visit &visit)
{
    std::vector<mrf::_iv_st> offsets(f.n, 0);
    for (;;) {
        visit(offsets);
        std::size_t i = 0;
        while (i < f.n && ++offsets[i] == mrf::_iv_st(f.labels[i].size()))
            offsets[i++] = 0;
        if (i == f.n)
            return;
    }
}

TEST(MrfSolver, LocalOptimumOfEveryExpansionWithinTwiceTheOptimum)
{
    std::mt19937 random(20261217);
    for (int trial = 0; trial < 200; ++trial) {
        const Field f = randomField(random);
        const Result r = solve(f);
        const double found = f.energy(r.solution);
        double best = std::numeric_limits<double>::infinity();
        enumerate(f, [&](const std::vector<mrf::_iv_st> &o) { best = std::min(best, f.energy(o)); });
        EXPECT_LE(found, 2.0 * best + 1e-5) << "trial " << trial;
        // No alpha-expansion move lowers the result.
        for (mrf::_iv_st alpha = 0; alpha < 3; ++alpha)
            enumerate(f, [&](const std::vector<mrf::_iv_st> &o) {
                std::vector<mrf::_iv_st> moved = r.solution;
                for (std::size_t i = 0; i < f.n; ++i) {
                    const auto &set = f.labels[i];
                    const auto at = std::find(set.begin(), set.end(), alpha);
                    // o[i] odd: node i takes alpha when it can.
                    if (o[i] % 2 == 1 && at != set.end())
                        moved[i] = mrf::_iv_st(at - set.begin());
                }
                EXPECT_GE(f.energy(moved), found - 1e-5) << "trial " << trial << " alpha " << alpha;
            });
        for (std::size_t k = 1; k < r.reported.size(); ++k)
            EXPECT_LE(r.reported[k], r.reported[k - 1] + 1e-6f) << "trial " << trial;
        if (!r.reported.empty())
            EXPECT_NEAR(r.reported.back(), found, 1e-4);
    }
}

TEST(MrfSolver, ExpansionCutIsAMinimumCut)
{
    std::mt19937 random(11);
    for (int trial = 0; trial < 3000; ++trial) {
        const std::size_t n = 1 + random() % 12;
        std::vector<double> keep(n), take(n);
        for (std::size_t i = 0; i < n; ++i) {
            keep[i] = double(random() % 8) / 4.0;
            take[i] = double(random() % 8) / 4.0;
        }
        std::vector<mrf::detail::CutPair> pairs;
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = 0; b < n; ++b)
                if (a != b && random() % 3 == 0)
                    pairs.push_back({a, b, double(random() % 4) / 2.0});
        const auto cost = [&](unsigned takes) {
            double e = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                e += (takes >> i & 1u) ? take[i] : keep[i];
            for (const auto &p : pairs)
                if (!(takes >> p.a & 1u) && (takes >> p.b & 1u))
                    e += p.cost;
            return e;
        };
        double best = std::numeric_limits<double>::infinity();
        for (unsigned m = 0; m < (1u << n); ++m)
            best = std::min(best, cost(m));
        const std::vector<char> cut = mrf::detail::expansionCut(keep, take, pairs);
        unsigned found = 0;
        for (std::size_t i = 0; i < n; ++i)
            found |= unsigned(cut[i] != 0) << i;
        ASSERT_DOUBLE_EQ(cost(found), best) << "trial " << trial;
    }
}

TEST(MrfSolver, IsolatedNodeKeepsItsCheapestLabel)
{
    Field f;
    f.n = 3;
    f.labels = {{1, 2}, {1, 2}, {1, 2}};
    f.costs = {{0.5f, 0.5f}, {0.0f, 1.0f}, {0.0f, 1.0f}};
    f.edges = {{1, 2}};
    const Result r = solve(f);
    EXPECT_EQ(r.solution[0], 0); // first on ties, no neighbour to change it
    EXPECT_EQ(r.solution[1], 0);
}

TEST(MrfSolver, SmoothnessOutweighsSmallDataDifferences)
{
    // A chain whose middle node slightly prefers another label joins its neighbours.
    Field f;
    f.n = 3;
    f.labels = {{1, 2}, {1, 2}, {1, 2}};
    f.costs = {{0.0f, 1.0f}, {0.6f, 0.4f}, {0.0f, 1.0f}};
    f.edges = {{0, 1}, {1, 2}};
    EXPECT_EQ(solve(f).solution, (std::vector<mrf::_iv_st>{0, 0, 0}));
}

TEST(MrfSolver, ThrowingCallbackEndsOptimize)
{
    Field f;
    f.n = 2;
    f.labels = {{0, 1}, {0, 1}};
    f.costs = {{0.0f, 1.0f}, {1.0f, 0.0f}};
    f.edges = {{0, 1}};
    mrf::Graph<float> graph(2);
    graph.add_edge(0, 1, 1.0f);
    mrf::LabelSet<float, 1> labelSet(2, false);
    std::vector<mrf::UnaryTable<float, 1>> unaries;
    for (std::size_t i = 0; i < 2; ++i) {
        labelSet.set_label_set_for_node(i, f.labels[i]);
        unaries.emplace_back(i, &labelSet);
        unaries.back().set_costs(f.costs[i]);
    }
    mrf::PairwisePotts<float, 1> potts(1.0f);
    Solver solver;
    solver.set_graph(&graph);
    solver.set_label_set(&labelSet);
    solver.set_unary(0, &unaries[0]);
    solver.set_unary(1, &unaries[1]);
    solver.set_pairwise(0, &potts);
    solver.set_logging_callback([](mrf::luint_t, float) { throw std::runtime_error("stopped"); });
    std::vector<mrf::_iv_st> solution;
    EXPECT_THROW(solver.optimize(solution, mrf::mapMAP_control()), std::runtime_error);
}

TEST(MrfSolver, GraphRefusesUnknownNodes)
{
    mrf::Graph<float> graph(2);
    try {
        graph.add_edge(0, 2, 1.0f);
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Graph::add_edge: At least one ID larger than number of nodes in the graph.");
    }
}

TEST(MrfSolver, SameResultForOneAndEightThreads)
{
    // A grid of 40 x 40 nodes with five labels and random costs: many components' worth of work.
    std::mt19937 random(7);
    Field f;
    const std::size_t side = 40;
    f.n = side * side;
    std::uniform_real_distribution<float> cost(0.0f, 3.0f);
    for (std::size_t i = 0; i < f.n; ++i) {
        f.labels.push_back({1, 2, 3, 4, 5});
        std::vector<float> c;
        for (int k = 0; k < 5; ++k)
            c.push_back(cost(random));
        f.costs.push_back(c);
        if (i % side + 1 < side && i % 7 != 0)
            f.edges.emplace_back(i, i + 1);
        if (i + side < f.n && i % 5 != 0)
            f.edges.emplace_back(i, i + side);
    }
    Result one, eight;
    tbb::task_arena(1).execute([&] { one = solve(f); });
    tbb::task_arena(8).execute([&] { eight = solve(f); });
    EXPECT_EQ(one.solution, eight.solution);
    EXPECT_EQ(one.reported, eight.reported);
    std::vector<mrf::_iv_st> cheapest(f.n);
    for (std::size_t i = 0; i < f.n; ++i)
        cheapest[i] = mrf::_iv_st(std::min_element(f.costs[i].begin(), f.costs[i].end()) - f.costs[i].begin());
    EXPECT_LT(f.energy(one.solution), f.energy(cheapest));
}

} // namespace
