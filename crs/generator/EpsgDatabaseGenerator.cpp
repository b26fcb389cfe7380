// Writes the built-in coordinate-system database (":/coordsys/epsg-db") from
// PROJ's proj.db: the EPSG geographic 2D systems with their datums, the
// projected systems of the ten supported methods, and the Helmert and
// concatenated transformations between the geographic systems.
//
// Usage: korvenda_epsg_db_generator <proj.db> <output file>

#include "crs/CrsRegistry.h"
#include "crs/CrsTableVerifier.h"
#include "crs/CrsTables.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferVerifier.h"

#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr int kMetre = 9001, kRadian = 9101, kDegree = 9102, kArcSecond = 9104, kSexagesimalDms = 9110,
              kUnity = 9201, kPpm = 9202, kWgs84 = 4326;

// One prepared statement over the read-only database.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &mStatement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQL error: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(mStatement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool step()
    {
        const int rc = sqlite3_step(mStatement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw std::runtime_error("SQL step failed");
        return rc == SQLITE_ROW;
    }
    void bind(int index, int value) { sqlite3_bind_int(mStatement, index, value); }
    void reset() { sqlite3_reset(mStatement); }
    bool isNull(int column) const { return sqlite3_column_type(mStatement, column) == SQLITE_NULL; }
    int integer(int column) const { return sqlite3_column_int(mStatement, column); }
    // NaN for NULL.
    double real(int column) const { return isNull(column) ? kNan : sqlite3_column_double(mStatement, column); }
    // A null QString for NULL.
    QString text(int column) const
    {
        if (isNull(column))
            return QString();
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(mStatement, column)));
    }

private:
    sqlite3_stmt *mStatement = nullptr;
};

struct UnitRow
{
    QString name;
    uint8_t kind = 0; // stored kind: 1 length, 2 angle, 3 scale
    double factor = kNan;
    bool deprecated = false;
    // Without a factor in the dataset (values are encoded, like "DDD.MMSSsss").
    bool sexagesimal = false;
};

struct Usage
{
    int extent = 0;
    QString scope;
};

struct AxisRow
{
    int code;
    QString name;
    QString abbreviation;
    uint8_t direction;
    int unit;
};

struct CsRow
{
    QString name;
    std::vector<AxisRow> axes;
    uint8_t unitKind = 0;
};

struct CrsRow
{
    int code;
    QString name;
    int cs;
    int datum;
    int conversion = 0;
    bool deprecated;
};

struct DatumRow
{
    QString name;
    QString description;
    int ellipsoid;
    int primeMeridian;
    bool deprecated;
};

struct Value
{
    double value;
    int unit; // 0: no unit
};

struct ProjectionRow
{
    uint8_t type;
    bool northOriented = false;
    std::vector<Value> parameters;
};

struct TransformRow
{
    int code;
    QString name;
    int source;
    int target;
    bool deprecated;
    std::vector<Value> parameters; // seven, unused ones NaN without unit
    std::vector<int> steps;        // concatenations only
};

uint8_t directionOf(const QString &orientation)
{
    if (orientation == QLatin1String("north"))
        return 1;
    if (orientation == QLatin1String("south"))
        return 2;
    if (orientation == QLatin1String("east"))
        return 3;
    if (orientation == QLatin1String("west"))
        return 4;
    return 0;
}

// Parameter codes of each method, in the order of the member's fields.
struct MethodInfo
{
    uint8_t type;
    bool northOriented;
    std::vector<int> parameters;
};

const std::map<int, MethodInfo> &supportedMethods()
{
    static const std::vector<int> natural5{8801, 8802, 8805, 8806, 8807};
    static const std::vector<int> natural4{8801, 8802, 8806, 8807};
    static const std::vector<int> hotineA{8811, 8812, 8813, 8814, 8815, 8806, 8807};
    static const std::vector<int> hotineB{8811, 8812, 8813, 8814, 8815, 8816, 8817};
    static const std::vector<int> krovak{8811, 8833, 1036, 8818, 8819, 8806, 8807};
    static const std::map<int, MethodInfo> methods{
        {9807, {crs::fb::TransverseMercator, false, natural5}},
        {9801, {crs::fb::LambertConicConformal1Sp, false, natural5}},
        {9802, {crs::fb::LambertConicConformal2Sp, false, {8823, 8824, 8821, 8822, 8826, 8827}}},
        {9806, {crs::fb::CassiniSoldner, false, natural4}},
        {1024, {crs::fb::PseudoMercator, false, natural4}},
        {9812, {crs::fb::HotineObliqueMercatorA, false, hotineA}},
        {9815, {crs::fb::HotineObliqueMercatorB, false, hotineB}},
        {9809, {crs::fb::ObliqueStereographic, false, natural5}},
        {9819, {crs::fb::Krovak, false, krovak}},
        {1041, {crs::fb::Krovak, true, krovak}},
        {9808, {crs::fb::TransverseMercatorSouthOriented, false, natural5}},
    };
    return methods;
}

