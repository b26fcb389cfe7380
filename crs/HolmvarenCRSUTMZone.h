#pragma once

#include "crs/HolmvarenCRS.h"

#include <QString>

#include <map>
#include <memory>

// Families of EPSG UTM projections ("WGS 84", "ETRS89") read from the CRS
// database, with detection of the zone that covers an area.
class HolmvarenCRS::UTMZone
{
public:
    class Group;

    // One group per identifier; reads the whole CRS list on each call.
    static std::map<QString, Group> list();
};

// One UTM family, optionally with a vertical CRS added to the detected zone.
// Copies share the vertical CRS slot. Callers keep a group: each operation
// reads the whole CRS list.
class HolmvarenCRS::UTMZone::Group
{
public:
    Group(const QString &identifier, const HolmvarenCRS &verticalCrs);

    // Null unless some EPSG UTM zone has exactly this identifier.
    void setIdentifier(const QString &identifier);
    // Kept only when its base is a vertical CRS; otherwise the slot is emptied.
    void setVerticalCrs(const HolmvarenCRS &crs);

    bool isValid() const;
    const QString &identifier() const;
    const std::shared_ptr<HolmvarenCRS> &verticalCrs() const;
    // "<identifier> / UTM zone group", or null.
    QString displayName() const;

    // The zone holding the largest part of the area (compound with the
    // vertical CRS when set), or the empty CRS.
    HolmvarenCRS detect(const HolmvarenCRS::Area &area) const;
    // The first operation from crs to WGS 84 (with the vertical CRS when set).
    HolmvarenCRS::Operation operationFrom(const HolmvarenCRS &crs) const;

private:
    friend class UTMZone;

    QString mIdentifier;
    std::shared_ptr<HolmvarenCRS> mVerticalCrs;
};
