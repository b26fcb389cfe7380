#include "crs/CrsEntities.h"

#include "crs/CrsRegistry.h"

namespace crs {

Unit::Unit(int32_t code, QString name, EntityInfo info, bool deprecated, int32_t kind, double factor)
    : Entity(code, std::move(name), std::move(info), deprecated), mKind(kind), mFactor(factor),
      mSymbol(QString::fromUtf8(unitSymbol(code)))
{
}

double Area::size() const
{
    const double west = mWest > mEast ? mWest - 360.0 : mWest;
    return (mNorth - mSouth) * (mEast - west);
}

bool CoordinateReferenceSystem::isDefaultTransformation(const TransformOperationBase *transformation) const
{
    return transformation && defaultTransformation().code() == transformation->code();
}

const TransformOperationBase &GeographicCoordinateSystem::defaultTransformation() const
{
    const int32_t i = mDefaultTransformationIndex;
    if (i >= 0 && static_cast<size_t>(i) < mTransformations.size())
        return *mTransformations[static_cast<size_t>(i)];
    return identityTransformation;
}

bool GeographicCoordinateSystem::hasTransformation(const TransformOperationBase *transformation) const
{
    if (!transformation)
        return false;
    for (const TransformOperationBase *own : mTransformations) {
        if (own->code() == transformation->code())
            return true;
    }
    return transformation->code() == identityTransformation.code();
}

const TransformOperationBase &ProjectedCoordinateSystem::defaultTransformation() const
{
    return mBase->defaultTransformation();
}

QString epsgIdentifier(const Entity &entity)
{
    return QStringLiteral("EPSG:%1").arg(entity.code());
}

bool isSameUserCoordinateSystem(const std::shared_ptr<UserCoordinateSystem> &a,
                                const std::shared_ptr<UserCoordinateSystem> &b)
{
    if (!a || !b)
        return !a && !b;
    if (a->crs != b->crs && (!a->crs || !b->crs || a->crs->code() != b->crs->code()))
        return false;
    if (a->transformation == b->transformation)
        return true;
    if (!a->transformation || !b->transformation)
        return false;
    return a->transformation->code() == b->transformation->code();
}

QString displayName(const UserCoordinateSystem &userCoordinateSystem, bool withKind)
{
    const CoordinateReferenceSystem &system = *userCoordinateSystem.crs;
    QString kind;
    if (withKind) {
        const char *label = "???";
        if (dynamic_cast<const ProjectedCoordinateSystem *>(&system))
            label = "PCS";
        else if (dynamic_cast<const GeographicCoordinateSystem *>(&system))
            label = "GCS";
        kind = QStringLiteral(" (%1)").arg(QLatin1String(label));
    }
    QString transformation;
    if (userCoordinateSystem.transformation && !userCoordinateSystem.transformation->name().isNull())
        transformation = QStringLiteral(" [ %1 ]").arg(userCoordinateSystem.transformation->name());
    const QString code = system.code() < 0 ? QStringLiteral("0000") : QString::number(system.code());
    return QStringLiteral("%1%2 -- %3%4").arg(code, kind, system.name(), transformation);
}

} // namespace crs
