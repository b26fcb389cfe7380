// Old ".Kvproject" files that the program never writes: the older image-set
// form alone, a user cloud and CAD data held as DXF text.
#include "io/dxf/LegacyProjectDxf.h"

#include "camera/Bundle.h"
#include "io/base/LegacyBufferSlot.h"
#include "io/base/LegacyBufferBuilder.h"
#include "model/HolmvarenProject.h"
#include "model/cad/HolmvarenGeometryData.h"
#include "tests/common/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

namespace {

using LegacyBuffer::slot;

struct Vector3d
{
    double x, y, z;
};

struct CloudPoint
{
    float x, y, z;
    uint32_t colour;
    uint32_t label;
};

uint64_t matrix(LegacyBufferBuilder &b, int rows, int columns, const std::vector<double> &values)
{
    const uint64_t elements = b.createVector(values.data(), values.size());
    const uint64_t start = b.startTable();
    b.addOffset(slot(2), elements);
    b.addScalar<int32_t>(slot(1), columns, 0);
    b.addScalar<int32_t>(slot(0), rows, 0);
    return b.endTable(start);
}

uint64_t text(LegacyBufferBuilder &b, const char *utf8)
{
    return b.createFlatbufferString(QString::fromUtf8(utf8));
}

// An oldest-layout bundle of two images (ids 0 and 1) with poses.
uint64_t oldBundle(LegacyBufferBuilder &b)
{
    std::vector<uint64_t> images;
    for (int32_t id = 0; id < 2; ++id) {
        const uint64_t rotation = matrix(b, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
        const uint64_t translation = matrix(b, 3, 1, {double(id), 0, 0});
        const uint64_t path = text(b, "stale.jpg");
        const uint64_t start = b.startTable();
        b.addScalar<int32_t>(slot(0), id, 0);
        b.addScalar<double>(slot(1), 1000.0, 0.0);
        b.addScalar<double>(slot(2), 1000.0, 0.0);
        b.addOffset(slot(11), rotation);
        b.addOffset(slot(12), translation);
        b.addOffset(slot(14), path);
        images.push_back(b.endTable(start));
    }
    const uint64_t imageVector = b.createOffsetVector(images.data(), images.size());
    const uint64_t start = b.startTable();
    b.addOffset(slot(0), imageVector);
    return b.endTable(start);
}

// The older image set: folder, file names by view id, the bundle in field 3
// and the per-image flags (view 1 disabled, an item for a view that does not exist).
uint64_t olderImageSet(LegacyBufferBuilder &b)
{
    const uint64_t folder = text(b, "photos");
    const std::vector<uint64_t> names = {text(b, "IMG_A.JPG"), text(b, "IMG_B.JPG"), text(b, "IMG_C.JPG")};
    const uint64_t nameVector = b.createOffsetVector(names.data(), names.size());
    const uint64_t bundle = oldBundle(b);
    std::vector<uint64_t> items;
    for (const int32_t id : {0, 1, 7}) {
        const uint64_t start = b.startTable();
        b.addScalar<int32_t>(slot(0), id, 0);
        b.addScalar<uint8_t>(slot(1), id != 1, 0);
        items.push_back(b.endTable(start));
    }
    const uint64_t itemVector = b.createOffsetVector(items.data(), items.size());
    const uint64_t start = b.startTable();
    b.addOffset(slot(7), itemVector);
    b.addOffset(slot(3), bundle);
    b.addOffset(slot(1), nameVector);
    b.addOffset(slot(0), folder);
    return b.endTable(start);
}

// A user cloud at (1000, 2000, 0) with points of class codes 0, 5 and 7;
// only code 5 is named.
uint64_t userCloud(LegacyBufferBuilder &b)
{
    const CloudPoint points[] = {{1, 2, 3, 0, 0u << 21}, {4, 5, 6, 0, 5u << 21}, {7, 8, 9, 0, 7u << 21}};
    const uint64_t pointVector = b.createStructVector(points, 3);
    uint64_t start = b.startTable();
    b.addOffset(slot(1), pointVector);
    b.addStruct(slot(0), Vector3d{1000, 2000, 0});
    const uint64_t cloud = b.endTable(start);
    const uint64_t name = text(b, "tree");
    start = b.startTable();
    b.addOffset(slot(1), name);
    b.addScalar<int32_t>(slot(0), 5, 0);
    const uint64_t code = b.endTable(start);
    const uint64_t codes = b.createOffsetVector(&code, 1);
    start = b.startTable();
    b.addOffset(slot(2), codes);
    b.addOffset(slot(0), cloud);
    return b.endTable(start);
}

const char kDxf[] = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nWalls\n10\n1.0\n20\n2.0\n30\n0.0\n11\n4.0\n21\n6.0\n31\n0.0\n"
                    "0\nENDSEC\n0\nEOF\n";

QByteArray oldProjectFile(bool withDxf)
{
    LegacyBufferBuilder b;
    const uint64_t imageSet = olderImageSet(b);
    const uint64_t imageSets = b.createOffsetVector(&imageSet, 1);
    const uint64_t emptyImageSets = b.createOffsetVector(nullptr, 0);
    const uint64_t cloud = userCloud(b);
    const uint64_t dxf = withDxf ? text(b, kDxf) : 0;
    const uint64_t start = b.startTable();
    b.addOffset(slot(13), emptyImageSets); // present but empty: the older form is read
    b.addOffset(slot(11), dxf);
    b.addOffset(slot(9), cloud);
    b.addOffset(slot(4), imageSets);
    b.finish(b.endTable(start));
    return QByteArray(reinterpret_cast<const char *>(b.data()), int(b.size()));
}

class LegacyProjectDxfTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        QDir::setCurrent(mCurrent);
        HolmvarenProject::setDxfTextReader({});
    }