class Generator
{
public:
    explicit Generator(sqlite3 *db) : mDb(db) {}

    QByteArray run()
    {
        readUnits();
        readUsages();
        readGeographicSystems();
        readProjectedSystems();
        readTransformations();
        readConcatenations();
        return write();
    }

private:
    // Units

    void readUnits()
    {
        Statement s(mDb, "SELECT code, name, type, conv_factor, deprecated FROM unit_of_measure "
                         "WHERE auth_name = 'EPSG' AND type IN ('length', 'angle', 'scale')");
        while (s.step()) {
            UnitRow unit;
            unit.name = s.text(1);
            const QString type = s.text(2);
            unit.kind = type == QLatin1String("length") ? 1 : type == QLatin1String("angle") ? 2 : 3;
            unit.factor = s.real(3);
            unit.deprecated = s.integer(4) != 0;
            mUnits[s.integer(0)] = unit;
        }
        // Sexagesimal units have no factor: their values are stored as decimal degrees.
        const double degree = mUnits.at(kDegree).factor;
        for (auto &entry : mUnits) {
            if (entry.second.kind == 2 && std::isnan(entry.second.factor)) {
                entry.second.factor = degree;
                entry.second.sexagesimal = true;
            }
        }
    }

    // A unit the table may hold: known, with a factor and a symbol.
    bool usableUnit(int code) const
    {
        const auto it = mUnits.find(code);
        return it != mUnits.end() && !std::isnan(it->second.factor) && crs::hasUnitSymbol(code);
    }

    // The value with a unit the table can hold: "DDD.MMSSsss" values become
    // decimal degrees, units without a symbol their base unit; nothing when
    // the value cannot be read.
    std::optional<Value> normalisedValue(double value, const QString &text, int unit) const
    {
        const auto it = mUnits.find(unit);
        if (it == mUnits.end() || std::isnan(value))
            return std::nullopt;
        if (unit == kSexagesimalDms) {
            const double degrees = crs::parseSexagesimalDms(text);
            if (std::isnan(degrees))
                return std::nullopt;
            return Value{degrees, unit};
        }
        if (it->second.sexagesimal || std::isnan(it->second.factor)) // other encoded forms are not read
            return std::nullopt;
        if (crs::hasUnitSymbol(unit))
            return Value{value, unit};
        // A unit without a symbol becomes the base unit of its kind (degrees for angles).
        const double base = value * it->second.factor;
        if (it->second.kind == 1)
            return Value{base, kMetre};
        if (it->second.kind == 2)
            return Value{base / mUnits.at(kDegree).factor, kDegree};
        return Value{base, kUnity};
    }

    // Usages: the first of each object gives its extent and scope.

    void readUsages()
    {
        Statement s(mDb, "SELECT u.object_table_name, u.object_code, u.extent_code, sc.scope FROM usage u "
                         "LEFT JOIN scope sc ON sc.auth_name = u.scope_auth_name AND sc.code = u.scope_code "
                         "WHERE u.object_auth_name = 'EPSG' AND u.extent_auth_name = 'EPSG' ORDER BY u.rowid");
        while (s.step()) {
            auto &byCode = mUsages[s.text(0).toStdString()];
            const int code = s.integer(1);
            if (byCode.count(code) == 0)
                byCode.emplace(code, Usage{s.integer(2), s.text(3)});
        }
    }

    const Usage *usageOf(const char *table, int code) const
    {
        const auto tableIt = mUsages.find(table);
        if (tableIt == mUsages.end())
            return nullptr;
        const auto it = tableIt->second.find(code);
        return it == tableIt->second.end() ? nullptr : &it->second;
    }

    // Coordinate systems

    // The system with its axes when every axis has a plain direction and a
    // usable unit of the kind expected; otherwise nothing.
    const CsRow *coordinateSystem(int code, uint8_t unitKind)
    {
        const auto known = mCoordinateSystems.find(code);
        if (known != mCoordinateSystems.end())
            return known->second && known->second->unitKind == unitKind ? &*known->second : nullptr;
        std::optional<CsRow> row;
        Statement axes(mDb, "SELECT code, name, abbrev, orientation, uom_code FROM axis WHERE auth_name = 'EPSG' "
                            "AND coordinate_system_auth_name = 'EPSG' AND coordinate_system_code = ? "
                            "ORDER BY coordinate_system_order");
        axes.bind(1, code);
        CsRow candidate;
        candidate.unitKind = unitKind;
        bool usable = true;
        while (axes.step()) {
            const AxisRow axis{axes.integer(0), axes.text(1), axes.text(2), directionOf(axes.text(3)),
                               axes.integer(4)};
            const auto unit = mUnits.find(axis.unit);
            usable = usable && axis.direction != 0 && usableUnit(axis.unit) && unit->second.kind == unitKind;
            candidate.axes.push_back(axis);
        }
        if (usable && candidate.axes.size() == 2) {
            candidate.name = csName(code, candidate.axes);
            row = candidate;
        }
        mCoordinateSystems[code] = row;
        return row ? &*mCoordinateSystems[code] : nullptr;
    }

