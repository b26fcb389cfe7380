#include "crs/HolmvarenCRS.h"

#include "crs/CrsRegistry.h"
#include "crs/HolmvarenCRSOperation.h"
#include "crs/HolmvarenCRSPrivate.h"
#include "crs/LegacyCoordinateSystemRecord.h"

using namespace korvenda::crs_detail;

namespace {

// c bound to the WGS 84 hub by the first transformation step of the listed
// operations that matches transformationCode; null on failure.
proj::crs::CRSPtr boundToWgs84(const proj::crs::CRSNNPtr &c, const QString &transformationCode)
{
    const proj::crs::GeographicCRSPtr geographic = c->extractGeographicCRS();
    if (!geographic)
        return nullptr;
    const HolmvarenCRS hub = HolmvarenCRS::fromAuthorityCode(
        QStringLiteral("EPSG"), countAxes(geographic.get()) < 3 ? QStringLiteral("4326") : QStringLiteral("4979"));
    if (!hub.isValid())
        return nullptr;
    const auto operations =
        HolmvarenCRS::Operation::list(makeCrs(proj::crs::CRSPtr(geographic)), hub, HolmvarenCRS::Operation::ListContext());
    for (const auto &candidate : operations) {
        for (const auto &step : candidate.steps()) {
            auto transformation = std::dynamic_pointer_cast<proj::operation::Transformation>(step.privatePart()->object);
            if (!transformation)
                continue;
            if (transformationCode.isEmpty()
                || (objectAuthority(*transformation) == QLatin1String("EPSG")
                    && objectCode(*transformation) == transformationCode)) {
                return proj::crs::BoundCRS::create(c, NN_NO_CHECK(hub.privatePart()->object), NN_NO_CHECK(transformation))
                    .as_nullable();
            }
            break; // only the first transformation step of a candidate counts
        }
    }
    return nullptr;
}

// A new choice of the legacy system with the code, with no transformation.
std::shared_ptr<const crs::CoordinateReferenceSystem> legacySystem(int code)
{
    if (auto geographic = crs::copyGeographicCoordinateSystem(code))
        return geographic;
    return crs::findProjectedCoordinateSystem(code);
}

} // namespace

HolmvarenCRS HolmvarenCRS::fromLegacy(const Legacy &legacy)
{
    if (legacy.geographicCode.isEmpty())
        return HolmvarenCRS();
    const HolmvarenCRS c = fromAuthorityCode(QStringLiteral("EPSG"), legacy.geographicCode);
    if (!c.isValid())
        return HolmvarenCRS();
    try {
        std::lock_guard<std::recursive_mutex> lock(databaseMutex());
        const proj::crs::CRSPtr bound = boundToWgs84(NN_NO_CHECK(c.d->object), legacy.transformationCode);
        if (!bound)
            return HolmvarenCRS();
        return HolmvarenCRS(
            std::make_shared<const Legacy::Private>(bound, legacy.geographicCode, legacy.transformationCode));
    } catch (const std::exception &) {
        return HolmvarenCRS();
    }
}

HolmvarenCRS HolmvarenCRS::bindToWgs84(const QString &transformationCode) const
{
    if (!d)
        return HolmvarenCRS();
    try {
        std::lock_guard<std::recursive_mutex> lock(databaseMutex());
        return makeCrs(boundToWgs84(NN_NO_CHECK(d->object), transformationCode));
    } catch (const std::exception &) {
        return HolmvarenCRS();
    }
}

HolmvarenCRS HolmvarenCRS::fromLegacyCoordinateSystem(const crs::UserCoordinateSystem *user)
{
    if (!user || !user->crs)
        return HolmvarenCRS();
    Legacy legacy;
    if (user->crs->code() >= 1)
        legacy.geographicCode = QString::number(user->crs->code());
    if (user->transformation && user->transformation->code() >= 1)
        legacy.transformationCode = QString::number(user->transformation->code());
    return fromLegacy(legacy);
}

std::shared_ptr<crs::UserCoordinateSystem> HolmvarenCRS::toLegacyCoordinateSystem() const
{
    if (const auto codes = legacy()) {
        const auto system = legacySystem(codes->geographicCode.toInt());
        if (!system)
            return nullptr;
        const int transformationCode = codes->transformationCode.toInt();
        auto result = std::make_shared<crs::UserCoordinateSystem>();
        result->crs = system;
        result->transformation = crs::findTransformation(system->geographicBase(), transformationCode);
        return result;
    }
    if (isValid() && authority() == QLatin1String("EPSG")) {
        auto result = std::make_shared<crs::UserCoordinateSystem>();
        result->crs = legacySystem(code().toInt());
        return result;
    }
    return nullptr;
}
