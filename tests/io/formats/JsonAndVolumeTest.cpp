#include "io/formats/GeometryLayers.h"
#include "io/formats/JsonLoadSaveFormat.h"
#include "io/formats/Volume3DLoadSaveFormat.h"

#include "model/HolmvarenExternalView.h"
#include "model/HolmvarenProfile.h"
#include "model/HolmvarenTransverseProfile.h"
#include "model/HolmvarenVolume.h"
#include "tests/common/TestHelpers.h"
#include "tests/io/formats/FormatTestSupport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace korvenda::test;

QJsonDocument readJson(const QString &path)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(readFile(path), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document;
}

HolmvarenVolume::Ptr sampleVolume()
{
    auto volume = std::make_shared<HolmvarenVolume>();
    volume->name = QStringLiteral("heap");
    volume->fill = 12.5;
    volume->cut = 2.5;
    volume->area2D = 40;
    volume->area3D = 42;
    volume->selectionPolygon = {{0, 0}, {4, 0}, {4, 10}, {0, 10}};
    volume->selectionPolygonGenerated = true;
    *volume->meshBefore->points() = {pointAt(0, 0, 0), pointAt(4, 0, 0), pointAt(0, 10, 0)};
    volume->meshBefore->triangles() = {{0, 1, 2}};
    volume->meshBefore->resetHistory();
    *volume->meshAfter->points() = {pointAt(0, 0, 1, 5, 6, 7), pointAt(4, 0, 1), pointAt(0, 10, 2)};
    volume->meshAfter->triangles() = {{0, 1, 2}};
    volume->meshAfter->resetHistory();
    volume->meshAfter->setOrigin({100, 200, 0});
    return volume;
}

TEST(JsonVolume, KeysNumbersAndMeshFiles)
{
    TempDir dir;
    const QString path = dir.filePath("site.v1.json");
    LoadSaveOptions options = optionsFor(path, nullptr, CsHandler(QStringLiteral("ft"), 0.3048));
    ASSERT_EQ(JsonLoadSaveFormat<HolmvarenVolume>().save(options, *sampleVolume()).code, 1);
    const QJsonObject object = readJson(path).object();
    EXPECT_EQ(object.keys(), (QStringList{"area2d", "area3d", "cut", "fill", "mesh_after", "mesh_before",
                                          "mesh_diff", "name", "selection_polygon", "total", "visual_center"}));
    const double foot3 = 0.3048 * 0.3048 * 0.3048;
    EXPECT_EQ(object["fill"].toString(), QString::number(12.5 / foot3, 'f', 17));
    EXPECT_EQ(object["total"].toString(), QString::number(10 / foot3, 'f', 17));
    EXPECT_EQ(object["area2d"].toString(), QString::number(40 / (0.3048 * 0.3048), 'f', 17));
    EXPECT_EQ(object["name"].toString(), "heap");
    EXPECT_EQ(object["mesh_before"].toString(), "site-mesh_before.ply");
    const QJsonArray polygon = object["selection_polygon"].toArray();
    ASSERT_EQ(polygon.size(), 4);
    EXPECT_EQ(polygon[1].toArray()[0].toString(), QString::number(4 / 0.3048, 'f', 17));
    EXPECT_EQ(object["visual_center"].toArray().size(), 2);
    for (const char *name : {"site-mesh_before.ply", "site-mesh_after.ply", "site-mesh_diff.ply"})
        EXPECT_TRUE(readFile(dir.filePath(name)).startsWith("ply\nformat ascii 1.0\n")) << name;

    auto none = std::make_shared<HolmvarenVolume>();
    EXPECT_THROW(JsonLoadSaveFormat<HolmvarenVolume>().load(options, none), std::runtime_error);
}

