#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace crs {
struct UserCoordinateSystem;
}

// An immutable coordinate reference system over one PROJ CRS. Copies share
// the PROJ object; the default value is the empty (invalid) CRS. Every
// operation that fails returns an empty or null value instead of throwing.
class HolmvarenCRS
{
public:
    enum Type : std::uint8_t {
        Other = 0,
        Geodetic = 1,
        Geocentric = 2,
        Geographic2D = 3,
        Geographic3D = 4,
        Projected = 5,
        Vertical = 6,
        Compound = 7,
        Bound = 8,
    };

    enum WKTConvention : int {
        Wkt1Gdal = 0,
        Wkt1Esri = 1,
        Wkt2_2015 = 2,
        Wkt2_2015Simplified = 3,
        Wkt2_2019 = 4,
        Wkt2_2019Simplified = 5,
    };

    class Axis;
    class Datum;
    struct Legacy;
    class Area;
    class Database;
    class UTMZone;
    class Operation;
    class Transformer;
    struct Private;

    HolmvarenCRS() = default;
    // Wraps a private part (made inside the CRS model); null gives the empty CRS.
    explicit HolmvarenCRS(std::shared_ptr<const Private> d);

    bool isValid() const;
    Type type() const;
    // The horizontal part (first component, base of a bound CRS) is geographic.
    bool isGeographic() const;
    bool isProjected() const;
    bool isVertical() const;

    QString name() const;
    QString authority() const;
    QString code() const;

    // Components of a compound CRS; any other CRS gives itself.
    std::vector<HolmvarenCRS> components() const;
    // Axes in CRS order, walking compound components and bound bases.
    std::vector<Axis> axes() const;
    unsigned axisCount() const;
    // The base of a bound CRS; otherwise this CRS.
    HolmvarenCRS baseCrs() const;
    // The hub of a bound CRS; otherwise empty.
    HolmvarenCRS hubCrs() const;
    Datum datum() const;
    Area area() const;
    // (found, metres) of a bound CRS made of a vertical offset transformation.
    std::pair<bool, double> verticalOffset() const;
    bool hasVerticalOffset() const;

    // Returns null when PROJ cannot write the CRS in that dialect; throws
    // std::logic_error "Unmapped WKT convention" for a value outside the enum.
    QString exportToWkt(WKTConvention convention) const;

    // The legacy codes the CRS was made from, or null.
    std::shared_ptr<Legacy> legacy() const;

    // This CRS bound to WGS 84 (EPSG:4326, or 4979 for a 3D geographic part)
    // by the first transformation PROJ lists whose EPSG code is
    // transformationCode (any, when empty); empty when none is listed.
    HolmvarenCRS bindToWgs84(const QString &transformationCode) const;
    // The legacy coordinate-system choice of this CRS: its legacy codes, or
    // an EPSG system known to the legacy registry; null when it has none.
    std::shared_ptr<crs::UserCoordinateSystem> toLegacyCoordinateSystem() const;

    // Any text PROJ reads: WKT, PROJ strings, PROJJSON, "EPSG:4326", URNs, names.
    static HolmvarenCRS fromUserInput(const QString &text);
    static HolmvarenCRS fromAuthorityCode(const QString &authority, const QString &code);
    // Named "<horizontal> + <vertical>"; the kinds of the parts are not checked.
    static HolmvarenCRS compound(const HolmvarenCRS &horizontal, const HolmvarenCRS &vertical);
    // A vertical CRS bound to WGS 84 ellipsoidal heights by a constant offset.
    static HolmvarenCRS createVerticalOffset(double metres);
    // The CRS of legacy codes (EPSG code of a geographic or projected CRS and
    // of a datum transformation), bound to WGS 84 and remembering the codes;
    // empty when PROJ cannot build it.
    static HolmvarenCRS fromLegacy(const Legacy &legacy);
    // fromLegacy of the codes of a legacy choice; empty for null or no system.
    static HolmvarenCRS fromLegacyCoordinateSystem(const crs::UserCoordinateSystem *user);

    // Internal: the private part, shared with the CRS model's other types.
    const std::shared_ptr<const Private> &privatePart() const { return d; }

private:
    std::shared_ptr<const Private> d;
};

// One axis of a CRS; the default value is empty.
class HolmvarenCRS::Axis
{
public:
    enum Direction : int { Other = 0, North = 1, South = 2, East = 3, West = 4, Up = 5, Down = 6 };
    struct Private;

    Axis() = default;
    explicit Axis(std::shared_ptr<const Private> d);

    bool isValid() const;
    // The name with its first letter upper-cased; the direction's name when unnamed.
    QString name() const;
    QString abbreviation() const;
    Direction direction() const;
    // Degrees per unit for angles, the SI factor otherwise; NaN when empty.
    double unitFactor() const;
    // Short symbol from the unit tables ("m", "ftUS", "deg"), or null.
    QString unitSymbol() const;

private:
    std::shared_ptr<const Private> d;
};

// The datum of a single CRS; the default value is empty.
class HolmvarenCRS::Datum
{
public:
    struct Private;

    Datum() = default;
    explicit Datum(std::shared_ptr<const Private> d);

    bool isValid() const;
    QString name() const;

private:
    std::shared_ptr<const Private> d;
};

// Legacy identifiers a CRS was made from: decimal code texts.
struct HolmvarenCRS::Legacy
{
    struct Private;

    QString geographicCode;
    // Null when no datum transformation was chosen.
    QString transformationCode;
};
