#include "model/XrayRecord.h"

#include "io/avro/Exception.h"
#include "io/avro/Stream.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenXray.h"
#include "model/OrthophotoRecord.h"
#include "model/RenderedObjectRecord.h"
#include "model/ArrayCodec.h"

#include "RecordTestSupport.h"
#include "tests/common/TestHelpers.h"

#include <QSignalSpy>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;

Eigen::Matrix4d numbered(double base)
{
    Eigen::Matrix4d m;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            m(row, column) = base + 10.0 * row + column + 1.0 / 3.0;
    }
    return m;
}

std::unique_ptr<HolmvarenXrayView> makeView(const QString &name, double base)
{
    auto view = std::make_unique<HolmvarenXrayView>();
    view->name = name;
    view->rendered = true;
    view->setView(numbered(base), base / 7.0);
    view->calculationParameters() = XrayCalculationParameters{0.05, 0.6, true};
    auto image = std::make_shared<HolmvarenDOF>();
    image->name = name + QStringLiteral(" image");
    image->worldInfo().scale = Eigen::Vector2d(0.05, -0.05);
    image->worldInfo().position = Eigen::Vector2d(base, -base);
    view->setOrthophoto(image);
    return view;
}

HolmvarenXray::Ptr makeXray(HolmvarenPointCloud *cloud, int otherViews)
{
    auto xray = std::make_shared<HolmvarenXray>();
    xray->name = QStringLiteral("Section A");
    xray->rendered = true;
    xray->setPointCloud(cloud);
    xray->setTransform(numbered(100.0));
    xray->calculationParameters() = XrayCalculationParameters{0.01, 0.25, false};
    const char *keys[] = {"view_direction_top", "view_direction_front", "view_direction_right"};
    for (int slot = 0; slot < 3; ++slot) {
        auto view = makeView(QString::fromLatin1(keys[slot]), 200.0 + slot);
        view->setViewType(slot);
        xray->setStandardView(slot, std::move(view));
    }
    for (int i = 0; i < otherViews; ++i)
        xray->addOtherView(makeView(QStringLiteral("Layout %1").arg(i), 300.0 + i));
    return xray;
}

struct Registry
{
    std::vector<std::shared_ptr<HolmvarenPointCloud>> clouds;
};

// Encodes with the clouds registered under their positions, then decodes
// into a new section with the loaded clouds registered alike.
QByteArray encodeWithRegistry(const HolmvarenXray &xray, const std::vector<HolmvarenPointCloud *> &clouds)
{
    return avroBytes([&](avro::Encoder &plain) {
        HolmvarenAvro::CachingEncoder encoder(std::shared_ptr<avro::Encoder>(&plain, [](avro::Encoder *) {}));
        for (std::size_t i = 0; i < clouds.size(); ++i)
            encoder.registerObject<HolmvarenPointCloud>(clouds[i], int64_t(i));
        HolmvarenAvro::encodeXray(encoder, xray);
    });
}

HolmvarenXray::Ptr decodeWithRegistry(const QByteArray &bytes, const std::vector<HolmvarenPointCloud *> &clouds)
{
    avro::MemoryInputStream in(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    const avro::DecoderPtr plain = avro::binaryDecoder();
    plain->init(in);
    HolmvarenAvro::CachingDecoder decoder(plain);
    for (std::size_t i = 0; i < clouds.size(); ++i)
        decoder.registerObject<HolmvarenPointCloud>(int64_t(i), clouds[i]);
    auto xray = std::make_shared<HolmvarenXray>();
    HolmvarenAvro::decodeXray(decoder, *xray);
    return xray;
}

void expectSameView(const HolmvarenXrayView &a, const HolmvarenXrayView &b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.rendered, b.rendered);
    EXPECT_EQ(a.view(), b.view());
    EXPECT_EQ(a.planeOffset(), b.planeOffset());
    EXPECT_EQ(a.calculationParameters().targetResolution, b.calculationParameters().targetResolution);
    EXPECT_EQ(a.calculationParameters().opacity, b.calculationParameters().opacity);
    EXPECT_EQ(a.calculationParameters().transparent, b.calculationParameters().transparent);
    ASSERT_NE(b.orthophoto(), nullptr);
    EXPECT_EQ(a.orthophoto()->name, b.orthophoto()->name);
    EXPECT_EQ(a.orthophoto()->worldInfo().scale, b.orthophoto()->worldInfo().scale);
    EXPECT_EQ(a.orthophoto()->worldInfo().position, b.orthophoto()->worldInfo().position);
}

