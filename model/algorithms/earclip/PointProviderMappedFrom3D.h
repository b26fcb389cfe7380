#pragma once

#include "model/algorithms/earclip/PointProviders.h"
#include "model/algorithms/earclip/Triangulation.h"

#include <cstddef>
#include <vector>

namespace algorithms::earclip {

// The points of a 3-D provider expressed in the 2-D frame of their fitted plane, as a 2-D
// section provider of floats. Built completely by its constructor; keeps no reference to
// the provider it was made from. T is the scalar type of the 3-D input (float or double).
template<typename T>
class PointProviderMappedFrom3D : public PointSectionProvider2DGeneric<SectionList>
{
public:
    // Sections as the provider's section ends cut them; the indices stay the provider's.
    explicit PointProviderMappedFrom3D(const PointSectionProvider3DInterface<T> &provider);
    // Rings traced from the provider's edges; indexMap() maps section points back.
    explicit PointProviderMappedFrom3D(const PointEdgeProvider3DInterface<T> &provider);
    // The base points at this object's own sections, so it is never copied.
    PointProviderMappedFrom3D(const PointProviderMappedFrom3D &) = delete;
    PointProviderMappedFrom3D &operator=(const PointProviderMappedFrom3D &) = delete;

    const SectionList &sections() const { return mSections; }
    // Empty, or per concatenated section point the index of its point in the 3-D provider.
    const std::vector<std::size_t> &indexMap() const { return mIndexMap; }

private:
    SectionList mSections;
    std::vector<std::size_t> mIndexMap;
};

extern template class PointProviderMappedFrom3D<float>;
extern template class PointProviderMappedFrom3D<double>;

// Triangulates the mapped sections; the corners are the 3-D provider's point indices.
TriangulationResult triangulate(const PointProviderMappedFrom3D<float> &mapped);
TriangulationResult triangulate(const PointProviderMappedFrom3D<double> &mapped);
TriangulationResult triangulate(const PointSectionProvider3DInterface<float> &provider);
TriangulationResult triangulate(const PointSectionProvider3DInterface<double> &provider);
TriangulationResult triangulate(const PointEdgeProvider3DInterface<float> &provider);
TriangulationResult triangulate(const PointEdgeProvider3DInterface<double> &provider);

} // namespace algorithms::earclip
