#include "js/Project.h"

#include "align/BundleAdjustment.h"
#include "align/HolBundleAdjustmentOptions.h"
#include "align/pairs/MixedPairSelector.h"
#include "align/pairs/PairwisePairSelector.h"
#include "align/pairs/PreemptivePairSelector.h"
#include "align/pairs/TelemetryPairSelector.h"
#include "js/JsBundle.h"
#include "js/ScriptEnums.h"
#include "js/ScriptErrors.h"
#include "js/ScriptOptions.h"
#include "js/ScriptProgress.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"

#include <QDebug>
#include <QMessageLogger>

#include <climits>
#include <optional>

namespace Holmvaren::js {

namespace {

std::shared_ptr<AbstractPairSelector> pairSelector(PairSelection selection)
{
    switch (selection) {
    case PairSelection::All:
        return std::make_shared<PairwisePairSelector>();
    case PairSelection::Generic:
        return std::make_shared<PreemptivePairSelector>();
    case PairSelection::Telemetry:
        return std::make_shared<TelemetryPairSelector>();
    case PairSelection::Mixed:
        break;
    }
    return std::make_shared<MixedPairSelector>();
}

void setFlyHeight(AbstractPairSelector &selector, double height)
{
    if (auto *telemetry = dynamic_cast<TelemetryPairSelector *>(&selector))
        telemetry->setFlyHeight(height);
    else if (auto *mixed = dynamic_cast<MixedPairSelector *>(&selector))
        mixed->setFlyHeight(height);
}

// Reads the keys of options in their order into settings; false after the
// first bad key was raised (settings are then incomplete).
bool readAlignmentOptions(const QObject *method, const QJSValue &options, HolBundleAdjustmentOptions &settings)
{
    ScriptOptions reader(method, options);
    std::optional<int> mode, selection, level;
    std::optional<double> flyHeight, maxFeatures, maxThreads;
    reader.read(QStringLiteral("mode"), mode, QMetaEnum::fromType<BundleAdjustmentMode>());
    reader.read(QStringLiteral("pairSelection"), selection, QMetaEnum::fromType<PairSelection>());
    reader.read(QStringLiteral("flyHeight"), flyHeight, NumberBounds(0.0));
    NumberBounds count(1.0);
    count.maximum = INT_MAX;
    reader.read(QStringLiteral("maxFeatures"), maxFeatures, count);
    reader.read(QStringLiteral("maxThreads"), maxThreads, count);
    reader.read(QStringLiteral("featuresLevel"), level, QMetaEnum::fromType<FeaturesLevel>());
    if (!reader.ok())
        return false;

    if (mode) {
        const auto chosen = static_cast<BundleAdjustmentMode>(*mode);
        settings.globalSfm = chosen != BundleAdjustmentMode::Incremental;
        settings.incrementalSfm = chosen != BundleAdjustmentMode::Global;
    }
    if (selection)
        settings.pairSelector = pairSelector(static_cast<PairSelection>(*selection));
    if (flyHeight)
        setFlyHeight(*settings.pairSelector, *flyHeight);
    if (maxFeatures)
        settings.maxFeatures = static_cast<int>(*maxFeatures);
    if (maxThreads)
        settings.maxThreads = static_cast<std::int64_t>(static_cast<int>(*maxThreads));
    if (level)
        settings.featuresLevel = *level;
    return true;
}

void runAlignment(const std::shared_ptr<HolmvarenImageSet> &imageSet, const HolBundleAdjustmentOptions &options,
                  Approximator::Proxy &proxy)
{
    BundleAdjustment driver(imageSet);
    driver.runAndReport(options, proxy);
}

} // namespace

void Project::setAlignmentRunner(AlignmentRunner runner)
{
    mAlignmentRunner = runner ? std::move(runner) : AlignmentRunner(runAlignment);
}

QJSValue Project::bundleAdjustment()
{
    return bundleAdjustment(QJSValue());
}

QJSValue Project::bundleAdjustment(const QJSValue &options)
{
    return guarded(this, [&]() -> QJSValue {
        HolBundleAdjustmentOptions settings;
        settings.telemetryOrientation = HolBundleAdjustmentOptions::No;
        settings.pairSelector = std::make_shared<MixedPairSelector>();
        if (!readAlignmentOptions(this, options, settings))
            return QJSValue();

        ScriptProgress progress;
        // Statuses go to a debug record without source file, which the
        // program's message handler does not print.
        connect(&progress.proxy, &Approximator::Base::statusChanged, this, [](bool, const QString &status) {
            QMessageLogger().debug() << "operator()" << "Status:" << status;
        });
        const auto project = lock();
        if (!project)
            return QJSValue();
        mAlignmentRunner(project->imageSet(), settings, progress.proxy);

        QJSEngine *engine = qjsEngine(this);
        return engine ? engine->newQObject(new JsBundle(lock()->imageSet()->bundle())) : QJSValue();
    });
}

} // namespace Holmvaren::js
