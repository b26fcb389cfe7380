#include "io/dxf/DXFLoadSaveFormat.h"
#include "io/formats/CL3LoadSaveFormat.h"
#include "io/formats/DelimitedTextFormats.h"
#include "io/formats/JsonLoadSaveFormat.h"
#include "io/formats/MeshExchangeFormats.h"
#include "io/formats/OBJLoadSaveFormat.h"
#include "io/formats/PLYLoadSaveFormat.h"
#include "io/formats/Volume3DLoadSaveFormat.h"
#include "io/registry/FormatRegistry.h"
#include "model/HolmvarenVolume.h"

#include "tests/common/TestHelpers.h"
#include "tests/io/formats/FormatTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace korvenda::test;

struct TextCase
{
    const char *name;
    std::function<LoadSaveResult(LoadSaveOptions &, const HolmvarenPointCloud &)> save;
    const char *expected;
};

HolmvarenPointCloud::Ptr sampleCloud()
{
    PointXYZRGBL first = pointAt(2.5f, 4, -0.125f, 255, 128, 0);
    first.normalZ = 1.0f;
    return makeCloud<HolmvarenPointCloud>({10, 0, 0}, {first, pointAt(0, 0, 1, 1, 2, 3)});
}

TEST(TextFormats, LinesAreAsEachFormatLaysThemOut)
{
    const std::vector<TextCase> cases = {
        {"txt defaults",
         [](LoadSaveOptions &o, const HolmvarenPointCloud &c) { return TXTLoadSaveFormat<HolmvarenPointCloud>().save(o, c); },
         "12.500 4.000 -0.125\n10.000 0.000 1.000\n"},
        {"txt everything, comma",
         [](LoadSaveOptions &o, const HolmvarenPointCloud &c) {
             TXTLoadSaveFormat<HolmvarenPointCloud> f;
             f.pointName = f.normals = f.colors = true;
             f.separator = QLatin1Char(',');
             return f.save(o, c);
         },
         "1,12.500,4.000,-0.125,0.000,0.000,1.000,255,128,0\n2,10.000,0.000,1.000,0.000,0.000,0.000,1,2,3\n"},
        {"xyz defaults",
         [](LoadSaveOptions &o, const HolmvarenPointCloud &c) { return XYZLoadSaveFormat<HolmvarenPointCloud>().save(o, c); },
         "12.500,4.000,-0.125,255,128,0\n10.000,0.000,1.000,1,2,3\n"},
        {"koo numbers whatever pointName says",
         [](LoadSaveOptions &o, const HolmvarenPointCloud &c) {
             KOOLoadSaveFormat<HolmvarenPointCloud> f;
             f.pointName = false;
             f.decimalPlaces = 0;
             return f.save(o, c);
         },
         "1 12 4 -0\n2 10 0 1\n"},
        {"csv", [](LoadSaveOptions &o, const HolmvarenPointCloud &c) { return CSVLoadSaveFormat().save(o, c); },
         "12.500,4.000,-0.125,255,128,0\n10.000,0.000,1.000,1,2,3\n"},
        {"pts tab, no colours",
         [](LoadSaveOptions &o, const HolmvarenPointCloud &c) {
             PTSLoadSaveFormat f;
             f.colors = false;
             f.separator = QLatin1Char('\t');
             f.decimalPlaces = 1;
             return f.save(o, c);
         },
         "12.5\t4.0\t-0.1\n10.0\t0.0\t1.0\n"},
    };
    TempDir dir;
    const auto cloud = sampleCloud();
    for (const TextCase &c : cases) {
        const QString path = dir.filePath("out.txt");
        LoadSaveOptions options = optionsFor(path);
        const LoadSaveResult result = c.save(options, *cloud);
        EXPECT_EQ(result.code, 1) << c.name;
        EXPECT_EQ(readFile(path).toStdString(), c.expected) << c.name;
    }
}

TEST(TextFormats, MeshesWriteVerticesInFeetAndTheLocaleIsIgnored)
{
    TempDir dir;
    auto mesh = makeMesh({0.3048, 0, 0}, {pointAt(0, 0.3048f, 0, 9, 9, 9)}, {});
    const QString path = dir.filePath("mesh.txt");
    TXTLoadSaveFormat<HolmvarenMesh> format;
    format.colors = true;
    format.normals = true; // meshes never write normals
    format.pointName = true;
    LoadSaveOptions options = optionsFor(path, nullptr, CsHandler(QStringLiteral("ft"), 0.3048));
    ASSERT_EQ(format.save(options, *mesh).code, 1);
    EXPECT_EQ(readFile(path), "1.000 1.000 0.000 9 9 9\n");

    GermanLocale german;
    if (!german.isActive())
        GTEST_SKIP() << "no German locale and no localedef to make one";
    ASSERT_EQ(format.save(options, *mesh).code, 1);
    EXPECT_EQ(readFile(path), "1.000 1.000 0.000 9 9 9\n");
}