TEST(XrayRecordTest, RoundTripResolvesTheCloudByPosition)
{
    std::vector<std::shared_ptr<HolmvarenPointCloud>> clouds(3);
    for (auto &cloud : clouds)
        cloud = std::make_shared<HolmvarenPointCloud>();
    const HolmvarenXray::Ptr xray = makeXray(clouds[2].get(), 2);
    const QByteArray bytes = encodeWithRegistry(*xray, {clouds[0].get(), clouds[1].get(), clouds[2].get()});

    std::vector<std::shared_ptr<HolmvarenPointCloud>> loadedClouds(3);
    for (auto &cloud : loadedClouds)
        cloud = std::make_shared<HolmvarenPointCloud>();
    const HolmvarenXray::Ptr loaded = decodeWithRegistry(
        bytes, {loadedClouds[0].get(), loadedClouds[1].get(), loadedClouds[2].get()});

    EXPECT_EQ(loaded->pointCloud(), loadedClouds[2].get());
    EXPECT_EQ(loaded->name, xray->name);
    EXPECT_TRUE(loaded->rendered);
    EXPECT_EQ(loaded->transform(), xray->transform());
    EXPECT_EQ(loaded->calculationParameters().targetResolution, 0.01);
    EXPECT_EQ(loaded->calculationParameters().opacity, 0.25);
    for (int slot = 0; slot < 3; ++slot) {
        ASSERT_NE(loaded->standardView(slot), nullptr);
        EXPECT_EQ(loaded->standardView(slot)->viewType(), slot);
        expectSameView(*xray->standardView(slot), *loaded->standardView(slot));
    }
    ASSERT_EQ(loaded->otherViews().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded->otherViews()[i]->viewType(), HolmvarenXrayView::Other);
        expectSameView(*xray->otherViews()[i], *loaded->otherViews()[i]);
    }
}

TEST(XrayRecordTest, MatricesAreStoredRowByRow)
{
    HolmvarenXray xray;
    xray.setTransform(numbered(0.0));
    for (int slot = 0; slot < 3; ++slot)
        xray.setStandardView(slot, std::make_unique<HolmvarenXrayView>());
    const QByteArray bytes = encodeWithRegistry(xray, {});
    // name "" (1 byte), rendered (1), union branch 0 (1), then m00, m01 ...
    double m01 = 0.0;
    std::memcpy(&m01, bytes.constData() + 3 + 8, sizeof(m01));
    EXPECT_EQ(m01, 1.0 + 1.0 / 3.0);
    double m10 = 0.0;
    std::memcpy(&m10, bytes.constData() + 3 + 4 * 8, sizeof(m10));
    EXPECT_EQ(m10, 10.0 + 1.0 / 3.0);
}

TEST(XrayRecordTest, UnknownOrMissingCloudsAndNoOtherViews)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    const HolmvarenXray::Ptr xray = makeXray(cloud.get(), 0);
    const QByteArray unregistered = encodeWithRegistry(*xray, {});
    EXPECT_EQ(unregistered.at(unregistered.size() - 1), '\0');
    const HolmvarenXray::Ptr loaded = decodeWithRegistry(unregistered, {});
    EXPECT_EQ(loaded->pointCloud(), nullptr);
    EXPECT_TRUE(loaded->otherViews().empty());

    // Branch 1 with an index the registry does not know gives no cloud.
    const QByteArray registered = encodeWithRegistry(*xray, {cloud.get()});
    EXPECT_EQ(decodeWithRegistry(registered, {})->pointCloud(), nullptr);
}

