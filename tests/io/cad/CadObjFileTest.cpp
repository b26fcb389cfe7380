#include "io/cad/CadObjFile.h"

#include "tests/common/TestHelpers.h"

using namespace korvenda::test;

namespace {

using Data = HolmvarenGeometryData;

std::shared_ptr<Data> loadObj(const QByteArray &text, std::shared_ptr<Data> data = std::make_shared<Data>())
{
    TempDir dir;
    LoadSaveOptions options;
    options.fileName = dir.filePath("plan.obj");
    writeFile(options.fileName, text);
    EXPECT_EQ(OBJLoadSaveFormat<Data>().load(options, data).code, 1);
    return data;
}

} // namespace

TEST(CadObjFile, IndexRulesTable)
{
    const QByteArray vertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
    const struct
    {
        const char *statement;
        int points, lines, lineVertices;
        bool closed;
    } cases[] = {
        {"l 1 2 3 1", 0, 1, 3, true}, {"l 1 2 3", 0, 1, 3, false}, {"l -3 -2 -1", 0, 1, 3, false},
        {"p -1", 1, 0, 0, false},     {"p 1 5", 0, 0, 0, false},   {"p 1 x", 0, 0, 0, false},
        {"l 2", 0, 0, 0, false},      {"p 0", 0, 0, 0, false},     {"f 1 2 3", 0, 0, 0, false},
        {"p 2 2", 2, 0, 0, false},
    };
    for (const auto &c : cases) {
        const auto data = loadObj(vertices + c.statement + "\n");
        EXPECT_EQ(data->points.size(), c.points) << c.statement;
        ASSERT_EQ(data->lines.size(), c.lines) << c.statement;
        if (c.lines) {
            EXPECT_EQ(data->lines[0].vertices.size(), c.lineVertices) << c.statement;
            EXPECT_EQ(data->lines[0].closed, c.closed) << c.statement;
        }
    }
    const auto last = loadObj(vertices + "p -1\n");
    ASSERT_EQ(last->points.size(), 1);
    EXPECT_EQ(last->origin + Eigen::Vector3d(last->points[0].location.x(), last->points[0].location.y(), 0),
              Eigen::Vector3d(1, 1, 0));
}

TEST(CadObjFile, GroupsChooseLayersAndLargeCoordinatesKeepPrecision)
{
    auto data = std::make_shared<Data>();
    Data::Layer existing("roads");
    existing.visible = true;
    const int roads = data->addLayer(existing, false);
    loadObj("v 500000.25 5000000.5 300\nv 500001.25 5000000.5 301\n"
            "p 1\ng walls\nl 1 2\ng roads\np 2\ng walls\np 1\n",
            data);
    const int walls = data->findLayerByName("walls", -1);
    ASSERT_GE(walls, 0);
    EXPECT_EQ(data->layers.size(), 2 + (data->layers.contains(0) ? 1 : 0)) << "one layer walls, created once";
    ASSERT_EQ(data->points.size(), 3);
    EXPECT_EQ(data->points[0].layer_id, 0);
    EXPECT_EQ(data->points[1].layer_id, roads);
    EXPECT_EQ(data->points[2].layer_id, walls);
    ASSERT_EQ(data->lines.size(), 1);
    EXPECT_EQ(data->lines[0].layer_id, walls);
    const Eigen::Vector3d second =
        data->origin + Eigen::Vector3d(data->points[1].location.x(), data->points[1].location.y(),
                                       data->points[1].location.z());
    EXPECT_NEAR(second.x(), 500001.25, 1e-6);
    EXPECT_NEAR(second.y(), 5000000.5, 1e-6);
}