TEST(JsonProfiles, PositionsParentsAndGroups)
{
    TempDir dir;
    auto first = std::make_shared<HolmvarenProfile>();
    first->name = QStringLiteral("A");
    first->setId(7);
    first->groupId = 1;
    first->definitionLine = {{0, 0}, {10, 0}};
    first->line2d = {{0, 1.5}, {10, 2.5}};
    first->origin = {0, 0, 100};
    first->line3d = {{1, 2, 3}};
    auto second = std::make_shared<HolmvarenProfile>();
    second->setId(8);
    second->groupId = 1;
    auto lonely = std::make_shared<HolmvarenProfile>();
    lonely->setId(9);
    lonely->groupId = 2;
    auto orphan = std::make_shared<HolmvarenTransverseProfile>();
    orphan->setId(11);
    orphan->groupId = 3;
    orphan->transverseDistanceStart = 12.5f;
    auto child = std::make_shared<HolmvarenTransverseProfile>();
    child->setId(7);
    child->groupId = 4;
    child->transverseDistanceStart = 0.1f;

    const QString path = dir.filePath("p.json");
    LoadSaveOptions options = optionsFor(path);
    using Format = JsonLoadSaveFormat<std::vector<std::shared_ptr<HolmvarenProfile>>>;
    ASSERT_EQ(Format().save(options, {first, second, lonely, orphan, child}).code, 1);
    const QJsonObject document = readJson(path).object();
    EXPECT_EQ(document["groups"].toArray(), (QJsonArray{QJsonArray{0, 1}}));
    const QJsonArray profiles = document["profiles"].toArray();
    ASSERT_EQ(profiles.size(), 5);
    const QJsonObject a = profiles[0].toObject();
    EXPECT_EQ(a["id"].toString(), "0");
    EXPECT_FALSE(a.contains("parent_profile"));
    EXPECT_EQ(a["line_2d"].toArray()[1].toArray()[1].toString(), "102.50000000000000000");
    EXPECT_EQ(a["line_3d"].toArray()[0].toArray()[2].toString(), "103.00000000000000000");
    EXPECT_EQ(profiles[3].toObject()["parent_profile"].toString(), "5"); // parent not exported
    EXPECT_EQ(profiles[3].toObject()["distance"].toString(), "12.5");
    EXPECT_EQ(profiles[4].toObject()["parent_profile"].toString(), "0");
    EXPECT_EQ(profiles[4].toObject()["distance"].toString(), "0.1");

    ASSERT_EQ(Format().save(options, {}).code, 1);
    EXPECT_EQ(readJson(path).object(), (QJsonObject{{"groups", QJsonArray()}, {"profiles", QJsonArray()}}));
}

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::shared_ptr<HolmvarenExternalView> view(const QString &name, std::unique_ptr<HolmvarenExternalView::Image> image)
{
    Eigen::Matrix3d rotation;
    rotation << 0, -1, 0, 1, 0, 0, 0, 0, 1; // 90 degrees about z
    return std::make_shared<HolmvarenExternalView>(name, Eigen::Vector3d(1, 2, 3), rotation, std::move(image));
}