    // In the dataset's wording: "Cartesian 2D CS. Axes: easting, northing
    // (E,N). Orientations: east, north. UoM: metre."
    QString csName(int code, const std::vector<AxisRow> &axes) const
    {
        Statement s(mDb, "SELECT type, dimension FROM coordinate_system WHERE auth_name = 'EPSG' AND code = ?");
        s.bind(1, code);
        if (!s.step())
            return QString();
        static const char *const orientations[] = {"", "north", "south", "east", "west"};
        QStringList names, abbreviations, directions;
        for (const AxisRow &axis : axes) {
            names << axis.name.toLower();
            abbreviations << axis.abbreviation;
            directions << QLatin1String(orientations[axis.direction]);
        }
        QString type = s.text(0);
        if (!type.isEmpty())
            type[0] = type[0].toUpper();
        const auto unit = mUnits.find(axes.front().unit);
        const QString unitName = unit == mUnits.end() ? QString() : unit->second.name;
        return QStringLiteral("%1 %2D CS. Axes: %3 (%4). Orientations: %5. UoM: %6.")
            .arg(type)
            .arg(s.integer(1))
            .arg(names.join(QStringLiteral(", ")), abbreviations.join(QLatin1Char(',')),
                 directions.join(QStringLiteral(", ")), unitName);
    }

    // Geographic systems, datums, ellipsoids and prime meridians

    void readGeographicSystems()
    {
        Statement s(mDb, "SELECT g.code, g.name, g.coordinate_system_code, g.datum_code, g.deprecated, "
                         "d.name, d.description, d.ellipsoid_code, d.prime_meridian_code, d.deprecated "
                         "FROM geodetic_crs g JOIN geodetic_datum d ON d.auth_name = g.datum_auth_name "
                         "AND d.code = g.datum_code WHERE g.auth_name = 'EPSG' AND g.type = 'geographic 2D' "
                         "AND g.coordinate_system_auth_name = 'EPSG' AND d.auth_name = 'EPSG' "
                         "AND d.ellipsoid_auth_name = 'EPSG' AND d.prime_meridian_auth_name = 'EPSG' ORDER BY g.code");
        while (s.step()) {
            const CrsRow crs{s.integer(0), s.text(1), s.integer(2), s.integer(3), 0, s.integer(4) != 0};
            const Usage *usage = usageOf("geodetic_crs", crs.code);
            if (!usage || !coordinateSystem(crs.cs, 2) || !readEllipsoid(s.integer(7))
                || !readPrimeMeridian(s.integer(8)))
                continue;
            const Usage *datumUsage = usageOf("geodetic_datum", crs.datum);
            mDatums.emplace(crs.datum, DatumRow{s.text(5), s.text(6), s.integer(7), s.integer(8), s.integer(9) != 0});
            mDatumAreas.emplace(crs.datum, datumUsage ? datumUsage->extent : usage->extent);
            mGeographic.emplace(crs.code, crs);
        }
    }

    bool readEllipsoid(int code)
    {
        if (mEllipsoids.count(code))
            return true;
        Statement s(mDb, "SELECT name, semi_major_axis, uom_code, inv_flattening, semi_minor_axis, deprecated "
                         "FROM ellipsoid WHERE auth_name = 'EPSG' AND code = ?");
        s.bind(1, code);
        if (!s.step())
            return false;
        Ellipsoid e{s.text(0), s.real(1), s.integer(2), s.real(3), s.real(4), s.integer(5) != 0};
        if (e.inverseFlattening == 0.0) { // a sphere
            e.inverseFlattening = kNan;
            if (std::isnan(e.semiMinor))
                e.semiMinor = e.semiMajor;
        }
        if (!crs::hasUnitSymbol(e.unit)) {
            const double factor = mUnits.at(e.unit).factor;
            e.semiMajor *= factor;
            e.semiMinor *= factor;
            e.unit = kMetre;
        }
        if (!usableUnit(e.unit) || !std::isfinite(e.semiMajor))
            return false;
        mEllipsoids.emplace(code, e);
        return true;
    }

    bool readPrimeMeridian(int code)
    {
        if (mPrimeMeridians.count(code))
            return true;
        Statement s(mDb, "SELECT name, longitude, uom_code, deprecated, CAST(longitude AS TEXT) FROM prime_meridian "
                         "WHERE auth_name = 'EPSG' AND code = ?");
        s.bind(1, code);
        if (!s.step())
            return false;
        const auto value = normalisedValue(s.real(1), s.text(4), s.integer(2));
        if (!value)
            return false;
        // Stored in decimal degrees.
        const double degrees = value->unit == kSexagesimalDms
                                   ? value->value
                                   : value->value * mUnits.at(value->unit).factor / mUnits.at(kDegree).factor;
        mPrimeMeridians.emplace(code, PrimeMeridian{s.text(0), degrees, s.integer(3) != 0});
        return true;
    }

    // Projected systems

