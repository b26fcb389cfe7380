#pragma once

#include <Eigen/Core>

#include <cstddef>
#include <memory>
#include <string>

namespace mvg::features {

// The keypoints of one image with one descriptor each (index k of one
// belongs to index k of the other). Read-only once shared.
class Regions
{
public:
    virtual ~Regions() = default;

    // True when descriptors are vectors of numbers compared by L2 distance.
    virtual bool IsScalar() const = 0;
    // True when descriptors are bit strings compared by Hamming distance.
    virtual bool IsBinary() const = 0;
    // Returns the run-time type name of one descriptor element.
    virtual std::string Type_id() const = 0;
    // Returns the number of elements of one descriptor.
    virtual std::size_t DescriptorLength() const = 0;

    virtual std::size_t RegionCount() const = 0;
    // Returns the descriptors as one row-major block of RegionCount() rows.
    virtual const void *DescriptorRawData() const = 0;
    virtual Eigen::Vector2d GetRegionPosition(std::size_t i) const = 0;

    // Returns a new, empty object of the same type, owned by the caller.
    virtual Regions *EmptyClone() const = 0;
    // Appends region i (keypoint and descriptor) to target, which has this type.
    virtual void CopyRegion(std::size_t i, Regions *target) const = 0;

    // Writes the feature file and then the descriptor file; true when both were written.
    virtual bool Save(const std::string &featurePath, const std::string &descriptorPath) const = 0;
    // Replaces keypoints and descriptors by the files' contents; false (and
    // empty) when either file is missing, damaged or the counts differ.
    virtual bool Load(const std::string &featurePath, const std::string &descriptorPath) = 0;
    // Replaces only the keypoints; false (and empty) when the file is missing or damaged.
    virtual bool LoadFeatures(const std::string &featurePath) = 0;
};

} // namespace mvg::features
