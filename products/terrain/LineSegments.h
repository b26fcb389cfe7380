#pragma once

#include <array>
#include <vector>

// x1, y1, x2, y2 in image pixels.
using LineSegment = std::array<double, 4>;

// Merging passes: each segment gathers the later ones within angle (radians,
// as undirected lines) and distance (pixels) of it, and the group is refitted
// to one segment; passes repeat while the list shrinks.
std::vector<LineSegment> mergeLineSegments(std::vector<LineSegment> segments, double angle, double distance);

// Moves each end that lies within distance of another segment meeting its
// own within angle (radians) of a right angle onto the lines' intersection;
// in place, so later tests see earlier moves.
void joinLineCorners(std::vector<LineSegment> &segments, double angle, double distance);