    void readProjectedSystems()
    {
        std::string sql = "SELECT p.code, p.name, p.coordinate_system_code, p.geodetic_crs_code, p.deprecated, "
                          "c.method_code";
        for (int i = 1; i <= 7; ++i) {
            const std::string n = std::to_string(i);
            sql += ", c.param" + n + "_code, c.param" + n + "_value, c.param" + n + "_uom_code, CAST(c.param" + n
                   + "_value AS TEXT)";
        }
        sql += " FROM projected_crs p JOIN conversion_table c ON c.auth_name = p.conversion_auth_name "
               "AND c.code = p.conversion_code WHERE p.auth_name = 'EPSG' AND p.geodetic_crs_auth_name = 'EPSG' "
               "AND p.coordinate_system_auth_name = 'EPSG' AND c.method_auth_name = 'EPSG' ORDER BY p.code";
        Statement s(mDb, sql.c_str());
        while (s.step()) {
            const CrsRow crs{s.integer(0), s.text(1), s.integer(2), s.integer(3), 0, s.integer(4) != 0};
            const auto method = supportedMethods().find(s.integer(5));
            if (method == supportedMethods().end() || !mGeographic.count(crs.datum) || !coordinateSystem(crs.cs, 1))
                continue;
            ProjectionRow projection{method->second.type, method->second.northOriented, {}};
            bool complete = true;
            for (const int parameterCode : method->second.parameters) {
                std::optional<Value> value;
                for (int i = 0; i < 7; ++i) {
                    const int column = 6 + 4 * i;
                    if (!s.isNull(column) && s.integer(column) == parameterCode)
                        value = normalisedValue(s.real(column + 1), s.text(column + 3), s.integer(column + 2));
                }
                complete = complete && value && usableUnit(value->unit);
                if (value)
                    projection.parameters.push_back(*value);
            }
            if (!complete)
                continue;
            mProjected.push_back(crs); // CrsRow::datum holds the base geographic code here
            mProjections.emplace(crs.code, projection);
        }
    }

    // Transformations

    void readTransformations()
    {
        Statement s(mDb, "SELECT code, name, method_code, source_crs_code, target_crs_code, tx, ty, tz, "
                         "translation_uom_code, rx, ry, rz, rotation_uom_code, scale_difference, "
                         "scale_difference_uom_code, deprecated FROM helmert_transformation_table "
                         "WHERE auth_name = 'EPSG' AND method_auth_name = 'EPSG' AND method_code IN (9603, 9606, 9607) "
                         "AND source_crs_auth_name = 'EPSG' AND target_crs_auth_name = 'EPSG' AND deprecated = 0 "
                         "AND rate_tx IS NULL AND epoch IS NULL ORDER BY code");
        while (s.step()) {
            TransformRow row{s.integer(0), s.text(1), s.integer(3), s.integer(4), s.integer(15) != 0, {}, {}};
            // WGS 84 is the hub: nothing is filed under it.
            if (!mGeographic.count(row.source) || !mGeographic.count(row.target) || row.source == kWgs84
                || !usageOf("helmert_transformation", row.code))
                continue;
            const int method = s.integer(2);
            const auto factor = [this](int unit) {
                const auto it = mUnits.find(unit);
                return it == mUnits.end() ? kNan : it->second.factor;
            };
            const double translation = factor(s.integer(8));
            for (int i = 5; i <= 7; ++i)
                row.parameters.push_back({s.real(i) * translation, kMetre});
            if (method == 9603) {
                for (int i = 0; i < 4; ++i)
                    row.parameters.push_back({kNan, 0});
            } else {
                // Rotations in arc-seconds, in the position-vector convention.
                const double rotation = factor(s.integer(12)) / factor(kArcSecond) * (method == 9607 ? -1.0 : 1.0);
                for (int i = 9; i <= 11; ++i)
                    row.parameters.push_back({s.real(i) * rotation, kArcSecond});
                row.parameters.push_back({s.real(13) * factor(s.integer(14)) / factor(kPpm), kPpm});
            }
            bool finite = true;
            for (const Value &value : row.parameters)
                finite = finite && (value.unit == 0 || std::isfinite(value.value));
            if (finite)
                mSingles.emplace(row.code, row);
        }
    }

