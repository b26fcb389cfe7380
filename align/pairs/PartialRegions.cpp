#include "align/pairs/PartialRegions.h"

#include "align/BinFeatureExtractorFilter.h"
#include "camera/FeatureFileNames.h"
#include "core/Approximator.h"
#include "core/ProjectFolders.h"
#include "model/HolmvarenImageSet.h"

#include <QDebug>

#include <tbb/parallel_pipeline.h>

#include <limits>
#include <stdexcept>

namespace pairs {

namespace {

struct ProcessingItem
{
    unsigned long viewId = 0;
    std::unique_ptr<mvg::features::Regions> regions;
};
using ItemPtr = std::shared_ptr<ProcessingItem>;

constexpr std::size_t kItemsInFlight = 8;

} // namespace

QDir featureFolder(const HolmvarenImageSet &imageSet)
{
    const QString base = projectWorkingBasePath(imageSet.directory());
    if (base.isEmpty())
        throw std::invalid_argument("The image set's folder is not absolute, so it holds no features");
    return QDir(projectTempFilePath(QDir(base), QStringLiteral("bundle/features")));
}

PartialRegions loadPartialRegions(const HolmvarenImageSet *imageSet, const QDir &featuresFolder,
                                  const std::set<unsigned long> &viewIds, std::size_t maxFeatures,
                                  Approximator::Proxy *proxy)
{
    const std::shared_ptr<Bundle> bundle = imageSet->sharedBundle();
    const RegionsLoadContext context{bundle.get(), featuresFolder, nullptr};
    const auto limit = std::int64_t(std::min<std::size_t>(maxFeatures, std::numeric_limits<std::int64_t>::max()));
    PartialRegions result;
    auto next = viewIds.begin();

    tbb::parallel_pipeline(
        kItemsInFlight,
        tbb::make_filter<void, ItemPtr>(
            tbb::filter_mode::serial_in_order,
            [&](tbb::flow_control &control) -> ItemPtr {
                if (proxy)
                    proxy->checkPoint();
                for (; next != viewIds.end(); ++next) {
                    const unsigned long id = *next;
                    // A damaged file fails only its own view (the loader checks sizes and counts).
                    auto regions = loadViewRegions(context, id);
                    if (regions) {
                        ++next;
                        auto item = std::make_shared<ProcessingItem>();
                        item->viewId = id;
                        item->regions = std::move(regions);
                        return item;
                    }
                    qDebug().noquote() << "Failed to load features for view" << id << "at"
                             << featureFilePaths(*bundle, context.featuresFolder, id).features;
                }
                control.stop();
                return nullptr;
            }) &
            tbb::make_filter<ItemPtr, ItemPtr>(tbb::filter_mode::parallel,
                                               [&](ItemPtr item) {
                                                   BinFeatureExtractorFilter(limit).filter(item->regions);
                                                   return item;
                                               }) &
            tbb::make_filter<ItemPtr, void>(tbb::filter_mode::serial_out_of_order, [&](const ItemPtr &item) {
                if (item->regions && item->regions->RegionCount() > 0)
                    result[item->viewId] = std::shared_ptr<mvg::features::Regions>(std::move(item->regions));
            }));

    if (proxy)
        proxy->finish();
    return result;
}

std::shared_ptr<InMemorySiftRegionsProvider> makeRegionsProvider(const PartialRegions &regions)
{
    auto provider = std::make_shared<InMemorySiftRegionsProvider>();
    if (regions.empty())
        return provider;
    provider->setRegionsType(std::unique_ptr<mvg::features::Regions>(regions.begin()->second->EmptyClone()));
    for (const auto &[id, viewRegions] : regions)
        if (viewRegions->RegionCount() > 0)
            provider->set(mvg::IndexT(id), viewRegions);
    return provider;
}

} // namespace pairs
