#include "camera/FeatureFileNames.h"

#include <QFileInfo>

QString featureFileStem(const Bundle &bundle, Bundle::Id viewId)
{
    const QString base = QFileInfo(bundle.views.at(viewId).image_path).completeBaseName();
    for (const auto &[id, view] : bundle.views)
        if (id != viewId && QFileInfo(view.image_path).completeBaseName() == base)
            return QStringLiteral("%1_%2").arg(base).arg(viewId);
    return base;
}

FeatureFilePaths featureFilePaths(const Bundle &bundle, const QDir &folder, Bundle::Id viewId)
{
    const QString stem = featureFileStem(bundle, viewId);
    return {folder.filePath(QStringLiteral("%1.feat").arg(stem)), folder.filePath(QStringLiteral("%1.desc").arg(stem))};
}

std::unique_ptr<mvg::features::SIFT_Regions> loadViewRegions(const RegionsLoadContext &context, Bundle::Id viewId)
{
    const FeatureFilePaths paths = featureFilePaths(*context.bundle, context.featuresFolder, viewId);
    auto regions = std::make_unique<mvg::features::SIFT_Regions>();
    if (context.statistics)
        ++context.statistics->attempts;
    if (!regions->Load(paths.features.toStdString(), paths.descriptors.toStdString()))
        return nullptr;
    if (context.statistics) {
        ++context.statistics->loaded;
        context.statistics->loadedViews.insert(viewId);
    }
    return regions;
}