    // Concatenations of longitude rotations and Helmert steps, applied
    // forwards; only the Helmert steps are kept.
    void readConcatenations()
    {
        Statement s(mDb, "SELECT code, name, source_crs_code, target_crs_code, deprecated FROM concatenated_operation "
                         "WHERE auth_name = 'EPSG' AND source_crs_auth_name = 'EPSG' "
                         "AND target_crs_auth_name = 'EPSG' AND deprecated = 0 ORDER BY code");
        Statement steps(mDb, "SELECT step_auth_name, step_code FROM concatenated_operation_step "
                             "WHERE operation_auth_name = 'EPSG' AND operation_code = ? ORDER BY step_number");
        Statement rotation(mDb, "SELECT source_crs_code, target_crs_code FROM other_transformation "
                                "WHERE auth_name = 'EPSG' AND code = ? AND method_auth_name = 'EPSG' "
                                "AND method_code = 9601");
        while (s.step()) {
            TransformRow row{s.integer(0), s.text(1), s.integer(2), s.integer(3), s.integer(4) != 0, {}, {}};
            if (!mGeographic.count(row.source) || !mGeographic.count(row.target) || row.source == kWgs84
                || !usageOf("concatenated_operation", row.code))
                continue;
            steps.reset();
            steps.bind(1, row.code);
            int current = row.source;
            bool usable = true;
            while (steps.step()) {
                const int step = steps.integer(1);
                if (steps.text(0) != QLatin1String("EPSG")) {
                    usable = false;
                    continue;
                }
                const auto single = mSingles.find(step);
                if (single != mSingles.end() && single->second.source == current) {
                    row.steps.push_back(step);
                    current = single->second.target;
                    continue;
                }
                rotation.reset();
                rotation.bind(1, step);
                if (rotation.step() && rotation.integer(0) == current)
                    current = rotation.integer(1);
                else
                    usable = false;
            }
            if (usable && current == row.target && !row.steps.empty())
                mConcats.emplace(row.code, row);
        }
    }

    // Writing

    QByteArray write();
    uint64_t info(const QString &description, const QString &scope);
    uint64_t unit(int code);
    uint64_t axis(const AxisRow &axis);
    uint64_t ellipsoid(int code);
    uint64_t primeMeridian(int code);
    uint64_t area(int code);
    uint64_t datum(int code);
    uint64_t coordinateSystemTable(int code);
    uint64_t geographic(int code);
    uint64_t parameter(const Value &value);
    uint64_t projection(int code);
    uint64_t projected(const CrsRow &row);
    uint64_t single(int code);
    uint64_t concat(const TransformRow &row);
    uint64_t tableVector(const std::map<int, uint64_t> &written);

    // Returns written[code], made by write() the first time.
    template <typename Write> static uint64_t once(std::map<int, uint64_t> &written, int code, const Write &write)
    {
        const auto done = written.find(code);
        if (done != written.end())
            return done->second;
        const uint64_t table = write();
        written[code] = table;
        return table;
    }

    struct Ellipsoid
    {
        QString name;
        double semiMajor;
        int unit;
        double inverseFlattening;
        double semiMinor;
        bool deprecated;
    };
    struct PrimeMeridian
    {
        QString name;
        double longitude;
        bool deprecated;
    };

    sqlite3 *mDb;
    std::map<int, UnitRow> mUnits;
    std::map<std::string, std::map<int, Usage>> mUsages;
    std::map<int, std::optional<CsRow>> mCoordinateSystems;
    std::map<int, CrsRow> mGeographic;
    std::map<int, DatumRow> mDatums;
    std::map<int, int> mDatumAreas;
    std::map<int, Ellipsoid> mEllipsoids;
    std::map<int, PrimeMeridian> mPrimeMeridians;
    std::vector<CrsRow> mProjected;
    std::map<int, ProjectionRow> mProjections;
    std::map<int, TransformRow> mSingles;
    std::map<int, TransformRow> mConcats;

    LegacyBufferBuilder mBuilder;
    std::map<int, uint64_t> mWrittenUnits, mWrittenAxes, mWrittenEllipsoids, mWrittenPrimeMeridians, mWrittenAreas,
        mWrittenDatums, mWrittenCoordinateSystems, mWrittenGeographic, mWrittenSingles, mWrittenConcats;
    std::vector<uint64_t> mWrittenProjected;
};

uint64_t Generator::info(const QString &description, const QString &scope)
{
    if (description.isEmpty() && scope.isEmpty())
        return 0;
    const uint64_t scopeString = scope.isEmpty() ? 0 : mBuilder.createFlatbufferString(scope);
    const uint64_t descriptionString = description.isEmpty() ? 0 : mBuilder.createFlatbufferString(description);
    const uint64_t start = mBuilder.startTable();
    mBuilder.addOffset(crs::fb::EntityInfo::scope, scopeString);
    mBuilder.addOffset(crs::fb::EntityInfo::description, descriptionString);
    return mBuilder.endTable(start);
}

uint64_t Generator::unit(int code)
{
    return once(mWrittenUnits, code, [&] {
        namespace F = crs::fb::Unit;
        const UnitRow &row = mUnits.at(code);
        const uint64_t name = mBuilder.createFlatbufferString(row.name);
        const uint64_t start = mBuilder.startTable();
        mBuilder.addScalar<double>(F::factor, row.factor, 0.0);
        mBuilder.addOffset(F::name, name);
        mBuilder.addScalar<int32_t>(F::code, code, 0);
        mBuilder.addScalar<uint8_t>(F::deprecated, row.deprecated, 0);
        mBuilder.addScalar<uint8_t>(F::kind, row.kind, 0);
        return mBuilder.endTable(start);
    });
}

