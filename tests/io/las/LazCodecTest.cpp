#include "io/las/LasReader.h"
#include "io/las/LasWriter.h"

#include "tests/common/TestHelpers.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;

std::vector<las::Point> readAll(const QString &path, las::Header *header = nullptr)
{
    las::Reader reader(path.toStdString());
    if (header)
        *header = reader.header();
    std::vector<las::Point> points;
    las::Point p;
    while (reader.next(p))
        points.push_back(p);
    return points;
}

// Every field the layer decodes; the GPS time by its bits.
auto fields(const las::Point &p)
{
    std::int64_t time;
    std::memcpy(&time, &p.gpsTime, 8);
    return std::make_tuple(p.x, p.y, p.z, p.intensity, p.returnNumber, p.numberOfReturns, p.scanDirection,
                           p.edgeOfFlightLine, p.classFlags, p.scannerChannel, p.classification, p.scanAngle,
                           p.userData, p.pointSourceId, time, p.red, p.green, p.blue, p.nir);
}

void expectSamePoints(const std::vector<las::Point> &a, const std::vector<las::Point> &b)
{
    ASSERT_EQ(a.size(), b.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fields(a[i]) != fields(b[i]) && differing++ < 3)
            ADD_FAILURE() << "point " << i << " differs";
    }
    EXPECT_EQ(differing, 0u);
}

// Each LAZ fixture decodes to exactly the points of its uncompressed twin.
TEST(LazReader, FixturesDecodeToTheirTwins)
{
    const struct
    {
        const char *laz;
        const char *las;
        std::size_t count;
    } table[] = {
        {"pointclouds/laz/laz/simple.laz", "pointclouds/las/simple.las", 1065},
        {"pointclouds/laz/laszip/laszip-generated.laz", "pointclouds/las/simple.las", 1065},
        {"pointclouds/laz/laszip/liblas-generated.laz", "pointclouds/las/simple.las", 1065},
        {"pointclouds/laz/laz/autzen_trim.laz", "pointclouds/las/autzen_trim.las", 110000},
        {"pointclouds/laspy/tests/data/1_4_w_evlr.laz", "pointclouds/laspy/tests/data/1_4_w_evlr.las", 1000},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.laz);
        KORVENDA_SHARED_DATA_OR_SKIP(laz, row.laz);
        KORVENDA_SHARED_DATA_OR_SKIP(las, row.las);
        const std::vector<las::Point> decoded = readAll(laz);
        EXPECT_EQ(decoded.size(), row.count);
        expectSamePoints(decoded, readAll(las));
    }
}

} // namespace
