// What the image set keeps of a photograph's metadata: the tags read from
// JPEG files whose drone XMP properties are written here.
#include "camera/BundleMetadataTags.h"

#include "tests/common/TestHelpers.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using korvenda::test::TempDir;

QByteArray plainJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG"));
    return bytes;
}

// A JPEG of 40 x 30 pixels with an XMP packet holding the drone properties given.
QByteArray jpegWithDroneXmp(const QString &attributes)
{
    const QByteArray xml = QStringLiteral("<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                                          "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                                          "<rdf:Description rdf:about=\"\" "
                                          "xmlns:drone-dji=\"http://www.dji.com/drone-dji/1.0/\" %1/>"
                                          "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>")
                               .arg(attributes)
                               .toUtf8();
    QByteArray payload("http://ns.adobe.com/xap/1.0/");
    payload.append('\0');
    payload.append(xml);
    QByteArray segment("\xff\xe1", 2);
    const int length = payload.size() + 2;
    segment.append(char(length >> 8));
    segment.append(char(length & 0xff));
    segment.append(payload);
    QByteArray jpeg = plainJpeg(40, 30);
    jpeg.insert(2, segment);
    return jpeg;
}

std::optional<BundleMetadataTags> tagsOf(const QByteArray &bytes)
{
    TempDir dir;
    QFile file(dir.filePath("photo.jpg"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    return readImageMetadataTags(file.fileName());
}

TEST(ImageMetadataTagsTest, JpegWithoutMetadataGivesItsSize)
{
    const std::optional<BundleMetadataTags> tags = tagsOf(plainJpeg(400, 300));
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->image_size, QSize(400, 300));
    ASSERT_TRUE(tags->focal_length);
    EXPECT_EQ(*tags->focal_length, 0.0);
    EXPECT_TRUE(tags->camera.make.isEmpty());
    EXPECT_TRUE(tags->lens.model.isEmpty());
    EXPECT_FALSE(tags->original_datetime.isValid());
    EXPECT_FALSE(tags->focal_length_in_35mm || tags->digital_zoom_ratio || tags->target_distance);
    EXPECT_FALSE(tags->dewarp_parameters || tags->calibrated || tags->flight_orientation || tags->gimbal_orientation ||
                 tags->rtk_precision);
    EXPECT_FALSE(tags->geolocation.latitude || tags->geolocation.altitude || tags->geolocation.relative_altitude);
    EXPECT_FALSE(tags->undistorted);

    TempDir dir;
    EXPECT_FALSE(readImageMetadataTags(dir.filePath("missing.jpg")));
}

TEST(ImageMetadataTagsTest, DroneProperties)
{
    const std::optional<BundleMetadataTags> tags = tagsOf(jpegWithDroneXmp(
        "drone-dji:GimbalRollDegree=\"+0.50\" drone-dji:GimbalPitchDegree=\"-89.90\" "
        "drone-dji:GimbalYawDegree=\"-12.25\" drone-dji:FlightRollDegree=\"+1.0\" "
        "drone-dji:FlightPitchDegree=\"+2.0\" drone-dji:RelativeAltitude=\"+39.80\" "
        "drone-dji:RtkStdLon=\"0.011\" drone-dji:RtkStdLat=\"0.012\" drone-dji:RtkStdHgt=\"0.03\" "
        "drone-dji:LRFTargetDistance=\"55.5\" drone-dji:CalibratedFocalLength=\"3666.7\" "
        "drone-dji:CalibratedOpticalCenterX=\"0\" drone-dji:CalibratedOpticalCenterY=\"1824\" "
        "drone-dji:DewarpFlag=\"1\" "
        "drone-dji:DewarpData=\"2022-06-08;3678.9,3677.5,10.2,-8.3,-0.27,0.11,0.0001,-0.0002,-0.03\""));
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->image_size, QSize(40, 30));
    ASSERT_TRUE(tags->gimbal_orientation);
    EXPECT_EQ(tags->gimbal_orientation->yaw, -12.25);
    EXPECT_EQ(tags->gimbal_orientation->pitch, -89.9);
    EXPECT_EQ(tags->gimbal_orientation->roll, 0.5);
    EXPECT_FALSE(tags->flight_orientation); // yaw missing
    EXPECT_EQ(*tags->geolocation.relative_altitude, 39.8);
    EXPECT_FALSE(tags->geolocation.latitude);
    ASSERT_TRUE(tags->rtk_precision);
    EXPECT_EQ(tags->rtk_precision->std_latitude, 0.012);
    EXPECT_EQ(tags->rtk_precision->std_longitude, 0.011);
    EXPECT_EQ(tags->rtk_precision->std_height, 0.03);
    EXPECT_EQ(*tags->target_distance, 55.5);
    EXPECT_FALSE(tags->calibrated); // optical centre x is 0
    EXPECT_TRUE(tags->undistorted);
    ASSERT_TRUE(tags->dewarp_parameters);
    EXPECT_EQ(*tags->dewarp_parameters,
              std::vector<double>({3678.9, 3677.5, 10.2, -8.3, -0.27, 0.11, 0.0001, -0.0002, -0.03}));
}

TEST(ImageMetadataTagsTest, DewarpFlagMustBeExactlyOne)
{
    for (const char *flag : {"0", "true", "11"}) {
        const auto tags = tagsOf(jpegWithDroneXmp(QStringLiteral("drone-dji:DewarpFlag=\"%1\"").arg(flag)));
        ASSERT_TRUE(tags) << flag;
        EXPECT_FALSE(tags->undistorted) << flag;
    }
    const auto calibrated = tagsOf(jpegWithDroneXmp("drone-dji:CalibratedFocalLength=\"3666.7\" "
                                                    "drone-dji:CalibratedOpticalCenterX=\"2736\" "
                                                    "drone-dji:CalibratedOpticalCenterY=\"1824\""));
    ASSERT_TRUE(calibrated && calibrated->calibrated);
    EXPECT_EQ(calibrated->calibrated->focal_length, 3666.7);
    EXPECT_EQ(calibrated->calibrated->optical_center_x, 2736.0);
}

} // namespace