TEST(TextFormats, UnsupportedLoadsAndUnopenableFiles)
{
    TempDir dir;
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    LoadSaveOptions options = optionsFor(dir.filePath("x.xyz"));
    const LoadSaveResult xyz = XYZLoadSaveFormat<HolmvarenPointCloud>().load(options, cloud);
    EXPECT_EQ(xyz.code, 4);
    EXPECT_EQ(xyz.messages, QStringList{"Error at loading file - unknown format"});
    EXPECT_EQ(CSVLoadSaveFormat().load(options, cloud).code, 4);
    EXPECT_THROW(TXTLoadSaveFormat<HolmvarenPointCloud>().load(options, cloud), std::runtime_error);
    EXPECT_THROW(KOOLoadSaveFormat<HolmvarenPointCloud>().load(options, cloud), std::runtime_error);

    writeFile(dir.filePath("file"), "x");
    LoadSaveOptions bad = optionsFor(dir.filePath("file") + "/inside.txt");
    EXPECT_EQ(TXTLoadSaveFormat<HolmvarenPointCloud>().save(bad, *sampleCloud()).messages,
              QStringList{"Error saving TXT point cloud - file error"});
    auto mesh = makeMesh({}, {}, {});
    EXPECT_EQ(KOOLoadSaveFormat<HolmvarenMesh>().save(bad, *mesh).messages,
              QStringList{"Error saving KOO mesh - file error"});

    // An empty cloud gives an empty file.
    LoadSaveOptions empty = optionsFor(dir.filePath("empty.csv"));
    EXPECT_EQ(CSVLoadSaveFormat().save(empty, HolmvarenPointCloud()).code, 1);
    EXPECT_EQ(readFile(dir.filePath("empty.csv")), QByteArray());
}

template <typename Format, typename Base> bool isA(const std::shared_ptr<Base> &format)
{
    return dynamic_cast<const Format *>(format.get()) != nullptr;
}

TEST(FormatRegistry, SuffixesPickFormatsInOrder)
{
    using Cloud = HolmvarenPointCloud;
    EXPECT_TRUE(isA<PLYLoadSaveFormat<Cloud>>(pointCloudFormatForFile("a.PLY")));
    EXPECT_TRUE(std::dynamic_pointer_cast<PLYLoadSaveFormat<Cloud>>(pointCloudFormatForFile("a.Ply"))->binary);
    EXPECT_FALSE(std::dynamic_pointer_cast<PLYLoadSaveFormat<Cloud>>(pointCloudFormatForFile("CLOUD.ASCII.PLY"))->binary);
    EXPECT_TRUE(isA<TXTLoadSaveFormat<Cloud>>(pointCloudFormatForFile("a.las.txt")));
    EXPECT_TRUE(isA<KOOLoadSaveFormat<Cloud>>(pointCloudFormatForFile("a.koo")));
    EXPECT_TRUE(isA<XYZLoadSaveFormat<Cloud>>(pointCloudFormatForFile("a.xyz")));
    EXPECT_TRUE(isA<CSVLoadSaveFormat>(pointCloudFormatForFile("points.dsv")));
    EXPECT_TRUE(isA<CSVLoadSaveFormat>(pointCloudFormatForFile("points.CSV")));
    EXPECT_TRUE(isA<CL3LoadSaveFormat>(pointCloudFormatForFile("a.cl3")));
    EXPECT_TRUE(isA<PTSLoadSaveFormat>(pointCloudFormatForFile("a.pts")));
    for (const char *name : {"a.obj", "noSuffix", "mesh_ply"}) {
        try {
            pointCloudFormatForFile(name);
            ADD_FAILURE() << name;
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), "PointCloud - Unsupported format");
        }
    }

    using Mesh = HolmvarenMesh;
    EXPECT_TRUE(std::dynamic_pointer_cast<PLYLoadSaveFormat<Mesh>>(meshFormatForFile("scan.PLY"))->binary);
    EXPECT_FALSE(std::dynamic_pointer_cast<PLYLoadSaveFormat<Mesh>>(meshFormatForFile("SCAN.ASCII.PLY"))->binary);
    EXPECT_TRUE(std::dynamic_pointer_cast<STLLoadSaveFormat>(meshFormatForFile("mesh.stl"))->binary);
    EXPECT_FALSE(std::dynamic_pointer_cast<STLLoadSaveFormat>(meshFormatForFile("mesh.ascii.stl"))->binary);
    EXPECT_TRUE(isA<TXTLoadSaveFormat<Mesh>>(meshFormatForFile("m.txt")));
    EXPECT_TRUE(isA<KOOLoadSaveFormat<Mesh>>(meshFormatForFile("m.koo")));
    EXPECT_TRUE(isA<OBJLoadSaveFormat<Mesh>>(meshFormatForFile("m.OBJ")));
    EXPECT_TRUE(isA<DAELoadSaveFormat>(meshFormatForFile("m.dae")));
    EXPECT_TRUE(isA<DXFLoadSaveFormat<Mesh>>(meshFormatForFile("plan.DXF")));
    EXPECT_THROW(meshFormatForFile("model.fbx"), std::invalid_argument);
    EXPECT_THROW(meshFormatForFile("mesh_ply"), std::invalid_argument);

    EXPECT_TRUE(isA<JsonLoadSaveFormat<HolmvarenVolume>>(volumeFormatForFile("v.json")));
    EXPECT_TRUE(isA<Volume3DLoadSaveFormat>(volumeFormatForFile("v.kvvolume")));
    EXPECT_THROW(volumeFormatForFile("v.ply"), std::invalid_argument);

    for (const char *name : {"a.txt", "a.KOO", "a.xyz", "a.csv", "a.dsv", "a.pts"})
        EXPECT_TRUE(isDelimitedTextFile(name)) << name;
    for (const char *name : {"a.ply", "a.las", "a.txt.ply"})
        EXPECT_FALSE(isDelimitedTextFile(name)) << name;
}

} // namespace
