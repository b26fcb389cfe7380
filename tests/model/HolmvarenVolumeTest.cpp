#include "model/HolmvarenVolume.h"

#include "crs/CsHandler.h"
#include "tests/model/CloudTestSupport.h"

#include <stdexcept>

#include <QSignalSpy>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using korvenda::test::makePoint;
using Pairs = std::vector<HolmvarenVolume::VertexPair>;

// A 3 x 3 grid of vertices (x, y) = (i, j) for i, j = 0..2 (index 3 j + i),
// relative to origin, in 8 triangles; the centre vertex 4 is inner.
void fillGrid(HolmvarenMesh &mesh, const Origin &origin = Origin(), float z = 0.0f)
{
    mesh.setOrigin(origin);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i)
            mesh.addPoint(makePoint(float(i), float(j), z), false);
    }
    mesh.resetHistory();
    for (std::uint32_t j = 0; j < 2; ++j) {
        for (std::uint32_t i = 0; i < 2; ++i) {
            const std::uint32_t a = 3 * j + i;
            mesh.triangles().push_back({a, a + 1, a + 4});
            mesh.triangles().push_back({a, a + 4, a + 3});
        }
    }
}

QVector<QPointF> square()
{
    return {QPointF(0, 0), QPointF(2, 0), QPointF(2, 2), QPointF(0, 2)};
}

// Before and after are the same grid; the after mesh lists its vertices in reverse order.
HolmvarenVolume::Ptr gridVolume(const QVector<QPointF> &polygon)
{
    auto volume = std::make_shared<HolmvarenVolume>();
    fillGrid(*volume->meshBefore);
    HolmvarenMesh &after = *volume->meshAfter;
    for (int k = 8; k >= 0; --k)
        after.addPoint(makePoint(float(k % 3), float(k / 3), 1.0f), false);
    after.resetHistory();
    for (const HolmvarenMesh::Triangle &t : volume->meshBefore->triangles())
        after.triangles().push_back({8 - t[0], 8 - t[1], 8 - t[2]});
    volume->selectionPolygon = polygon;
    volume->updateBorders();
    return volume;
}

const Pairs kSquareBorder = {{0, 8}, {1, 7}, {2, 6}, {5, 3}, {8, 0}, {7, 1}, {6, 2}, {3, 5}};
const Pairs kSquareCorners = {{0, 8}, {2, 6}, {8, 0}, {6, 2}};

TEST(HolmvarenVolumeTest, Defaults)
{
    HolmvarenVolume volume;
    EXPECT_EQ(volume.name, QStringLiteral("New volume"));
    EXPECT_FALSE(volume.rendered);
    EXPECT_EQ(volume.fill, 0.0);
    EXPECT_EQ(volume.cut, 0.0);
    EXPECT_EQ(volume.area2D, 0.0);
    EXPECT_EQ(volume.area3D, 0.0);
    EXPECT_FALSE(volume.selectionPolygonGenerated);
    ASSERT_NE(volume.meshBefore, nullptr);
    ASSERT_NE(volume.meshAfter, nullptr);
    ASSERT_NE(volume.meshDiff, nullptr);
    EXPECT_NE(volume.meshBefore, volume.meshAfter);
    EXPECT_NE(volume.meshAfter, volume.meshDiff);
    EXPECT_EQ(volume.meshBefore->size(), 0u);
}

TEST(HolmvarenVolumeTest, HooksEmitWithFalse)
{
    HolmvarenVolume volume;
    QSignalSpy model(&volume, qOverload<bool>(&HolmvarenVolume::volumesModelChanged));
    QSignalSpy render(&volume, SIGNAL(volumesRenderChanged()));
    ASSERT_TRUE(render.isValid());
    volume.notifyNameChanged();
    static_cast<HolmvarenRenderedObject &>(volume).notifyRenderChanged();
    ASSERT_EQ(model.count(), 1);
    EXPECT_FALSE(model.at(0).at(0).toBool());
    EXPECT_EQ(render.count(), 1);
}

