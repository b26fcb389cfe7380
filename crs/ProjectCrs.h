#pragma once

#include "crs/HolmvarenCRS.h"

#include <QString>
#include <QStringList>

#include <memory>

class LegacyBufferTable;

// The project's coordinate reference system together with what the project
// file stored for it. A stored WKT or stored legacy codes from which no CRS
// can be rebuilt are kept unchanged, reported as a warning, and written back
// as they were on the next save; choosing a CRS in the program drops them.
class ProjectCrs
{
public:
    ProjectCrs() = default;
    // A CRS chosen in the program; nothing stored is kept.
    explicit ProjectCrs(HolmvarenCRS crs);

    // The CRS in use; empty when the project has none.
    const HolmvarenCRS &crs() const { return mCrs; }
    // True when something stored could not be rebuilt and is kept.
    bool isKeptAsStored() const { return !mKeptWkt.isNull() || mKeptIds || mKeptLegacySystem; }
    // The stored WKT that gave no CRS; null when none.
    const QString &keptWkt() const { return mKeptWkt; }
    // Stored legacy codes that gave no CRS; null when none.
    const std::shared_ptr<HolmvarenCRS::Legacy> &keptIds() const { return mKeptIds; }
    // A stored legacy choice that gave no CRS; null when none.
    const std::shared_ptr<crs::UserCoordinateSystem> &keptLegacySystem() const { return mKeptLegacySystem; }
    // Translated warnings of the load, one per stored form kept.
    const QStringList &warnings() const { return mWarnings; }

    // Loading a ".Kvp" file: the stored legacy codes (the CRS made from them
    // replaces the current one), then the stored WKT (an accepted WKT wins).
    void loadIds(const HolmvarenCRS::Legacy &ids);
    void loadWkt(const QString &wkt);
    // Loading a legacy project or camera buffer: its current and older
    // records (null tables when absent), inside a verified buffer.
    static ProjectCrs fromLegacyRecords(const LegacyBufferTable &record, const LegacyBufferTable &legacyRecord);

    // The legacy codes to save: the CRS's own, else the kept ones; null when none.
    std::shared_ptr<HolmvarenCRS::Legacy> idsToSave() const;
    // The WKT to save: the kept one unchanged, else the CRS's (WKT 2019); null when none.
    QString wktToSave() const;
    // The legacy choice to save: the kept one, else the CRS's; null when none.
    std::shared_ptr<crs::UserCoordinateSystem> legacySystemToSave() const;

private:
    void warn(const QString &text);

    HolmvarenCRS mCrs;
    QString mKeptWkt;
    std::shared_ptr<HolmvarenCRS::Legacy> mKeptIds;
    std::shared_ptr<crs::UserCoordinateSystem> mKeptLegacySystem;
    QStringList mWarnings;
};
