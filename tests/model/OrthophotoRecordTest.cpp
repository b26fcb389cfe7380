#include "model/OrthophotoRecord.h"

#include "camera/Bundle.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "core/tr_exception.h"
#include "io/avro/Exception.h"
#include "io/avro/Stream.h"
#include "model/HolmvarenDOF.h"
#include "model/HolmvarenImageSet.h"
#include "model/ImageSetRecord.h"

#include "RecordTestSupport.h"
#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace korvenda::test;

constexpr std::uint64_t kTopBitKey = (std::uint64_t(1) << 63) | 1;

avro::ValidSchema orthophotoSchema()
{
    return compiled(recordFileSchema(orthophotoWithImageSetTypes(), "Orthophoto"));
}

QImage tileImage(bool alpha, int shade)
{
    QImage image(16, 8, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(qRgba(shade, 255 - shade, 40, alpha ? 128 : 255));
    return image;
}

const CompressedRgbaImageContainer &compressed(const HolmvarenDOF::Subimage &tile)
{
    return dynamic_cast<const CompressedRgbaImageContainer &>(*tile.container);
}

void writeAndRead(const HolmvarenDOF &source, HolmvarenDOF &read)
{
    TempDir dir;
    writeRecordFile(dir.filePath("dof.bin"), orthophotoSchema(),
                    [&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodeOrthophoto(e, source); });
    readRecordFile(dir.filePath("dof.bin"), orthophotoSchema(),
                   [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeOrthophoto(d, read); });
}

TEST(OrthophotoRecordTest, TilesComeBackWithNormalisedOffsets)
{
    HolmvarenDOF source;
    source.name = "Ortho";
    source.rendered = true;
    source.worldInfo().position = Eigen::Vector2d(1000.0, 2000.0);
    source.worldInfo().scale = Eigen::Vector2d(0.5, -0.25);
    source.worldInfo().skew = Eigen::Vector2d(0.125, 0.0625);
    source.worldInfo().planeNormal = Eigen::Vector3d(0.0, 1.0, 0.0);
    source.subimages().emplace_back(tileImage(true, 10), QPoint(10, 20), nullptr, &source);
    source.subimages().emplace_back(tileImage(false, 200), QPoint(30, 20), nullptr, &source);

    HolmvarenDOF read;
    QSignalSpy changed(&read, &HolmvarenDOF::dofModelChanged);
    writeAndRead(source, read);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(read.name, "Ortho");
    EXPECT_TRUE(read.rendered);
    ASSERT_EQ(read.subimages().size(), 2u);
    EXPECT_EQ(read.subimages()[0].offset, QPoint(0, 0));
    EXPECT_EQ(read.subimages()[1].offset, QPoint(20, 0));
    // Moved by 10 columns and 20 rows: x += 10 A + 20 B, y += 10 D + 20 E.
    EXPECT_DOUBLE_EQ(read.worldInfo().position.x(), 1000.0 + 10 * 0.5 + 20 * 0.125);
    EXPECT_DOUBLE_EQ(read.worldInfo().position.y(), 2000.0 + 10 * 0.0625 + 20 * -0.25);
    EXPECT_EQ(read.worldInfo().scale, source.worldInfo().scale);
    EXPECT_EQ(read.worldInfo().skew, source.worldInfo().skew);
    EXPECT_EQ(read.worldInfo().planeNormal, Eigen::Vector3d(0.0, 0.0, 1.0)) << "the plane is not stored";
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(compressed(read.subimages()[i]).rgbData(), compressed(source.subimages()[i]).rgbData());
        EXPECT_EQ(compressed(read.subimages()[i]).alphaData(), compressed(source.subimages()[i]).alphaData());
        EXPECT_EQ(read.subimages()[i].dof, &read);
        EXPECT_FALSE(read.subimages()[i].data);
    }
    EXPECT_TRUE(compressed(read.subimages()[0]).hasAlphaChannel());
    EXPECT_FALSE(compressed(read.subimages()[1]).hasAlphaChannel());
}

TEST(OrthophotoRecordTest, EmptyOrthophotoStillAnnouncesItsTiles)
{
    HolmvarenDOF source;
    HolmvarenDOF read;
    QSignalSpy changed(&read, &HolmvarenDOF::dofModelChanged);
    writeAndRead(source, read);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(read.subimages().empty());
}

