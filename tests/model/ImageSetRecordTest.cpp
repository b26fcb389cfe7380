#include "model/ImageSetRecord.h"

#include "camera/Bundle.h"
#include "camera/BundleCodec.h"
#include "camera/BundleMetadataTags.h"
#include "io/avro/Exception.h"
#include "io/base/ValueCodecs.h"
#include "model/HolmvarenImageSet.h"
#include "model/ImageMetadata.h"
#include "tests/common/TestHelpers.h"
#include "tests/model/RecordTestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

namespace {

using korvenda::test::compiled;
using korvenda::test::imageSetTypes;
using korvenda::test::readRecordFile;
using korvenda::test::recordFileSchema;
using korvenda::test::TempDir;
using korvenda::test::writeRecordFile;

BundleMetadataTags fullTags()
{
    BundleMetadataTags tags;
    tags.camera = {QStringLiteral("DJI"), QStringLiteral("FC6310")};
    tags.lens = {QStringLiteral("Lens"), QString::fromUtf8("Objektiv \xc3\xa4")};
    tags.image_size = QSize(5472, 3648);
    tags.change_datetime = QDateTime(QDate(2024, 5, 1), QTime(10, 11, 12), Qt::UTC);
    tags.original_datetime = QDateTime(QDate(2024, 5, 1), QTime(10, 11, 13), Qt::UTC);
    tags.focal_length = 0.0; // present, and zero
    tags.focal_length_in_35mm = 24.0;
    tags.digital_zoom_ratio = 1.5;
    tags.target_distance = 12.25;
    tags.undistorted = true;
    tags.dewarp_parameters = std::vector<double>(); // present, and empty
    tags.calibrated = BundleMetadataTags::Calibrated{3700.5, 2736.25, 1824.75};
    tags.geolocation.latitude = 46.5;
    tags.geolocation.altitude = 512.125;
    tags.flight_orientation = BundleMetadataTags::Orientation{10.0, -2.0, 0.5};
    tags.gimbal_orientation = BundleMetadataTags::Orientation{11.0, -90.0, 0.0};
    tags.rtk_precision = BundleMetadataTags::RtkPrecision{0.01, 0.02, 0.03};
    return tags;
}

void expectSameTags(const BundleMetadataTags &a, const BundleMetadataTags &b)
{
    EXPECT_EQ(a.camera.make, b.camera.make);
    EXPECT_EQ(a.camera.model, b.camera.model);
    EXPECT_EQ(a.lens.model, b.lens.model);
    EXPECT_EQ(a.image_size, b.image_size);
    EXPECT_EQ(a.change_datetime, b.change_datetime);
    EXPECT_EQ(a.original_datetime, b.original_datetime);
    EXPECT_EQ(a.digitized_datetime.isValid(), b.digitized_datetime.isValid());
    EXPECT_EQ(a.focal_length, b.focal_length);
    EXPECT_EQ(a.focal_length_in_35mm, b.focal_length_in_35mm);
    EXPECT_EQ(a.digital_zoom_ratio, b.digital_zoom_ratio);
    EXPECT_EQ(a.target_distance, b.target_distance);
    EXPECT_EQ(a.undistorted, b.undistorted);
    EXPECT_EQ(a.dewarp_parameters, b.dewarp_parameters);
    ASSERT_EQ(a.calibrated.has_value(), b.calibrated.has_value());
    if (a.calibrated) {
        EXPECT_EQ(a.calibrated->optical_center_y, b.calibrated->optical_center_y);
    }
    EXPECT_EQ(a.geolocation.latitude, b.geolocation.latitude);
    EXPECT_EQ(a.geolocation.longitude, b.geolocation.longitude);
    EXPECT_EQ(a.geolocation.altitude, b.geolocation.altitude);
    ASSERT_EQ(a.gimbal_orientation.has_value(), b.gimbal_orientation.has_value());
    if (a.gimbal_orientation) {
        EXPECT_EQ(a.gimbal_orientation->pitch, b.gimbal_orientation->pitch);
    }
    ASSERT_EQ(a.rtk_precision.has_value(), b.rtk_precision.has_value());
    if (a.rtk_precision) {
        EXPECT_EQ(a.rtk_precision->std_height, b.rtk_precision->std_height);
    }
}

void addView(Bundle &bundle, Bundle::Id id, const QString &path)
{
    Bundle::View view;
    view.image_path = path;
    view.id_view = id;
    view.id_pose = id;
    bundle.views[id] = view;
}

class ImageSetRecordTest : public ::testing::Test
{
protected:
    void roundTrip(const HolmvarenImageSet &source, HolmvarenImageSet &target)
    {
        const avro::ValidSchema schema = compiled(recordFileSchema(imageSetTypes(), "ImageSet"));
        const QString path = mDir.filePath("set.bin");
        writeRecordFile(path, schema,
                        [&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodeImageSet(e, source); });
        readRecordFile(path, schema,
                       [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeImageSet(d, target); });
    }

