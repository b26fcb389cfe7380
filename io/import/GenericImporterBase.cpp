#include "io/import/GenericImporterBase.h"

#include <QtGlobal>

#include <algorithm>

namespace {

constexpr const char *Context = "GenericImporterBase";

struct LocalCsSettings
{
    CsHandler csHandler;
};

struct FixedOperationSettings
{
    HolmvarenCRS::Operation operation;
    HolmvarenCRS targetCrs;
};

struct AutodetectionSettingsBase
{
    HolmvarenCRS sourceCrs;
    HolmvarenCRS::Operation::ListContext listContext;
    GenericImporterBase::GridFilter gridFilter;
};

struct UTMZoneAutodetectionSettings : AutodetectionSettingsBase
{
    HolmvarenCRS::UTMZone::Group utmZoneGroup;
};

struct OperationAutodetectionSettings : AutodetectionSettingsBase
{
    HolmvarenCRS targetCrs;
};

template <typename Record>
const Record *settingsAs(const std::unique_ptr<GenericImporterBase::Settings> &settings)
{
    return dynamic_cast<const Record *>(settings.get());
}

template <typename Record>
std::unique_ptr<GenericImporterBase::Settings> makeSettings(Record record)
{
    return std::make_unique<GenericImporterBase::SettingsTpl<Record>>(std::move(record));
}

// Whether every name of the filter is among the operation's grids.
bool usesAllGrids(const HolmvarenCRS::Operation &operation, const GenericImporterBase::GridFilter &filter)
{
    std::set<QString> names;
    for (const auto &grid : operation.grids())
        names.insert(grid.name());
    return std::includes(names.begin(), names.end(), filter.begin(), filter.end());
}

} // namespace

GenericImporterBase::MissingGridFileException::MissingGridFileException(const QStringList &missingGrids)
    : tr_exception(Context, QT_TRANSLATE_NOOP("GenericImporterBase", "missing_grid_file"))
    , mMissingGrids(missingGrids)
{
}

GenericImporterBase::GenericImporterBase() = default;

GenericImporterBase::~GenericImporterBase() = default;

void GenericImporterBase::setLocalCsSettings(const CsHandler &handler)
{
    replaceSettings(makeSettings(LocalCsSettings{CsHandler(handler)}));
}

void GenericImporterBase::setFixedOperationSettings(const HolmvarenCRS::Operation &operation,
                                                    const HolmvarenCRS &targetCrs)
{
    replaceSettings(makeSettings(FixedOperationSettings{operation, targetCrs}));
}

void GenericImporterBase::setUtmZoneAutodetectionSettings(const HolmvarenCRS &sourceCrs,
                                                          const HolmvarenCRS::UTMZone::Group &group,
                                                          const HolmvarenCRS::Operation::ListContext &context,
                                                          const GridFilter &gridFilter)
{
    replaceSettings(makeSettings(UTMZoneAutodetectionSettings{{sourceCrs, context, gridFilter}, group}));
}

void GenericImporterBase::setOperationAutodetectionSettings(const HolmvarenCRS &sourceCrs,
                                                            const HolmvarenCRS &targetCrs,
                                                            const HolmvarenCRS::Operation::ListContext &context,
                                                            const GridFilter &gridFilter)
{
    replaceSettings(makeSettings(OperationAutodetectionSettings{{sourceCrs, context, gridFilter}, targetCrs}));
}

void GenericImporterBase::replaceSettings(std::unique_ptr<Settings> settings)
{
    mSettings = std::move(settings);
    updateGrids();
}

void GenericImporterBase::updateGrids()
{
    mGrids.clear();
    if (const auto *fixed = settingsAs<FixedOperationSettings>(mSettings))
        mGrids = fixed->operation.grids();
    settingsChanged();
}

HolmvarenCRS GenericImporterBase::sourceCrs() const
{
    if (const auto *detection = settingsAs<AutodetectionSettingsBase>(mSettings))
        return detection->sourceCrs;
    if (const auto *fixed = settingsAs<FixedOperationSettings>(mSettings))
        return fixed->operation.sourceCrs();
    return HolmvarenCRS();
}

HolmvarenCRS GenericImporterBase::targetCrs() const
{
    if (const auto *detection = settingsAs<OperationAutodetectionSettings>(mSettings))
        return detection->targetCrs;
    if (const auto *fixed = settingsAs<FixedOperationSettings>(mSettings))
        return fixed->targetCrs;
    return HolmvarenCRS();
}

bool GenericImporterBase::hasSourceCrs() const
{
    return sourceCrs().isValid();
}

bool GenericImporterBase::isSourceGeographic() const
{
    const HolmvarenCRS crs = sourceCrs();
    return crs.isValid() && crs.isGeographic();
}

bool GenericImporterBase::isSourceProjected() const
{
    const HolmvarenCRS crs = sourceCrs();
    return crs.isValid() && crs.isProjected();
}

bool GenericImporterBase::hasTargetCrs() const
{
    if (const auto *utm = settingsAs<UTMZoneAutodetectionSettings>(mSettings))
        return !utm->utmZoneGroup.identifier().isEmpty();
    return targetCrs().isValid();
}

