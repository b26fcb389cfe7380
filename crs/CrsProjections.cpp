#include "crs/CrsProjections.h"

#include "core/NumericHelpers.h"

#include <QString>

#include <cstdio>
#include <stdexcept>

namespace crs {

namespace {

void take(ParameterList::const_iterator &cursor, const ParameterList &parameters,
          std::initializer_list<double *> destinations)
{
    takeParameters(cursor, parameters.cend(), destinations.begin(), static_cast<int>(destinations.size()));
}

} // namespace

void takeParameters(ParameterList::const_iterator &cursor, ParameterList::const_iterator end,
                    double *const *destinations, int count)
{
    if (end - cursor < count)
        throw std::invalid_argument(QStringLiteral("Expected %1 parameter(s)").arg(count).toStdString());
    for (int i = 0; i < count; ++i, ++cursor)
        *destinations[i] = cursor->first * cursor->second.factor();
}

TransverseMercatorProjection::TransverseMercatorProjection(const ParameterList &parameters)
    : TransverseMercatorProjection(9807, QStringLiteral("Transverse Mercator Projection"), parameters)
{
}

TransverseMercatorProjection::TransverseMercatorProjection(int32_t code, QString name,
                                                           const ParameterList &parameters)
    : ProjectionMethod(code, std::move(name))
{
    auto cursor = parameters.cbegin();
    take(cursor, parameters,
         {&latitude_of_natural_origin_, &longitude_of_natural_origin_, &scale_factor_at_natural_origin_,
          &false_easting_, &false_northing_});
    latitude_of_natural_origin_ = radiansToDegrees(latitude_of_natural_origin_);
    longitude_of_natural_origin_ = radiansToDegrees(longitude_of_natural_origin_);
}

ObliqueStereographicProjection::ObliqueStereographicProjection(const ParameterList &parameters)
    : TransverseMercatorProjection(-1, QStringLiteral("Oblique Stereographic Projection"), parameters)
{
}

TransverseMercatorSouthOrientedProjection::TransverseMercatorSouthOrientedProjection(
    const ParameterList &parameters, const Ellipsoid *)
    : ProjectionMethod(9808, QStringLiteral("Transverse Mercator (South Oriented) Projection"))
{
    auto cursor = parameters.cbegin();
    take(cursor, parameters, {&latitudeOfOrigin_, &longitudeOfOrigin_, &scaleFactor_, &falseEasting_, &falseNorthing_});
    latitudeOfOrigin_ = radiansToDegrees(latitudeOfOrigin_);
    longitudeOfOrigin_ = radiansToDegrees(longitudeOfOrigin_);
}

LambertConicConformalProjection::LambertConicConformalProjection(const ParameterList &parameters)
    : ProjectionMethod(-1, QStringLiteral("Lambert Conic Conformal (%1SP)").arg(int(parameters.size()) - 4))
{
    auto cursor = parameters.cbegin();
    if (parameters.size() == 5) {
        take(cursor, parameters,
             {&latitude_of_false_origin_, &longitude_of_false_origin_, &scale_factor_, &false_easting_,
              &false_northing_});
        latitude_of_false_origin_ = radiansToDegrees(latitude_of_false_origin_);
        latitude_of_1st_standard_parallel_ = latitude_of_false_origin_;
        latitude_of_2nd_standard_parallel_ = latitude_of_false_origin_;
    } else if (parameters.size() == 6) {
        take(cursor, parameters,
             {&latitude_of_1st_standard_parallel_, &latitude_of_2nd_standard_parallel_, &latitude_of_false_origin_,
              &longitude_of_false_origin_, &false_easting_, &false_northing_});
        latitude_of_1st_standard_parallel_ = radiansToDegrees(latitude_of_1st_standard_parallel_);
        latitude_of_2nd_standard_parallel_ = radiansToDegrees(latitude_of_2nd_standard_parallel_);
        latitude_of_false_origin_ = radiansToDegrees(latitude_of_false_origin_);
        scale_factor_ = 1.0;
    } else {
        throw std::invalid_argument("Expected 5 or 6 parameters");
    }
    longitude_of_false_origin_ = radiansToDegrees(longitude_of_false_origin_);
}

namespace {

const ParameterList &requireCount(const ParameterList &parameters, size_t count, const char *message)
{
    if (parameters.size() != count)
        throw std::invalid_argument(message);
    return parameters;
}

} // namespace

LambertConicConformal1SpProjection::LambertConicConformal1SpProjection(const ParameterList &parameters)
    : LambertConicConformalProjection(requireCount(parameters, 5, "Expected 5 parameters"))
{
}

LambertConicConformal2SpProjection::LambertConicConformal2SpProjection(const ParameterList &parameters)
    : LambertConicConformalProjection(requireCount(parameters, 6, "Expected 6 parameters"))
{
}

CassiniSoldnerProjection::CassiniSoldnerProjection(const ParameterList &parameters)
    : ProjectionMethod(-1, QStringLiteral("Cassini-Soldner Projection"))
{
    auto cursor = parameters.cbegin();
    take(cursor, parameters,
         {&latitude_of_natural_origin_, &longitude_of_natural_origin_, &false_easting_, &false_northing_});
    latitude_of_natural_origin_ = radiansToDegrees(latitude_of_natural_origin_);
    longitude_of_natural_origin_ = radiansToDegrees(longitude_of_natural_origin_);
}

PseudoMercatorProjection::PseudoMercatorProjection(const ParameterList &parameters)
    : ProjectionMethod(1024, QStringLiteral("Pseudo Mercator Projection (Web Mercator)"))
{
    auto cursor = parameters.cbegin();
    take(cursor, parameters,
         {&latitude_of_natural_origin_, &longitude_of_natural_origin_, &false_easting_, &false_northing_});
    if (!(latitude_of_natural_origin_ == 0)) {
        char value[32];
        std::snprintf(value, sizeof value, "%.6g", latitude_of_natural_origin_);
        throw std::invalid_argument(std::string("Invalid parameter value for `latitude_of_natural_origin_`: ") + value);
    }
}

HotineObliqueMercatorProjection::HotineObliqueMercatorProjection(int32_t code, const ParameterList &parameters)
    : ProjectionMethod(code, QStringLiteral("Hotine Oblique Mercator"))
{
    auto cursor = parameters.cbegin();
    take(cursor, parameters,
         {&latitude_of_projection_centre_, &longitude_of_projection_centre_, &azimuth_of_initial_line_,
          &angle_from_rectified_to_skew_grid_, &scale_factor_on_initial_line_, &false_easting_, &false_northing_});
}

HotineObliqueMercatorAProjection::HotineObliqueMercatorAProjection(const ParameterList &parameters)
    : HotineObliqueMercatorProjection(9812, parameters)
{
}

HotineObliqueMercatorBProjection::HotineObliqueMercatorBProjection(const ParameterList &parameters)
    : HotineObliqueMercatorProjection(9815, parameters)
{
}

KrovakProjectionBase::KrovakProjectionBase(int32_t code, QString name, const ParameterList &parameters)
    : ProjectionMethod(code, std::move(name))
{
    auto cursor = parameters.cbegin();
    take(cursor, parameters,
         {&latitude_of_projection_centre_, &longitude_of_origin_, &co_latitude_of_cone_axis_,
          &latitude_of_pseudo_standard_parallel_, &scale_factor_on_pseudo_standard_parallel_, &false_easting_,
          &false_northing_});
}

KrovakProjection::KrovakProjection(const ParameterList &parameters)
    : KrovakProjectionBase(9819, QStringLiteral("Krovak Projection"), parameters)
{
}

KrovakNorthOrientedProjection::KrovakNorthOrientedProjection(const ParameterList &parameters)
    : KrovakProjectionBase(1041, QStringLiteral("Krovak Projection (North Oriented)"), parameters)
{
}

} // namespace crs