    korvenda::test::TempDir mDir;
    QString mCurrent = QDir::currentPath();
};

TEST_F(LegacyProjectDxfTest, OldImageSetUserCloudAndDxfTextAreRead)
{
    registerLegacyProjectDxfReader();
    const QString path = mDir.filePath(QStringLiteral("old.Kvproject"));
    korvenda::test::writeFile(path, oldProjectFile(true));
    const HolmvarenProject::Ptr project = HolmvarenProject::loadFlatBuffers(path);
    ASSERT_TRUE(project);
    EXPECT_TRUE(project->name().isNull());
    EXPECT_TRUE(project->path().isEmpty());

    const HolmvarenImageSet &images = *project->imageSet();
    EXPECT_EQ(QDir(images.directory().absolutePath()), QDir(mDir.filePath(QStringLiteral("photos"))));
    EXPECT_EQ(images.imageFileNames(), (QStringList{QStringLiteral("IMG_A.JPG"), QStringLiteral("IMG_B.JPG")}));
    EXPECT_EQ(images.bundle()->poses.size(), 2u);
    EXPECT_FALSE(images.hasBundleBackup()); // field 2 absent
    EXPECT_TRUE(images.imageMetadata(0)->isEnabled());
    EXPECT_FALSE(images.imageMetadata(1)->isEnabled());

    const HolmvarenGeometryData &cad = *project->geometryData();
    ASSERT_EQ(cad.points.size(), 3);
    EXPECT_EQ(cad.origin, Eigen::Vector3d(1000, 2000, 0));
    const int userLayer = cad.findLayerByName(QStringLiteral("User cloud"), -1);
    ASSERT_GE(userLayer, 0);
    QStringList codes;
    for (const HolmvarenGeometryData::Point &point : cad.points) {
        EXPECT_EQ(point.layer_id, userLayer);
        EXPECT_FALSE(point.name.isEmpty());
        codes << point.code;
    }
    EXPECT_EQ(codes, (QStringList{QString(), QStringLiteral("tree"), QString()}));
    EXPECT_EQ(cad.points[1].location, QVector3D(4, 5, 6));
    ASSERT_EQ(cad.lines.size(), 1);
    EXPECT_EQ(cad.lines[0].vertices.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("dummy.dxf")));
}

TEST_F(LegacyProjectDxfTest, DxfTextWithoutTheReaderIsAClearError)
{
    const QString path = mDir.filePath(QStringLiteral("old.Kvproject"));
    korvenda::test::writeFile(path, oldProjectFile(true));
    EXPECT_THROW(HolmvarenProject::loadFlatBuffers(path), std::invalid_argument);
    korvenda::test::writeFile(path, oldProjectFile(false));
    EXPECT_EQ(HolmvarenProject::loadFlatBuffers(path)->geometryData()->points.size(), 3);
}

} // namespace
