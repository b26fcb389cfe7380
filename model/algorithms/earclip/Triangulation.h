#pragma once

#include "model/algorithms/earclip/PointProviders.h"

#include <array>
#include <cstdint>
#include <vector>

namespace algorithms::earclip {

enum class TriangulationStatus : int32_t {
    Ok = 0,              // at least one triangle; the cover may be partial
    NotEnoughPoints = 1, // no section, or an outer section of fewer than 3 points
    EdgesIntersect = 2,  // two ring edges without a common end point intersect
    HoleOutside = 3,     // a hole lies outside the outer ring
    HolesOverlap = 4,    // a hole lies inside an earlier hole
    Degenerate = 5,      // an empty section, a NaN first point, or no triangle cut
};

struct TriangulationResult
{
    TriangulationStatus status = TriangulationStatus::Degenerate;
    // Counter-clockwise (y up) index triples in the order cut; empty unless status is Ok.
    std::vector<std::array<std::size_t, 3>> triangles;
};

// Triangulates a plane polygon with holes. Bad input is reported by the status, never by an
// exception. A status Ok may come with a partial cover: callers that need a complete one
// compare the triangle count (n - 2 for a simple polygon of n vertices).
TriangulationResult triangulate(const SectionList &sections);
// The provider's sections in its point order, so the indices are the provider's own.
TriangulationResult triangulate(const PointSectionProvider2DInterface<float> &provider);
// As above, each coordinate rounded to float.
TriangulationResult triangulate(const PointSectionProvider2DInterface<double> &provider);

// The input checks alone: Ok when the sections may be handed to the ear clipper.
TriangulationStatus checkSections(const SectionList &sections);

} // namespace algorithms::earclip
