#include "crs/HolmvarenCRSAreaBuilder.h"

#include "crs/HolmvarenCRSTransformer.h"

#include <cmath>
#include <limits>

namespace {

// Wraps a longitude into (-180, 180].
double normalize(double value)
{
    double r = std::fmod(value, 360.0);
    r = std::fmod(r + 360.0, 360.0);
    return r > 180.0 ? r - 360.0 : r;
}

} // namespace

HolmvarenCRS::Area::Builder::Builder(const HolmvarenCRS &crs, bool normalizeAxes)
    : transformer(std::make_shared<Transformer>()), north(std::numeric_limits<double>::quiet_NaN()),
      south(std::numeric_limits<double>::quiet_NaN()), east(std::numeric_limits<double>::quiet_NaN()),
      west(std::numeric_limits<double>::quiet_NaN())
{
    const auto operations = Operation::list(crs, HolmvarenCRS::fromAuthorityCode(QStringLiteral("EPSG"),
                                                                                   QStringLiteral("4326")),
                                            Operation::ListContext());
    Transformer::OpNorm recipe(operations.empty() ? Operation() : operations.front());
    recipe.normalizeSourceAxes = normalizeAxes;
    transformer = std::make_shared<Transformer>(recipe);
}

HolmvarenCRS::Area::Builder::~Builder() = default;

void HolmvarenCRS::Area::Builder::add(const std::array<double, 4> &point)
{
    const auto out = transformer->transform(point);
    const double lat = out[0];
    const double lon = out[1];
    north = north > lat ? north : lat;
    south = south < lat ? south : lat;
    if (!std::isfinite(east))
        east = normalize(lon);
    else if (normalize(lon - east) > 0.0)
        east = normalize(lon);
    if (!std::isfinite(west))
        west = normalize(lon);
    else if (normalize(lon - west) < 0.0)
        west = normalize(lon);
}

HolmvarenCRS::Area HolmvarenCRS::Area::Builder::build() const
{
    if (!std::isfinite(north) || !std::isfinite(south) || !std::isfinite(east) || !std::isfinite(west))
        return Area();
    double n = north;
    double s = south;
    if (std::fabs(north - south) < 1e-8) {
        const double p = (1e-8 - std::fabs(north - south)) * 0.5;
        n = north + p;
        s = south - p;
    }
    double e = east;
    double w = west;
    if (std::fabs(east - west) < 1e-8) {
        const double p = (1e-8 - std::fabs(east - west)) * 0.5;
        e = east + p;
        w = west - p;
    }
    return Area(n, s, e, w);
}
