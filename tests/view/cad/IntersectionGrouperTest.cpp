#include "view/cad/IntersectionGrouper.h"

#include "view/cad/CadEvents.h"
#include "view/cad/SnapperOptions.h"

#include "tests/common/cad/CadCandidates.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cad;
using cadtest::OwnedList;
using cadtest::point;

namespace {

QVector3D worldOf(const SnapperEventBase &e)
{
    return QVector3D(float(e.origin.x + e.position.position.x()), float(e.origin.y + e.position.position.y()),
                     float(e.origin.z + e.position.position.z()));
}

struct PairCase
{
    const char *name;
    RenderUtility::SimplePoint aStart, aEnd, bStart, bEnd;
    int added;
};

} // namespace

TEST(CadIntersectionGrouper, CrossingPairsInBothOrders)
{
    SnapperOptionsCAD options;
    options.setUseUCS(true);
    const IntersectionGrouper grouper(&options);
    OwnedList owned;
    const Origin oa{1000.0, 2000.0, 10.0};
    const Origin ob{1001.0, 2001.0, 10.0};
    // a: along x through y = 2001 (world); b: along y through x = 1003 (world).
    auto *a = cadtest::guideLine<GeomdataCachedItemEvent>(oa, point(0, 1, 0), point(5, 1, 0), 0.2f,
                                                          Qt::ControlModifier);
    auto *b = cadtest::guideLine<GeomdataUCSExtrusionEvent>(ob, point(2, -3, 0), point(2, 4, 0), 0.4f);
    owned.add(a);
    owned.add(b);
    GeomdataPointEvent other(GeomdataPointEvent::Hovered);
    const QList<QEvent *> input{a, &other, b};
    const QList<QEvent *> out = grouper.addIntersections(input);
    ASSERT_EQ(out.size(), 5);
    EXPECT_EQ(out.mid(0, 3), input);
    const auto *ab = dynamic_cast<GeomdataIntersectionEvent *>(out[3]);
    const auto *ba = dynamic_cast<GeomdataIntersectionEvent *>(out[4]);
    ASSERT_TRUE(ab && ba);
    EXPECT_EQ(ab->firstSource, a);
    EXPECT_EQ(ab->secondSource, b);
    EXPECT_EQ(ab->type(), a->type());
    EXPECT_EQ(ab->group, SnapperEventBase::Group::Hovered);
    EXPECT_EQ(ab->origin, oa);
    EXPECT_EQ(ab->modifiers, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(ab->score, 0.3f);
    EXPECT_EQ(ba->firstSource, b);
    EXPECT_EQ(ba->type(), b->type());
    EXPECT_EQ(ba->origin, ob);
    EXPECT_EQ(ba->modifiers, Qt::NoModifier);
    EXPECT_LT((worldOf(*ab) - QVector3D(1003, 2001, 10)).length(), 1e-3f);
    EXPECT_LT((worldOf(*ba) - QVector3D(1003, 2001, 10)).length(), 1e-3f);
    EXPECT_EQ(ab->position.red, 0);
}

TEST(CadIntersectionGrouper, TableOfPairs)
{
    const std::vector<PairCase> cases{
        {"crossing", point(0, 0, 0), point(1, 0, 0), point(0.5f, -1, 0), point(0.5f, 1, 0), 2},
        {"parallel", point(0, 0, 0), point(1, 0, 0), point(0, 1, 0), point(1, 1, 0), 0},
        {"antiparallel", point(0, 0, 0), point(1, 0, 0), point(1, 1, 0), point(0, 1, 0), 0},
        {"parallel within 1e-4", point(0, 0, 0), point(1, 0, 0), point(0, 1, 0), point(1, 1.00005f, 0), 0},
        {"antiparallel within 1e-4", point(0, 0, 0), point(1, 0, 0), point(1, 1.00005f, 0), point(0, 1, 0), 0},
        {"not parallel beyond 1e-4", point(0, 0, 0), point(1, 0, 0), point(0, 1, 0), point(1, 1.001f, 0), 2},
        {"skew beyond 1e-5", point(0, 0, 0), point(1, 0, 0), point(0.5f, -1, 0), point(0.5f, 1, 0.0001f), 0},
        {"skew within 1e-5", point(0, 0, 0), point(1, 0, 0), point(0.5f, -1, 0), point(0.5f, 1, 0.000002f), 2},
        {"degenerate second line", point(0, 0, 0), point(1, 0, 0), point(0.5f, 0, 0), point(0.5f, 0, 0), 0},
        {"collinear", point(0, 0, 0), point(1, 0, 0), point(2, 0, 0), point(3, 0, 0), 0},
    };
    SnapperOptionsCAD options;
    options.setUseUCS(true);
    const IntersectionGrouper grouper(&options);
    for (const PairCase &c : cases) {
        OwnedList owned;
        QEvent *a = owned.add(cadtest::guideLine<GeomdataCachedItemEvent>({}, c.aStart, c.aEnd));
        QEvent *b = owned.add(cadtest::guideLine<GeomdataUCSExtrusionEvent>({}, c.bStart, c.bEnd));
        EXPECT_EQ(grouper.addIntersections({a, b}).size(), 2 + c.added) << c.name;
        OwnedList reversed;
        QEvent *ra = reversed.add(cadtest::guideLine<GeomdataCachedItemEvent>({}, c.bStart, c.bEnd));
        QEvent *rb = reversed.add(cadtest::guideLine<GeomdataUCSExtrusionEvent>({}, c.aStart, c.aEnd));
        EXPECT_EQ(grouper.addIntersections({ra, rb}).size(), 2 + c.added) << c.name << " (other order)";
    }
}

TEST(CadIntersectionGrouper, UnchangedWithoutUCSOrLinesAndNeverPairedWithItself)
{
    SnapperOptionsCAD options;
    const IntersectionGrouper grouper(&options);
    OwnedList owned;
    QEvent *a = owned.add(cadtest::guideLine<GeomdataCachedItemEvent>({}, point(0, 0, 0), point(1, 0, 0), 0.2f));
    QEvent *b = owned.add(cadtest::guideLine<GeomdataCachedItemEvent>({}, point(0.5f, -1, 0), point(0.5f, 1, 0),
                                                                      std::numeric_limits<float>::infinity()));
    EXPECT_EQ(grouper.addIntersections({a, b}), (QList<QEvent *>{a, b})) << "UCS off";
    options.setUseUCS(true);
    QEvent *p = owned.add(new GeomdataPointEvent(GeomdataPointEvent::Hovered));
    EXPECT_EQ(grouper.addIntersections({p, nullptr}), (QList<QEvent *>{p, nullptr}));
    EXPECT_EQ(grouper.addIntersections({a, a}), (QList<QEvent *>{a, a})) << "one object twice";
    const QList<QEvent *> out = grouper.addIntersections({a, b});
    ASSERT_EQ(out.size(), 4);
    EXPECT_TRUE(std::isinf(static_cast<SnapperEventBase *>(out[2])->score));
}

TEST(CadIntersectionGrouper, IntersectionsAreFreedWithTheirCluster)
{
    SnapperOptionsCAD options;
    options.setUseUCS(true);
    const IntersectionGrouper grouper(&options);
    const int live = SnapperEventBase::liveCount();
    {
        QList<QEvent *> list{cadtest::guideLine<GeomdataCachedItemEvent>({}, point(0, 0, 0), point(1, 0, 0)),
                             cadtest::guideLine<GeomdataCachedItemEvent>({}, point(0.5f, -1, 0), point(0.5f, 1, 0))};
        SnapperEventCluster cluster(list);
        QList<QEvent *> candidates{cluster.events[0], cluster.events[1]};
        EXPECT_EQ(grouper.addIntersections(candidates).size(), 4);
        EXPECT_EQ(grouper.addIntersections(candidates).size(), 4);
        EXPECT_EQ(SnapperEventBase::liveCount(), live + 4) << "a second grouping reuses the intersections";
    }
    EXPECT_EQ(SnapperEventBase::liveCount(), live);
}
