#include "model/cad/CadLabelPoint.h"

#include <gtest/gtest.h>

namespace {

QPolygonF square() { return QPolygonF({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)}); }

TEST(CadLabelPoint, SquareOpenAndClosed)
{
    QPolygonF closed = square();
    closed << QPointF(0, 0);
    for (const QPolygonF &polygon : {square(), closed}) {
        const QPointF label = CadUtils::polygonLabelPoint(polygon);
        EXPECT_NEAR(label.x(), 5.0, 1e-9);
        EXPECT_NEAR(label.y(), 5.0, 1e-9);
        EXPECT_NEAR(CadUtils::signedDistanceToPolygon(label.x(), label.y(), polygon), 5.0, 1e-9);
    }
}

TEST(CadLabelPoint, SignedDistance)
{
    EXPECT_DOUBLE_EQ(CadUtils::signedDistanceToPolygon(5, 5, square()), 5.0);
    EXPECT_DOUBLE_EQ(CadUtils::signedDistanceToPolygon(15, 5, square()), -5.0);
    EXPECT_DOUBLE_EQ(std::abs(CadUtils::signedDistanceToPolygon(10, 5, square())), 0.0);
    EXPECT_EQ(CadUtils::signedDistanceToPolygon(1, 1, QPolygonF()), std::numeric_limits<double>::max());
}

TEST(CadLabelPoint, ThinRectangle)
{
    const QPolygonF thin({QPointF(0, 0), QPointF(100, 0), QPointF(100, 1), QPointF(0, 1)});
    const QPointF label = CadUtils::polygonLabelPoint(thin);
    EXPECT_NEAR(label.y(), 0.5, 1e-9);
    EXPECT_NEAR(CadUtils::signedDistanceToPolygon(label.x(), label.y(), thin), 0.5, 1e-9);
}

TEST(CadLabelPoint, ConcavePolygonGetsAnInsidePoint)
{
    const QPolygonF l({QPointF(0, 0), QPointF(10, 0), QPointF(10, 2), QPointF(2, 2), QPointF(2, 10), QPointF(0, 10)});
    EXPECT_LT(CadUtils::signedDistanceToPolygon(5, 5, l), 0.0);
    const QPointF label = CadUtils::polygonLabelPoint(l);
    const double distance = CadUtils::signedDistanceToPolygon(label.x(), label.y(), l);
    EXPECT_GT(distance, 0.0);
    // The best possible distance is 1 (half the arm width); the search gets within its precision.
    EXPECT_GE(distance, 1.0 - 2.0 / 50.0);
}

TEST(CadLabelPoint, DegeneratePolygons)
{
    const QPolygonF vertical({QPointF(3, 0), QPointF(3, 5), QPointF(3, 9)});
    EXPECT_EQ(CadUtils::polygonLabelPoint(vertical), QPointF(3, 0));
    EXPECT_EQ(CadUtils::polygonLabelPoint(QPolygonF({QPointF(7, 8)})), QPointF(7, 8));
    EXPECT_EQ(CadUtils::polygonLabelPoint(QPolygonF()), QPointF(0, 0));
}

} // namespace