TEST(XrayRecordTest, CodersMustBeCaching)
{
    HolmvarenXray xray;
    try {
        avroBytes([&xray](avro::Encoder &e) { HolmvarenAvro::encodeXray(e, xray); });
        FAIL() << "no exception";
    } catch (const std::logic_error &error) {
        EXPECT_STREQ(error.what(), "Encoder is not a CachingEncoder");
    }
    const QByteArray bytes(8, '\0');
    avro::MemoryInputStream in(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    const avro::DecoderPtr plain = avro::binaryDecoder();
    plain->init(in);
    try {
        HolmvarenAvro::decodeXray(*plain, xray);
        FAIL() << "no exception";
    } catch (const std::logic_error &error) {
        EXPECT_STREQ(error.what(), "Decoder is not a CachingDecoder");
    }
}

TEST(XrayRecordTest, BadUnionBranchAndEmptyOtherViewSlot)
{
    const QByteArray bytes = avroBytes([](avro::Encoder &e) {
        e.encodeString("x");
        e.encodeBool(false);
        e.encodeUnionIndex(2);
    });
    try {
        decodeWithRegistry(bytes, {});
        FAIL() << "no exception";
    } catch (const avro::Exception &error) {
        EXPECT_STREQ(error.what(), "Union index too big");
    }

    HolmvarenXray xray;
    xray.addOtherView(nullptr);
    try {
        encodeWithRegistry(xray, {});
        FAIL() << "no exception";
    } catch (const avro::Exception &error) {
        EXPECT_STREQ(error.what(), "Unique pointer within vector cannot be uninitialized");
    }
}

TEST(XrayRecordTest, DecodingEmitsOnlyTheCloudChange)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    const QByteArray bytes = encodeWithRegistry(*makeXray(cloud.get(), 1), {cloud.get()});
    avro::MemoryInputStream in(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    const avro::DecoderPtr plain = avro::binaryDecoder();
    plain->init(in);
    HolmvarenAvro::CachingDecoder decoder(plain);
    decoder.registerObject<HolmvarenPointCloud>(0, cloud.get());
    HolmvarenXray xray;
    QSignalSpy changed(&xray, &HolmvarenXray::modelChanged);
    HolmvarenAvro::decodeXray(decoder, xray);
    EXPECT_EQ(changed.count(), 1);
}

// The image set record belongs to the image set; an empty stand-in serves here.
const QStringList kStubs{R"({"type": "record", "name": "ImageSet", "fields": []})"};

QStringList xrayTypes()
{
    return orthophotoTypes() + QStringList{"Matrix4d", "XrayCalculationParameters", "Xray"};
}

QString withoutPlaneOffset(QString schema)
{
    const QString field = QStringLiteral(R"(,
    {"name": "plane_offset", "type": "double", "default": 0})");
    EXPECT_TRUE(schema.contains(field));
    return schema.remove(field);
}

// An XrayView as a writer without the field "plane_offset" wrote it.
void encodeViewWithoutOffset(HolmvarenAvro::CachingEncoder &e, const HolmvarenXrayView &view)
{
    HolmvarenAvro::encodeRenderedObject(e, view);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            e.encodeDouble(view.view()(row, column));
    }
    HolmvarenAvro::encodeXrayCalculationParameters(e, view.calculationParameters());
    HolmvarenAvro::encodeOrthophoto(e, *view.orthophoto());
}

