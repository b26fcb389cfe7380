#include "crs/HolmvarenCRS.h"

#include "crs/HolmvarenCRSArea.h"
#include "crs/HolmvarenCRSPrivate.h"
#include "crs/UnitTables.h"

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

using namespace korvenda::crs_detail;
using namespace osgeo::proj;

namespace korvenda::crs_detail {

std::string toStd(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData()); // up to the first NUL
}

HolmvarenCRS makeCrs(const proj::crs::CRSNNPtr &crs)
{
    return HolmvarenCRS(std::make_shared<const HolmvarenCRS::Private>(crs.as_nullable()));
}

HolmvarenCRS makeCrs(const proj::crs::CRSPtr &crs)
{
    if (!crs)
        return HolmvarenCRS();
    return HolmvarenCRS(std::make_shared<const HolmvarenCRS::Private>(crs));
}

namespace {

void walkAxes(const proj::crs::CRS *crs,
              std::vector<std::reference_wrapper<const cs::CoordinateSystemAxisNNPtr>> &out)
{
    if (!crs)
        return;
    if (auto single = dynamic_cast<const proj::crs::SingleCRS *>(crs)) {
        for (const auto &axis : single->coordinateSystem()->axisList())
            out.emplace_back(axis);
    } else if (auto compound = dynamic_cast<const proj::crs::CompoundCRS *>(crs)) {
        for (const auto &component : compound->componentReferenceSystems())
            walkAxes(component.get(), out);
    } else if (auto bound = dynamic_cast<const proj::crs::BoundCRS *>(crs)) {
        walkAxes(bound->baseCRS().get(), out);
    }
}

HolmvarenCRS::Type typeOf(const proj::crs::CRS *crs)
{
    if (!crs)
        return HolmvarenCRS::Other;
    if (dynamic_cast<const proj::crs::BoundCRS *>(crs))
        return HolmvarenCRS::Bound;
    if (dynamic_cast<const proj::crs::CompoundCRS *>(crs))
        return HolmvarenCRS::Compound;
    if (dynamic_cast<const proj::crs::ProjectedCRS *>(crs))
        return HolmvarenCRS::Projected;
    if (dynamic_cast<const proj::crs::VerticalCRS *>(crs))
        return HolmvarenCRS::Vertical;
    if (auto geographic = dynamic_cast<const proj::crs::GeographicCRS *>(crs))
        return geographic->coordinateSystem()->axisList().size() <= 2 ? HolmvarenCRS::Geographic2D
                                                                      : HolmvarenCRS::Geographic3D;
    if (auto geodetic = dynamic_cast<const proj::crs::GeodeticCRS *>(crs))
        return geodetic->isGeocentric() ? HolmvarenCRS::Geocentric : HolmvarenCRS::Geodetic;
    return HolmvarenCRS::Other;
}

} // namespace

unsigned countAxes(const proj::crs::CRS *crs)
{
    return unsigned(extractAxesRefs(crs).size());
}

std::vector<std::reference_wrapper<const cs::CoordinateSystemAxisNNPtr>> extractAxesRefs(const proj::crs::CRS *crs)
{
    std::vector<std::reference_wrapper<const cs::CoordinateSystemAxisNNPtr>> axes;
    axes.reserve(3);
    walkAxes(crs, axes);
    return axes;
}

QString objectAuthority(const common::IdentifiedObject &object)
{
    for (const auto &id : object.identifiers()) {
        const auto &codeSpace = id->codeSpace();
        if (codeSpace.has_value())
            return fromStd(*codeSpace);
    }
    return QString();
}

QString objectCode(const common::IdentifiedObject &object)
{
    const auto &ids = object.identifiers();
    if (ids.empty())
        return QString();
    return fromStd(ids.front()->code());
}

