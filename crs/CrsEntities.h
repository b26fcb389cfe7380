#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The legacy coordinate-system model: EPSG-coded entities held by value in
// the process-wide registries (crs/CrsRegistry.h). Entities refer to each
// other by non-owning pointers to registry entries or to the null instances;
// a copy shares the pointers of its source.
namespace crs {

class GeographicCoordinateSystem;
class ProjectionMethod;
class TransformOperationBase;

// The four descriptive texts of an entity.
struct EntityInfo
{
    QString description;
    QString remarks;
    QString scope;
    QString source;
};

// Base of every entity. Owners destroy entities as their concrete class.
class Entity
{
public:
    Entity(int32_t code, QString name, EntityInfo info, bool deprecated)
        : mCode(code), mName(std::move(name)), mInfo(std::move(info)), mDeprecated(deprecated)
    {
    }

    virtual int32_t code() const { return mCode; }
    virtual const QString &name() const { return mName; }
    virtual const EntityInfo &info() const { return mInfo; }
    virtual bool isDeprecated() const { return mDeprecated; }

protected:
    ~Entity() = default;
    Entity(const Entity &) = default;
    Entity &operator=(const Entity &) = default;

private:
    int32_t mCode;
    QString mName;
    EntityInfo mInfo;
    bool mDeprecated;
};

class Unit : public Entity
{
public:
    enum Kind : int32_t { Linear = 1, Angular = 2, Scale = 4 };

    // The symbol comes from the unit-symbol table of the code.
    Unit(int32_t code, QString name, EntityInfo info, bool deprecated, int32_t kind, double factor);

    int32_t kind() const { return mKind; }
    // Base units (metre, radian, unity) per unit.
    double factor() const { return mFactor; }
    const QString &symbol() const { return mSymbol; }

private:
    int32_t mKind;
    double mFactor;
    QString mSymbol;
};

class Axis : public Entity
{
public:
    enum Direction : int32_t { None = 0, North = 1, South = 2, East = 3, West = 4, Up = 5, Down = 6 };

    Axis(int32_t code, QString name, EntityInfo info, bool deprecated, int32_t direction, QString abbreviation,
         const Unit *unit)
        : Entity(code, std::move(name), std::move(info), deprecated), mDirection(direction),
          mAbbreviation(std::move(abbreviation)), mUnit(unit)
    {
    }

    int32_t direction() const { return mDirection; }
    const QString &abbreviation() const { return mAbbreviation; }
    const Unit &unit() const { return *mUnit; }

private:
    int32_t mDirection;
    QString mAbbreviation;
    const Unit *mUnit;
};

class Ellipsoid : public Entity
{
public:
    Ellipsoid(int32_t code, QString name, EntityInfo info, bool deprecated, double semiMajorAxis, double flattening)
        : Entity(code, std::move(name), std::move(info), deprecated), mSemiMajorAxis(semiMajorAxis),
          mFlattening(flattening)
    {
    }

    // Metres.
    double semiMajorAxis() const { return mSemiMajorAxis; }
    // 0 for a sphere.
    double flattening() const { return mFlattening; }
    double semiMinorAxis() const { return mSemiMajorAxis - mSemiMajorAxis * mFlattening; }
    // Infinite for a sphere.
    double inverseFlattening() const { return 1.0 / mFlattening; }

private:
    double mSemiMajorAxis;
    double mFlattening;
};

class PrimeMeridian : public Entity
{
public:
    PrimeMeridian(int32_t code, QString name, EntityInfo info, bool deprecated, double greenwichLongitude)
        : Entity(code, std::move(name), std::move(info), deprecated), mGreenwichLongitude(greenwichLongitude)
    {
    }

    // Decimal degrees east of Greenwich, as stored.
    double greenwichLongitude() const { return mGreenwichLongitude; }

private:
    double mGreenwichLongitude;
};

// A geographic box in decimal degrees; west > east when it crosses the antimeridian.
class Area : public Entity
{
public:
    Area(int32_t code, QString name, EntityInfo info, bool deprecated, double north, double south, double east,
         double west)
        : Entity(code, std::move(name), std::move(info), deprecated), mNorth(north), mSouth(south), mEast(east),
          mWest(west)
    {
    }

    double north() const { return mNorth; }
    double south() const { return mSouth; }
    double east() const { return mEast; }
    double west() const { return mWest; }
    // (north - south) * (east - west'), west' = west - 360 across the antimeridian.
    double size() const;

private:
    double mNorth, mSouth, mEast, mWest;
};

class Datum : public Entity
{
public:
    Datum(int32_t code, QString name, EntityInfo info, bool deprecated, const Ellipsoid *ellipsoid,
          const PrimeMeridian *primeMeridian, const Area *area)
        : Entity(code, std::move(name), std::move(info), deprecated), mEllipsoid(ellipsoid),
          mPrimeMeridian(primeMeridian), mArea(area)
    {
    }

    const Ellipsoid &ellipsoid() const { return *mEllipsoid; }
    const PrimeMeridian &primeMeridian() const { return *mPrimeMeridian; }
    const Area &area() const { return *mArea; }

private:
    const Ellipsoid *mEllipsoid;
    const PrimeMeridian *mPrimeMeridian;
    const Area *mArea;
};

// Three axes in order; a two-dimensional system has the null axis third.
class CoordinateSystem : public Entity
{
public:
    CoordinateSystem(int32_t code, QString name, EntityInfo info, bool deprecated,
                     const std::array<const Axis *, 3> &axes)
        : Entity(code, std::move(name), std::move(info), deprecated), mAxes(axes)
    {
    }