void encodeXrayWithoutOffsets(HolmvarenAvro::CachingEncoder &e, const HolmvarenXray &xray)
{
    HolmvarenAvro::encodeRenderedObject(e, xray);
    e.encodeUnionIndex(0);
    e.encodeNull();
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            e.encodeDouble(xray.transform()(row, column));
    }
    HolmvarenAvro::encodeXrayCalculationParameters(e, xray.calculationParameters());
    for (int slot = 0; slot < 3; ++slot)
        encodeViewWithoutOffset(e, *xray.standardView(slot));
    HolmvarenAvro::encodeArray(e, xray.otherViews(), [&e](const std::unique_ptr<HolmvarenXrayView> &view) {
        encodeViewWithoutOffset(e, *view);
    });
}

TEST(XrayRecordTest, ContainerRoundTripWithTheRecordSchema)
{
    const avro::ValidSchema schema = compiled(recordFileSchema(xrayTypes(), QStringLiteral("Xray"), kStubs));
    const HolmvarenXray::Ptr xray = makeXray(nullptr, 1);
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("xray.kvp"));
    writeRecordFile(path, schema, [&xray](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodeXray(e, *xray); });
    HolmvarenXray loaded;
    readRecordFile(path, schema, [&loaded](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeXray(d, loaded); });
    for (int slot = 0; slot < 3; ++slot)
        expectSameView(*xray->standardView(slot), *loaded.standardView(slot));
    ASSERT_EQ(loaded.otherViews().size(), 1u);
    expectSameView(*xray->otherViews()[0], *loaded.otherViews()[0]);
}

TEST(XrayRecordTest, ViewsWithoutAStoredPlaneOffsetReadZero)
{
    const QString reader = recordFileSchema(xrayTypes(), QStringLiteral("Xray"), kStubs);
    const avro::ValidSchema writerSchema = compiled(withoutPlaneOffset(reader));
    const HolmvarenXray::Ptr xray = makeXray(nullptr, 2);
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("old.kvp"));
    writeRecordFile(path, writerSchema, [&xray](HolmvarenAvro::CachingEncoder &e) { encodeXrayWithoutOffsets(e, *xray); });
    HolmvarenXray loaded;
    readRecordFile(path, compiled(reader),
                   [&loaded](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeXray(d, loaded); });
    EXPECT_EQ(loaded.transform(), xray->transform());
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(loaded.standardView(slot)->planeOffset(), 0.0);
        EXPECT_EQ(loaded.standardView(slot)->view(), xray->standardView(slot)->view());
    }
    ASSERT_EQ(loaded.otherViews().size(), 2u);
    EXPECT_EQ(loaded.otherViews()[1]->planeOffset(), 0.0);
    EXPECT_EQ(loaded.otherViews()[1]->name, QStringLiteral("Layout 1"));
}

TEST(XrayRecordTest, ProjectWithoutXraysReadsNone)
{
    QString reader = recordFileSchema(xrayTypes(), QStringLiteral("Xray"), kStubs);
    reader.replace(QStringLiteral(R"({"name": "object", "type": "Xray"})"),
                   QStringLiteral(R"({"name": "name", "type": "string"}, )"
                                  R"({"name": "xrays", "type": {"type": "array", "items": "Xray"}, "default": []})"));
    QString writer = reader;
    writer.replace(QStringLiteral(R"(, {"name": "xrays", "type": {"type": "array", "items": "Xray"}, "default": []})"),
                   QString());
    ASSERT_NE(reader, writer);
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("project.kvp"));
    writeRecordFile(path, compiled(writer), [](HolmvarenAvro::CachingEncoder &e) { e.encodeString("site"); });
    std::string name;
    std::vector<HolmvarenXray::Ptr> xrays{std::make_shared<HolmvarenXray>()};
    readRecordFile(path, compiled(reader), [&](HolmvarenAvro::CachingDecoder &d) {
        d.decodeString(name);
        xrays.clear();
        HolmvarenAvro::decodeArray(d, [&]() {
            auto xray = std::make_shared<HolmvarenXray>();
            HolmvarenAvro::decodeXray(d, *xray);
            xrays.push_back(xray);
        });
    });
    EXPECT_EQ(name, "site");
    EXPECT_TRUE(xrays.empty());
}

} // namespace
