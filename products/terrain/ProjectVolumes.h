#pragma once

#include "products/terrain/HolVolumeCalculation.h"

#include <vector>

class HolmvarenProject;

// The project's volume commands: the volumes between two surfaces (either may
// be empty when the other is a DSM; the first is the reference) are added to
// the project through addVolumes and returned. Throw std::runtime_error "no
// defined mesh" when no pair of surfaces can be had; nothing is added then.
// Run on the caller's thread (a worker); the project must not change meanwhile.

// One volume per overlapping pair of selected regions of the two surfaces.
std::vector<HolmvarenVolume::Ptr> calculateVolume(HolmvarenProject &project, const HolmvarenMesh::Ptr &first,
                                                  const HolmvarenMesh::Ptr &second, Approximator::Proxy &progress);
// One volume per perimeter polygon, in list order.
std::vector<HolmvarenVolume::Ptr> calculateVolume(HolmvarenProject &project, const HolmvarenMesh::Ptr &first,
                                                  const HolmvarenMesh::Ptr &second,
                                                  const std::vector<HolVolumeCalculation::NamedPolygon> &perimeters,
                                                  Approximator::Proxy &progress);
