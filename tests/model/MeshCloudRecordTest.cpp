#include "model/MeshCloudRecord.h"

#include "model/HolmvarenMeshCloud.h"
#include "model/MeshCloudTable.h"
#include "model/MeshRecord.h"
#include "model/MeshTable.h"

#include "RecordTestSupport.h"
#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace korvenda::test;

constexpr double Empty = -std::numeric_limits<double>::infinity();

// Vertices on nodes (0, 0), (1, 0), (3, 2) and (2, 1) of a 3 x 4 grid of
// cell size 0.5, and one at local x -0.5, left of the grid.
HolmvarenMeshCloud::Ptr makeDsm()
{
    auto dsm = std::make_shared<HolmvarenMeshCloud>();
    dsm->setOrigin(Origin{1000.0, 2000.0, 10.0});
    const float nodes[][3] = {{0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 2.0f}, {1.5f, 1.0f, 3.0f}, {1.0f, 0.5f, 4.0f},
                              {-0.5f, 0.0f, 5.0f}};
    for (const auto &n : nodes) {
        PointXYZRGBL p;
        p.x = n[0];
        p.y = n[1];
        p.z = n[2];
        dsm->addPoint(p, false);
    }
    dsm->resetHistory();
    dsm->triangles() = {{0, 1, 3}, {1, 2, 3}};
    dsm->setGridCellSize(0.5f);
    dsm->heightGrid().setConstant(3, 4, 0.0);
    dsm->name = "DSM";
    return dsm;
}

TEST(MeshCloudRecordTest, GridIsRebuiltFromTheVerticesWithTheStoredShape)
{
    const HolmvarenMeshCloud::Ptr source = makeDsm();
    TempDir dir;
    const avro::ValidSchema schema = compiled(recordFileSchema(meshTypes(), "Regular2dMesh"));
    writeRecordFile(dir.filePath("dsm.bin"), schema,
                    [&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodeMeshCloud(e, *source); });
    HolmvarenMeshCloud read;
    readRecordFile(dir.filePath("dsm.bin"), schema,
                   [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeMeshCloud(d, read); });
    EXPECT_EQ(read.gridCellSize(), 0.5f);
    EXPECT_EQ(read.origin(), source->origin());
    EXPECT_EQ(read.triangles(), source->triangles());
    Eigen::MatrixXd expected = Eigen::MatrixXd::Constant(3, 4, Empty);
    expected(0, 0) = 1.0;
    expected(0, 1) = 2.0;
    expected(2, 3) = 3.0;
    expected(1, 2) = 4.0;
    EXPECT_EQ(read.heightGrid(), expected);
}

TEST(MeshCloudRecordTest, NegativeGridDimensionIsRefused)
{
    const HolmvarenMeshCloud::Ptr source = makeDsm();
    TempDir dir;
    const avro::ValidSchema schema = compiled(recordFileSchema(meshTypes(), "Regular2dMesh"));
    writeRecordFile(dir.filePath("dsm.bin"), schema, [&](HolmvarenAvro::CachingEncoder &e) {
        HolmvarenAvro::encodeMesh(e, *source);
        e.encodeFloat(0.5f);
        e.encodeInt(-4);
        e.encodeInt(3);
    });
    HolmvarenMeshCloud read;
    EXPECT_EQ(trKeyOf([&] {
                  readRecordFile(dir.filePath("dsm.bin"), schema,
                                 [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeMeshCloud(d, read); });
              }),
              "data_decoding_failed");
}

TEST(MeshCloudTableTest, StoresTheVerticesOnceAndRebuildsTheGrid)
{
    const HolmvarenMeshCloud::Ptr source = makeDsm();
    const std::vector<uint8_t> buffer =
        legacyBuffer([&](LegacyBufferBuilder &b) { return writeMeshCloudTable(b, *source); });
    ASSERT_TRUE(verifyRoot(buffer, verifyMeshCloudTable));
    const LegacyBufferTable root = LegacyBufferTable::root(buffer.data());
    EXPECT_EQ(root.scalar<double>(6, 0.0), 0.5);
    EXPECT_EQ(root.reference(4), root.table(8).reference(4)) << "one CloudTable, referred to twice";

    HolmvarenMeshCloud read;
    readMeshCloudTable(root, read);
    EXPECT_EQ(read.triangles(), source->triangles());
    ASSERT_EQ(read.storedCount(), 5u);
    // The grid now spans the vertices from local x -0.5 on, so the origin moved by -0.5.
    EXPECT_EQ(read.origin(), (Origin{999.5, 2000.0, 10.0}));
    EXPECT_EQ(read.heightGrid().rows(), 3);
    EXPECT_EQ(read.heightGrid().cols(), 5);
    EXPECT_EQ(read.heightGrid()(0, 0), 5.0);
    EXPECT_EQ(read.heightGrid()(2, 4), 3.0);
}

TEST(MeshCloudTableTest, OlderTablesWithoutTheMeshReadTheVertices)
{
    const HolmvarenMeshCloud::Ptr source = makeDsm();
    const std::vector<uint8_t> buffer = legacyBuffer([&](LegacyBufferBuilder &b) {
        uint64_t cloud = 0;
        writeMeshFlatBuffers(b, *source, &cloud);
        const uint64_t start = b.startTable();
        b.addScalar<double>(6, 0.5, 0.0);
        b.addOffset(4, cloud);
        return b.endTable(start);
    });
    ASSERT_TRUE(verifyRoot(buffer, verifyMeshCloudTable));
    HolmvarenMeshCloud read;
    readMeshCloudTable(LegacyBufferTable::root(buffer.data()), read);
    EXPECT_EQ(read.storedCount(), 5u);
    EXPECT_EQ(read.gridCellSize(), 0.5f);
    // The surface is recomputed: the origin snaps to the cell size (z from the lowest
    // vertex, 11); no three neighbouring nodes hold heights, so no triangle forms.
    EXPECT_EQ(read.origin(), (Origin{999.5, 2000.0, 11.0}));
    EXPECT_EQ(read.heightGrid().rows(), 3);
    EXPECT_EQ(read.heightGrid().cols(), 5);
    EXPECT_EQ(read.heightGrid()(1, 3), 3.0);
    EXPECT_EQ(read.heightGrid()(0, 0), 4.0);
    EXPECT_TRUE(read.triangles().empty());
}

TEST(MeshCloudTableTest, TablesWithoutSpacingOrVerticesAreRefused)
{
    const HolmvarenMeshCloud::Ptr source = makeDsm();
    for (const double cellSize : {0.0, -1.0, std::nan(""), 1e300}) {
        const std::vector<uint8_t> buffer = legacyBuffer([&](LegacyBufferBuilder &b) {
            uint64_t cloud = 0;
            const uint64_t mesh = writeMeshFlatBuffers(b, *source, &cloud);
            const uint64_t start = b.startTable();
            b.setForceDefaults(true);
            b.addScalar<double>(6, cellSize, 0.0);
            b.addOffset(8, mesh);
            b.addOffset(4, cloud);
            return b.endTable(start);
        });
        EXPECT_FALSE(verifyRoot(buffer, verifyMeshCloudTable)) << "cell size " << cellSize;
    }
    const std::vector<uint8_t> bare = legacyBuffer([&](LegacyBufferBuilder &b) {
        const uint64_t start = b.startTable();
        b.addScalar<double>(6, 0.5, 0.0);
        return b.endTable(start);
    });
    EXPECT_FALSE(verifyRoot(bare, verifyMeshCloudTable));
}

} // namespace
