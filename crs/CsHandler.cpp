#include "crs/CsHandler.h"

#include "crs/HolmvarenCRS.h"

#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

CsHandler::Axis::Axis(const QString &name, const QString &abbreviation, const Unit &unit, double direction)
    : title(name == abbreviation ? name : QStringLiteral("%1 %2").arg(name, abbreviation)), name(name),
      abbreviation(abbreviation), unit(unit), direction(direction)
{
}

CsHandler::CsHandler(const Axis (&axes)[3], bool swapped) : mAxes{axes[0], axes[1], axes[2]}, mSwapped(swapped) {}

CsHandler::CsHandler(const QString &unitName, double factor)
{
    const Unit unit{unitName, factor};
    mAxes[0] = Axis(QStringLiteral("X"), QStringLiteral("X"), unit, 1.0);
    mAxes[1] = Axis(QStringLiteral("Y"), QStringLiteral("Y"), unit, 1.0);
    mAxes[2] = Axis(QStringLiteral("Z"), QStringLiteral("Z"), unit, 1.0);
}

namespace {

double directionOf(int code)
{
    return code == HolmvarenCRS::Axis::South || code == HolmvarenCRS::Axis::West ||
                   code == HolmvarenCRS::Axis::Down
               ? -1.0
               : 1.0;
}

CsHandler::Axis handlerAxis(const HolmvarenCRS::Axis &axis)
{
    return CsHandler::Axis(axis.name(), axis.abbreviation(), CsHandler::Unit{axis.unitSymbol(), axis.unitFactor()},
                           directionOf(axis.direction()));
}

} // namespace

CsHandler::CsHandler(const HolmvarenCRS &crs, const CsHandler &fallback)
{
    const auto axes = crs.axes();
    if (axes.size() < 2) {
        for (int i = 0; i < 3; ++i)
            mAxes[i] = fallback.mAxes[i];
        mSwapped = fallback.mSwapped;
        return;
    }
    mAxes[0] = handlerAxis(axes[0]);
    mAxes[1] = handlerAxis(axes[1]);
    mAxes[2] = axes.size() > 2 ? handlerAxis(axes[2])
                               : Axis(QStringLiteral("Ellipsoidal height"), QStringLiteral("H"), mAxes[0].unit, 1.0);
    const auto first = axes[0].direction();
    const auto second = axes[1].direction();
    mSwapped = (first == HolmvarenCRS::Axis::North || first == HolmvarenCRS::Axis::South) &&
               (second == HolmvarenCRS::Axis::East || second == HolmvarenCRS::Axis::West);
}

CsHandler::CsHandler(const CsHandler &other)
    : QObject(nullptr), mAxes{other.mAxes[0], other.mAxes[1], other.mAxes[2]}, mSwapped(other.mSwapped)
{
}

CsHandler::CsHandler(CsHandler &&other) noexcept
    : QObject(nullptr), mAxes{std::move(other.mAxes[0]), std::move(other.mAxes[1]), std::move(other.mAxes[2])},
      mSwapped(other.mSwapped)
{
}

CsHandler &CsHandler::operator=(const CsHandler &other)
{
    if (this != &other) {
        for (int i = 0; i < 3; ++i)
            mAxes[i] = other.mAxes[i];
        mSwapped = other.mSwapped;
    }
    emit changed();
    return *this;
}

CsHandler &CsHandler::operator=(CsHandler &&other) noexcept
{
    for (int i = 0; i < 3; ++i)
        std::swap(mAxes[i], other.mAxes[i]);
    std::swap(mSwapped, other.mSwapped);
    emit changed();
    return *this;
}

CsHandler::~CsHandler() = default;

const CsHandler &CsHandler::defaultHandler()
{
    static const CsHandler handler(QStringLiteral("m"), 1.0);
    return handler;
}

CsHandler CsHandler::normalized() const
{
    Axis axes[3];
    for (int i = 0; i < 3; ++i)
        axes[i] = Axis(mAxes[i].name, mAxes[i].abbreviation, mAxes[i].unit, 1.0);
    if (mSwapped)
        std::swap(axes[0], axes[1]);
    return CsHandler(axes, false);
}

const CsHandler::Axis &CsHandler::axis(int n) const
{
    if (n < 1 || n > 3)
        throw std::logic_error("Invalid axis id");
    return mAxes[n - 1];
}

