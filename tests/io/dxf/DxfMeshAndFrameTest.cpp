#include "io/dxf/DXFLoadSaveFormat.h"
#include "tests/io/dxf/DxfTestSupport.h"

#include "tests/io/formats/FormatTestSupport.h"

using namespace korvenda::test;


TEST(DxfMeshSave, OneClosedPolylinePerTriangleInFileUnits)
{
    TempDir dir;
    auto mesh = makeMesh({500000, 5000000, 300}, {pointAt(0, 0, 0), pointAt(1, 0, 0), pointAt(0, 1, 0), pointAt(1, 1, 1)},
                         {{0, 1, 2}, {1, 3, 2}});
    mesh->name = QString::fromUtf8("Gelände");
    LoadSaveOptions options;
    options.fileName = dir.filePath("mesh.dxf");
    options.csHandler = std::make_shared<CsHandler>(QStringLiteral("ft"), 0.3048);
    ASSERT_EQ(DXFLoadSaveFormat<HolmvarenMesh>().save(options, *mesh).code, 1);
    ParsedDrawing p(options.fileName);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(layerNames(p.parser), (QStringList{"contours1", "contours2", "text1", "text2", "profiles_grid", "0"}));
    ASSERT_EQ(p.parser.polylines.size(), 2);
    EXPECT_TRUE(p.parser.polylines[1].closed);
    EXPECT_EQ(p.parser.polylines[1].layer, QString::fromUtf8("Gelände"));
    ASSERT_EQ(p.parser.polylines[1].vertices.size(), 3);
    EXPECT_NEAR(p.parser.polylines[1].vertices[1].x, 500001 / 0.3048, 1e-6);
    EXPECT_NEAR(p.parser.polylines[1].vertices[1].z, 301 / 0.3048, 1e-6);

    // Without triangles: the skeleton only.
    auto empty = makeMesh({}, {}, {});
    ASSERT_EQ(DXFLoadSaveFormat<HolmvarenMesh>().save(options, *empty).code, 1);
    ParsedDrawing skeleton(options.fileName);
    ASSERT_TRUE(skeleton.ok);
    EXPECT_TRUE(skeleton.parser.polylines.isEmpty());
    std::shared_ptr<HolmvarenMesh> target;
    EXPECT_THROW(DXFLoadSaveFormat<HolmvarenMesh>().load(options, target), std::runtime_error);
}

TEST(DxfOrthophotoFrame, RedLockedClosedRectangle)
{
    TempDir dir;
    const QString path = dir.filePath("ortho.dxf");
    ASSERT_TRUE(writeOrthophotoFrameDxf(path, 1000, 2000, 50, -30));
    ParsedDrawing p(path);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.parser.layers.size(), 2);
    EXPECT_EQ(p.parser.layers[0].name, "Frames");
    EXPECT_TRUE(p.parser.layers[0].locked);
    EXPECT_EQ(p.parser.layers[0].color.red, 255);
    ASSERT_EQ(p.parser.polylines.size(), 1);
    const auto &frame = p.parser.polylines[0];
    EXPECT_TRUE(frame.closed);
    ASSERT_EQ(frame.vertices.size(), 4);
    EXPECT_EQ(frame.vertices[2].x, 1050);
    EXPECT_EQ(frame.vertices[2].y, 1970);
    EXPECT_FALSE(writeOrthophotoFrameDxf(dir.filePath("no/such/folder/f.dxf"), 0, 0, 1, 1));
}

TEST(DxfMeshSave, EzdxfAuditsTheMeshDrawing)
{
    KORVENDA_PYTHON_OR_SKIP(python, "ezdxf");
    TempDir dir;
    auto mesh = makeMesh({10, 20, 30}, {pointAt(0, 0, 0), pointAt(1, 0, 0), pointAt(0, 1, 0)}, {{0, 1, 2}});
    mesh->name = "terrain";
    LoadSaveOptions options;
    options.fileName = dir.filePath("mesh.dxf");
    ASSERT_EQ(DXFLoadSaveFormat<HolmvarenMesh>().save(options, *mesh).code, 1);
    const QString frame = dir.filePath("frame.dxf");
    ASSERT_TRUE(writeOrthophotoFrameDxf(frame, 0, 10, 5, -10));
    const QString script = R"(
import sys, ezdxf
for path in sys.argv[1:]:
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print(len(auditor.errors), len(doc.modelspace().query("POLYLINE")))
)";
    QByteArray output, errors;
    ASSERT_EQ(runTool(python, {"-c", script, options.fileName, frame}, &output, &errors), 0) << errors.toStdString();
    EXPECT_EQ(output, "0 1\n0 1\n");
}