TEST(HolmvarenVolumeTest, BoundingBoxSpansBeforeAndAfterInTheBeforeFrame)
{
    HolmvarenVolume volume;
    Eigen::Vector3d min;
    Eigen::Vector3d max;
    EXPECT_EQ(volume.boundingBox(min, max), Eigen::Vector3d::Zero());
    EXPECT_EQ(min, Eigen::Vector3d::Zero());
    EXPECT_EQ(max, Eigen::Vector3d::Zero());

    fillGrid(*volume.meshDiff, Origin(), 50.0f);
    volume.boundingBox(min, max);
    EXPECT_EQ(max, Eigen::Vector3d::Zero());

    fillGrid(*volume.meshBefore, Origin{100.0, 200.0, 10.0}, 1.0f);
    fillGrid(*volume.meshAfter, Origin{110.0, 200.0, 10.0}, 3.0f);
    const Eigen::Vector3d centre = volume.boundingBox(min, max);
    EXPECT_EQ(min, Eigen::Vector3d(0.0, 0.0, 1.0));
    EXPECT_EQ(max, Eigen::Vector3d(12.0, 2.0, 3.0));
    EXPECT_EQ(centre, Eigen::Vector3d(6.0, 1.0, 2.0));
}

TEST(HolmvarenVolumeTest, BordersRunAlongThePolygonFromEachCorner)
{
    const HolmvarenVolume::Ptr volume = gridVolume(square());
    EXPECT_EQ(volume->borderVertexPairs, kSquareBorder);
    EXPECT_EQ(volume->cornerVertexPairs, kSquareCorners);
}

TEST(HolmvarenVolumeTest, RepeatedAndForeignPolygonPointsDoNotMatter)
{
    QVector<QPointF> noisy = {QPointF(0, 0),         QPointF(0.0000001, 0), QPointF(2, 0), QPointF(5, 5),
                              QPointF(2, 2),         QPointF(0, 2),         QPointF(0, 0)};
    const HolmvarenVolume::Ptr volume = gridVolume(noisy);
    EXPECT_EQ(volume->borderVertexPairs, kSquareBorder);
    EXPECT_EQ(volume->cornerVertexPairs, kSquareCorners);

    const HolmvarenVolume::Ptr none = gridVolume({QPointF(5, 5), QPointF(7, 5), QPointF(6, 7)});
    EXPECT_TRUE(none->borderVertexPairs.empty());
    EXPECT_TRUE(none->cornerVertexPairs.empty());
    const HolmvarenVolume::Ptr empty = gridVolume({});
    EXPECT_TRUE(empty->borderVertexPairs.empty());
    EXPECT_TRUE(empty->cornerVertexPairs.empty());
}

TEST(HolmvarenVolumeTest, PolygonInProjectCoordinatesMeetsVerticesRelativeToTheOrigin)
{
    auto volume = std::make_shared<HolmvarenVolume>();
    fillGrid(*volume->meshBefore, Origin{1000.0, 2000.0, 0.0});
    fillGrid(*volume->meshAfter, Origin{1000.0, 2000.0, 0.0}, 2.0f);
    for (const QPointF &p : square())
        volume->selectionPolygon.append(p + QPointF(1000.0, 2000.0));
    volume->updateBorders();
    const Pairs expected = {{0, 0}, {1, 1}, {2, 2}, {5, 5}, {8, 8}, {7, 7}, {6, 6}, {3, 3}};
    EXPECT_EQ(volume->borderVertexPairs, expected);
    EXPECT_EQ(volume->cornerVertexPairs.size(), 4u);
}

struct ToleranceCase
{
    float offset;
    bool included;
};

class BorderToleranceTest : public ::testing::TestWithParam<ToleranceCase>
{
};