QString CsHandler::verticalDirectionName() const
{
    return mAxes[2].isReversed() ? QStringLiteral("Down") : QStringLiteral("Up");
}

QString CsHandler::firstDirectionName() const
{
    if (mSwapped)
        return mAxes[0].isReversed() ? QStringLiteral("South") : QStringLiteral("North");
    return mAxes[0].isReversed() ? QStringLiteral("West") : QStringLiteral("East");
}

QString CsHandler::secondDirectionName() const
{
    if (mSwapped)
        return mAxes[1].isReversed() ? QStringLiteral("West") : QStringLiteral("East");
    return mAxes[1].isReversed() ? QStringLiteral("South") : QStringLiteral("North");
}

double CsHandler::firstValue(double x, double y) const
{
    return mAxes[0].toDisplay(mSwapped ? y : x);
}

double CsHandler::secondValue(double x, double y) const
{
    return mAxes[1].toDisplay(mSwapped ? x : y);
}

double CsHandler::thirdValue(double z) const
{
    return mAxes[2].toDisplay(z);
}

double CsHandler::value(int n, double x, double y, double z) const
{
    switch (n) {
    case 1:
        return firstValue(x, y);
    case 2:
        return secondValue(x, y);
    case 3:
        return thirdValue(z);
    default:
        throw std::logic_error("Invalid axis id");
    }
}

void CsHandler::setFirstValue(double &x, double &y, double value) const
{
    (mSwapped ? y : x) = mAxes[0].fromDisplay(value);
}

void CsHandler::setSecondValue(double &x, double &y, double value) const
{
    (mSwapped ? x : y) = mAxes[1].fromDisplay(value);
}

void CsHandler::setThirdValue(double &z, double value) const
{
    z = mAxes[2].fromDisplay(value);
}

void CsHandler::setValue(int n, double &x, double &y, double &z, double value) const
{
    switch (n) {
    case 1:
        setFirstValue(x, y, value);
        break;
    case 2:
        setSecondValue(x, y, value);
        break;
    case 3:
        setThirdValue(z, value);
        break;
    default:
        throw std::logic_error("Invalid axis id");
    }
}

namespace {

using UnitTable = std::map<int, CsHandler::Unit>;

const UnitTable &metricUnits()
{
    static const UnitTable table{
        {CsHandler::Kilometre, {QStringLiteral("km"), 1000.0}},
        {CsHandler::Metre, {QStringLiteral("m"), 1.0}},
        {CsHandler::Centimetre, {QStringLiteral("cm"), 0.01}},
        {CsHandler::Millimetre, {QStringLiteral("mm"), 0.001}},
    };
    return table;
}

const UnitTable &imperialUnits()
{
    static const UnitTable table{
        {CsHandler::Mile, {QStringLiteral("mi"), 5280.0}},
        {CsHandler::Yard, {QStringLiteral("yd"), 3.0}},
        {CsHandler::Foot, {QStringLiteral("ft"), 1.0}},
        {CsHandler::Inch, {QStringLiteral("in"), 1.0 / 12.0}},
        {CsHandler::Chain, {QStringLiteral("ch"), 66.0}},
        {CsHandler::Link, {QStringLiteral("lk"), 0.66}},
        {CsHandler::Rod, {QStringLiteral("rd"), 16.5}},
        {CsHandler::Fathom, {QStringLiteral("ftm"), 6.0}},
        {CsHandler::NauticalMile, {QStringLiteral("nmi"), 1852.0 / 0.3048}},
    };
    return table;
}

const CsHandler::Unit *recognise(const UnitTable &table, const QString &name)
{
    for (const auto &entry : table) {
        if (name.startsWith(entry.second.name))
            return &entry.second;
    }
    return nullptr;
}

} // namespace

CsHandler::Unit CsHandler::readableUnit(const Unit &unit, MetricUnit metricKey, ImperialUnit imperialKey,
                                        double *factorOut)
{
    const UnitTable *table = &metricUnits();
    int key = metricKey;
    const Unit *found = recognise(*table, unit.name);
    if (!found) {
        table = &imperialUnits();
        key = imperialKey;
        found = recognise(*table, unit.name);
    }
    if (!found)
        return unit;
    const Unit &wanted = table->at(key);
    Unit result;
    result.name = QString(unit.name).replace(found->name, wanted.name);
    result.factor = wanted.factor * unit.factor / found->factor;
    if (factorOut)
        *factorOut = wanted.factor;
    return result;
}