    TempDir mDir;
};

TEST_F(ImageSetRecordTest, RoundTripKeepsFolderBundlesAndRecords)
{
    HolmvarenImageSet source;
    source.setDirectory(QDir(QStringLiteral("../photos")));
    addView(*source.bundle(), 0, QStringLiteral("a.jpg"));
    addView(*source.bundle(), 3, QStringLiteral("b.jpg"));
    addView(*source.bundle(), 7, QStringLiteral("c.jpg"));
    source.bundleBackup() = std::make_shared<Bundle>();
    addView(*source.bundleBackup(), 0, QStringLiteral("a.jpg"));
    source.syncMetadata();
    source.imageMetadata(0)->info() = fullTags();
    source.imageMetadata(3)->info() = BundleMetadataTags(); // every optional absent
    source.setImagesEnabled({7}, false);

    HolmvarenImageSet target;
    roundTrip(source, target);

    EXPECT_EQ(target.directory().path(), QStringLiteral("../photos"));
    EXPECT_EQ(target.imageFileNames(), source.imageFileNames());
    ASSERT_TRUE(target.hasBundleBackup());
    EXPECT_EQ(target.bundleBackup()->views.size(), 1u);
    EXPECT_EQ(target.bundleBackup()->thread(), QCoreApplication::instance()->thread());
    ASSERT_EQ(target.metadata().size(), 3u);
    for (const auto &entry : target.metadata()) {
        EXPECT_EQ(entry.second->id(), entry.first);
        EXPECT_EQ(entry.second->thread(), QCoreApplication::instance()->thread());
    }
    ASSERT_TRUE(target.imageMetadata(0)->info());
    expectSameTags(*target.imageMetadata(0)->info(), fullTags());
    ASSERT_TRUE(target.imageMetadata(3)->info());
    expectSameTags(*target.imageMetadata(3)->info(), BundleMetadataTags());
    EXPECT_FALSE(target.imageMetadata(7)->info());
    EXPECT_FALSE(target.imageMetadata(7)->isEnabled());
    EXPECT_TRUE(target.imageMetadata(3)->isEnabled());
}

TEST_F(ImageSetRecordTest, SetWithoutRecordsGetsOneEnabledRecordPerView)
{
    HolmvarenImageSet source;
    addView(*source.bundle(), 1, QStringLiteral("a.jpg"));
    addView(*source.bundle(), 2, QStringLiteral("b.jpg"));

    HolmvarenImageSet target;
    target.bundleBackup() = std::make_shared<Bundle>();
    addView(*target.bundleBackup(), 9, QStringLiteral("kept.jpg"));
    roundTrip(source, target);

    ASSERT_EQ(target.metadata().size(), 2u);
    EXPECT_TRUE(target.imageMetadata(1)->isEnabled());
    EXPECT_FALSE(target.imageMetadata(2)->info());
    // A null backup leaves the one the set held.
    ASSERT_TRUE(target.hasBundleBackup());
    EXPECT_EQ(target.bundleBackup()->views.count(9), 1u);
}

TEST_F(ImageSetRecordTest, BadTagsBranchFailsAsTheAvroError)
{
    HolmvarenImageSet source;
    addView(*source.bundle(), 0, QStringLiteral("a.jpg"));
    source.syncMetadata();
    // The record's bytes: folder, bundle, null backup, one item whose tags branch is 2.
    const QByteArray bytes = korvenda::test::avroBytes([&](avro::Encoder &e) {
        auto caching = HolmvarenAvro::makeCachingEncoder(std::shared_ptr<avro::Encoder>(&e, [](avro::Encoder *) {}));
        HolmvarenAvro::encodeQString(*caching, QString());
        encodeBundle(*caching, *source.bundle());
        caching->encodeUnionIndex(0);
        caching->encodeNull();
        caching->arrayStart();
        caching->setItemCount(1);
        caching->startItem();
        caching->encodeLong(0);
        caching->encodeBool(true);
        caching->encodeUnionIndex(2);
        caching->arrayEnd();
    });
    avro::MemoryInputStream in(reinterpret_cast<const uint8_t *>(bytes.data()), size_t(bytes.size()));
    auto decoder = HolmvarenAvro::makeCachingDecoder(avro::binaryDecoder());
    decoder->init(in);
    HolmvarenImageSet target;
    try {
        HolmvarenAvro::decodeImageSet(*decoder, target);
        FAIL() << "no exception";
    } catch (const avro::Exception &e) {
        EXPECT_STREQ(e.what(), "Union index too big");
    }
}

} // namespace