namespace {

// Maps a convention; throws std::logic_error "Unmapped WKT convention".
io::WKTFormatter::Convention wktConvention(HolmvarenCRS::WKTConvention convention)
{
    using C = io::WKTFormatter::Convention;
    static const std::map<HolmvarenCRS::WKTConvention, C> map{
        {HolmvarenCRS::Wkt1Gdal, C::WKT1_GDAL},
        {HolmvarenCRS::Wkt1Esri, C::WKT1_ESRI},
        {HolmvarenCRS::Wkt2_2015, C::WKT2_2015},
        {HolmvarenCRS::Wkt2_2015Simplified, C::WKT2_2015_SIMPLIFIED},
        {HolmvarenCRS::Wkt2_2019, C::WKT2_2019},
        {HolmvarenCRS::Wkt2_2019Simplified, C::WKT2_2019_SIMPLIFIED},
    };
    const auto it = map.find(convention);
    if (it == map.end())
        throw std::logic_error("Unmapped WKT convention");
    return it->second;
}

} // namespace

QString exportObjectToWkt(const io::IWKTExportable *object, HolmvarenCRS::WKTConvention convention)
{
    const auto projConvention = wktConvention(convention);
    if (!object)
        return QString();
    try {
        auto formatter = io::WKTFormatter::create(projConvention, nullptr);
        object->exportToWKT(formatter.get());
        return fromStd(formatter->toString());
    } catch (const std::exception &) {
        return QString();
    }
}

} // namespace korvenda::crs_detail

HolmvarenCRS::HolmvarenCRS(std::shared_ptr<const Private> d) : d(std::move(d)) {}

bool HolmvarenCRS::isValid() const
{
    return d != nullptr;
}

HolmvarenCRS::Type HolmvarenCRS::type() const
{
    return d ? typeOf(d->object.get()) : Other;
}

namespace {

HolmvarenCRS::Type horizontalType(const proj::crs::CRS *crs)
{
    while (crs) {
        if (auto compound = dynamic_cast<const proj::crs::CompoundCRS *>(crs)) {
            const auto &components = compound->componentReferenceSystems();
            crs = components.empty() ? nullptr : components.front().get();
        } else if (auto bound = dynamic_cast<const proj::crs::BoundCRS *>(crs)) {
            crs = bound->baseCRS().get();
        } else {
            break;
        }
    }
    return typeOf(crs);
}

} // namespace

bool HolmvarenCRS::isGeographic() const
{
    if (!d)
        return false;
    const Type t = horizontalType(d->object.get());
    return t == Geographic2D || t == Geographic3D;
}

bool HolmvarenCRS::isProjected() const
{
    return d && horizontalType(d->object.get()) == Projected;
}

bool HolmvarenCRS::isVertical() const
{
    return d && baseCrs().type() == Vertical;
}

QString HolmvarenCRS::name() const
{
    return d ? fromStd(d->object->nameStr()) : QString();
}

QString HolmvarenCRS::authority() const
{
    return d ? objectAuthority(*d->object) : QString();
}

QString HolmvarenCRS::code() const
{
    return d ? objectCode(*d->object) : QString();
}

std::vector<HolmvarenCRS> HolmvarenCRS::components() const
{
    std::vector<HolmvarenCRS> result;
    if (!d)
        return result;
    if (auto compound = dynamic_cast<const proj::crs::CompoundCRS *>(d->object.get())) {
        for (const auto &component : compound->componentReferenceSystems())
            result.push_back(makeCrs(component));
    } else {
        result.push_back(makeCrs(d->object));
    }
    return result;
}

std::vector<HolmvarenCRS::Axis> HolmvarenCRS::axes() const
{
    std::vector<Axis> result;
    result.reserve(3);
    if (!d)
        return result;
    for (const auto &axis : extractAxesRefs(d->object.get()))
        result.emplace_back(std::make_shared<const Axis::Private>(axis.get().as_nullable()));
    return result;
}

unsigned HolmvarenCRS::axisCount() const
{
    return d ? countAxes(d->object.get()) : 0;
}

HolmvarenCRS HolmvarenCRS::baseCrs() const
{
    if (!d)
        return HolmvarenCRS();
    if (auto bound = dynamic_cast<const proj::crs::BoundCRS *>(d->object.get()))
        return makeCrs(bound->baseCRS());
    return *this;
}

HolmvarenCRS HolmvarenCRS::hubCrs() const
{
    if (!d)
        return HolmvarenCRS();
    if (auto bound = dynamic_cast<const proj::crs::BoundCRS *>(d->object.get()))
        return makeCrs(bound->hubCRS());
    return HolmvarenCRS();
}

