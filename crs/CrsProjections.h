#pragma once

#include "crs/CrsEntities.h"

#include <utility>
#include <vector>

// Projection methods of the legacy model: identity and defining parameters,
// in fixed units (degrees where marked, otherwise radians, metres, ratios).
namespace crs {

// A value with its unit; lists keep the dataset's parameter order.
using Parameter = std::pair<double, const Unit &>;
using ParameterList = std::vector<Parameter>;

// Writes value * unit factor of the next count parameters into destinations
// and advances cursor; throws std::invalid_argument "Expected %1 parameter(s)"
// when fewer remain (nothing written then).
void takeParameters(ParameterList::const_iterator &cursor, ParameterList::const_iterator end,
                    double *const *destinations, int count);

class ProjectionMethod : public Entity
{
public:
    ProjectionMethod(int32_t code, QString name) : Entity(code, std::move(name), EntityInfo(), false) {}

protected:
    ~ProjectionMethod() = default;
    ProjectionMethod(const ProjectionMethod &) = default;
    ProjectionMethod &operator=(const ProjectionMethod &) = default;
};

// Latitude and longitude of the natural origin in degrees; false easting and
// northing in metres. Takes 5 parameters.
class TransverseMercatorProjection : public ProjectionMethod
{
public:
    explicit TransverseMercatorProjection(const ParameterList &parameters);

    double latitudeOfNaturalOrigin() const { return latitude_of_natural_origin_; }
    double longitudeOfNaturalOrigin() const { return longitude_of_natural_origin_; }
    double scaleFactorAtNaturalOrigin() const { return scale_factor_at_natural_origin_; }
    double falseEasting() const { return false_easting_; }
    double falseNorthing() const { return false_northing_; }

protected:
    TransverseMercatorProjection(int32_t code, QString name, const ParameterList &parameters);

private:
    double latitude_of_natural_origin_ = 0;
    double longitude_of_natural_origin_ = 0;
    double scale_factor_at_natural_origin_ = 0;
    double false_easting_ = 0;
    double false_northing_ = 0;
};

// Same parameters as the transverse Mercator; a different method.
class ObliqueStereographicProjection : public TransverseMercatorProjection
{
public:
    explicit ObliqueStereographicProjection(const ParameterList &parameters);
};

// Code 9808. The loader passes the base system's ellipsoid, which is unused.
class TransverseMercatorSouthOrientedProjection : public ProjectionMethod
{
public:
    explicit TransverseMercatorSouthOrientedProjection(const ParameterList &parameters,
                                                       const Ellipsoid *ellipsoid = nullptr);

    double latitudeOfOrigin() const { return latitudeOfOrigin_; }
    double longitudeOfOrigin() const { return longitudeOfOrigin_; }
    double scaleFactor() const { return scaleFactor_; }
    double falseEasting() const { return falseEasting_; }
    double falseNorthing() const { return falseNorthing_; }

private:
    double latitudeOfOrigin_ = 0;
    double longitudeOfOrigin_ = 0;
    double scaleFactor_ = 0;
    double falseEasting_ = 0;
    double falseNorthing_ = 0;
};

// One set of seven values for both variants; angles in degrees. 5 parameters
// (1SP) or 6 (2SP), else std::invalid_argument "Expected 5 or 6 parameters".
class LambertConicConformalProjection : public ProjectionMethod
{
public:
    explicit LambertConicConformalProjection(const ParameterList &parameters);

    double latitudeOf1stStandardParallel() const { return latitude_of_1st_standard_parallel_; }
    double latitudeOf2ndStandardParallel() const { return latitude_of_2nd_standard_parallel_; }
    double latitudeOfFalseOrigin() const { return latitude_of_false_origin_; }
    double longitudeOfFalseOrigin() const { return longitude_of_false_origin_; }
    double scaleFactor() const { return scale_factor_; }
    double falseEasting() const { return false_easting_; }
    double falseNorthing() const { return false_northing_; }

private:
    double latitude_of_1st_standard_parallel_ = 0;
    double latitude_of_2nd_standard_parallel_ = 0;
    double latitude_of_false_origin_ = 0;
    double longitude_of_false_origin_ = 0;
    double scale_factor_ = 1.0;
    double false_easting_ = 0;
    double false_northing_ = 0;
};

class LambertConicConformal1SpProjection : public LambertConicConformalProjection
{
public:
    // Exactly 5 parameters, else "Expected 5 parameters".
    explicit LambertConicConformal1SpProjection(const ParameterList &parameters);
};

class LambertConicConformal2SpProjection : public LambertConicConformalProjection
{
public:
    // Exactly 6 parameters, else "Expected 6 parameters".
    explicit LambertConicConformal2SpProjection(const ParameterList &parameters);
};

// Angles in degrees. Takes 4 parameters.
class CassiniSoldnerProjection : public ProjectionMethod
{
public:
    explicit CassiniSoldnerProjection(const ParameterList &parameters);