// Tiles 0 and 1 share a full data object; tile 2 has data without an image
// set and with a 0 x 5 grid; tile 3 has none.
void addTilesWithData(HolmvarenDOF &dof)
{
    auto images = std::make_shared<HolmvarenImageSet>();
    images->setDirectory(QDir(QStringLiteral("images")));
    Bundle::View view;
    view.image_path = QStringLiteral("IMG_7.JPG");
    view.id_view = 7;
    images->bundle()->views[7] = view;
    images->syncMetadata();

    auto shared = std::make_shared<HolmvarenDOF::Data>();
    shared->imageSet = images;
    shared->origin = Eigen::Vector3d(500000.5, 5200000.25, 312.75);
    shared->dsmMatrix.resize(2, 3);
    shared->dsmMatrix << 1, 2, 3, 4, 5, 6;
    shared->cellSize = 0.25f;
    shared->cellResolution = 4;
    shared->minCorner = QPoint(-3, 5);
    shared->maxCorner = QPoint(7, 9);
    shared->gains = {{7, 0.7}, {3, 0.3}, {5, 0.5}, {kTopBitKey, 1.5}};

    auto bare = std::make_shared<HolmvarenDOF::Data>();
    bare->dsmMatrix.resize(0, 5);

    dof.subimages().emplace_back(tileImage(false, 10), QPoint(0, 0), shared, &dof);
    dof.subimages().emplace_back(tileImage(true, 20), QPoint(16, 0), shared, &dof);
    dof.subimages().emplace_back(tileImage(false, 30), QPoint(0, 8), bare, &dof);
    dof.subimages().emplace_back(tileImage(false, 40), QPoint(16, 8), nullptr, &dof);
}

void expectSameData(const HolmvarenDOF::Data &read, const HolmvarenDOF::Data &written)
{
    EXPECT_EQ(read.origin, written.origin);
    EXPECT_EQ(read.dsmMatrix.rows(), written.dsmMatrix.rows());
    EXPECT_EQ(read.dsmMatrix.cols(), written.dsmMatrix.cols());
    EXPECT_EQ(read.dsmMatrix, written.dsmMatrix);
    EXPECT_EQ(read.cellSize, written.cellSize);
    EXPECT_EQ(read.cellResolution, written.cellResolution);
    EXPECT_EQ(read.minCorner, written.minCorner);
    EXPECT_EQ(read.maxCorner, written.maxCorner);
    EXPECT_EQ(read.gains, written.gains);
}

TEST(OrthophotoRecordTest, CalculationDataRoundTripsAndIsNoLongerShared)
{
    HolmvarenDOF source;
    addTilesWithData(source);
    HolmvarenDOF read;
    writeAndRead(source, read);
    ASSERT_EQ(read.subimages().size(), 4u);
    const auto &tiles = read.subimages();
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(tiles[i].data) << i;
        ASSERT_TRUE(tiles[i].data->imageSet) << "every decoded data object has an image set";
        expectSameData(*tiles[i].data, *source.subimages()[i].data);
    }
    EXPECT_FALSE(tiles[3].data);

    EXPECT_NE(tiles[0].data, tiles[1].data);
    EXPECT_NE(tiles[0].data->imageSet, tiles[1].data->imageSet);
    for (std::size_t i = 0; i < 2; ++i) {
        const HolmvarenImageSet &images = *tiles[i].data->imageSet;
        EXPECT_EQ(images.directory().path(), QStringLiteral("images"));
        ASSERT_EQ(images.bundle()->views.count(7), 1u);
        EXPECT_EQ(images.bundle()->views.at(7).image_path, QStringLiteral("IMG_7.JPG"));
    }
    EXPECT_TRUE(tiles[2].data->imageSet->bundle()->views.empty());
    EXPECT_EQ(tiles[2].data->dsmMatrix.cols(), 5);
    EXPECT_EQ(tiles[2].data->gains.count(kTopBitKey), 0u);
}

