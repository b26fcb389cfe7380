#include "model/HolmvarenDOF.h"

#include "camera/BlankImageContainer.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "camera/UncompressedImageContainer.h"
#include "tests/model/SignalRecorder.h"

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using Subimage = HolmvarenDOF::Subimage;

OrthophotoWorldInfo northUp(double size, double c, double f)
{
    OrthophotoWorldInfo info;
    info.scale = {size, -size};
    info.position = {c, f};
    return info;
}

Subimage blankTile(int width, int height, QPoint offset)
{
    return Subimage(BlankImageContainer(QSize(width, height), QImage::Format_ARGB32), offset, nullptr, nullptr);
}

QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(HolmvarenDOFTest, EmptyOrthophoto)
{
    HolmvarenDOF dof;
    const OrthophotoWorldInfo before = dof.worldInfo();
    EXPECT_EQ(dof.width(), 0u);
    EXPECT_EQ(dof.height(), 0u);
    EXPECT_EQ(dof.imageSize(), QSize(0, 0));
    EXPECT_EQ(dof.worldWidth(), 0.0);
    EXPECT_FALSE(dof.hasData());
    EXPECT_EQ(dof.firstData(), nullptr);
    EXPECT_TRUE(dof.isGenerated());
    EXPECT_FALSE(dof.rendered);
    dof.normalizeSubimageOffsets();
    EXPECT_EQ(dof.worldInfo().position, before.position);
    EXPECT_EQ(dof.worldInfo().scale, before.scale);
    EXPECT_EQ(dof.worldRect(), QRectF(-0.5, 0.5, 0, 0));
}

TEST(HolmvarenDOFTest, ConstructionNormalisesOffsetsWithoutMovingPixels)
{
    const OrthophotoWorldInfo info = northUp(0.1, 500000.05, 5000000.95);
    std::vector<Subimage> tiles;
    tiles.push_back(blankTile(512, 512, QPoint(100, 50)));
    tiles.push_back(blankTile(512, 512, QPoint(612, 50)));
    const QPointF oldCorner = info.pixelToWorld(QPointF(100.5, 50.5));
    const QPointF oldFar = info.pixelToWorld(QPointF(612 + 511.5, 50 + 511.5));

    HolmvarenDOF dof(std::move(tiles), info, "ortho");
    EXPECT_EQ(dof.name, "ortho");
    ASSERT_EQ(dof.subimages().size(), 2u);
    EXPECT_EQ(dof.subimages()[0].offset, QPoint(0, 0));
    EXPECT_EQ(dof.subimages()[1].offset, QPoint(512, 0));
    EXPECT_EQ(dof.subimages()[1].dof, &dof);
    EXPECT_EQ(dof.width(), 1024u);
    EXPECT_EQ(dof.height(), 512u);
    EXPECT_NEAR(dof.worldInfo().position.x(), oldCorner.x(), 1e-9);
    EXPECT_NEAR(dof.worldInfo().position.y(), oldCorner.y(), 1e-9);
    const QPointF far = dof.subimages()[1].pixelToWorld(QPointF(511.5, 511.5));
    EXPECT_NEAR(far.x(), oldFar.x(), 1e-9);
    EXPECT_NEAR(far.y(), oldFar.y(), 1e-9);
}

TEST(HolmvarenDOFTest, TileMappingsGoThroughTheOwner)
{
    // A rotated and scaled grid: tiles must agree with the orthophoto both ways.
    OrthophotoWorldInfo info = northUp(0.25, 1000, 2000);
    info.skew = {0.1, 0.05};
    std::vector<Subimage> tiles;
    tiles.push_back(blankTile(300, 200, QPoint(0, 0)));
    tiles.push_back(blankTile(300, 200, QPoint(300, 200)));
    HolmvarenDOF dof(std::move(tiles), info, QString());
    const Subimage &tile = dof.subimages()[1];
    const QPointF world = tile.pixelToWorld(QPointF(0.5, 0.5));
    EXPECT_EQ(world, dof.pixelToWorld(QPointF(300.5, 200.5)));
    const QPointF back = tile.worldToPixel(world);
    EXPECT_NEAR(back.x(), 0.5, 1e-9);
    EXPECT_NEAR(back.y(), 0.5, 1e-9);
    const Eigen::Vector2d back3 = tile.worldToPixel(Eigen::Vector3d(world.x(), world.y(), 40.0));
    EXPECT_NEAR(back3.x(), 0.5, 1e-9);
    EXPECT_NEAR(back3.y(), 0.5, 1e-9);
    EXPECT_EQ(tile.pixelToWorld3D(QPointF(2, 3)), dof.pixelToWorld3D(QPointF(302, 203)));
    EXPECT_DOUBLE_EQ(tile.worldWidth(), 75.0);
    EXPECT_DOUBLE_EQ(tile.worldHeight(), 50.0);
    EXPECT_EQ(tile.worldRect().topLeft(), tile.pixelToWorld(QPointF(0, 0)));
}

