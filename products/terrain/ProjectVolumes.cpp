#include "products/terrain/ProjectVolumes.h"

#include "model/HolmvarenProject.h"

std::vector<HolmvarenVolume::Ptr> calculateVolume(HolmvarenProject &project, const HolmvarenMesh::Ptr &first,
                                                  const HolmvarenMesh::Ptr &second, Approximator::Proxy &progress)
{
    auto volumes = HolVolumeCalculation::calculate(first, second, progress);
    project.addVolumes(volumes);
    return volumes;
}

std::vector<HolmvarenVolume::Ptr> calculateVolume(HolmvarenProject &project, const HolmvarenMesh::Ptr &first,
                                                  const HolmvarenMesh::Ptr &second,
                                                  const std::vector<HolVolumeCalculation::NamedPolygon> &perimeters,
                                                  Approximator::Proxy &progress)
{
    auto volumes = HolVolumeCalculation::calculateVolume(first, second, perimeters, progress);
    project.addVolumes(volumes);
    return volumes;
}
