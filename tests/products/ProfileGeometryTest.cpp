#include "products/terrain/ProfileGeometry.h"

#include "model/HolmvarenPointCloud.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

HolmvarenProfile::Ptr profileAlong(const QPolygonF &definition, const Origin &origin = {})
{
    auto profile = std::make_shared<HolmvarenProfile>();
    profile->definitionLine = definition;
    profile->origin = Eigen::Vector3d(origin.x, origin.y, origin.z);
    profile->points3d = std::make_shared<HolmvarenPointCloud>();
    profile->points3d->setOrigin(origin);
    return profile;
}

const QPolygonF kBent(QVector<QPointF>{{0, 0}, {10, 0}, {10, 10}});

TEST(ProfileGeometryTest, StationsToWorld)
{
    struct Case
    {
        QPointF point;
        bool kept;
        Eigen::Vector3d all;     // profilePointsToWorld
        Eigen::Vector3d clamped; // profilePointToWorld
    };
    const Case cases[] = {
        {{15, 2}, true, {10, 5, 2}, {10, 5, 2}},
        {{10, 1}, true, {10, 0, 1}, {10, 0, 1}},
        {{25, 0}, false, {}, {10, 10, 0}},
        {{-3, 0}, true, {-3, 0, 0}, {0, 0, 0}},
        {{20, 4}, true, {10, 10, 4}, {10, 10, 4}},
    };
    HolmvarenProfile::Ptr profile = profileAlong(kBent);
    for (const Case &c : cases)
        profile->line2d.append(c.point);
    const std::vector<Eigen::Vector3d> all = profilePointsToWorld(profile);
    EXPECT_EQ(profile->line3d, all);
    std::size_t next = 0;
    for (const Case &c : cases) {
        if (c.kept) {
            ASSERT_LT(next, all.size());
            EXPECT_TRUE(all[next++].isApprox(c.all, 1e-12)) << c.point.x();
        }
        EXPECT_TRUE(profilePointToWorld(*profile, c.point).isApprox(c.clamped, 1e-12)) << c.point.x();
    }
    EXPECT_EQ(next, all.size());
}

TEST(ProfileGeometryTest, OriginAndDegenerateDefinitions)
{
    HolmvarenProfile::Ptr shifted = profileAlong(QPolygonF(QVector<QPointF>{{110, 200}, {120, 200}}), {100, 200, 5});
    shifted->line2d = {{0, 7}};
    EXPECT_EQ(profilePointsToWorld(shifted), (std::vector<Eigen::Vector3d>{{10, 0, 7}}));
    EXPECT_EQ(profilePointToWorld(*shifted, {0, 7}), Eigen::Vector3d(10, 0, 7));

    // Zero-length segments carry no station: -2 continues backwards along the first real one.
    HolmvarenProfile::Ptr doubled = profileAlong(QPolygonF(QVector<QPointF>{{0, 0}, {0, 0}, {10, 0}, {10, 0}}));
    doubled->line2d = {{-2, 1}, {5, 1}, {10, 1}};
    EXPECT_EQ(profilePointsToWorld(doubled),
              (std::vector<Eigen::Vector3d>{{-2, 0, 1}, {5, 0, 1}, {10, 0, 1}}));

    HolmvarenProfile::Ptr single = profileAlong(QPolygonF(QVector<QPointF>{{3, 4}}));
    single->line2d = {{1, 1}};
    EXPECT_TRUE(profilePointsToWorld(single).empty());
    EXPECT_EQ(profilePointToWorld(*single, {1, 1}), Eigen::Vector3d(3, 4, 1));
}

TEST(ProfileGeometryTest, AnnotationAtStation)
{
    HolmvarenProfile::Ptr profile = profileAlong(kBent);
    // Folds back over station 4 to 6: two branches at height 1 and 3.
    profile->line2d = {{0, 0}, {6, 0}, {8, 2}, {4, 3}, {20, 3}};
    const auto first = annotationAtStation(*profile, {5, 0.5});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, QStringLiteral("#1"));
    EXPECT_EQ(first->position2d, QPointF(5, 0));
    EXPECT_TRUE(first->position3d.isApprox(Eigen::Vector3d(5, 0, 0)));
    const auto upper = annotationAtStation(*profile, {5, 2.7});
    ASSERT_TRUE(upper);
    EXPECT_DOUBLE_EQ(upper->position2d.y(), 2.75);

    profile->annotations = {{QStringLiteral("#1"), {}, {}}, {QStringLiteral("#3"), {}, {}}};
    EXPECT_EQ(annotationAtStation(*profile, {12, 0})->name, QStringLiteral("#4"));
    EXPECT_EQ(profile->annotations.size(), 2u);

    EXPECT_FALSE(annotationAtStation(*profile, {25, 0}));
    EXPECT_FALSE(annotationAtStation(*profile, {-1, 0}));
    profile->line2d = {{3, 0}, {3, 5}};
    EXPECT_FALSE(annotationAtStation(*profile, {3, 1}));
}

TEST(ProfileGeometryTest, LineEdits)
{
    const QVector<QPointF> six{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
    HolmvarenProfile::Ptr profile = profileAlong(kBent);

    profile->line2d = six;
    removeProfileLinePointsBetween(profile, 5, 2);
    EXPECT_EQ(profile->line2d, (QVector<QPointF>{{0, 0}, {1, 1}, {2, 2}, {5, 5}}));
    profile->line2d = six;
    removeProfileLinePointsBetween(profile, 3, 4);
    EXPECT_EQ(profile->line2d, six);

    profile->line2d = six;
    QVector<int> indices{4, 1};
    removeProfileLinePoints(profile, indices);
    EXPECT_EQ(profile->line2d, (QVector<QPointF>{{0, 0}, {2, 2}, {3, 3}, {5, 5}}));
    EXPECT_EQ(indices, (QVector<int>{1, 4}));

    profile->line2d = {{0, 0}, {2, 2}};
    insertProfileLinePoint(profile, -1, -1, 9);
    insertProfileLinePoint(profile, 1, 1, 8);
    insertProfileLinePoint(profile, 3, 3, 7);
    EXPECT_EQ(profile->line2d, (QVector<QPointF>{{-1, 9}, {0, 0}, {1, 8}, {2, 2}, {3, 7}}));
}

TEST(ProfileGeometryTest, RemoveAnnotations)
{
    HolmvarenProfile profile;
    profile.annotations = {{QStringLiteral("#1"), {}, {}}, {QStringLiteral("#2"), {}, {}}, {QStringLiteral("#3"), {}, {}}};
    EXPECT_FALSE(removeProfileAnnotations(profile, {}));
    EXPECT_EQ(profile.annotations.size(), 3u);
    EXPECT_TRUE(removeProfileAnnotations(profile, {0, 2, 7}));
    ASSERT_EQ(profile.annotations.size(), 1u);
    EXPECT_EQ(profile.annotations[0].name, QStringLiteral("#2"));
    EXPECT_TRUE(removeProfileAnnotations(profile, {5}));
    EXPECT_EQ(profile.annotations.size(), 1u);
}

} // namespace