TEST(HolmvarenDOFTest, WorldRectIsHalfAPixelOutside)
{
    std::vector<Subimage> tiles;
    tiles.push_back(blankTile(100, 40, QPoint(0, 0)));
    HolmvarenDOF dof(std::move(tiles), northUp(0.05, 1000.025, 2000.975), QString());
    const QRectF rect = dof.worldRect();
    EXPECT_NEAR(rect.left(), 1000.0, 1e-9);
    EXPECT_NEAR(rect.top(), 2001.0, 1e-9);
    EXPECT_NEAR(rect.width(), 5.0, 1e-9);
    EXPECT_NEAR(rect.height(), -2.0, 1e-9);
    EXPECT_EQ(rect.topLeft(), dof.subimages()[0].worldRect().topLeft());
    EXPECT_FALSE(dof.containsPixel(QPointF(-0.5, 0)));
    EXPECT_TRUE(dof.containsPixel(QPointF(-0.49, 0)));
    EXPECT_FALSE(dof.containsPixel(QPointF(99.5, 0)));
    EXPECT_FALSE(dof.containsPixel(QPointF(std::nan(""), 0)));
    EXPECT_TRUE(dof.containsPixel(QPoint(99, 39)));
    EXPECT_FALSE(dof.containsPixel(QPoint(100, 0)));
    EXPECT_FALSE(dof.containsPixel(QPoint(-1, 0)));
}

TEST(HolmvarenDOFTest, WorldInfoAtMovesPositionByWholePixels)
{
    HolmvarenDOF dof;
    dof.worldInfo() = northUp(0.5, 10, 20);
    EXPECT_EQ(dof.worldInfoAt(QPoint(0, 0)).position, dof.worldInfo().position);
    EXPECT_EQ(dof.worldInfoAt(QPoint(10, 0)).position, Eigen::Vector2d(15, 20));
}

TEST(HolmvarenDOFTest, CopiesCloneAndDropOwnerMovesKeepIt)
{
    auto data = std::make_shared<HolmvarenDOF::Data>();
    std::vector<Subimage> tiles;
    tiles.emplace_back(filled(8, 4, Qt::red), QPoint(0, 0), data, nullptr);
    HolmvarenDOF dof(std::move(tiles), OrthophotoWorldInfo(), QString());
    EXPECT_TRUE(dof.hasData());
    EXPECT_EQ(dof.firstData(), data);

    Subimage copy(dof.subimages()[0]);
    EXPECT_EQ(copy.dof, nullptr);
    EXPECT_EQ(copy.data, data);
    EXPECT_NE(copy.container.get(), dof.subimages()[0].container.get());
    EXPECT_EQ(copy.container->image(), dof.subimages()[0].container->image());

    Subimage moved(std::move(dof.subimages()[0]));
    EXPECT_EQ(moved.dof, &dof);
    EXPECT_EQ(dof.subimages()[0].container, nullptr);

    Subimage assigned;
    assigned = moved;
    EXPECT_EQ(assigned.dof, nullptr);
    EXPECT_EQ(assigned.width(), 8u);
}

TEST(HolmvarenDOFTest, SetSubimagesOwnsNormalisesAndAnnounces)
{
    HolmvarenDOF dof;
    dof.setGenerated(false);
    korvenda::test::SignalRecorder spy(&dof, &HolmvarenDOF::dofModelChanged);
    std::vector<Subimage> tiles;
    tiles.push_back(blankTile(10, 10, QPoint(5, 7)));
    dof.setSubimages(tiles);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(dof.hasData());
    EXPECT_TRUE(dof.isGenerated());
    EXPECT_EQ(dof.subimages()[0].offset, QPoint(0, 0));
    EXPECT_EQ(dof.subimages()[0].dof, &dof);
    EXPECT_EQ(tiles[0].dof, nullptr);
    EXPECT_EQ(dof.worldInfo().position, Eigen::Vector2d(5, -7));
}

TEST(HolmvarenDOFTest, NotificationsEmitTheirSignals)
{
    HolmvarenDOF dof;
    korvenda::test::SignalRecorder names(&dof, &HolmvarenDOF::dofNameChanged);
    korvenda::test::SignalRecorder renders(&dof, &HolmvarenDOF::dofRenderChanged);
    HolmvarenRenderedObject *object = qobject_cast<HolmvarenRenderedObject *>(&dof);
    ASSERT_NE(object, nullptr);
    object->notifyNameChanged();
    object->notifyRenderChanged();
    EXPECT_EQ(names.count(), 1);
    ASSERT_EQ(renders.count(), 1);
    EXPECT_FALSE(renders.values[0]);
}

// An orthophoto of compressed tiles, each filled with a colour of its own.
HolmvarenDOF::Ptr colouredOrthophoto(int columns, int rows, int side)
{
    std::vector<Subimage> tiles;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            tiles.emplace_back(filled(side, side, QColor(40 * c, 40 * r, 200)), QPoint(c * side, r * side), nullptr,
                               nullptr);
    }
    return std::make_shared<HolmvarenDOF>(std::move(tiles), OrthophotoWorldInfo(), QString());
}