uint64_t Generator::axis(const AxisRow &row)
{
    return once(mWrittenAxes, row.code, [&] {
        namespace F = crs::fb::Axis;
        const uint64_t unitTable = unit(row.unit);
        const uint64_t abbreviation = mBuilder.createFlatbufferString(row.abbreviation);
        const uint64_t name = mBuilder.createFlatbufferString(row.name);
        const uint64_t start = mBuilder.startTable();
        mBuilder.addOffset(F::name, name);
        mBuilder.addOffset(F::unit, unitTable);
        mBuilder.addOffset(F::abbreviation, abbreviation);
        mBuilder.addScalar<int32_t>(F::code, row.code, 0);
        mBuilder.addScalar<uint8_t>(F::direction, row.direction, 0);
        return mBuilder.endTable(start);
    });
}

uint64_t Generator::ellipsoid(int code)
{
    return once(mWrittenEllipsoids, code, [&] {
        namespace F = crs::fb::Ellipsoid;
        const Ellipsoid &row = mEllipsoids.at(code);
        const uint64_t unitTable = unit(row.unit);
        const uint64_t name = mBuilder.createFlatbufferString(row.name);
        const uint64_t start = mBuilder.startTable();
        mBuilder.addScalar<double>(F::semiMinorAxis, row.semiMinor, 0.0);
        mBuilder.addScalar<double>(F::inverseFlattening, row.inverseFlattening, 0.0);
        mBuilder.addScalar<double>(F::semiMajorAxis, row.semiMajor, 0.0);
        mBuilder.addOffset(F::name, name);
        mBuilder.addOffset(F::unit, unitTable);
        mBuilder.addScalar<int32_t>(F::code, code, 0);
        mBuilder.addScalar<uint8_t>(F::deprecated, row.deprecated, 0);
        return mBuilder.endTable(start);
    });
}

uint64_t Generator::primeMeridian(int code)
{
    return once(mWrittenPrimeMeridians, code, [&] {
        namespace F = crs::fb::PrimeMeridian;
        const PrimeMeridian &row = mPrimeMeridians.at(code);
        const uint64_t name = mBuilder.createFlatbufferString(row.name);
        const uint64_t start = mBuilder.startTable();
        mBuilder.addScalar<double>(F::longitude, row.longitude, 0.0);
        mBuilder.addOffset(F::name, name);
        mBuilder.addScalar<int32_t>(F::code, code, 0);
        mBuilder.addScalar<uint8_t>(F::deprecated, row.deprecated, 0);
        return mBuilder.endTable(start);
    });
}

uint64_t Generator::area(int code)
{
    return once(mWrittenAreas, code, [&] {
        namespace F = crs::fb::Area;
        Statement s(mDb, "SELECT name, description, north_lat, south_lat, east_lon, west_lon, deprecated FROM extent "
                         "WHERE auth_name = 'EPSG' AND code = ?");
        s.bind(1, code);
        if (!s.step())
            throw std::runtime_error("missing extent " + std::to_string(code));
        const uint64_t infoTable = info(s.text(1), QString());
        const uint64_t name = mBuilder.createFlatbufferString(s.text(0));
        const uint64_t start = mBuilder.startTable();
        mBuilder.addScalar<double>(F::west, s.real(5), 0.0);
        mBuilder.addScalar<double>(F::east, s.real(4), 0.0);
        mBuilder.addScalar<double>(F::south, s.real(3), 0.0);
        mBuilder.addScalar<double>(F::north, s.real(2), 0.0);
        mBuilder.addOffset(F::info, infoTable);
        mBuilder.addOffset(F::name, name);
        mBuilder.addScalar<int32_t>(F::code, code, 0);
        mBuilder.addScalar<uint8_t>(F::deprecated, s.integer(6) != 0, 0);
        return mBuilder.endTable(start);
    });
}

uint64_t Generator::datum(int code)
{
    return once(mWrittenDatums, code, [&] {
        namespace F = crs::fb::Datum;
        const DatumRow &row = mDatums.at(code);
        const Usage *usage = usageOf("geodetic_datum", code);
        const uint64_t infoTable = info(row.description, usage ? usage->scope : QString());
        const uint64_t name = mBuilder.createFlatbufferString(row.name);
        const uint64_t areaTable = area(mDatumAreas.at(code));
        const uint64_t meridian = primeMeridian(row.primeMeridian);
        const uint64_t ellipsoidTable = ellipsoid(row.ellipsoid);
        const uint64_t start = mBuilder.startTable();
        mBuilder.addOffset(F::info, infoTable);
        mBuilder.addOffset(F::name, name);
        mBuilder.addOffset(F::area, areaTable);
        mBuilder.addOffset(F::primeMeridian, meridian);
        mBuilder.addOffset(F::ellipsoid, ellipsoidTable);
        mBuilder.addScalar<int32_t>(F::code, code, 0);
        mBuilder.addScalar<uint8_t>(F::deprecated, row.deprecated, 0);
        return mBuilder.endTable(start);
    });
}