HolmvarenCRS::Datum HolmvarenCRS::datum() const
{
    if (!d)
        return Datum();
    if (auto single = dynamic_cast<const proj::crs::SingleCRS *>(d->object.get())) {
        if (const auto &datum = single->datum())
            return Datum(std::make_shared<const Datum::Private>(datum));
    }
    return Datum();
}

HolmvarenCRS::Area HolmvarenCRS::area() const
{
    if (!d)
        return Area();
    for (const auto &domain : d->object->domains()) {
        const auto &extent = domain->domainOfValidity();
        if (!extent)
            continue;
        for (const auto &element : extent->geographicElements()) {
            if (auto box = util::nn_dynamic_pointer_cast<metadata::GeographicBoundingBox>(element))
                return makeArea(NN_NO_CHECK(box));
        }
    }
    return Area();
}

namespace {

const operation::Transformation *verticalOffsetTransformation(const proj::crs::CRS *crs)
{
    auto bound = dynamic_cast<const proj::crs::BoundCRS *>(crs);
    if (!bound)
        return nullptr;
    const auto &transformation = bound->transformation();
    return transformation->method()->getEPSGCode() == 9616 ? transformation.get() : nullptr;
}

} // namespace

std::pair<bool, double> HolmvarenCRS::verticalOffset() const
{
    if (!d)
        return {false, 0.0};
    const auto transformation = verticalOffsetTransformation(d->object.get());
    if (!transformation)
        return {false, 0.0};
    const auto &value = transformation->parameterValue(8603);
    if (!value || value->type() != operation::ParameterValue::Type::MEASURE)
        return {false, 0.0};
    return {true, value->value().getSIValue()};
}

bool HolmvarenCRS::hasVerticalOffset() const
{
    return d && verticalOffsetTransformation(d->object.get()) != nullptr;
}

QString HolmvarenCRS::exportToWkt(WKTConvention convention) const
{
    return exportObjectToWkt(d ? d->object.get() : nullptr, convention);
}

std::shared_ptr<HolmvarenCRS::Legacy> HolmvarenCRS::legacy() const
{
    auto legacyPrivate = std::dynamic_pointer_cast<const Legacy::Private>(d);
    if (!legacyPrivate)
        return nullptr;
    return std::make_shared<Legacy>(Legacy{legacyPrivate->geographicCode, legacyPrivate->transformationCode});
}

HolmvarenCRS HolmvarenCRS::fromUserInput(const QString &text)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(databaseMutex());
        auto object = io::createFromUserInput(toStd(text), sharedDatabaseContext().as_nullable(), true);
        return makeCrs(util::nn_dynamic_pointer_cast<proj::crs::CRS>(object));
    } catch (const std::exception &) {
        return HolmvarenCRS();
    }
}

HolmvarenCRS HolmvarenCRS::fromAuthorityCode(const QString &authority, const QString &code)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(databaseMutex());
        auto factory = io::AuthorityFactory::create(sharedDatabaseContext(), toStd(authority));
        return makeCrs(factory->createCoordinateReferenceSystem(toStd(code)));
    } catch (const std::exception &) {
        return HolmvarenCRS();
    }
}

HolmvarenCRS HolmvarenCRS::compound(const HolmvarenCRS &horizontal, const HolmvarenCRS &vertical)
{
    if (!horizontal.isValid() || !vertical.isValid())
        return HolmvarenCRS();
    const auto partName = [](const HolmvarenCRS &crs) {
        const QString name = crs.name();
        return name.isEmpty() ? QStringLiteral("Unnamed") : name;
    };
    const QString name = partName(horizontal) + QStringLiteral(" + ") + partName(vertical);
    try {
        util::PropertyMap properties;
        properties.set(common::IdentifiedObject::NAME_KEY, toStd(name));
        auto crs = proj::crs::CompoundCRS::create(
            properties, {NN_NO_CHECK(horizontal.d->object), NN_NO_CHECK(vertical.d->object)});
        return makeCrs(proj::crs::CRSNNPtr(crs));
    } catch (const std::exception &) {
        return HolmvarenCRS();
    }
}

