#include "app/services/HolOptions.h"

#include "core/CudaRuntime.h"
#include "crs/CsHandler.h"
#include "crs/UnitTables.h"

#include <QSettings>
#include <QThread>
#include <QUuid>

namespace {

const QString kClientIdKey = QStringLiteral("settings/General/ClientID");
const QString kGpuGroup = QStringLiteral("settings/GPUs");

quint32 readColor(const QSettings &settings, const QString &key, quint32 current)
{
    bool ok = false;
    const quint32 value = settings.value(key, current).toUInt(&ok);
    return ok ? value : 0u;
}

double unitFactor(const QString &symbol)
{
    for (const UnitTableEntry &entry : linearUnitTable()) {
        if (entry.symbol == symbol)
            return entry.factor;
    }
    return 0.0;
}

} // namespace

HolOptions::HolOptions()
    : clientId(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , bundleAdjustmentMaxThreads(QThread::idealThreadCount())
    , reconstructionMaxThreads(QThread::idealThreadCount())
{
}

HolOptions &HolOptions::instance()
{
    static HolOptions options = [] {
        HolOptions loaded;
        loaded.load();
        return loaded;
    }();
    return options;
}

void HolOptions::load()
{
    QSettings settings;
    load(settings);
}

void HolOptions::load(QSettings &settings)
{
    autosave = settings.value(QStringLiteral("settings/General/Autosave"), autosave).toBool();
    usageReporting = settings.value(QStringLiteral("settings/General/UsageReporting"), usageReporting).toBool();
    clientId = settings.value(kClientIdKey, clientId).toString();
    if (!settings.contains(kClientIdKey))
        settings.setValue(kClientIdKey, clientId);

    settings.beginGroup(kGpuGroup);
    const QStringList keys = settings.childGroups();
    settings.endGroup();
    for (const QString &key : keys) {
        Gpu &gpu = gpus[key];
        gpu.displayName = settings.value(QStringLiteral("%1/%2/DisplayName").arg(kGpuGroup, key), QString()).toString();
        gpu.enabled = settings.value(QStringLiteral("%1/%2/Enabled").arg(kGpuGroup, key), true).toBool();
    }

    bundleAdjustmentMaxThreads =
        settings.value(QStringLiteral("settings/BundleAdjustment/MaxThreads"), bundleAdjustmentMaxThreads).toInt();
    bundleAdjustmentMaxFeatures =
        settings.value(QStringLiteral("settings/BundleAdjustment/MaxFeatures"), bundleAdjustmentMaxFeatures).toInt();
    bundleAdjustmentDetectLevel =
        settings.value(QStringLiteral("settings/BundleAdjustment/DetectLevel"), bundleAdjustmentDetectLevel).toInt();
    reconstructionMaxThreads =
        settings.value(QStringLiteral("settings/Reconstruction/MaxThreads"), reconstructionMaxThreads).toInt();
    decimalPlacesCad = settings.value(QStringLiteral("settings/DecimalPlaces/CAD"), decimalPlacesCad).toInt();
    cadAutoSnapshotEnabled =
        settings.value(QStringLiteral("settings/CAD/AutoSnapshot/Enabled"), cadAutoSnapshotEnabled).toBool();
    cadAutoSnapshotInterval =
        settings.value(QStringLiteral("settings/CAD/AutoSnapshot/Interval"), cadAutoSnapshotInterval).toInt();

    background.color = readColor(settings, QStringLiteral("settings/Colors/BackgroundColor"), background.color);
    background.horizonEnabled =
        settings.value(QStringLiteral("settings/Colors/HorizonEnabled"), background.horizonEnabled).toBool();
    const int horizon = settings.value(QStringLiteral("settings/Colors/HorizonType"), int(background.horizonType)).toInt();
    background.horizonType = horizon == Background::Dusk ? Background::Dusk : Background::Daylight;

    contoursMainColor = readColor(settings, QStringLiteral("settings/Colors/ContoursMain"), contoursMainColor);
    contoursIntermediateColor =
        readColor(settings, QStringLiteral("settings/Colors/ContoursIntermediate"), contoursIntermediateColor);
    profilesLongitudinalColor =
        readColor(settings, QStringLiteral("settings/Colors/ProfilesLongitudinal"), profilesLongitudinalColor);
    profilesTransverseColor =
        readColor(settings, QStringLiteral("settings/Colors/ProfilesTransverse"), profilesTransverseColor);
}

void HolOptions::save() const
{
    QSettings settings;
    save(settings);
}

void HolOptions::save(QSettings &settings) const
{
    settings.setValue(QStringLiteral("settings/General/Autosave"), autosave);
    settings.setValue(QStringLiteral("settings/General/UsageReporting"), usageReporting);
    settings.setValue(kClientIdKey, clientId);
    for (const auto &[key, gpu] : gpus) {
        settings.setValue(QStringLiteral("%1/%2/DisplayName").arg(kGpuGroup, key), gpu.displayName);
        settings.setValue(QStringLiteral("%1/%2/Enabled").arg(kGpuGroup, key), gpu.enabled);
    }
    settings.setValue(QStringLiteral("settings/BundleAdjustment/MaxThreads"), bundleAdjustmentMaxThreads);
    settings.setValue(QStringLiteral("settings/BundleAdjustment/MaxFeatures"), bundleAdjustmentMaxFeatures);
    settings.setValue(QStringLiteral("settings/BundleAdjustment/DetectLevel"), bundleAdjustmentDetectLevel);
    settings.setValue(QStringLiteral("settings/Reconstruction/MaxThreads"), reconstructionMaxThreads);
    settings.setValue(QStringLiteral("settings/DecimalPlaces/CAD"), decimalPlacesCad);
    settings.setValue(QStringLiteral("settings/CAD/AutoSnapshot/Enabled"), cadAutoSnapshotEnabled);
    settings.setValue(QStringLiteral("settings/CAD/AutoSnapshot/Interval"), cadAutoSnapshotInterval);
    settings.setValue(QStringLiteral("settings/Colors/BackgroundColor"), background.color);
    settings.setValue(QStringLiteral("settings/Colors/HorizonEnabled"), background.horizonEnabled);
    settings.setValue(QStringLiteral("settings/Colors/HorizonType"), int(background.horizonType));
    settings.setValue(QStringLiteral("settings/Colors/ContoursMain"), contoursMainColor);
    settings.setValue(QStringLiteral("settings/Colors/ContoursIntermediate"), contoursIntermediateColor);
    settings.setValue(QStringLiteral("settings/Colors/ProfilesLongitudinal"), profilesLongitudinalColor);
    settings.setValue(QStringLiteral("settings/Colors/ProfilesTransverse"), profilesTransverseColor);
}

std::vector<int> HolOptions::enabledGpus() const
{
    return enabledGpus(SysUtils::cudaRuntime());
}

std::vector<int> HolOptions::enabledGpus(const SysUtils::CudaRuntime &runtime) const
{
    std::vector<int> result;
    for (int device : SysUtils::cudaDeviceIndices(runtime)) {
        const auto found = gpus.find(SysUtils::cudaDeviceKey(runtime, device));
        if (found == gpus.end() || found->second.enabled)
            result.push_back(device);
    }
    return result;
}

HolOptions::Unit HolOptions::loadUnits()
{
    QSettings settings;
    const bool imperial =
        settings.value(QStringLiteral("unit_system")).toString().compare(QLatin1String("IMPERIAL"), Qt::CaseInsensitive) == 0;
    bool ok = false;
    double factor = settings.value(QStringLiteral("unit_conversion")).toDouble(&ok);
    if (!ok)
        factor = 0.0;
    Unit unit;
    if (imperial && factor > 0.0) {
        unit.system = Unit::Imperial;
        unit.conversion = factor;
    }
    return unit;
}

const HolOptions::Unit &HolOptions::units()
{
    static const Unit unit = loadUnits();
    return unit;
}

void HolOptions::saveUnits(const Unit &unit)
{
    QSettings settings;
    settings.setValue(QStringLiteral("unit_system"),
                      unit.system == Unit::Imperial ? QStringLiteral("IMPERIAL") : QStringLiteral("METRIC"));
    settings.setValue(QStringLiteral("unit_conversion"), unit.conversion);
}

QString HolOptions::unitName(const Unit &unit)
{
    if (unit.system != Unit::Imperial)
        return QStringLiteral("m");
    if (unit.conversion == unitFactor(QStringLiteral("ft")))
        return QStringLiteral("ft");
    if (unit.conversion == unitFactor(QStringLiteral("ftUS")))
        return QStringLiteral("ftUS");
    return QStringLiteral("ft*");
}

const CsHandler &HolOptions::unitsHandler()
{
    static const CsHandler handler(unitName(units()), units().conversion);
    return handler;
}
