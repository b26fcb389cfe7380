#pragma once

#include <QString>

#include <array>

// Writes the six-line world file of a georeferenced image: g0 (x per column),
// g3 (y per column), g2 (x per row), g1 (y per row), g4, g5 (world position of
// the centre of the upper-left pixel), each with ten decimals, no line break
// after the last. The georeference maps pixel centre (c, r) to
// x = (c - 0.5) g0 + (r - 0.5) g2 + g4, y = (c - 0.5) g3 + (r - 0.5) g1 + g5.
// Replaces an existing file only on success; returns false when the file
// cannot be written.
bool writeWorldFile(const QString &path, const std::array<double, 6> &georeference);
