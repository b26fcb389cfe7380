#include "model/OrthophotoRecord.h"

#include "camera/CompressedRgbaImageContainer.h"
#include "io/avro/Exception.h"
#include "model/HolmvarenDOF.h"

#include "RecordTestSupport.h"
#include "tests/common/TestHelpers.h"

#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace korvenda::test;

// The image set record belongs to the image set; an empty stand-in serves here.
const QStringList kStubs{R"({"type": "record", "name": "ImageSet", "fields": []})"};

avro::ValidSchema orthophotoSchema()
{
    return compiled(recordFileSchema(orthophotoTypes(), "Orthophoto", kStubs));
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

TEST(OrthophotoRecordTest, CalculationDataIsNotStoredSilently)
{
    HolmvarenDOF source;
    source.subimages().emplace_back(tileImage(false, 0), QPoint(0, 0), std::make_shared<HolmvarenDOF::Data>(),
                                    &source);
    TempDir dir;
    EXPECT_THROW(writeRecordFile(dir.filePath("dof.bin"), orthophotoSchema(),
                                 [&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodeOrthophoto(e, source); }),
                 std::logic_error);
    EXPECT_FALSE(QFile::exists(dir.filePath("dof.bin"))) << "a failed save leaves no file";
}

TEST(OrthophotoRecordTest, RecordsWithCalculationDataAreRefused)
{
    TempDir dir;
    writeRecordFile(dir.filePath("dof.bin"), orthophotoSchema(), [](HolmvarenAvro::CachingEncoder &e) {
        e.encodeString("with data");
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
        e.encodeUnionIndex(1);
        for (int i = 0; i < 3; ++i)
            e.encodeDouble(0.0);
        e.encodeInt(0);
        e.encodeInt(0);
        e.arrayStart();
        e.arrayEnd();
        e.encodeFloat(1.0f);
        e.encodeInt(1);
        for (int i = 0; i < 4; ++i)
            e.encodeInt(0);
        e.arrayStart();
        e.arrayEnd();
        e.arrayEnd();
    });
    HolmvarenDOF read;
    EXPECT_THROW(readRecordFile(dir.filePath("dof.bin"), orthophotoSchema(),
                                [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeOrthophoto(d, read); }),
                 avro::Exception);
}

} // namespace