uint64_t Generator::coordinateSystemTable(int code)
{
    return once(mWrittenCoordinateSystems, code, [&] {
        namespace F = crs::fb::CoordinateSystem;
        const CsRow &row = *mCoordinateSystems.at(code);
        const uint64_t name = mBuilder.createFlatbufferString(row.name);
        const uint64_t second = axis(row.axes.at(1));
        const uint64_t first = axis(row.axes.at(0));
        const uint64_t start = mBuilder.startTable();
        mBuilder.addOffset(F::name, name);
        mBuilder.addOffset(F::axis2, second);
        mBuilder.addOffset(F::axis1, first);
        mBuilder.addScalar<int32_t>(F::code, code, 0);
        return mBuilder.endTable(start);
    });
}

uint64_t Generator::geographic(int code)
{
    return once(mWrittenGeographic, code, [&] {
        namespace F = crs::fb::GeographicCrs;
        const CrsRow &row = mGeographic.at(code);
        const Usage *usage = usageOf("geodetic_crs", code);
        const uint64_t infoTable = info(QString(), usage->scope);
        const uint64_t name = mBuilder.createFlatbufferString(row.name);
        const uint64_t datumTable = datum(row.datum);
        const uint64_t cs = coordinateSystemTable(row.cs);
        const uint64_t areaTable = area(usage->extent);
        const uint64_t start = mBuilder.startTable();
        mBuilder.addOffset(F::info, infoTable);
        mBuilder.addOffset(F::name, name);
        mBuilder.addOffset(F::datum, datumTable);
        mBuilder.addOffset(F::coordinateSystem, cs);
        mBuilder.addOffset(F::area, areaTable);
        mBuilder.addScalar<int32_t>(F::code, code, 0);
        mBuilder.addScalar<uint8_t>(F::deprecated, row.deprecated, 0);
        return mBuilder.endTable(start);
    });
}

uint64_t Generator::parameter(const Value &value)
{
    const uint64_t unitTable = value.unit == 0 ? 0 : unit(value.unit);
    const uint64_t start = mBuilder.startTable();
    mBuilder.addScalar<double>(crs::fb::Parameter::value, value.value, 0.0);
    mBuilder.addOffset(crs::fb::Parameter::unit, unitTable);
    return mBuilder.endTable(start);
}

uint64_t Generator::projection(int code)
{
    const ProjectionRow &row = mProjections.at(code);
    std::vector<uint64_t> parameters;
    for (auto it = row.parameters.rbegin(); it != row.parameters.rend(); ++it)
        parameters.insert(parameters.begin(), parameter(*it));
    const int first = crs::fb::projectionFirstParameterId(row.type);
    uint64_t start = mBuilder.startTable();
    for (int i = static_cast<int>(parameters.size()) - 1; i >= 0; --i)
        mBuilder.addOffset(crs::fb::field(first + i), parameters[static_cast<size_t>(i)]);
    if (row.type == crs::fb::Krovak)
        mBuilder.addScalar<uint8_t>(crs::fb::Projection::krovakNorthOriented, row.northOriented, 0);
    const uint64_t member = mBuilder.endTable(start);
    start = mBuilder.startTable();
    mBuilder.addOffset(crs::fb::Projection::value, member);
    mBuilder.addScalar<uint8_t>(crs::fb::Projection::type, row.type, 0);
    return mBuilder.endTable(start);
}

uint64_t Generator::projected(const CrsRow &row)
{
    namespace F = crs::fb::ProjectedCrs;
    const Usage *usage = usageOf("projected_crs", row.code);
    const uint64_t infoTable = info(QString(), usage ? usage->scope : QString());
    const uint64_t name = mBuilder.createFlatbufferString(row.name);
    const uint64_t projectionTable = projection(row.code);
    const uint64_t cs = coordinateSystemTable(row.cs);
    const uint64_t base = geographic(row.datum);
    const uint64_t start = mBuilder.startTable();
    mBuilder.addOffset(F::info, infoTable);
    mBuilder.addOffset(F::name, name);
    mBuilder.addOffset(F::projection, projectionTable);
    mBuilder.addOffset(F::coordinateSystem, cs);
    mBuilder.addOffset(F::base, base);
    mBuilder.addScalar<int32_t>(F::code, row.code, 0);
    mBuilder.addScalar<uint8_t>(F::deprecated, row.deprecated, 0);
    return mBuilder.endTable(start);
}