TEST_P(BorderToleranceTest, VerticesNearAnEdgeCountWithinAMillimetre)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    fillGrid(*mesh);
    mesh->point(1).y = -GetParam().offset;
    const std::vector<std::size_t> border = HolmvarenVolume::orderedBorderVertices(mesh, square());
    const bool found = std::find(border.begin(), border.end(), 1u) != border.end();
    EXPECT_EQ(found, GetParam().included);
    EXPECT_EQ(border.size(), GetParam().included ? 8u : 7u);
}

INSTANTIATE_TEST_SUITE_P(Offsets, BorderToleranceTest,
                         ::testing::Values(ToleranceCase{0.0005f, true}, ToleranceCase{0.0015f, false}));

TEST(HolmvarenVolumeTest, BorderKeepsOneOfTwoVerticesAtTheSamePlace)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    // Two triangles meeting at the bottom edge's midpoint through separate vertices 1 and 4.
    for (const PointXYZRGBL &p :
         {makePoint(0, 0), makePoint(1, 0), makePoint(0, 2), makePoint(2, 0), makePoint(1, 0), makePoint(2, 2)})
        mesh->addPoint(p, false);
    mesh->resetHistory();
    mesh->triangles() = {{0, 1, 2}, {4, 3, 5}};
    const QVector<QPointF> polygon = {QPointF(0, 0), QPointF(2, 0), QPointF(2, 2), QPointF(0, 2)};
    const std::vector<std::size_t> border = HolmvarenVolume::orderedBorderVertices(mesh, polygon);
    ASSERT_EQ(border.size(), 5u);
    EXPECT_EQ(border[0], 0u);
    EXPECT_TRUE(border[1] == 1u || border[1] == 4u);
    EXPECT_EQ(border[2], 3u);
    EXPECT_EQ(border[3], 5u);
    EXPECT_EQ(border[4], 2u);
}

class FakeVolumeFormat : public LoadSaveFormat<HolmvarenVolume>
{
public:
    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenVolume &) const override
    {
        seenPath = options.fileName;
        return result;
    }
    LoadSaveResult load(LoadSaveOptions &, HolmvarenVolume::Ptr &volume) const override
    {
        loaded = volume.get();
        volume->fill = 12.0;
        volume->name = QStringLiteral("stored name");
        return result;
    }

    LoadSaveResult result;
    mutable QString seenPath;
    mutable HolmvarenVolume *loaded = nullptr;
};

TEST(HolmvarenVolumeTest, LoadNamesTheNewVolumeAfterTheFile)
{
    auto format = std::make_shared<FakeVolumeFormat>();
    HolmvarenVolume::Ptr volume;
    const LoadSaveResult result = HolmvarenVolume::load(format, volume, QStringLiteral("/data/site.v2.Kvvolume"),
                                                        nullptr, CsHandler::defaultHandler());
    EXPECT_EQ(result.code, 1);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume.get(), format->loaded);
    EXPECT_EQ(volume->fill, 12.0);
    EXPECT_EQ(volume->name, QStringLiteral("site.v2"));
    EXPECT_EQ(volume->thread(), QCoreApplication::instance()->thread());
}

TEST(HolmvarenVolumeTest, FailedLoadAndSaveThrowTheJoinedMessages)
{
    auto format = std::make_shared<FakeVolumeFormat>();
    format->result.code = 4;
    format->result.messages = QStringList{QStringLiteral("Error loading"), QStringLiteral("file error")};
    HolmvarenVolume::Ptr volume;
    try {
        HolmvarenVolume::load(format, volume, QStringLiteral("a.Kvvolume"), nullptr, CsHandler::defaultHandler());
        FAIL() << "no exception";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "Error loading file error");
    }
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->name, QStringLiteral("a"));

    EXPECT_THROW(HolmvarenVolume::save(format, *volume, QStringLiteral("a.json"), nullptr, CsHandler::defaultHandler()),
                 std::invalid_argument);
    EXPECT_EQ(format->seenPath, QStringLiteral("a.json"));
}

} // namespace
