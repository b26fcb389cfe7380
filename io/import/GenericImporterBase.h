#pragma once

#include "core/tr_exception.h"
#include "crs/CsHandler.h"
#include "crs/HolmvarenCRS.h"
#include "crs/HolmvarenCRSArea.h"
#include "crs/HolmvarenCRSAreaBuilder.h"
#include "crs/HolmvarenCRSOperation.h"
#include "crs/HolmvarenCRSUTMZone.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// The coordinate settings of an import (local coordinates, a fixed
// operation, or an operation detected for a UTM zone or a given target) and
// their resolution into the operation and coordinate handler that the
// location getters use. The second base of every importer; not a QObject.
// No locks: used by the thread that runs the importer.
class GenericImporterBase
{
public:
    // A grid of the accepted operation is not installed; grids() lists them all.
    class MissingGridFileException : public tr_exception
    {
    public:
        explicit MissingGridFileException(const QStringList &missingGrids);
        // Names of the grids that were not available.
        const QStringList &missingGrids() const { return mMissingGrids; }

    private:
        QStringList mMissingGrids;
    };

    // Polymorphic holder of one settings record; the kind is found by a cast.
    struct Settings
    {
        virtual ~Settings() = default;
    };
    template <typename Record>
    struct SettingsTpl : Settings, Record
    {
        explicit SettingsTpl(Record record)
            : Record(std::move(record))
        {
        }
    };

    // The result of resolveOperation; each member empty (invalid, null) when none.
    struct ImportHandlers
    {
        HolmvarenCRS::Operation operation;
        HolmvarenCRS targetCrs;
        std::shared_ptr<CsHandler> csHandler;
    };

    // Adds every data position, read in the source CRS, to the builder;
    // returns whether at least one was added.
    using AreaCollector = std::function<bool(HolmvarenCRS::Area::Builder &)>;
    using GridList = std::vector<HolmvarenCRS::Operation::Grid>;
    using GridFilter = std::set<QString>;

    // Each setter replaces the settings and runs updateGrids (which calls settingsChanged).
    void setLocalCsSettings(const CsHandler &handler);
    void setFixedOperationSettings(const HolmvarenCRS::Operation &operation, const HolmvarenCRS &targetCrs);
    void setUtmZoneAutodetectionSettings(const HolmvarenCRS &sourceCrs, const HolmvarenCRS::UTMZone::Group &group,
                                         const HolmvarenCRS::Operation::ListContext &context,
                                         const GridFilter &gridFilter);
    void setOperationAutodetectionSettings(const HolmvarenCRS &sourceCrs, const HolmvarenCRS &targetCrs,
                                           const HolmvarenCRS::Operation::ListContext &context,
                                           const GridFilter &gridFilter);

    HolmvarenCRS sourceCrs() const;
    HolmvarenCRS targetCrs() const;
    bool hasSourceCrs() const;
    bool isSourceGeographic() const;
    bool isSourceProjected() const;
    bool hasTargetCrs() const;
    bool isTargetGeographic() const;
    bool isTargetProjected() const;
    bool isFixedOperationValid() const;
    bool hasLocalCsSettings() const;

    // The grids of the last fixed or accepted operation.
    const GridList &grids() const { return mGrids; }
    // Looks every grid up again (availability, address) and returns the list.
    GridList &refreshGrids();

    // Resolves the settings into operation, target and handler. Throws
    // tr_exception (context "GenericImporterBase") or MissingGridFileException;
    // the collector is called only by the autodetection kinds. Replaces
    // grids() when an operation is accepted, also when it then throws.
    ImportHandlers resolveOperation(const AreaCollector &collector) const;

    // Steps 1 to 3 of every import: resolves the operation (exceptions pass
    // on), answers nothing unless it gave a valid operation and target or the
    // settings are local, and stores the target in crs when not null.
    std::optional<ImportHandlers> beginImport(const AreaCollector &collector, HolmvarenCRS *crs) const;

    // The area of the input in crs; the default is the empty area.
    virtual HolmvarenCRS::Area dataArea(const HolmvarenCRS &crs) const;

protected:
    GenericImporterBase();
    // Not virtual: importers are never deleted through this base.
    ~GenericImporterBase();
    GenericImporterBase(const GenericImporterBase &) = delete;
    GenericImporterBase &operator=(const GenericImporterBase &) = delete;

    // Called after every change of the settings; importers emit their signal.
    virtual void settingsChanged() = 0;

private:
    void replaceSettings(std::unique_ptr<Settings> settings);
    void updateGrids();
    ImportHandlers accept(const HolmvarenCRS::Operation &operation, const HolmvarenCRS &target) const;

    std::unique_ptr<Settings> mSettings;
    // Replaced by the const resolution: the selector reads it after an import.
    mutable GridList mGrids;
};
