#include "crs/CrsRegistry.h"

#include <QLocale>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <limits>

namespace crs {

namespace {

struct UnitSymbolEntry
{
    int code;
    const char *symbol;
};

// Unit code -> symbol, in code order; "µrad" is UTF-8.
constexpr UnitSymbolEntry kUnitSymbols[] = {
    {-1, "?"},        {1025, "mm"},     {1033, "cm"},      {9001, "m"},        {9002, "ft"},
    {9003, "ftUS"},   {9005, "ftCla"},  {9014, "ftm"},     {9030, "nmi"},      {9031, "GLM"},
    {9033, "chUS"},   {9034, "lkUS"},   {9035, "miUS"},    {9036, "km"},       {9037, "ydCla"},
    {9038, "chCla"},  {9039, "lkCla"},  {9040, "ydSe"},    {9041, "ftSe"},     {9042, "chSe"},
    {9043, "lkSe"},   {9050, "ydBnA"},  {9051, "ftBnA"},   {9052, "chBnA"},    {9053, "lkBnA"},
    {9060, "ydBnB"},  {9061, "ftBnB"},  {9062, "chBnB"},   {9063, "lkBnB"},    {9080, "ftInd"},
    {9084, "ydInd"},  {9094, "ftGC"},   {9096, "yd"},      {9097, "ch"},       {9098, "lk"},
    {9101, "rad"},    {9102, "deg"},    {9103, "min"},     {9104, "sec"},      {9105, "gr"},
    {9108, "DMSH"},   {9109, "\xC2\xB5rad"}, {9110, "DDD.MMSSsss"}, {9113, "cc"}, {9122, "deg"},
    {9201, ""},       {9202, "ppm"},    {9301, "chSe(T)"},
};
static_assert(sizeof(kUnitSymbols) / sizeof(kUnitSymbols[0]) == 48, "48 unit symbols");

const std::map<int, const char *> &unitSymbolMap()
{
    static const std::map<int, const char *> map = [] {
        std::map<int, const char *> m;
        for (const auto &entry : kUnitSymbols)
            m.emplace(entry.code, entry.symbol);
        return m;
    }();
    return map;
}

} // namespace

// Placeholders first, then the tables; destroyed in reverse order at exit.
const Unit nullUnit(-1, QString(), EntityInfo(), false, 0, 1.0);
const Axis nullAxis(-1, QString(), EntityInfo(), false, Axis::None, QString(), &nullUnit);
const Ellipsoid nullEllipsoid(-1, QString(), EntityInfo(), false, 1.0, 0.0);
const PrimeMeridian nullPrimeMeridian(-1, QString(), EntityInfo(), false, 0.0);
const Area nullArea(-1, QString(), EntityInfo(), false, 0.0, 0.0, 0.0, 0.0);
const Datum nullDatum(-1, QString(), EntityInfo(), false, &nullEllipsoid, &nullPrimeMeridian, &nullArea);
const CoordinateSystem nullCoordinateSystem(-1, QString(), EntityInfo(), false, {&nullAxis, &nullAxis, &nullAxis});
const SingleTransformOperation identityTransformation(-1, &nullGeographicCoordinateSystem,
                                                      &nullGeographicCoordinateSystem, &nullArea, ParameterList(),
                                                      QString(), EntityInfo(), false);
const GeographicCoordinateSystem nullGeographicCoordinateSystem(-1, QString(), EntityInfo(), false,
                                                                &nullCoordinateSystem, &nullArea, &nullDatum);

namespace {
Registry programRegistry;
} // namespace

Registry &registry()
{
    return programRegistry;
}

std::map<int32_t, Unit> &units = programRegistry.units;
std::map<int32_t, Axis> &axes = programRegistry.axes;
std::map<int32_t, Ellipsoid> &ellipsoids = programRegistry.ellipsoids;
std::map<int32_t, PrimeMeridian> &primeMeridians = programRegistry.primeMeridians;
std::map<int32_t, Area> &areas = programRegistry.areas;
std::map<int32_t, Datum> &datums = programRegistry.datums;
std::map<int32_t, CoordinateSystem> &coordinateSystems = programRegistry.coordinateSystems;
std::map<int32_t, SingleTransformOperation> &singleTransformOperations = programRegistry.singleTransformOperations;
std::map<int32_t, ConcatTransformOperation> &concatTransformOperations = programRegistry.concatTransformOperations;
std::map<int32_t, GeographicCoordinateSystem> &geographicCoordinateSystems =
    programRegistry.geographicCoordinateSystems;
QList<std::shared_ptr<ProjectedCoordinateSystem>> &projectedCoordinateSystems =
    programRegistry.projectedCoordinateSystems;

std::shared_ptr<const ProjectedCoordinateSystem> Registry::findProjected(int32_t code) const
{
    for (const auto &system : projectedCoordinateSystems) {
        if (system->code() == code)
            return system;
    }
    return nullptr;
}

const char *unitSymbol(int code)
{
    const auto &map = unitSymbolMap();
    const auto it = map.find(code);
    if (it != map.end())
        return it->second;
    std::fprintf(stderr, "Missing symbol for unit id %d\n", code);
    return map.at(-1);
}

bool hasUnitSymbol(int code)
{
    return unitSymbolMap().count(code) != 0;
}

const Unit *unitForFactor(double factor)
{
    for (const auto &entry : units) {
        if (entry.second.factor() == factor)
            return &entry.second;
    }
    return nullptr;
}

namespace {

// A number in the C locale, or NaN.
double readNumber(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

double parseSexagesimalDms(const QString &text)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(readNumber(text)))
        return nan;
    const QStringList parts = text.split(QLatin1Char('.'));
    const double degrees = readNumber(parts.at(0));
    if (std::isnan(degrees))
        return nan;
    if (parts.size() == 1)
        return degrees;
    QString fraction = parts.at(1) + QStringLiteral("00000");
    fraction.insert(4, QLatin1Char('.'));
    const double minutes = readNumber(fraction.left(2));
    const double seconds = readNumber(fraction.mid(2));
    if (std::isnan(minutes) || std::isnan(seconds) || minutes < 0 || minutes >= 60 || seconds < 0 || seconds >= 60)
        return nan;
    const double value = std::fabs(degrees) + minutes / 60.0 + seconds / 3600.0;
    return std::signbit(degrees) ? -value : value;
}

} // namespace crs
