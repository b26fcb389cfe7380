#pragma once

#include "model/algorithms/earclip/PointProviders.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace korvenda::test {

// Whether the disc (cx, cy, r) lies inside a star-shaped ring around the origin.
inline bool clearOfRing(const std::vector<algorithms::earclip::SectionPoint> &ring, double cx, double cy, double r)
{
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const double ax = ring[j][0], ay = ring[j][1], bx = ring[i][0], by = ring[i][1];
        const double ex = bx - ax, ey = by - ay;
        const double t = std::clamp(((cx - ax) * ex + (cy - ay) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
        if (std::hypot(cx - (ax + t * ex), cy - (ay + t * ey)) < r)
            return false;
        // The centre must lie on the inner side of every edge of the counter-clockwise ring.
        if (ex * (cy - ay) - ey * (cx - ax) < 0 && ex * (0 - ay) - ey * (0 - ax) >= 0)
            return false;
    }
    return true;
}

// Seeded random simple polygons with holes: star-shaped outer rings whose radii jump
// (star) or drift (random walk), with small star holes that neither touch each other nor
// the outer ring.
inline algorithms::earclip::SectionList randomPolygon(std::size_t vertices, std::size_t holes, bool walk,
                                                      unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double pi = std::acos(-1.0);
    auto star = [&](double cx, double cy, double rMin, double rMax, std::size_t n, bool drift) {
        std::vector<algorithms::earclip::SectionPoint> ring;
        double r = (rMin + rMax) / 2;
        for (std::size_t i = 0; i < n; ++i) {
            const double angle = 2 * pi * (double(i) + 0.8 * unit(rng)) / double(n);
            if (drift)
                r = std::clamp(r + (unit(rng) - 0.5) * (rMax - rMin) * 0.2, rMin, rMax);
            else
                r = rMin + (rMax - rMin) * unit(rng);
            ring.push_back({float(cx + r * std::cos(angle)), float(cy + r * std::sin(angle))});
        }
        return ring;
    };
    algorithms::earclip::SectionList sections{star(0, 0, 500, 1000, vertices, walk)};
    std::vector<std::array<double, 2>> centres;
    const double holeRadius = 40;
    for (std::size_t attempt = 0; centres.size() < holes && attempt < 1000; ++attempt) {
        const double angle = 2 * pi * unit(rng), distance = 400 * unit(rng);
        const double cx = distance * std::cos(angle), cy = distance * std::sin(angle);
        const bool apart = std::all_of(centres.begin(), centres.end(), [&](const auto &c) {
            return std::hypot(c[0] - cx, c[1] - cy) > 2.5 * holeRadius;
        });
        if (!apart || !clearOfRing(sections[0], cx, cy, 1.5 * holeRadius))
            continue;
        centres.push_back({cx, cy});
        sections.push_back(star(cx, cy, holeRadius / 2, holeRadius, 5 + std::size_t(unit(rng) * 20), false));
    }
    return sections;
}

} // namespace korvenda::test
