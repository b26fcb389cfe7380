#pragma once

#include "tests/align/PairSelectionTestSupport.h"

#include "camera/mvg/features/FeatureFiles.h"

#include <QDir>

#include <set>
#include <utility>
#include <vector>

namespace pairtest {

// Ground points (z between 0 and 8 m) with a random descriptor each.
struct SyntheticGround
{
    std::vector<Eigen::Vector3d> points;
    std::vector<mvg::features::SiftDescriptor> descriptors;
};

SyntheticGround makeGround(double xMin, double xMax, double yMin, double yMax, std::size_t count, unsigned seed);

// Writes every view's feature files into the set's feature folder: the
// ground points its pose prior (taken as the truth) sees, with 0.3 px of
// position noise and descriptors jittered by up to 3. False when a file
// cannot be written.
bool writeFeatures(const HolmvarenImageSet &set, const SyntheticGround &ground, unsigned seed);

// A nadir grid at 100 m of strips x shots views, 400 x 300 pixels with a
// focal length of 400 (footprints 100 x 75 m), 30 m apart along a strip and
// 45 m between strips; view ids strip * shots + shot.
std::vector<ViewSpec> nadirGrid(int strips, int shots);
// Ground points covering a grid of nadirGrid with margins, about 400 per view.
SyntheticGround groundUnder(const std::vector<ViewSpec> &grid, unsigned seed);

// The pairs of a nadir grid whose ground footprints (at the mean ground
// height) overlap by at least fraction of a footprint, smaller id first.
std::set<std::pair<unsigned long, unsigned long>> overlappingPairs(const HolmvarenImageSet &set,
                                                                    const std::vector<ViewSpec> &grid,
                                                                    double fraction);

} // namespace pairtest
