#pragma once

#include "camera/mvg/features/FeatureFiles.h"
#include "camera/mvg/features/Regions.h"
#include "camera/mvg/features/SIOPointFeature.h"

#include <array>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace mvg::features {

// Regions with descriptors of L numbers of type T. The SIFT regions of the
// alignment are Scalar_Regions<SIOPointFeature, unsigned char, 128>, the one
// instantiation that has files (FeatureFiles.h).
template <typename FeatureT, typename T, std::size_t L>
class Scalar_Regions : public Regions
{
public:
    using FeatureType = FeatureT;
    using DescriptorT = std::array<T, L>;
    using FeatsT = std::vector<FeatureT>;
    using DescsT = std::vector<DescriptorT>;
    using bin_type = T;
    static constexpr bool IsSift =
        std::is_same<FeatureT, SIOPointFeature>::value && std::is_same<T, unsigned char>::value && L == 128;

    bool IsScalar() const override { return true; }
    bool IsBinary() const override { return false; }
    std::string Type_id() const override { return typeid(T).name(); }
    std::size_t DescriptorLength() const override { return L; }

    std::size_t RegionCount() const override { return mFeatures.size(); }
    const void *DescriptorRawData() const override { return mDescriptors.data(); }
    Eigen::Vector2d GetRegionPosition(std::size_t i) const override
    {
        return mFeatures[i].coords().template cast<double>();
    }

    const FeatsT &Features() const { return mFeatures; }
    FeatsT &Features() { return mFeatures; }
    const DescsT &Descriptors() const { return mDescriptors; }
    DescsT &Descriptors() { return mDescriptors; }

    Regions *EmptyClone() const override { return new Scalar_Regions; }
    void CopyRegion(std::size_t i, Regions *target) const override
    {
        auto *typed = static_cast<Scalar_Regions *>(target);
        typed->mFeatures.push_back(mFeatures[i]);
        typed->mDescriptors.push_back(mDescriptors[i]);
    }

    // Only SIFT regions have files; the operations fail for other types.
    bool Save(const std::string &featurePath, const std::string &descriptorPath) const override
    {
        if constexpr (IsSift) {
            const bool featuresWritten = writeFeatureFile(featurePath, mFeatures);
            const bool descriptorsWritten = writeDescriptorFile(descriptorPath, mDescriptors);
            return featuresWritten && descriptorsWritten;
        }
        return false;
    }

    bool Load(const std::string &featurePath, const std::string &descriptorPath) override
    {
        if constexpr (IsSift) {
            const bool featuresRead = readFeatureFile(featurePath, mFeatures);
            const bool descriptorsRead = readDescriptorFile(descriptorPath, mDescriptors);
            if (featuresRead && descriptorsRead && mFeatures.size() == mDescriptors.size())
                return true;
        }
        mFeatures.clear();
        mDescriptors.clear();
        return false;
    }

    bool LoadFeatures(const std::string &featurePath) override
    {
        if constexpr (IsSift)
            return readFeatureFile(featurePath, mFeatures);
        return false;
    }

private:
    FeatsT mFeatures;
    DescsT mDescriptors;
};

using SIFT_Regions = Scalar_Regions<SIOPointFeature, unsigned char, 128>;

} // namespace mvg::features
