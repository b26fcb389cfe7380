#include "align/Regions.h"

#include "camera/FeatureFileNames.h"

Regions::Regions(const Bundle *bundle, const mvg::features::Regions &regionType, const QDir &featuresDir)
    : mBundle(bundle), mFeaturesDir(featuresDir)
{
    region_type_.reset(regionType.EmptyClone());
}

void Regions::loadViews(const std::set<unsigned long> &viewIds)
{
    for (unsigned long id : viewIds) {
        const FeatureFilePaths paths = featureFilePaths(*mBundle, mFeaturesDir, id);
        std::shared_ptr<mvg::features::Regions> loaded(region_type_->EmptyClone());
        if (loaded->Load(paths.features.toStdString(), paths.descriptors.toStdString()))
            cache_[mvg::IndexT(id)] = std::move(loaded);
    }
}