TEST(HolmvarenDOFTest, DecodeDeliversEveryTileOnceWithItsAddress)
{
    const HolmvarenDOF::Ptr dof = colouredOrthophoto(4, 3, 32);
    std::mutex mutex;
    std::multiset<const Subimage *> seen;
    const auto failures = Subimage::parallelDecode(dof->subimages(), [&](const Subimage *tile, const QImage &image) {
        EXPECT_EQ(image.size(), QSize(32, 32));
        std::lock_guard<std::mutex> lock(mutex);
        seen.insert(tile);
    });
    EXPECT_TRUE(failures.empty());
    ASSERT_EQ(seen.size(), 12u);
    for (const Subimage &tile : dof->subimages())
        EXPECT_EQ(seen.count(&tile), 1u);

    std::atomic<int> pixmaps{0};
    Subimage::parallelDecode(dof->subimages(), [&](const Subimage *, const QPixmap &pixmap) {
        EXPECT_EQ(pixmap.size(), QSize(32, 32));
        ++pixmaps;
    });
    EXPECT_EQ(pixmaps, 12);
}

// Colour and alpha of different sizes: the container's own decoding failure.
std::unique_ptr<CompressedRgbaImageContainer> brokenContainer()
{
    CompressedRgbaImageContainer small(filled(4, 4, QColor(0, 0, 0, 128)));
    auto broken = std::make_unique<CompressedRgbaImageContainer>(filled(32, 32, QColor(0, 0, 0, 128)));
    broken->setAlphaData(small.alphaData().constData(), small.alphaData().size());
    return broken;
}

TEST(HolmvarenDOFTest, FailingTileIsReportedAndOthersStillDecode)
{
    const HolmvarenDOF::Ptr dof = colouredOrthophoto(3, 2, 32);
    dof->subimages()[1].container = brokenContainer();
    dof->subimages()[4].container = std::make_unique<CompressedRgbaImageContainer>();
    std::atomic<int> delivered{0};
    const auto failures =
        Subimage::parallelDecode(dof->subimages(), [&](const Subimage *, const QImage &) { ++delivered; });
    EXPECT_EQ(delivered, 4);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].subimage, &dof->subimages()[1]);
    EXPECT_EQ(failures[0].message, "RGB and Alpha components differ in size");
    EXPECT_EQ(failures[1].subimage, &dof->subimages()[4]);
    EXPECT_FALSE(failures[1].message.isEmpty());
}

TEST(HolmvarenDOFTest, CallbackExceptionPropagates)
{
    const HolmvarenDOF::Ptr dof = colouredOrthophoto(4, 4, 16);
    std::atomic<int> calls{0};
    EXPECT_THROW(Subimage::parallelDecode(dof->subimages(),
                                          [&](const Subimage *tile, const QImage &) {
                                              ++calls;
                                              if (tile == &dof->subimages()[0])
                                                  throw std::runtime_error("stop");
                                          }),
                 std::runtime_error);
    EXPECT_GE(calls, 1);
    EXPECT_THROW(Subimage::parallelDecode(dof->subimages(), std::function<void(const Subimage *, const QImage &)>()),
                 std::bad_function_call);
}

TEST(HolmvarenDOFTest, DecodeSeveralOrthophotos)
{
    const std::vector<HolmvarenDOF::Ptr> dofs = {colouredOrthophoto(2, 2, 16), std::make_shared<HolmvarenDOF>(),
                                                 colouredOrthophoto(3, 1, 16)};
    dofs[2]->subimages()[2].container = brokenContainer();
    std::mutex mutex;
    std::set<const HolmvarenDOF *> owners;
    std::atomic<int> delivered{0};
    const auto failures =
        HolmvarenDOF::parallelDecodeSubimages(dofs, [&](const Subimage *tile, const QImage &) {
            ++delivered;
            std::lock_guard<std::mutex> lock(mutex);
            owners.insert(tile->dof);
        });
    EXPECT_EQ(delivered, 6);
    EXPECT_EQ(owners, (std::set<const HolmvarenDOF *>{dofs[0].get(), dofs[2].get()}));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].subimage, &dofs[2]->subimages()[2]);
    EXPECT_TRUE(HolmvarenDOF::parallelDecodeSubimages({}, [](const Subimage *, const QImage &) {}).empty());
}

TEST(HolmvarenDOFTest, UncompressedTilesDecodeToTheirImage)
{
    std::vector<Subimage> tiles;
    tiles.emplace_back(UncompressedImageContainer(filled(5, 6, Qt::green)), QPoint(0, 0), nullptr, nullptr);
    HolmvarenDOF dof(std::move(tiles), OrthophotoWorldInfo(), QString());
    QImage decoded;
    Subimage::parallelDecode(dof.subimages(), [&](const Subimage *, const QImage &image) { decoded = image; });
    EXPECT_EQ(decoded, filled(5, 6, Qt::green));
}

} // namespace
