#include "crs/HolmvarenCRSUTMZone.h"

#include "crs/HolmvarenCRSArea.h"
#include "crs/HolmvarenCRSDatabase.h"
#include "crs/HolmvarenCRSOperation.h"

#include <QRegularExpression>

#include <functional>

namespace {

using Entry = HolmvarenCRS::Database::CrsEntry;

// Calls back with (identifier, entry) for every EPSG UTM zone of the database.
void forEachUtmZone(const std::function<void(const QString &, const Entry &)> &callback)
{
    static const QRegularExpression suffix(QStringLiteral("[[:space:]]*/[[:space:]]*UTM zone.*"));
    for (const Entry &entry : HolmvarenCRS::Database::crsList()) {
        if (entry.type() != HolmvarenCRS::Projected || entry.authority() != QLatin1String("EPSG"))
            continue;
        const QString name = entry.name();
        if (!name.contains(QLatin1String("UTM zone")))
            continue;
        const QString identifier = QString(name).replace(suffix, QString());
        if (!identifier.isEmpty())
            callback(identifier, entry);
    }
}

} // namespace

std::map<QString, HolmvarenCRS::UTMZone::Group> HolmvarenCRS::UTMZone::list()
{
    std::map<QString, Group> groups;
    forEachUtmZone([&groups](const QString &identifier, const Entry &) {
        if (groups.find(identifier) == groups.end()) {
            Group group{QString(), HolmvarenCRS()};
            // Set directly: the identifier is known to exist.
            group.mIdentifier = identifier;
            groups.emplace(identifier, group);
        }
    });
    return groups;
}

HolmvarenCRS::UTMZone::Group::Group(const QString &identifier, const HolmvarenCRS &verticalCrs)
    : mVerticalCrs(std::make_shared<HolmvarenCRS>())
{
    if (!identifier.isNull())
        setIdentifier(identifier);
    setVerticalCrs(verticalCrs);
}

void HolmvarenCRS::UTMZone::Group::setIdentifier(const QString &identifier)
{
    bool found = false;
    forEachUtmZone([&](const QString &zoneIdentifier, const Entry &) {
        if (zoneIdentifier == identifier)
            found = true;
    });
    mIdentifier = found ? identifier : QString();
}

void HolmvarenCRS::UTMZone::Group::setVerticalCrs(const HolmvarenCRS &crs)
{
    *mVerticalCrs = crs.baseCrs().type() == HolmvarenCRS::Vertical ? crs : HolmvarenCRS();
}

bool HolmvarenCRS::UTMZone::Group::isValid() const
{
    return !mIdentifier.isEmpty();
}

const QString &HolmvarenCRS::UTMZone::Group::identifier() const
{
    return mIdentifier;
}

const std::shared_ptr<HolmvarenCRS> &HolmvarenCRS::UTMZone::Group::verticalCrs() const
{
    return mVerticalCrs;
}

QString HolmvarenCRS::UTMZone::Group::displayName() const
{
    if (mIdentifier.isEmpty())
        return QString();
    return mIdentifier + QStringLiteral(" / UTM zone group");
}

HolmvarenCRS HolmvarenCRS::UTMZone::Group::detect(const HolmvarenCRS::Area &area) const
{
    if (!isValid())
        return HolmvarenCRS();
    Entry best;
    bool found = false;
    double bestSize = 0.0;
    forEachUtmZone([&](const QString &identifier, const Entry &entry) {
        if (identifier != mIdentifier)
            return;
        const HolmvarenCRS::Area zoneArea = entry.area();
        if (!area.intersects(zoneArea))
            return;
        const HolmvarenCRS::Area common = area.intersection(zoneArea);
        const double size = common.longitudeExtent() * common.latitudeExtent();
        if (size > bestSize) {
            best = entry;
            bestSize = size;
            found = true;
        }
    });
    if (!found)
        return HolmvarenCRS();
    const HolmvarenCRS zone = best.crs();
    if (mVerticalCrs->isValid())
        return HolmvarenCRS::compound(zone, *mVerticalCrs);
    return zone;
}

HolmvarenCRS::Operation HolmvarenCRS::UTMZone::Group::operationFrom(const HolmvarenCRS &crs) const
{
    if (!isValid() || !crs.isValid())
        return HolmvarenCRS::Operation();
    HolmvarenCRS target = HolmvarenCRS::fromAuthorityCode(QStringLiteral("EPSG"), QStringLiteral("4326"));
    if (mVerticalCrs->isValid())
        target = HolmvarenCRS::compound(target, *mVerticalCrs);
    const auto operations = HolmvarenCRS::Operation::list(crs, target, HolmvarenCRS::Operation::ListContext());
    return operations.empty() ? HolmvarenCRS::Operation() : operations.front();
}