// Reads the OrthophotoData record field by field, as stored.
TEST(OrthophotoRecordTest, GridIsStoredRowByRowAndGainsInKeyOrder)
{
    HolmvarenDOF source;
    addTilesWithData(source);
    const avro::ValidSchema schema = compiled(recordFileSchema(orthophotoWithImageSetTypes(), "OrthophotoData"));
    TempDir dir;
    writeRecordFile(dir.filePath("data.bin"), schema, [&](HolmvarenAvro::CachingEncoder &e) {
        HolmvarenAvro::encodeOrthophotoData(e, *source.subimages()[0].data);
    });
    std::vector<double> values;
    std::vector<int64_t> keys;
    readRecordFile(dir.filePath("data.bin"), schema, [&](HolmvarenAvro::CachingDecoder &d) {
        HolmvarenImageSet images;
        HolmvarenAvro::decodeImageSet(d, images);
        for (int i = 0; i < 3; ++i)
            d.decodeDouble();
        EXPECT_EQ(d.decodeInt(), 2);
        EXPECT_EQ(d.decodeInt(), 3);
        for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext())
            for (std::size_t i = 0; i < n; ++i)
                values.push_back(d.decodeDouble());
        EXPECT_EQ(d.decodeFloat(), 0.25f);
        EXPECT_EQ(d.decodeInt(), 4);
        for (int corner : {-3, 5, 7, 9})
            EXPECT_EQ(d.decodeInt(), corner);
        for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
            for (std::size_t i = 0; i < n; ++i) {
                keys.push_back(d.decodeLong());
                d.decodeDouble();
            }
        }
    });
    EXPECT_EQ(values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(keys, (std::vector<int64_t>{3, 5, 7, std::numeric_limits<int64_t>::min() + 1}))
        << "ascending as unsigned keys, the top-bit key last and stored as a negative long";
}

struct BadData
{
    const char *label;
    int branch;
    int32_t rows;
    int32_t cols;
    int values;
    std::string failure; // the exception's message, or the key of a tr_exception
};

const BadData kBadData[] = {
    {"UnionIndexTooBig", 2, 0, 0, 0, "Union index too big"},
    {"TooFewValues", 1, 2, 2, 3, "Too few values for dynamic matrix"},
    {"TooManyValues", 1, 2, 2, 5, "Too many values for dynamic matrix"},
    {"NegativeRows", 1, -1, 2, 0, "data_decoding_failed"},
    {"NegativeColumns", 1, 2, -4, 0, "data_decoding_failed"},
    {"HugeGridFewValues", 1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), 2,
     "Too few values for dynamic matrix"},
};

class OrthophotoBadData : public testing::TestWithParam<BadData>
{
};

// One tile whose data union and grid are as the case says.
void writeBadTile(HolmvarenAvro::CachingEncoder &e, const BadData &bad)
{
    e.encodeString("bad");
    e.encodeBool(false);
    for (int i = 0; i < 6; ++i)
        e.encodeDouble(1.0);
    e.arrayStart();
    e.setItemCount(1);
    e.startItem();
    for (int part = 0; part < 2; ++part) {
        e.encodeString("");
        e.encodeBytes(nullptr, 0);
    }
    e.encodeInt(0);
    e.encodeInt(0);
    e.encodeUnionIndex(std::size_t(bad.branch));
    HolmvarenAvro::encodeImageSet(e, HolmvarenImageSet());
    for (int i = 0; i < 3; ++i)
        e.encodeDouble(0.0);
    e.encodeInt(bad.rows);
    e.encodeInt(bad.cols);
    e.arrayStart();
    if (bad.values > 0) {
        e.setItemCount(std::size_t(bad.values));
        for (int i = 0; i < bad.values; ++i)
            e.encodeDouble(double(i));
    }
    e.arrayEnd();
    e.encodeFloat(1.0f);
    e.encodeInt(1);
    for (int i = 0; i < 4; ++i)
        e.encodeInt(0);
    e.arrayStart();
    e.arrayEnd();
    e.arrayEnd();
}

TEST_P(OrthophotoBadData, IsRefused)
{
    // Plain Avro bytes: a file's schema would not let a bad branch through.
    avro::MemoryOutputStream memory;
    auto encoder = HolmvarenAvro::makeCachingEncoder(avro::binaryEncoder());
    encoder->init(memory);
    writeBadTile(*encoder, GetParam());
    encoder->flush();
    const std::vector<uint8_t> bytes = memory.bytes();
    avro::MemoryInputStream input(bytes.data(), bytes.size());
    HolmvarenAvro::CachingDecoder decoder(avro::binaryDecoder());
    decoder.init(input);

    HolmvarenDOF read;
    std::string failure;
    try {
        HolmvarenAvro::decodeOrthophoto(decoder, read);
    } catch (const avro::Exception &e) {
        failure = e.what();
    } catch (const tr_exception &e) {
        failure = e.key();
    }
    EXPECT_EQ(failure, GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(Records, OrthophotoBadData, testing::ValuesIn(kBadData),
                         [](const testing::TestParamInfo<BadData> &info) { return std::string(info.param.label); });

} // namespace
