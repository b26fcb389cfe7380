// Sign synchronisation: keep or flip each edge direction so that the triangles close.
#include "align/cyclesync/GlobalSfM_CycleSync_Solver.h"

#include "align/cyclesync/SteKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <iostream>
#include <numeric>

namespace align {

namespace {

struct SignTriangle
{
    std::array<int, 3> e{};                // slots of edge_ab, edge_bc, edge_ac
    std::array<double, 3> c{{1.0, 1.0, -1.0}}; // closure coefficients
    double weight = 0.0;
};

} // namespace

void CanonicalizeDirectionMap(CycleSyncDirectionMap &directions)
{
    CycleSyncDirectionMap canonical;
    for (const auto &entry : directions)
    {
        const Eigen::Vector3d d = NormalizeOrCopy(entry.second);
        if (entry.first.second < entry.first.first)
            canonical[{entry.first.second, entry.first.first}] = -d;
        else
            canonical[entry.first] = d;
    }
    directions.swap(canonical);
}

void GlobalSfM_CycleSync_Solver::SynchronizeDirectionSigns(const DirectionGraphTopology &topology,
                                                           const std::vector<bool> &edge_has_direction,
                                                           CycleSyncDirectionMap &world_directions,
                                                           const TriDECandidateMap &edge_candidates,
                                                           bool verbose) const
{
    CanonicalizeDirectionMap(world_directions);
    if (world_directions.empty())
        return;

    // Slots.
    std::vector<mvg::Pair> pairs;
    std::vector<Eigen::Vector3d> d;
    std::vector<double> weight;
    std::vector<int> slotOf(topology.edges.size(), -1);
    for (std::size_t e = 0; e < topology.edges.size(); ++e)
    {
        if (e >= edge_has_direction.size() || !edge_has_direction[e])
            continue;
        const auto found = world_directions.find(topology.edges[e]);
        if (found == world_directions.end())
            continue;
        slotOf[e] = static_cast<int>(pairs.size());
        pairs.push_back(topology.edges[e]);
        d.push_back(NormalizeOrCopy(found->second));
        const auto candidates = edge_candidates.find(topology.edges[e]);
        weight.push_back(candidates == edge_candidates.end() || candidates->second.empty()
                             ? 0.0
                             : CandidateSupportScore(candidates->second.front()));
    }
    const std::size_t M = pairs.size();
    if (M == 0)
        return;

    std::vector<SignTriangle> triangles;
    std::vector<std::vector<int>> slotTriangles(M);
    for (const TopologyTriangle &t : topology.triangles)
    {
        SignTriangle s;
        s.e = {slotOf[static_cast<std::size_t>(t.edge_ab)], slotOf[static_cast<std::size_t>(t.edge_bc)],
               slotOf[static_cast<std::size_t>(t.edge_ac)]};
        if (s.e[0] < 0 || s.e[1] < 0 || s.e[2] < 0)
            continue;
        const Eigen::Vector3d &d0 = d[static_cast<std::size_t>(s.e[0])];
        const Eigen::Vector3d &d1 = d[static_cast<std::size_t>(s.e[1])];
        const Eigen::Vector3d &d2 = d[static_cast<std::size_t>(s.e[2])];
        const double m = std::min({d0.cross(d1).norm(), d1.cross(d2).norm(), d0.cross(d2).norm()});
        s.weight = std::max(m, 1e-6) * std::min({weight[static_cast<std::size_t>(s.e[0])],
                                                 weight[static_cast<std::size_t>(s.e[1])],
                                                 weight[static_cast<std::size_t>(s.e[2])]});
        if (!std::isfinite(s.weight) || !(s.weight > 0.0))
            s.weight = 1e-9;
        const int position = static_cast<int>(triangles.size());
        for (const int slot : s.e)
            slotTriangles[static_cast<std::size_t>(slot)].push_back(position);
        triangles.push_back(s);
    }

    if (verbose)
    {
        std::size_t A = 0, B = 0, C = 0;
        for (std::size_t l = 0; l < M; ++l)
        {
            if (!slotTriangles[l].empty())
            {
                ++A;
                continue;
            }
            const auto candidates = edge_candidates.find(pairs[l]);
            const bool fresh = candidates != edge_candidates.end() && !candidates->second.empty() &&
                               !candidates->second.front().cheirality_voted;
            (fresh ? B : C) += 1;
        }
        std::cout << "[SignSync] Sign populations: P-A(closure-synced)=" << A
                  << "  P-B(arbitrary-sign fresh picks)=" << B << "  P-C(cheirality-voted, no triangle)=" << C
                  << std::endl;
    }
    if (triangles.empty())
    {
        if (verbose)
            std::cout << "[SignSync] P-D: graph has no triangles; signs are the local cheirality votes (unclosed)."
                      << std::endl;
        return;
    }

    std::vector<int> sign(M, 0);
    std::deque<int> queue;
    std::vector<char> queued(triangles.size(), 0);
    auto setSign = [&](int slot, int value) {
        sign[static_cast<std::size_t>(slot)] = value;
        for (const int t : slotTriangles[static_cast<std::size_t>(slot)])
            if (!queued[static_cast<std::size_t>(t)])
            {
                queued[static_cast<std::size_t>(t)] = 1;
                queue.push_back(t);
            }
    };
    auto term = [&](const SignTriangle &t, int k, int s) -> Eigen::Vector3d {
        return t.c[static_cast<std::size_t>(k)] * s * d[static_cast<std::size_t>(t.e[static_cast<std::size_t>(k)])];
    };
    // Best signs of the two free positions (ascending) with the third fixed at fixedSign.
    auto solvePair = [&](const SignTriangle &t, int fixed, int fixedSign, int &s1, int &s2) {
        int free1 = -1, free2 = -1;
        for (int k = 0; k < 3; ++k)
            if (k != fixed)
                (free1 < 0 ? free1 : free2) = k;
        static const int combos[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        double best = std::numeric_limits<double>::infinity();
        for (const auto &combo : combos)
        {
            const double residual =
                (term(t, fixed, fixedSign) + term(t, free1, combo[0]) + term(t, free2, combo[1])).norm();
            if (residual < best)
            {
                best = residual;
                s1 = combo[0];
                s2 = combo[1];
            }
        }
        return std::make_pair(free1, free2);
    };

    // Seeding: heaviest triangles first, ties by triangle index.
    std::vector<int> order(triangles.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return triangles[static_cast<std::size_t>(a)].weight > triangles[static_cast<std::size_t>(b)].weight;
    });
    auto knownCount = [&](const SignTriangle &t) {
        int n = 0;
        for (const int slot : t.e)
            n += sign[static_cast<std::size_t>(slot)] != 0;
        return n;
    };
    for (const int position : order)
    {
        const SignTriangle &t = triangles[static_cast<std::size_t>(position)];
        if (knownCount(t) != 0)
            continue;
        int anchor = weight[static_cast<std::size_t>(t.e[1])] > weight[static_cast<std::size_t>(t.e[0])] ? 1 : 0;
        if (weight[static_cast<std::size_t>(t.e[2])] > weight[static_cast<std::size_t>(t.e[static_cast<std::size_t>(anchor)])])
            anchor = 2;
        std::array<int, 3> s{};
        s[static_cast<std::size_t>(anchor)] = 1;
        int s1 = 0, s2 = 0;
        const auto freePositions = solvePair(t, anchor, 1, s1, s2);
        s[static_cast<std::size_t>(freePositions.first)] = s1;
        s[static_cast<std::size_t>(freePositions.second)] = s2;
        for (int k = 0; k < 3; ++k)
            setSign(t.e[static_cast<std::size_t>(k)], s[static_cast<std::size_t>(k)]);
    }
    std::size_t seededOneKnown = 0;
    for (bool progress = true; progress;)
    {
        progress = false;
        for (const int position : order)
        {
            const SignTriangle &t = triangles[static_cast<std::size_t>(position)];
            if (knownCount(t) != 1)
                continue;
            int fixed = 0;
            while (sign[static_cast<std::size_t>(t.e[static_cast<std::size_t>(fixed)])] == 0)
                ++fixed;
            int s1 = 0, s2 = 0;
            const auto freePositions =
                solvePair(t, fixed, sign[static_cast<std::size_t>(t.e[static_cast<std::size_t>(fixed)])], s1, s2);
            setSign(t.e[static_cast<std::size_t>(freePositions.first)], s1);
            setSign(t.e[static_cast<std::size_t>(freePositions.second)], s2);
            ++seededOneKnown;
            progress = true;
        }
    }
    if (verbose && seededOneKnown > 0)
        std::cout << "[SignSync] Seeded " << seededOneKnown << " one-known-sign triangle(s)." << std::endl;

    // Propagation.
    while (!queue.empty())
    {
        const int position = queue.front();
        queue.pop_front();
        queued[static_cast<std::size_t>(position)] = 0;
        const SignTriangle &t = triangles[static_cast<std::size_t>(position)];
        if (knownCount(t) != 2)
            continue;
        Eigen::Vector3d v = Eigen::Vector3d::Zero();
        int unknown = 0;
        for (int k = 0; k < 3; ++k)
        {
            const int s = sign[static_cast<std::size_t>(t.e[static_cast<std::size_t>(k)])];
            if (s == 0)
                unknown = k;
            else
                v += term(t, k, s);
        }
        const double c = t.c[static_cast<std::size_t>(unknown)];
        setSign(t.e[static_cast<std::size_t>(unknown)],
                c * d[static_cast<std::size_t>(t.e[static_cast<std::size_t>(unknown)])].dot(v) <= 0.0 ? 1 : -1);
    }

    // Weighted votes.
    for (int iteration = 0; iteration < 3; ++iteration)
    {
        std::vector<int> updated = sign;
        bool changed = false;
        for (std::size_t l = 0; l < M; ++l)
        {
            double A = 0.0, B = 0.0;
            bool any = false;
            for (const int position : slotTriangles[l])
            {
                const SignTriangle &t = triangles[static_cast<std::size_t>(position)];
                Eigen::Vector3d v = Eigen::Vector3d::Zero();
                double cl = 0.0;
                bool usable = true;
                for (int k = 0; k < 3; ++k)
                {
                    const std::size_t slot = static_cast<std::size_t>(t.e[static_cast<std::size_t>(k)]);
                    if (slot == l)
                    {
                        cl = t.c[static_cast<std::size_t>(k)];
                        continue;
                    }
                    if (sign[slot] == 0)
                        usable = false;
                    else
                        v += term(t, k, sign[slot]);
                }
                if (!usable)
                    continue;
                any = true;
                A += t.weight * (v + cl * d[l]).norm();
                B += t.weight * (v - cl * d[l]).norm();
            }
            if (!any)
                continue;
            const int value = B > A ? 1 : A > B ? -1 : (sign[l] != 0 ? sign[l] : 1);
            if (value != sign[l])
                changed = true;
            updated[l] = value;
        }
        sign.swap(updated);
        if (!changed)
            break;
    }

    std::size_t flipped = 0, inTriangle = 0, withoutContext = 0;
    for (std::size_t l = 0; l < M; ++l)
    {
        if (sign[l] == 0)
        {
            sign[l] = 1;
            (slotTriangles[l].empty() ? withoutContext : inTriangle) += 1;
        }
        else if (sign[l] < 0)
        {
            world_directions.at(pairs[l]) *= -1.0;
            ++flipped;
        }
    }
    if (verbose)
        std::cout << "[SignSync] Globally synchronized " << M << " edges. Flipped " << flipped << " signs."
                  << " Defaulted to +1: " << inTriangle << " in-triangle (sync gap; supports downweighted) / "
                  << withoutContext << " with no triangle context." << std::endl;
}

} // namespace align