TEST(JsonExternalViews, OnlySphericalJpegOrPngViews)
{
    TempDir dir;
    auto spherical = std::make_unique<HolmvarenExternalView::EmbeddedSphericalImage>();
    spherical->format = "png";
    spherical->data = pngBytes(40, 20);
    auto tiff = std::make_unique<HolmvarenExternalView::EmbeddedSphericalImage>();
    tiff->format = "tif";
    tiff->data = "II*";
    auto pinhole = std::make_unique<HolmvarenExternalView::EmbeddedPinholeImage>();
    pinhole->format = "png";
    pinhole->data = pngBytes(4, 4);
    const std::vector<std::shared_ptr<HolmvarenExternalView>> views = {
        view("pano", std::move(spherical)), view("t", std::move(tiff)), view("p", std::move(pinhole))};
    const QString path = dir.filePath("v.json");
    LoadSaveOptions options = optionsFor(path);
    using Format = JsonLoadSaveFormat<std::vector<std::shared_ptr<HolmvarenExternalView>>>;
    ASSERT_EQ(Format().save(options, views).code, 1);
    const QJsonArray list = readJson(path).array();
    ASSERT_EQ(list.size(), 1);
    const QJsonObject object = list[0].toObject();
    EXPECT_EQ(object["cameraType"].toString(), "spherical");
    EXPECT_EQ(object["filename"].toString(), "pano.png");
    EXPECT_EQ(object["imageWidth"].toInt(), 40);
    EXPECT_EQ(object["pixelWidth"].toDouble(), 9.0);
    EXPECT_EQ(object["pixelHeight"].toDouble(), 9.0);
    const QJsonObject pose = object["pose"].toObject();
    EXPECT_EQ(pose["center"].toObject()["z"].toDouble(), 3.0);
    const QJsonObject rotation = pose["rotation"].toObject();
    EXPECT_NEAR(rotation["w"].toDouble(), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(rotation["z"].toDouble(), std::sqrt(0.5), 1e-12);

    ASSERT_EQ(Format().save(options, {}).code, 1);
    EXPECT_EQ(readJson(path).array(), QJsonArray());
}

TEST(VolumeFile, RoundTripAndDamagedFiles)
{
    TempDir dir;
    const QString path = dir.filePath("v.Kvvolume");
    LoadSaveOptions options = optionsFor(path);
    const HolmvarenVolume::Ptr volume = sampleVolume();
    ASSERT_EQ(Volume3DLoadSaveFormat().save(options, *volume).code, 1);
    auto back = std::make_shared<HolmvarenVolume>();
    ASSERT_EQ(Volume3DLoadSaveFormat().load(options, back).code, 1);
    EXPECT_EQ(back->name, "heap");
    EXPECT_EQ(back->fill, 12.5);
    EXPECT_EQ(back->selectionPolygon, volume->selectionPolygon);
    EXPECT_TRUE(back->selectionPolygonGenerated);
    EXPECT_EQ(back->meshAfter->origin(), (Origin{100, 200, 0}));
    EXPECT_EQ(back->meshAfter->triangles(), volume->meshAfter->triangles());

    const QByteArray good = readFile(path);
    const QString fileMessage = "Error loading Volume3D volume - file error";
    for (const QByteArray &damaged : {good.left(good.size() / 2), [&] {
             QByteArray changed = good;
             changed[changed.size() - 20] = char(changed[changed.size() - 20] ^ 0x55);
             return changed;
         }()}) {
        writeFile(path, damaged);
        auto target = std::make_shared<HolmvarenVolume>();
        EXPECT_EQ(Volume3DLoadSaveFormat().load(options, target).messages, QStringList{fileMessage});
    }
    LoadSaveOptions missing = optionsFor(dir.filePath("none.Kvvolume"));
    auto target = std::make_shared<HolmvarenVolume>();
    EXPECT_EQ(Volume3DLoadSaveFormat().load(missing, target).messages, QStringList{fileMessage});

    // A save that cannot be written keeps the old file.
    writeFile(path, good);
    LoadSaveOptions inFile = optionsFor(path + "/inside.Kvvolume");
    EXPECT_EQ(Volume3DLoadSaveFormat().save(inFile, *volume).messages,
              QStringList{"Error saving Volume3D volume - file error"});
    EXPECT_EQ(readFile(path), good);
}

TEST(GeometryLayers, FindsByExactNameOrAdds)
{
    HolmvarenGeometryData data;
    const int first = findOrAddLayer(HolmvarenGeometryData::Layer(QStringLiteral("points")), &data);
    const int again = findOrAddLayer(HolmvarenGeometryData::Layer(QStringLiteral("points")), &data);
    const int other = findOrAddLayer(HolmvarenGeometryData::Layer(QStringLiteral("Points")), &data);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_EQ(data.layer(other).name, "Points");
}

} // namespace
