#include "products/report/ProfileRenderUtility.h"

#include "crs/CsHandler.h"
#include "model/HolmvarenTransverseProfile.h"
#include "products/report/AlignedTextItem.h"

#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

namespace PRU = ProfileRenderUtility;

namespace {

HolmvarenProfile::Ptr profile(int groupId, double originZ, std::vector<double> heights = {0.0})
{
    auto p = std::make_shared<HolmvarenProfile>();
    p->groupId = groupId;
    p->origin.z() = originZ;
    for (std::size_t i = 0; i < heights.size(); ++i)
        p->points2d.append(QPointF(double(i), heights[i]));
    return p;
}

QStringList texts(const QVector<QGraphicsItem *> &labels)
{
    QStringList out;
    for (QGraphicsItem *item : labels)
        out << static_cast<QGraphicsSimpleTextItem *>(item)->text();
    return out;
}

// Scene x positions of the vertical lines drawn with a pen of this style.
std::vector<double> verticalLines(const QGraphicsScene &scene, Qt::PenStyle style)
{
    std::vector<double> xs;
    for (QGraphicsItem *item : scene.items(Qt::AscendingOrder)) {
        auto *line = dynamic_cast<QGraphicsLineItem *>(item);
        if (line && line->line().x1() == line->line().x2() && line->pen().style() == style)
            xs.push_back(line->line().x1());
    }
    return xs;
}

const CsHandler &metres()
{
    return CsHandler::defaultHandler();
}

} // namespace

TEST(ProfileRenderUtilityTest, GroupsSortByGroupIdWithOffsetsAgainstTheFirst)
{
    const auto a = profile(7, 10.0), b = profile(3, 12.5), c = profile(7, 11.0), d = profile(5, 9.0);
    std::vector<HolmvarenProfile::Ptr> sorted;
    PRU::ProfileGroups groups;
    PRU::ProfileOffsets offsets;
    PRU::groupProfiles({a, b, c, d}, sorted, groups, offsets);
    EXPECT_EQ(groups.keys(), QList<int>({3, 5, 7}));
    EXPECT_EQ(groups[7].size(), 2u);
    EXPECT_FLOAT_EQ(offsets[a], 2.5f);
    EXPECT_FLOAT_EQ(offsets[b], 0.0f);
    EXPECT_FLOAT_EQ(offsets[d], 3.5f);

    // A profile without points is left out but still serves as the reference.
    const auto empty = profile(1, 20.0, {});
    sorted.clear();
    groups.clear();
    offsets.clear();
    PRU::groupProfiles({a, empty}, sorted, groups, offsets);
    EXPECT_EQ(groups.keys(), QList<int>({7}));
    EXPECT_FALSE(offsets.contains(empty));
    EXPECT_FLOAT_EQ(offsets[a], 10.0f);
}

TEST(ProfileRenderUtilityTest, NiceTicksOfTheStationAxis)
{
    struct Case
    {
        double length, step, upper;
    };
    for (const Case &c : {Case{123.0, 20.0, 140.0}, Case{7.0, 1.0, 7.0}, Case{83.0, 20.0, 100.0}, Case{20.0, 5.0, 20.0}}) {
        const PRU::TickRange range = PRU::stationTicks(c.length, metres());
        EXPECT_DOUBLE_EQ(range.step, c.step) << c.length;
        EXPECT_DOUBLE_EQ(range.lower, 0.0) << c.length;
        EXPECT_DOUBLE_EQ(range.upper, c.upper) << c.length;
    }
    // Feet: a 100 ft line (30.48 m) gets a step of 20 ft in metres.
    const CsHandler feet(QStringLiteral("ft"), 0.3048);
    EXPECT_NEAR(PRU::stationTicks(30.48, feet).step, 20 * 0.3048, 1e-12);
    EXPECT_EQ(PRU::niceTicks(5.0, 5.0, 10).step, 0.0);
}

