#include "model/HolmvarenExternalView.h"

#include "camera/Pinhole.h"
#include "io/avro/Exception.h"
#include "model/ExternalViewImages.h"
#include "model/ExternalViewRecord.h"
#include "model/HolmvarenExternalViewGroup.h"
#include "tests/common/TestHelpers.h"
#include "tests/model/SignalRecorder.h"

#include "RecordTestSupport.h"

#include <Eigen/Geometry>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using View = HolmvarenExternalView;
using ViewPtr = std::shared_ptr<HolmvarenExternalView>;
using korvenda::test::pythonContainerReader;
using korvenda::test::SignalRecorder;

// A small JPEG whose header declares width x height (only the header is read).
QByteArray jpegDeclaring(int width, int height)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG"));
    const int sof = bytes.indexOf(QByteArray("\xff\xc0", 2));
    EXPECT_GT(sof, 0);
    bytes[sof + 5] = char(height >> 8);
    bytes[sof + 6] = char(height & 0xff);
    bytes[sof + 7] = char(width >> 8);
    bytes[sof + 8] = char(width & 0xff);
    return bytes;
}

std::unique_ptr<View::EmbeddedPinholeImage> pinholeImage(const QByteArray &data, const QByteArray &format = "jpg")
{
    auto image = std::make_unique<View::EmbeddedPinholeImage>();
    image->format = format;
    image->data = data;
    image->parameters = {8.8, 0.0024, 0.0024, 2736.5, 1824.25};
    return image;
}

std::unique_ptr<View::EmbeddedSphericalImage> sphericalImage(const QByteArray &data, const QByteArray &format = "jpg")
{
    auto image = std::make_unique<View::EmbeddedSphericalImage>();
    image->format = format;
    image->data = data;
    image->fov = {300.0, 150.0};
    return image;
}

ViewPtr makeView(const QString &name, std::unique_ptr<View::Image> image,
                 const Eigen::Vector3d &center = Eigen::Vector3d(1, 2, 3))
{
    const Eigen::Matrix3d rotation = Eigen::AngleAxisd(0.3, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    return std::make_shared<View>(name, center, rotation, std::move(image));
}

QByteArray encodedGroup(const HolmvarenExternalViewGroup &group)
{
    return korvenda::test::avroBytes([&](avro::Encoder &e) { HolmvarenAvro::encodeExternalViewGroup(e, group); });
}

void decodeGroup(const QByteArray &bytes, HolmvarenExternalViewGroup &group)
{
    korvenda::test::readAvroBytes(bytes, [&](avro::Decoder &d) { HolmvarenAvro::decodeExternalViewGroup(d, group); });
}

class OtherImage : public View::Image
{
};

TEST(HolmvarenExternalViewTest, ViewNeedsAnImage)
{
    try {
        View view("v", Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), nullptr);
        FAIL() << "no exception";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "`image` cannot be empty");
    }
    const ViewPtr view = makeView("v", std::make_unique<OtherImage>());
    EXPECT_TRUE(view->rendered);
    EXPECT_EQ(view->name, "v");
    EXPECT_EQ(view->pose().center(), Eigen::Vector3d(1, 2, 3));
}

TEST(HolmvarenExternalViewTest, PinholeCameraFromEmbeddedImage)
{
    const auto image = pinholeImage(jpegDeclaring(5472, 3648));
    EXPECT_EQ(image->size(), QSize(5472, 3648));
    const std::unique_ptr<Pinhole> camera = View::makePinholeCamera(*image);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->width(), 5472);
    EXPECT_EQ(camera->height(), 3648);
    EXPECT_NEAR(camera->focalLength(), 3666.6667, 1e-3);
    EXPECT_EQ(camera->principalPointX(), 2736.5);
    EXPECT_EQ(camera->principalPointY(), 1824.25);

    for (double View::EmbeddedPinholeImage::Parameters::*field :
         {&View::EmbeddedPinholeImage::Parameters::focal_length, &View::EmbeddedPinholeImage::Parameters::pixel_width,
          &View::EmbeddedPinholeImage::Parameters::pixel_height}) {
        auto bad = pinholeImage(image->data);
        bad->parameters.*field = 0.0;
        EXPECT_FALSE(View::makePinholeCamera(*bad));
    }
    const auto garbage = pinholeImage("not an image at all");
    EXPECT_EQ(garbage->size(), QSize(-1, -1));
    EXPECT_FALSE(View::makePinholeCamera(*garbage));
}