    double latitudeOfNaturalOrigin() const { return latitude_of_natural_origin_; }
    double longitudeOfNaturalOrigin() const { return longitude_of_natural_origin_; }
    double falseEasting() const { return false_easting_; }
    double falseNorthing() const { return false_northing_; }

private:
    double latitude_of_natural_origin_ = 0;
    double longitude_of_natural_origin_ = 0;
    double false_easting_ = 0;
    double false_northing_ = 0;
};

// Angles in radians. Takes 4 parameters; the latitude must be 0, else
// std::invalid_argument "Invalid parameter value for `latitude_of_natural_origin_`: %1".
class PseudoMercatorProjection : public ProjectionMethod
{
public:
    explicit PseudoMercatorProjection(const ParameterList &parameters);

    double latitudeOfNaturalOrigin() const { return latitude_of_natural_origin_; }
    double longitudeOfNaturalOrigin() const { return longitude_of_natural_origin_; }
    double falseEasting() const { return false_easting_; }
    double falseNorthing() const { return false_northing_; }

private:
    double latitude_of_natural_origin_ = 0;
    double longitude_of_natural_origin_ = 0;
    double false_easting_ = 0;
    double false_northing_ = 0;
};

// Angles in radians. Takes 7 parameters; variant B keeps the easting and
// northing at the projection centre in the last two.
class HotineObliqueMercatorProjection : public ProjectionMethod
{
public:
    HotineObliqueMercatorProjection(int32_t code, const ParameterList &parameters);

    double latitudeOfProjectionCentre() const { return latitude_of_projection_centre_; }
    double longitudeOfProjectionCentre() const { return longitude_of_projection_centre_; }
    double azimuthOfInitialLine() const { return azimuth_of_initial_line_; }
    double angleFromRectifiedToSkewGrid() const { return angle_from_rectified_to_skew_grid_; }
    double scaleFactorOnInitialLine() const { return scale_factor_on_initial_line_; }
    double falseEasting() const { return false_easting_; }
    double falseNorthing() const { return false_northing_; }

private:
    double latitude_of_projection_centre_ = 0;
    double longitude_of_projection_centre_ = 0;
    double azimuth_of_initial_line_ = 0;
    double angle_from_rectified_to_skew_grid_ = 0;
    double scale_factor_on_initial_line_ = 0;
    double false_easting_ = 0;
    double false_northing_ = 0;
};

class HotineObliqueMercatorAProjection : public HotineObliqueMercatorProjection
{
public:
    explicit HotineObliqueMercatorAProjection(const ParameterList &parameters);
};

class HotineObliqueMercatorBProjection : public HotineObliqueMercatorProjection
{
public:
    explicit HotineObliqueMercatorBProjection(const ParameterList &parameters);
};

// Angles in radians. Takes 7 parameters.
class KrovakProjectionBase : public ProjectionMethod
{
public:
    KrovakProjectionBase(int32_t code, QString name, const ParameterList &parameters);
    virtual ~KrovakProjectionBase() = default;
    KrovakProjectionBase(const KrovakProjectionBase &) = default;

    double latitudeOfProjectionCentre() const { return latitude_of_projection_centre_; }
    double longitudeOfOrigin() const { return longitude_of_origin_; }
    double coLatitudeOfConeAxis() const { return co_latitude_of_cone_axis_; }
    double latitudeOfPseudoStandardParallel() const { return latitude_of_pseudo_standard_parallel_; }
    double scaleFactorOnPseudoStandardParallel() const { return scale_factor_on_pseudo_standard_parallel_; }
    double falseEasting() const { return false_easting_; }
    double falseNorthing() const { return false_northing_; }

private:
    double latitude_of_projection_centre_ = 0;
    double longitude_of_origin_ = 0;
    double co_latitude_of_cone_axis_ = 0;
    double latitude_of_pseudo_standard_parallel_ = 0;
    double scale_factor_on_pseudo_standard_parallel_ = 0;
    double false_easting_ = 0;
    double false_northing_ = 0;
};

class KrovakProjection : public KrovakProjectionBase
{
public:
    explicit KrovakProjection(const ParameterList &parameters);
};

class KrovakNorthOrientedProjection : public KrovakProjectionBase
{
public:
    explicit KrovakNorthOrientedProjection(const ParameterList &parameters);
};

} // namespace crs