TEST(ProfileRenderUtilityTest, HeightGridFromTheLayout)
{
    const auto p = profile(1, 100.0, {1.25, 30.0, 48.75});
    std::vector<HolmvarenProfile::Ptr> sorted;
    PRU::ProfileGroups groups;
    PRU::ProfileOffsets offsets;
    PRU::groupProfiles({p}, sorted, groups, offsets);
    const PRU::ChartLayout layout = PRU::computeChartLayout(10, sorted, sorted, offsets, metres());
    EXPECT_DOUBLE_EQ(layout.heightStep, 5.0);
    EXPECT_DOUBLE_EQ(layout.heightMinimum, 0.0);
    EXPECT_DOUBLE_EQ(layout.heightMaximum, 50.0);
    EXPECT_FLOAT_EQ(layout.referenceHeight, 100.0f);

    QGraphicsScene scene;
    QVector<QGraphicsItem *> labels;
    const QRectF last = PRU::drawHeightGrid(true, &scene, QPen(), QBrush(Qt::black), QTransform(), 100.0, 10.0, 0.0,
                                            layout.heightMinimum, layout.heightMaximum, layout.heightStep, 0.05f,
                                            0.05f, 20.0f, labels, metres());
    EXPECT_EQ(texts(labels), QStringList({"100.00", "105.00", "110.00", "115.00", "120.00", "125.00", "130.00",
                                          "135.00", "140.00", "145.00"}));
    EXPECT_EQ(last, labels.last()->sceneBoundingRect());
    // Height labels start at their anchor, centred in height.
    auto *label = static_cast<PRU::AlignedTextItem *>(labels.first());
    EXPECT_EQ(label->alignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_NEAR(label->pos().x(), 10.0 + 5.0 * 0.05, 1e-6);
}

TEST(ProfileRenderUtilityTest, StationGridOfLongitudinalAndTransverseCharts)
{
    struct Case
    {
        double crossing, length, step;
        QStringList labels;
        std::vector<double> dashedAt;
    };
    const std::vector<Case> cases = {
        {0.0, 83.0, 20.0, {"0.00", "20.00", "40.00", "60.00", "80.00"}, {}},
        // Transverse: offsets from the main line, the marker labelled 0.00 before the 0.00 tick, 10.00 at the end.
        {10.0, 20.0, 5.0, {"-10.00", "-5.00", "0.00", "0.00", "5.00", "10.00"}, {10.0}},
    };
    for (const Case &c : cases) {
        QGraphicsScene scene;
        QVector<QGraphicsItem *> labels;
        QPen dashed(Qt::black, 0.0, Qt::CustomDashLine);
        dashed.setDashPattern({11, 6, 1, 6});
        PRU::drawStationGrid(true, &scene, QPen(Qt::gray), dashed, QBrush(Qt::black), c.crossing, c.length, 0.0, 0.0,
                             10.0, c.step, 0.05f, 20.0f, QTransform(), labels, metres());
        EXPECT_EQ(texts(labels), c.labels) << c.length;
        EXPECT_EQ(verticalLines(scene, Qt::CustomDashLine), c.dashedAt) << c.length;
        // The end line stands at the chart length, not at the last tick.
        EXPECT_EQ(verticalLines(scene, Qt::SolidLine).back(), c.length) << c.length;
    }
}

TEST(ProfileRenderUtilityTest, FindTransverseProfileMatchesExactlyAndOnlyRendered)
{
    auto make = [](int id, float start, bool rendered) {
        auto t = std::make_shared<HolmvarenTransverseProfile>();
        t->setId(id);
        t->transverseDistanceStart = start;
        t->rendered = rendered;
        return HolmvarenProfile::Ptr(t);
    };
    const auto near = make(4, 10.000001f, true);
    const auto hidden = make(4, 10.0f, false);
    const auto exact = make(4, 10.0f, true);
    auto main = profile(1, 0.0);
    main->setId(4);
    main->rendered = true;
    const std::vector<HolmvarenProfile::Ptr> sorted = {main, near, hidden, exact};
    EXPECT_EQ(PRU::findTransverseProfile(sorted, 0, 4, 10.0f), exact);
    EXPECT_EQ(PRU::findTransverseProfile(sorted, 0, 5, 10.0f), nullptr);
    EXPECT_EQ(PRU::findTransverseProfile(sorted, 4, 4, 10.0f), nullptr);
    EXPECT_DOUBLE_EQ(PRU::transverseLeftDistance({main}), 0.0);
    std::static_pointer_cast<HolmvarenTransverseProfile>(exact)->transverseDistanceLeft = 7.5f;
    EXPECT_DOUBLE_EQ(PRU::transverseLeftDistance({exact, main}), 7.5);
}

TEST(ProfileRenderUtilityTest, ShortestDefinitionLength)
{
    auto a = profile(1, 0.0), b = profile(1, 0.0);
    a->definitionLine = {{0, 0}, {3, 4}, {3, 10}};
    b->definitionLine = {{0, 0}, {6, 8}};
    EXPECT_DOUBLE_EQ(PRU::shortestDefinitionLength({a, b}), 10.0);
    b->definitionLine = {{1, 1}};
    EXPECT_DOUBLE_EQ(PRU::shortestDefinitionLength({a, b}), 0.0);
}

TEST(ProfileRenderUtilityTest, ProfileLinesShiftByOffsetAndRecordMissingOnes)
{
    auto shifted = profile(1, 0.0), missing = profile(1, 0.0);
    shifted->line2d = {{0, 1}, {2, 3}};
    missing->line2d = {{0, 1}, {2, 3}};
    PRU::ProfileOffsets offsets{{shifted, 0.5f}};
    QMap<HolmvarenProfile::Ptr, QPolygonF> polygons;
    QMap<HolmvarenProfile::Ptr, QRectF> frames;
    QVector<QGraphicsPathItem *> lines;
    QGraphicsScene scene;
    const QRectF frame(0, 0, 5, 5);
    PRU::drawProfileLines(&scene, {shifted, missing}, QTransform::fromScale(2, -1), offsets, polygons, false, lines,
                          frames, frame, false);
    EXPECT_EQ(polygons[shifted], QPolygonF(QVector<QPointF>{{0, -0.5}, {4, -2.5}}));
    EXPECT_EQ(polygons[missing], QPolygonF(QVector<QPointF>{{0, -1}, {4, -3}}));
    EXPECT_TRUE(offsets.contains(missing));
    EXPECT_FLOAT_EQ(offsets[missing], 0.0f);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_FALSE(lines[0]->isVisible());
    EXPECT_EQ(lines[0]->data(256).value<QTransform>(), QTransform::fromScale(2, -1));
    EXPECT_EQ(frames[missing], frame);
}

TEST(ProfileRenderUtilityTest, AlignedTextCoversTheDrawnTextAroundItsAnchor)
{
    PRU::AlignedTextItem plain(QStringLiteral("123.45"), 0);
    const QRectF text = plain.boundingRect();
    ASSERT_GT(text.width(), 0.0);
    struct Case
    {
        int alignment;
        QPointF topLeft;
    };
    const double w = text.width(), h = text.height();
    for (const Case &c : {Case{Qt::AlignHCenter | Qt::AlignBottom, {-w / 2, 0}},
                          Case{Qt::AlignRight | Qt::AlignVCenter, {0, -h / 2}},
                          Case{Qt::AlignLeft | Qt::AlignTop, {-w, -h}}}) {
        PRU::AlignedTextItem item(QStringLiteral("123.45"), c.alignment);
        EXPECT_EQ(item.boundingRect(), QRectF(c.topLeft, text.size())) << c.alignment;
    }
    // The default alignment is left and top.
    EXPECT_EQ(PRU::AlignedTextItem(QStringLiteral("x")).alignment(), int(Qt::AlignLeft | Qt::AlignTop));
}

TEST(ProfileRenderUtilityTest, AlignedTextIsDrawnInsideItsRectangleOnTheAlignedSide)
{
    struct Case
    {
        int alignment;
        // Where the ink lies against the anchor (100, 100).
        std::function<bool(const QRect &)> placed;
    };
    const std::vector<Case> cases = {
        {Qt::AlignHCenter | Qt::AlignBottom,
         [](const QRect &ink) { return std::abs(ink.center().x() - 100) <= 3 && ink.top() >= 99; }},
        {Qt::AlignRight | Qt::AlignVCenter,
         [](const QRect &ink) { return ink.left() >= 99 && ink.top() < 100 && ink.bottom() > 100; }},
        {Qt::AlignLeft | Qt::AlignTop, [](const QRect &ink) { return ink.right() <= 101 && ink.bottom() <= 101; }},
    };
    for (const Case &c : cases) {
        QGraphicsScene scene;
        auto *item = new PRU::AlignedTextItem(QStringLiteral("888.88"), c.alignment);
        item->setPos(100, 100);
        scene.addItem(item);
        QImage image(200, 200, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            scene.render(&painter, QRectF(0, 0, 200, 200), QRectF(0, 0, 200, 200));
        }
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 160)
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty()) << c.alignment;
        EXPECT_TRUE(item->sceneBoundingRect().adjusted(-1, -1, 1, 1).contains(QRectF(ink))) << c.alignment;
        EXPECT_TRUE(c.placed(ink)) << c.alignment;
    }
}