TEST(HolmvarenExternalViewTest, PinholeCameraFromRealPhotograph)
{
    KORVENDA_SHARED_DATA_OR_SKIP(photo, "photos/brighton_beach/images/DJI_0018.JPG");
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto image = pinholeImage(file.readAll(), "JPG");
    image->parameters = {3.6, 0.00155, 0.00155, 2000, 1125};
    const std::unique_ptr<Pinhole> camera = View::makePinholeCamera(*image);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->size(), QSize(4000, 2250)); // the file says 4000 x 2250
    EXPECT_NEAR(camera->focalLength(), 3.6 / 0.00155, 1e-6);
}

TEST(HolmvarenExternalViewTest, TransformFollowsASimilarityOfTheScene)
{
    const ViewPtr view = makeView("v", std::make_unique<OtherImage>());
    const Eigen::Matrix3d rotation = view->rotation();
    SignalRecorder changed(view.get(), &View::modelChanged);

    Eigen::Matrix<double, 3, 4> shift = Eigen::Matrix<double, 3, 4>::Zero();
    shift.leftCols<3>().setIdentity();
    shift.col(3) << 10, -20, 5;
    view->transform(shift);
    EXPECT_TRUE(view->center().isApprox(Eigen::Vector3d(11, -18, 8)));
    EXPECT_TRUE(view->rotation().isApprox(rotation));

    Eigen::Matrix<double, 3, 4> doubling = Eigen::Matrix<double, 3, 4>::Zero();
    doubling.leftCols<3>() = 2.0 * Eigen::Matrix3d::Identity();
    view->transform(doubling);
    EXPECT_TRUE(view->center().isApprox(Eigen::Vector3d(22, -36, 16)));
    EXPECT_TRUE(view->rotation().isApprox(rotation));

    // A point seen by the camera keeps its camera coordinates (scaled) under s Q X + t.
    const Eigen::Matrix3d q = Eigen::AngleAxisd(0.7, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    Eigen::Matrix<double, 3, 4> similarity;
    similarity.leftCols<3>() = 3.0 * q;
    similarity.col(3) << 1, 2, 3;
    const Eigen::Vector3d world(5, 6, 7);
    const Eigen::Vector3d before = view->pose()(world);
    view->transform(similarity);
    const Eigen::Vector3d after = view->pose()(3.0 * q * world + Eigen::Vector3d(1, 2, 3));
    EXPECT_TRUE(after.isApprox(3.0 * before, 1e-12));
    EXPECT_TRUE((view->rotation() * view->rotation().transpose()).isIdentity(1e-12));
    EXPECT_EQ(changed.values, std::vector<bool>({false, false, false}));
}

TEST(HolmvarenExternalViewTest, GroupSignals)
{
    HolmvarenExternalViewGroup group("g");
    SignalRecorder model(&group, &HolmvarenExternalViewGroup::modelChanged);
    SignalRecorder render(&group, &HolmvarenExternalViewGroup::renderChanged);
    std::vector<std::size_t> added;
    std::vector<std::size_t> removed;
    QObject::connect(&group, &HolmvarenExternalViewGroup::externalViewsAdded,
                     [&](const HolmvarenExternalViewGroup::ViewList &views) { added.push_back(views.size()); });
    QObject::connect(&group, &HolmvarenExternalViewGroup::externalViewsRemoved,
                     [&](const HolmvarenExternalViewGroup::ViewList &views) { removed.push_back(views.size()); });

    group.addExternalViews({});
    EXPECT_EQ(added, std::vector<std::size_t>({0}));
    EXPECT_EQ(model.count(), 1);
    EXPECT_EQ(render.count(), 1);
    group.removeExternalViews({});
    EXPECT_EQ(removed, std::vector<std::size_t>({0}));
    EXPECT_EQ(model.count(), 1);
    EXPECT_EQ(render.count(), 1);

    group.setName("g");
    EXPECT_EQ(model.count(), 1);
    group.setName("h");
    EXPECT_EQ(model.count(), 2);

    const ViewPtr a = makeView("a", std::make_unique<OtherImage>());
    const ViewPtr b = makeView("b", std::make_unique<OtherImage>());
    const ViewPtr outsider = makeView("c", std::make_unique<OtherImage>());
    group.addExternalViews({a, b, a});
    ASSERT_EQ(group.externalViews().size(), 3u);
    model.values.clear();
    render.values.clear();

    Q_EMIT b->modelChanged(true);
    EXPECT_EQ(model.values, std::vector<bool>({true}));
    b->rendered = false;
    b->notifyRenderChanged();
    EXPECT_EQ(render.values, std::vector<bool>({false}));

    Eigen::Matrix<double, 3, 4> shift = Eigen::Matrix<double, 3, 4>::Zero();
    shift.leftCols<3>().setIdentity();
    shift.col(3) << 1, 0, 0;
    model.values.clear();
    group.transform(shift);
    EXPECT_EQ(model.count(), 1);

    model.values.clear();
    render.values.clear();
    group.removeExternalViews({a, outsider});
    ASSERT_EQ(group.externalViews().size(), 1u);
    EXPECT_EQ(group.externalViews()[0], b);
    EXPECT_EQ(removed.back(), 2u);
    EXPECT_EQ(model.count(), 1);
    EXPECT_EQ(render.count(), 1);
    model.values.clear();
    Q_EMIT a->modelChanged(false);
    EXPECT_EQ(model.count(), 0);
}

TEST(HolmvarenExternalViewTest, GroupRecordRoundTrip)
{
    HolmvarenExternalViewGroup group("Panoramas");
    const QByteArray jpeg = jpegDeclaring(640, 320);
    group.addExternalViews({makeView("sphere", sphericalImage(jpeg)), makeView("pin", pinholeImage(jpeg, "png")),
                            makeView("other", std::make_unique<OtherImage>())});
    group.externalViews()[1]->rendered = false;

    HolmvarenExternalViewGroup back("");
    SignalRecorder model(&back, &HolmvarenExternalViewGroup::modelChanged);
    decodeGroup(encodedGroup(group), back);
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(back.name(), "Panoramas");
    // The view without an embedded image kind is left out.
    ASSERT_EQ(back.externalViews().size(), 2u);

    const View &sphere = *back.externalViews()[0];
    EXPECT_EQ(sphere.name, "sphere");
    EXPECT_TRUE(sphere.rendered);
    EXPECT_EQ(sphere.center(), group.externalViews()[0]->center());
    EXPECT_EQ(sphere.rotation(), group.externalViews()[0]->rotation());
    const auto *spherical = dynamic_cast<const View::EmbeddedSphericalImage *>(sphere.image());
    ASSERT_TRUE(spherical);
    EXPECT_EQ(spherical->format, "jpg");
    EXPECT_EQ(spherical->data, jpeg);
    EXPECT_EQ(spherical->fov.horizontal, 300.0);
    EXPECT_EQ(spherical->fov.vertical, 150.0);

    const View &pin = *back.externalViews()[1];
    EXPECT_FALSE(pin.rendered);
    const auto *pinhole = dynamic_cast<const View::EmbeddedPinholeImage *>(pin.image());
    ASSERT_TRUE(pinhole);
    EXPECT_EQ(pinhole->format, "png");
    EXPECT_EQ(pinhole->parameters.focal_length, 8.8);
    EXPECT_EQ(pinhole->parameters.principal_point_y, 1824.25);

    // Relays of decoded views reach the group.
    Q_EMIT back.externalViews()[1]->modelChanged(true);
    EXPECT_EQ(model.values, std::vector<bool>({true}));
}

TEST(HolmvarenExternalViewTest, RecordLayoutAndDamagedUnion)
{
    HolmvarenExternalViewGroup group("g");
    group.addExternalViews({makeView("s", sphericalImage("ab"))});
    const QByteArray bytes = encodedGroup(group);
    // "g", one item: "s", rendered, 3 + 9 doubles, branch 1, "jpg", "ab", 2 doubles, branch 0, end.
    const int afterPose = 2 + 1 + 2 + 1 + 12 * 8;
    ASSERT_EQ(bytes.size(), afterPose + 1 + 4 + 3 + 16 + 1 + 1);
    EXPECT_EQ(bytes[afterPose], char(2)); // zig-zag 1
    EXPECT_EQ(bytes[bytes.size() - 2], char(0));
    // m01 (row 0, column 1) is the fifth double after the centre.
    double m01 = 0.0;
    std::memcpy(&m01, bytes.constData() + 6 + 4 * 8, 8);
    EXPECT_EQ(m01, group.externalViews()[0]->rotation()(0, 1));

    // Both branches set: the spherical image wins.
    QByteArray both = bytes.left(bytes.size() - 2);
    both += char(2);
    both += QByteArray("\x06" "jpg" "\x04" "ab", 8) + QByteArray(40, '\0');
    both += QByteArray("\x00", 1);
    HolmvarenExternalViewGroup fromBoth("");
    decodeGroup(both, fromBoth);
    ASSERT_EQ(fromBoth.externalViews().size(), 1u);
    EXPECT_TRUE(dynamic_cast<const View::EmbeddedSphericalImage *>(fromBoth.externalViews()[0]->image()));

    QByteArray damaged = bytes;
    damaged[afterPose] = char(4); // branch 2
    HolmvarenExternalViewGroup fromDamaged("");
    EXPECT_THROW(decodeGroup(damaged, fromDamaged), avro::Exception);
    EXPECT_EQ(fromDamaged.name(), "g");
    EXPECT_TRUE(fromDamaged.externalViews().empty());

    HolmvarenExternalViewGroup withHole("h");
    withHole.addExternalViews({nullptr});
    try {
        encodedGroup(withHole);
        FAIL() << "no exception";
    } catch (const avro::Exception &e) {
        EXPECT_STREQ(e.what(), "Shared pointer within vector cannot be uninitialized");
    }
}

struct FileNameCase
{
    const char *name;
    const char *format;
    const char *expected;
    bool exportable;
};

class ExportImageFileNameTest : public ::testing::TestWithParam<FileNameCase>
{
};

TEST_P(ExportImageFileNameTest, NameAndExportability)
{
    const FileNameCase &c = GetParam();
    const ViewPtr view = makeView(QString::fromUtf8(c.name), pinholeImage("x", c.format));
    EXPECT_EQ(exportImageFileName(view), QString::fromUtf8(c.expected));
    EXPECT_EQ(hasExportableImage(view), c.exportable);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportImageFileNameTest,
                         ::testing::Values(FileNameCase{"facade", "JPG", "facade.jpg", true},
                                           FileNameCase{"facade.PNG", "png", "facade.PNG", true},
                                           FileNameCase{"shot.jpg", "jpeg", "shot.jpg.jpeg", true},
                                           FileNameCase{"scan", "tiff", "scan", false},
                                           FileNameCase{"../../etc/passwd", "png", ".._.._etc_passwd.png", true},
                                           FileNameCase{"C:\\temp\\a", "bmp", "C__temp_a", false},
                                           FileNameCase{"..", "tiff", "_..", false},
                                           FileNameCase{"", "tiff", "_", false}));

TEST(ExternalViewImagesTest, SphericalImagesAndNulls)
{
    auto first = std::make_shared<HolmvarenExternalViewGroup>("a");
    first->addExternalViews({makeView("p", pinholeImage("x"))});
    auto second = std::make_shared<HolmvarenExternalViewGroup>("b");
    second->addExternalViews({makeView("p", pinholeImage("x")), makeView("o", std::make_unique<OtherImage>()),
                              makeView("s", sphericalImage("x"))});
    EXPECT_FALSE(hasSphericalImage(first));
    EXPECT_TRUE(hasSphericalImage(second));
    EXPECT_FALSE(anyHasSphericalImage({first}));
    EXPECT_TRUE(anyHasSphericalImage({first, second}));
    EXPECT_FALSE(anyHasSphericalImage({}));

    EXPECT_TRUE(exportImageFileName(nullptr).isNull());
    EXPECT_FALSE(hasExportableImage(nullptr));
    const ViewPtr other = makeView("plain", std::make_unique<OtherImage>());
    EXPECT_EQ(exportImageFileName(other), "plain");
    EXPECT_FALSE(hasExportableImage(other));
}

const QString kReadGroupRecord = pythonContainerReader(R"(
datum = avro.io.DatumReader(schema).read(decoder)['object']
for view in datum['external_views']:
    for key in ('image_embedded_spherical', 'image_embedded_pinhole'):
        if view[key]:
            view[key]['data'] = base64.b64encode(view[key]['data']).decode('ascii')
print(json.dumps({'datum': datum, 'left': len(payload) - 4 - stream.tell()}))
)");

TEST(HolmvarenExternalViewTest, PythonAvroReadsTheGroupRecord)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    using namespace korvenda::test;
    HolmvarenExternalViewGroup group(QString::fromUtf8("Fassade Süd"));
    const QByteArray jpeg = jpegDeclaring(320, 160);
    group.addExternalViews({makeView("pano", sphericalImage(jpeg)), makeView("photo", pinholeImage(jpeg))});
    const QStringList types{"Vector3d",
                            "Matrix3d",
                            "ExternalViewEmbeddedSphericalImageFov",
                            "ExternalViewEmbeddedSphericalImage",
                            "ExternalViewEmbeddedPinholeImageParameters",
                            "ExternalViewEmbeddedPinholeImage",
                            "ExternalView",
                            "ExternalViewGroup"};
    TempDir dir;
    writeRecordFile(dir.filePath("group.bin"), compiled(recordFileSchema(types, "ExternalViewGroup")),
                    [&group](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodeExternalViewGroup(e, group); });
    QByteArray output, error;
    ASSERT_EQ(runTool(python, {"-c", kReadGroupRecord, dir.filePath("group.bin")}, &output, &error), 0)
        << error.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(output).object();
    EXPECT_EQ(result.value("left").toInt(), 0);
    const QJsonObject datum = result.value("datum").toObject();
    EXPECT_EQ(datum.value("name").toString(), group.name());
    const QJsonArray views = datum.value("external_views").toArray();
    ASSERT_EQ(views.size(), 2);
    const QJsonObject pano = views[0].toObject();
    EXPECT_EQ(pano.value("name").toString(), "pano");
    EXPECT_TRUE(pano.value("image_embedded_pinhole").isNull());
    const QJsonObject spherical = pano.value("image_embedded_spherical").toObject();
    EXPECT_EQ(spherical.value("format").toString(), "jpg");
    EXPECT_EQ(QByteArray::fromBase64(spherical.value("data").toString().toLatin1()), jpeg);
    EXPECT_EQ(spherical.value("fov").toObject().value("horizontal").toDouble(), 300.0);
    const Eigen::Matrix3d &rotation = group.externalViews()[0]->rotation();
    EXPECT_EQ(pano.value("rotation").toObject().value("m12").toDouble(), rotation(1, 2));
    const QJsonObject photo = views[1].toObject();
    EXPECT_TRUE(photo.value("image_embedded_spherical").isNull());
    EXPECT_EQ(photo.value("image_embedded_pinhole").toObject().value("parameters").toObject().value("focal_length")
                  .toDouble(),
              8.8);
    EXPECT_EQ(photo.value("center").toObject().value("z").toDouble(), 3.0);
}

} // namespace