bool GenericImporterBase::isTargetGeographic() const
{
    if (settingsAs<UTMZoneAutodetectionSettings>(mSettings))
        return false;
    const HolmvarenCRS crs = targetCrs();
    return crs.isValid() && crs.isGeographic();
}

bool GenericImporterBase::isTargetProjected() const
{
    if (const auto *utm = settingsAs<UTMZoneAutodetectionSettings>(mSettings))
        return !utm->utmZoneGroup.identifier().isEmpty();
    const HolmvarenCRS crs = targetCrs();
    return crs.isValid() && crs.isProjected();
}

bool GenericImporterBase::isFixedOperationValid() const
{
    if (const auto *fixed = settingsAs<FixedOperationSettings>(mSettings))
        return fixed->operation.isValid();
    return true;
}

bool GenericImporterBase::hasLocalCsSettings() const
{
    return settingsAs<LocalCsSettings>(mSettings) != nullptr;
}

GenericImporterBase::GridList &GenericImporterBase::refreshGrids()
{
    for (auto &grid : mGrids)
        grid.refresh();
    return mGrids;
}

HolmvarenCRS::Area GenericImporterBase::dataArea(const HolmvarenCRS &) const
{
    return HolmvarenCRS::Area();
}

GenericImporterBase::ImportHandlers GenericImporterBase::resolveOperation(const AreaCollector &collector) const
{
    if (!mSettings)
        return ImportHandlers();
    if (const auto *local = settingsAs<LocalCsSettings>(mSettings))
        return ImportHandlers{HolmvarenCRS::Operation(), HolmvarenCRS(),
                              std::make_shared<CsHandler>(local->csHandler.normalized())};
    if (const auto *fixed = settingsAs<FixedOperationSettings>(mSettings))
        return accept(fixed->operation, fixed->targetCrs);

    const auto *detection = settingsAs<AutodetectionSettingsBase>(mSettings);
    if (!detection)
        return ImportHandlers();
    const auto *utm = settingsAs<UTMZoneAutodetectionSettings>(mSettings);
    const auto *byTarget = settingsAs<OperationAutodetectionSettings>(mSettings);
    if (!detection->sourceCrs.isValid())
        throw tr_exception(Context, QT_TRANSLATE_NOOP("GenericImporterBase", "missing_source_crs"));
    if (byTarget && !byTarget->targetCrs.isValid())
        throw tr_exception(Context, QT_TRANSLATE_NOOP("GenericImporterBase", "missing_target_crs"));

    HolmvarenCRS::Area::Builder builder(detection->sourceCrs, true);
    const HolmvarenCRS::Area area = collector(builder) ? builder.build() : HolmvarenCRS::Area();

    HolmvarenCRS target;
    if (utm) {
        if (!area.isValid())
            throw tr_exception(Context, QT_TRANSLATE_NOOP("GenericImporterBase", "area_detection_empty_result"));
        target = utm->utmZoneGroup.detect(area);
        if (!target.isValid())
            throw tr_exception(Context, QT_TRANSLATE_NOOP("GenericImporterBase", "utm_zone_not_found"));
    } else {
        target = byTarget->targetCrs;
    }

    HolmvarenCRS::Operation::ListContext context(detection->listContext);
    context.setIgnoreGridAvailability(true);
    context.setAllowBallpark(true);
    if (area.isValid())
        context.setArea(area);
    const auto candidates = HolmvarenCRS::Operation::list(detection->sourceCrs, target, context);
    if (candidates.empty())
        throw tr_exception(Context, QT_TRANSLATE_NOOP("GenericImporterBase", "no_operations_found"));

    const auto chosen = std::find_if(candidates.begin(), candidates.end(), [&](const HolmvarenCRS::Operation &op) {
        return detection->gridFilter.empty() || usesAllGrids(op, detection->gridFilter);
    });
    if (chosen == candidates.end())
        throw tr_exception(Context, QT_TRANSLATE_NOOP("GenericImporterBase", "no_operations_after_filter"));
    return accept(*chosen, target);
}

std::optional<GenericImporterBase::ImportHandlers> GenericImporterBase::beginImport(const AreaCollector &collector,
                                                                                 HolmvarenCRS *crs) const
{
    ImportHandlers handlers = resolveOperation(collector);
    if (!(handlers.operation.isValid() && handlers.targetCrs.isValid()) && !hasLocalCsSettings())
        return std::nullopt;
    if (crs)
        *crs = handlers.targetCrs;
    return handlers;
}

GenericImporterBase::ImportHandlers GenericImporterBase::accept(const HolmvarenCRS::Operation &operation,
                                                                const HolmvarenCRS &target) const
{
    if (!operation.isValid())
        throw tr_exception(Context, QT_TRANSLATE_NOOP("GenericImporterBase", "invalid_operation"));
    mGrids = operation.grids();
    QStringList missing;
    for (const auto &grid : mGrids)
        if (!grid.isAvailable())
            missing.append(grid.name());
    if (!missing.isEmpty())
        throw MissingGridFileException(missing);
    if (!target.isValid())
        throw tr_exception(Context, QT_TRANSLATE_NOOP("GenericImporterBase", "invalid_target_crs"));
    const CsHandler handler(target, CsHandler::defaultHandler());
    return ImportHandlers{operation, target, std::make_shared<CsHandler>(handler.normalized())};
}