    // Axis i for i = 0, 1, 2.
    const Axis &axis(int i) const { return *mAxes.at(static_cast<size_t>(i)); }
    const std::array<const Axis *, 3> &axes() const { return mAxes; }

private:
    std::array<const Axis *, 3> mAxes;
};

class CoordinateReferenceSystem : public Entity
{
public:
    CoordinateReferenceSystem(int32_t code, QString name, EntityInfo info, bool deprecated,
                              const CoordinateSystem *coordinateSystem)
        : Entity(code, std::move(name), std::move(info), deprecated), mCoordinateSystem(coordinateSystem)
    {
    }

    const CoordinateSystem &coordinateSystem() const { return *mCoordinateSystem; }

    // The system itself for a geographic one, the base of a projected one.
    virtual const GeographicCoordinateSystem &geographicBase() const = 0;
    // The datum transformation used when none is chosen.
    virtual const TransformOperationBase &defaultTransformation() const = 0;

    // False for null; else whether the default transformation has its code.
    bool isDefaultTransformation(const TransformOperationBase *transformation) const;

protected:
    ~CoordinateReferenceSystem() = default;
    CoordinateReferenceSystem(const CoordinateReferenceSystem &) = default;
    CoordinateReferenceSystem &operator=(const CoordinateReferenceSystem &) = default;

private:
    const CoordinateSystem *mCoordinateSystem;
};

class GeographicCoordinateSystem : public CoordinateReferenceSystem
{
public:
    GeographicCoordinateSystem(int32_t code, QString name, EntityInfo info, bool deprecated,
                               const CoordinateSystem *coordinateSystem, const Area *area, const Datum *datum)
        : CoordinateReferenceSystem(code, std::move(name), std::move(info), deprecated, coordinateSystem),
          mArea(area), mDatum(datum)
    {
    }

    const Area &area() const { return *mArea; }
    const Datum &datum() const { return *mDatum; }
    // Datum transformations whose source is this system, in load order.
    const std::vector<const TransformOperationBase *> &transformations() const { return mTransformations; }
    int32_t defaultTransformationIndex() const { return mDefaultTransformationIndex; }
    // Set once by the loader's last step.
    void setTransformations(std::vector<const TransformOperationBase *> transformations, int32_t defaultIndex)
    {
        mTransformations = std::move(transformations);
        mDefaultTransformationIndex = defaultIndex;
    }

    const GeographicCoordinateSystem &geographicBase() const override { return *this; }
    // The transformation at the default index, else the identity transformation.
    const TransformOperationBase &defaultTransformation() const override;

    // False for null; true when a listed transformation or the identity has its code.
    bool hasTransformation(const TransformOperationBase *transformation) const;

private:
    const Area *mArea;
    const Datum *mDatum;
    std::vector<const TransformOperationBase *> mTransformations;
    int32_t mDefaultTransformationIndex = 0;
};

class ProjectedCoordinateSystem : public CoordinateReferenceSystem
{
public:
    ProjectedCoordinateSystem(int32_t code, QString name, EntityInfo info, bool deprecated,
                              const CoordinateSystem *coordinateSystem, const GeographicCoordinateSystem *base,
                              std::shared_ptr<const ProjectionMethod> projection)
        : CoordinateReferenceSystem(code, std::move(name), std::move(info), deprecated, coordinateSystem),
          mBase(base), mProjection(std::move(projection))
    {
    }

    const GeographicCoordinateSystem &base() const { return *mBase; }
    // Null when the system was stored without a method.
    const std::shared_ptr<const ProjectionMethod> &projection() const { return mProjection; }

    const GeographicCoordinateSystem &geographicBase() const override { return *mBase; }
    const TransformOperationBase &defaultTransformation() const override;

private:
    const GeographicCoordinateSystem *mBase;
    std::shared_ptr<const ProjectionMethod> mProjection;
};

class TransformOperationBase : public Entity
{
public:
    TransformOperationBase(int32_t code, QString name, EntityInfo info, bool deprecated,
                           const GeographicCoordinateSystem *source, const GeographicCoordinateSystem *target,
                           const Area *area)
        : Entity(code, std::move(name), std::move(info), deprecated), mSource(source), mTarget(target), mArea(area)
    {
    }

    const GeographicCoordinateSystem &source() const { return *mSource; }
    const GeographicCoordinateSystem &target() const { return *mTarget; }
    const Area &area() const { return *mArea; }

    virtual bool isIdentity() const = 0;

protected:
    ~TransformOperationBase() = default;
    TransformOperationBase(const TransformOperationBase &) = default;
    TransformOperationBase &operator=(const TransformOperationBase &) = default;

private:
    const GeographicCoordinateSystem *mSource;
    const GeographicCoordinateSystem *mTarget;
    const Area *mArea;
};

// The coordinate-system choice of a legacy project; either part may be empty
// (an empty transformation means the system's default one).
struct UserCoordinateSystem
{
    std::shared_ptr<const CoordinateReferenceSystem> crs;
    std::shared_ptr<const TransformOperationBase> transformation;
};

// "EPSG:<code>".
QString epsgIdentifier(const Entity &entity);

// Equal when both are empty, or both hold systems of one code and
// transformations of one code (or both none).
bool isSameUserCoordinateSystem(const std::shared_ptr<UserCoordinateSystem> &a,
                                const std::shared_ptr<UserCoordinateSystem> &b);

// "<code>[ (PCS|GCS)] -- <name>[ [ <transformation> ]]"; the system must be present.
QString displayName(const UserCoordinateSystem &userCoordinateSystem, bool withKind);

} // namespace crs
