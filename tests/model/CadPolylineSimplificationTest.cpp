#include "model/cad/CadPolylineSimplification.h"

#include <gtest/gtest.h>

namespace {

using Points = QList<QVector3D>;

struct SimplifyCase
{
    const char *name;
    Points input;
    double tolerance;
    Points expected;
};

class Simplify : public testing::TestWithParam<SimplifyCase>
{
};

TEST_P(Simplify, KnownAnswers)
{
    EXPECT_EQ(CadUtils::simplifyPolyline(GetParam().input, GetParam().tolerance), GetParam().expected);
}

const Points kClosedSquare{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};

INSTANTIATE_TEST_SUITE_P(
    CadPolylineSimplification, Simplify,
    testing::Values(
        SimplifyCase{"thinned", {{0, 0, 0}, {1, 0.01f, 0}, {2, 0, 0}}, 0.1, {{0, 0, 0}, {2, 0, 0}}},
        SimplifyCase{"kept", {{0, 0, 0}, {1, 0.01f, 0}, {2, 0, 0}}, 0.001, {{0, 0, 0}, {1, 0.01f, 0}, {2, 0, 0}}},
        SimplifyCase{"heightIgnored", {{0, 0, 0}, {1, 0, 5}, {2, 0, 0}}, 0.1, {{0, 0, 0}, {2, 0, 0}}},
        SimplifyCase{"beyondSegmentEnd", {{0, 0, 0}, {3, 1, 0}, {2, 0, 0}}, 0.5, {{0, 0, 0}, {3, 1, 0}, {2, 0, 0}}},
        SimplifyCase{"closedSquare", kClosedSquare, 0.1, kClosedSquare},
        SimplifyCase{"twoPoints", {{0, 0, 0}, {5, 5, 5}}, 10.0, {{0, 0, 0}, {5, 5, 5}}},
        SimplifyCase{"empty", {}, 1.0, {}},
        SimplifyCase{"zeroLengthSegments", {{1, 1, 0}, {1, 1, 0}, {1, 1, 2}, {1, 1, 0}}, 0.1,
                     {{1, 1, 0}, {1, 1, 2}, {1, 1, 0}}},
        SimplifyCase{"negativeTolerance", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, -1.0, {{0, 0, 0}, {2, 0, 0}}},
        SimplifyCase{"keepsHeights", {{0, 0, 1}, {5, 3, 2}, {6, 0, 3}, {10, 0, 4}}, 0.5,
                     {{0, 0, 1}, {5, 3, 2}, {6, 0, 3}, {10, 0, 4}}}),
    [](const testing::TestParamInfo<SimplifyCase> &info) { return std::string(info.param.name); });

TEST(CadPolylineSimplification, SmoothOpenLine)
{
    const Points expected{{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 1, 0}, {4, 3, 0}, {4, 4, 0}};
    EXPECT_EQ(CadUtils::smoothPolyline({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}), expected);
}

TEST(CadPolylineSimplification, SmoothClosedLine)
{
    const Points expected{{1, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 3, 0}, {0, 3, 0}, {0, 1, 0}, {1, 0, 0}};
    EXPECT_EQ(CadUtils::smoothPolyline({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 0}}), expected);
}

TEST(CadPolylineSimplification, ShortLinesUnchanged)
{
    const Points two{{0, 0, 0}, {4, 0, 0}};
    EXPECT_EQ(CadUtils::smoothPolyline(two), two);
    EXPECT_TRUE(CadUtils::smoothPolyline({}).isEmpty());
}

} // namespace