HolmvarenCRS HolmvarenCRS::createVerticalOffset(double metres)
{
    try {
        const auto named = [](const QString &name) {
            util::PropertyMap properties;
            properties.set(common::IdentifiedObject::NAME_KEY, toStd(name));
            return properties;
        };
        auto frame = datum::VerticalReferenceFrame::create(named(QStringLiteral("Vertical offset frame")));
        auto axis = cs::CoordinateSystemAxis::create(named(QStringLiteral("Vertical offset height")), "H",
                                                     cs::AxisDirection::UP, common::UnitOfMeasure::METRE);
        auto verticalCs = cs::VerticalCS::create(named(QStringLiteral("Vertical offset height")), axis);
        const QString crsName = QStringLiteral("Vertical offset height (%1m)").arg(metres, 0, 'f', 3);
        auto verticalCrs = proj::crs::VerticalCRS::create(named(crsName), frame, verticalCs);
        const proj::crs::CRSNNPtr hub = proj::crs::GeographicCRS::EPSG_4979;
        const QString transformationName = QStringLiteral("%1 to %2 ellipsoidal height")
                                               .arg(crsName, fromStd(hub->nameStr()));
        auto transformation = operation::Transformation::createVerticalOffset(
            named(transformationName), verticalCrs, hub, common::Length(metres), {});
        return makeCrs(proj::crs::CRSNNPtr(proj::crs::BoundCRS::create(verticalCrs, hub, transformation)));
    } catch (const std::exception &) {
        return HolmvarenCRS();
    }
}

// Axis

HolmvarenCRS::Axis::Axis(std::shared_ptr<const Private> d) : d(std::move(d)) {}

bool HolmvarenCRS::Axis::isValid() const
{
    return d != nullptr;
}

namespace {

QString upperFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

QString HolmvarenCRS::Axis::name() const
{
    if (!d)
        return QString();
    std::string name = d->object->nameStr();
    if (name.empty())
        name = d->object->direction().toString();
    return upperFirst(fromStd(name));
}

QString HolmvarenCRS::Axis::abbreviation() const
{
    if (!d)
        return QString();
    const std::string &abbreviation = d->object->abbreviation();
    if (!abbreviation.empty())
        return upperFirst(fromStd(abbreviation));
    switch (direction()) {
    case North:
        return QStringLiteral("N");
    case South:
        return QStringLiteral("S");
    case East:
        return QStringLiteral("E");
    case West:
        return QStringLiteral("W");
    case Up:
        return QStringLiteral("H");
    case Down:
        return QStringLiteral("D");
    default:
        return QString(QChar(0));
    }
}

HolmvarenCRS::Axis::Direction HolmvarenCRS::Axis::direction() const
{
    if (!d)
        return Other;
    const auto &direction = d->object->direction();
    if (direction == cs::AxisDirection::NORTH)
        return North;
    if (direction == cs::AxisDirection::SOUTH)
        return South;
    if (direction == cs::AxisDirection::EAST)
        return East;
    if (direction == cs::AxisDirection::WEST)
        return West;
    if (direction == cs::AxisDirection::UP)
        return Up;
    if (direction == cs::AxisDirection::DOWN)
        return Down;
    return Other;
}

double HolmvarenCRS::Axis::unitFactor() const
{
    if (!d)
        return std::numeric_limits<double>::quiet_NaN();
    const auto &unit = d->object->unit();
    if (unit.type() == common::UnitOfMeasure::Type::ANGULAR)
        return unit.conversionToSI() / common::UnitOfMeasure::DEGREE.conversionToSI();
    return unit.conversionToSI();
}

QString HolmvarenCRS::Axis::unitSymbol() const
{
    if (!d)
        return QString();
    const auto &unit = d->object->unit();
    const UnitTableEntry *entry = nullptr;
    if (unit.type() == common::UnitOfMeasure::Type::LINEAR)
        entry = findLinearUnit(unit.conversionToSI());
    else if (unit.type() == common::UnitOfMeasure::Type::ANGULAR)
        entry = findAngularUnit(unit.conversionToSI());
    return entry ? entry->symbol : QString();
}

// Datum

HolmvarenCRS::Datum::Datum(std::shared_ptr<const Private> d) : d(std::move(d)) {}

bool HolmvarenCRS::Datum::isValid() const
{
    return d != nullptr;
}

QString HolmvarenCRS::Datum::name() const
{
    return d ? fromStd(d->object->nameStr()) : QString();
}