uint64_t Generator::single(int code)
{
    return once(mWrittenSingles, code, [&] {
        namespace F = crs::fb::SingleTransform;
        const TransformRow &row = mSingles.at(code);
        const Usage *usage = usageOf("helmert_transformation", code);
        const uint64_t infoTable = info(QString(), usage->scope);
        const uint64_t name = mBuilder.createFlatbufferString(row.name);
        std::vector<uint64_t> parameters(row.parameters.size());
        for (size_t i = parameters.size(); i > 0; --i)
            parameters[i - 1] = parameter(row.parameters[i - 1]);
        const uint64_t areaTable = area(usage->extent);
        const uint64_t target = geographic(row.target);
        const uint64_t source = geographic(row.source);
        const uint64_t start = mBuilder.startTable();
        mBuilder.addOffset(F::info, infoTable);
        mBuilder.addOffset(F::name, name);
        for (size_t i = parameters.size(); i > 0; --i)
            mBuilder.addOffset(static_cast<uint16_t>(F::firstParameter + 2 * (i - 1)), parameters[i - 1]);
        mBuilder.addOffset(F::area, areaTable);
        mBuilder.addOffset(F::target, target);
        mBuilder.addOffset(F::source, source);
        mBuilder.addScalar<int32_t>(F::code, code, 0);
        mBuilder.addScalar<uint8_t>(F::deprecated, row.deprecated, 0);
        return mBuilder.endTable(start);
    });
}

uint64_t Generator::concat(const TransformRow &row)
{
    namespace F = crs::fb::ConcatTransform;
    const Usage *usage = usageOf("concatenated_operation", row.code);
    const uint64_t infoTable = info(QString(), usage->scope);
    const uint64_t name = mBuilder.createFlatbufferString(row.name);
    std::vector<uint64_t> steps;
    for (const int step : row.steps)
        steps.push_back(single(step));
    const uint64_t stepVector = mBuilder.createOffsetVector(steps.data(), steps.size());
    const uint64_t areaTable = area(usage->extent);
    const uint64_t target = geographic(row.target);
    const uint64_t source = geographic(row.source);
    const uint64_t start = mBuilder.startTable();
    mBuilder.addOffset(F::info, infoTable);
    mBuilder.addOffset(F::name, name);
    mBuilder.addOffset(F::steps, stepVector);
    mBuilder.addOffset(F::area, areaTable);
    mBuilder.addOffset(F::target, target);
    mBuilder.addOffset(F::source, source);
    mBuilder.addScalar<int32_t>(F::code, row.code, 0);
    mBuilder.addScalar<uint8_t>(F::deprecated, row.deprecated, 0);
    return mWrittenConcats[row.code] = mBuilder.endTable(start);
}

uint64_t Generator::tableVector(const std::map<int, uint64_t> &written)
{
    std::vector<uint64_t> references;
    references.reserve(written.size());
    for (const auto &entry : written)
        references.push_back(entry.second);
    return mBuilder.createOffsetVector(references.data(), references.size());
}

QByteArray Generator::write()
{
    for (const auto &entry : mGeographic)
        geographic(entry.first);
    for (const auto &entry : mSingles)
        single(entry.first);
    for (const auto &entry : mConcats)
        concat(entry.second);
    for (const CrsRow &row : mProjected)
        mWrittenProjected.push_back(projected(row));

    namespace F = crs::fb::Database;
    const uint64_t projectedVector = mBuilder.createOffsetVector(mWrittenProjected.data(), mWrittenProjected.size());
    const uint64_t geographicVector = tableVector(mWrittenGeographic);
    const uint64_t concatVector = tableVector(mWrittenConcats);
    const uint64_t singleVector = tableVector(mWrittenSingles);
    const uint64_t csVector = tableVector(mWrittenCoordinateSystems);
    const uint64_t datumVector = tableVector(mWrittenDatums);
    const uint64_t areaVector = tableVector(mWrittenAreas);
    const uint64_t meridianVector = tableVector(mWrittenPrimeMeridians);
    const uint64_t ellipsoidVector = tableVector(mWrittenEllipsoids);
    const uint64_t axisVector = tableVector(mWrittenAxes);
    const uint64_t unitVector = tableVector(mWrittenUnits);
    const uint64_t start = mBuilder.startTable();
    mBuilder.addOffset(F::projectedCrs, projectedVector);
    mBuilder.addOffset(F::geographicCrs, geographicVector);
    mBuilder.addOffset(F::concatTransforms, concatVector);
    mBuilder.addOffset(F::singleTransforms, singleVector);
    mBuilder.addOffset(F::coordinateSystems, csVector);
    mBuilder.addOffset(F::datums, datumVector);
    mBuilder.addOffset(F::areas, areaVector);
    mBuilder.addOffset(F::primeMeridians, meridianVector);
    mBuilder.addOffset(F::ellipsoids, ellipsoidVector);
    mBuilder.addOffset(F::axes, axisVector);
    mBuilder.addOffset(F::units, unitVector);
    mBuilder.finish(mBuilder.endTable(start));
    return QByteArray(reinterpret_cast<const char *>(mBuilder.data()), static_cast<int>(mBuilder.size()));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <proj.db> <output>\n", argv[0]);
        return 2;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    QByteArray bytes;
    try {
        bytes = Generator(db).run();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        sqlite3_close(db);
        return 1;
    }
    sqlite3_close(db);

    LegacyBufferVerifier verifier(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                  static_cast<uint64_t>(bytes.size()));
    if (!verifier.verifyBuffer(crs::fb::verifyDatabase)) {
        std::fprintf(stderr, "the generated database does not pass verification\n");
        return 1;
    }
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
