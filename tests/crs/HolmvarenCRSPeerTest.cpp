// Survey cases checked against PROJ's own command-line tool.

#include "crs/HolmvarenCRSTransformer.h"

#include "tests/common/TestHelpers.h"
#include "tests/crs/CrsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using korvenda::test::cs2cs;
using korvenda::test::epsg;
using Operation = HolmvarenCRS::Operation;
using ListContext = HolmvarenCRS::Operation::ListContext;
using Transformer = HolmvarenCRS::Transformer;
using Point = Transformer::Point;

namespace {

Transformer::OpNorm normalised(const HolmvarenCRS &source, const HolmvarenCRS &target)
{
    const auto operations = Operation::list(source, target, ListContext());
    Transformer::OpNorm recipe(operations.empty() ? Operation() : operations.front());
    recipe.normalizeSourceAxes = recipe.normalizeSourceUnits = true;
    recipe.normalizeTargetAxes = recipe.normalizeTargetUnits = true;
    return recipe;
}

// Distance in metres between two (lon, lat) points a few metres apart.
double groundDistance(const Point &a, const Point &b)
{
    const double metresPerDegree = 111320.0;
    const double dx = (a[0] - b[0]) * metresPerDegree * std::cos(a[1] * M_PI / 180);
    const double dy = (a[1] - b[1]) * metresPerDegree;
    return std::hypot(dx, dy);
}

} // namespace

TEST(HolmvarenCRSPeer, Wgs84ToUtm33AndBack)
{
    KORVENDA_TOOL_OR_SKIP(tool, "cs2cs");
    const Transformer toUtm(normalised(epsg("4326"), epsg("32633")));
    const Transformer toGeographic(normalised(epsg("32633"), epsg("4326")));
    ASSERT_TRUE(toUtm.isValid());
    ASSERT_TRUE(toGeographic.isValid());
    const Point points[] = {{14.5058, 46.0569, 0, 0}, {16.3738, 48.2082, 0, 0}, {12.0001, 60.1, 0, 0}};
    for (const Point &point : points) {
        const Point utm = toUtm.transform(point);
        // cs2cs takes EPSG:4326 in its own order: latitude, longitude.
        const auto peer = cs2cs({"-f", "%.6f", "EPSG:4326", "EPSG:32633"},
                                QStringLiteral("%1 %2").arg(point[1], 0, 'f', 10).arg(point[0], 0, 'f', 10));
        ASSERT_GE(peer.size(), 2u);
        EXPECT_NEAR(utm[0], peer[0], 1e-3);
        EXPECT_NEAR(utm[1], peer[1], 1e-3);
        const Point back = toGeographic.transform(utm);
        EXPECT_LT(groundDistance(back, point), 1e-3);
    }
}

TEST(HolmvarenCRSPeer, CompoundWithShippedGeoid)
{
    KORVENDA_TOOL_OR_SKIP(tool, "cs2cs");
    const HolmvarenCRS target = HolmvarenCRS::compound(epsg("32633"), epsg("5773"));
    const Transformer transformer(normalised(epsg("4979"), target));
    ASSERT_TRUE(transformer.isValid());
    const Point out = transformer.transform({14.5058, 46.0569, 400.0, 0});
    const auto peer = cs2cs({"-f", "%.6f", "EPSG:4979", "EPSG:32633+5773"}, "46.0569 14.5058 400");
    ASSERT_GE(peer.size(), 3u);
    EXPECT_NEAR(out[0], peer[0], 1e-3);
    EXPECT_NEAR(out[1], peer[1], 1e-3);
    EXPECT_NEAR(out[2], peer[2], 1e-3);
    // The geoid lies about 47 m above the ellipsoid there: not a plain copy of the height.
    EXPECT_GT(std::fabs(out[2] - 400.0), 10.0);
}

TEST(HolmvarenCRSPeer, SearchSkipsOperationWithMissingGrid)
{
    KORVENDA_TOOL_OR_SKIP(tool, "cs2cs");
    // Stuttgart: the best operation would need the unshipped BWTA2017 grid.
    const Transformer transformer(normalised(epsg("4314"), epsg("4258")));
    ASSERT_TRUE(transformer.isValid());
    const Point out = transformer.transform({9.18, 48.78, 0, 0});
    const auto peer = cs2cs({"-f", "%.10f", "EPSG:4314", "EPSG:4258"}, "48.78 9.18 0");
    ASSERT_GE(peer.size(), 2u);
    EXPECT_LT(groundDistance(out, {peer[1], peer[0], 0, 0}), 1e-3);
}
