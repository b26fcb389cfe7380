#include "model/HolmvarenMesh.h"

#include "camera/CompressedRgbaImageContainer.h"
#include "tests/model/CloudTestSupport.h"

#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

using korvenda::test::ChangeRecorder;
using korvenda::test::makePoint;

namespace {

using IndexList = HolmvarenCloud::IndexList;
using Triangle = HolmvarenMesh::Triangle;
using UvTriple = HolmvarenMesh::UvTriple;

std::shared_ptr<IndexList> indexList(std::vector<std::size_t> values)
{
    return std::make_shared<IndexList>(std::move(values));
}

HolmvarenMesh::Ptr makeMesh(int pointCount, std::vector<Triangle> triangles, float offset = 0.0f)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    for (int i = 0; i < pointCount; ++i)
        mesh->addPoint(makePoint(offset + float(i)), false);
    mesh->resetHistory();
    mesh->triangles() = std::move(triangles);
    return mesh;
}

// Point positions of every triangle corner, for comparing meshes whose points were renumbered.
std::vector<std::array<float, 3>> cornerXs(const HolmvarenMesh &mesh)
{
    std::vector<std::array<float, 3>> corners;
    for (const Triangle &t : mesh.triangles())
        corners.push_back({mesh.point(t[0]).x, mesh.point(t[1]).x, mesh.point(t[2]).x});
    return corners;
}

void expectInvariants(const HolmvarenMesh &mesh)
{
    for (const Triangle &t : mesh.triangles()) {
        for (std::uint32_t v : t)
            ASSERT_LT(v, mesh.storedCount());
    }
    if (!mesh.triangleUvIds().empty()) {
        ASSERT_EQ(mesh.triangleUvIds().size(), mesh.triangles().size());
    }
    for (const UvTriple &t : mesh.triangleUvIds()) {
        for (std::uint32_t uv : t)
            ASSERT_LT(uv, mesh.uvPositions().size());
    }
    for (const HolmvarenMesh::Texture &texture : mesh.textures()) {
        for (std::uint64_t t : texture.triangles)
            ASSERT_LT(t, mesh.triangles().size());
    }
    ASSERT_EQ(mesh.size(), mesh.storedCount());
    ASSERT_EQ(mesh.history().size(), 1);
}

} // namespace

TEST(HolmvarenMeshTest, RemovingACornerDropsItsTriangles)
{
    auto quad = makeMesh(4, {{0, 1, 2}, {0, 2, 3}});
    quad->removePoints(indexList({0, 1, 2}));
    EXPECT_EQ(quad->storedCount(), 3u);
    EXPECT_EQ(quad->triangles(), std::vector<Triangle>({{0, 1, 2}}));
    EXPECT_EQ(quad->history(), HolmvarenCloud::History({HolmvarenCloud::HistoryEntry(0, 3)}));

    auto other = makeMesh(4, {{0, 1, 2}, {0, 2, 3}});
    other->removePoints(indexList({1, 2, 3}));
    EXPECT_EQ(other->storedCount(), 0u);
    EXPECT_TRUE(other->triangles().empty());
}

TEST(HolmvarenMeshTest, UnusedPointsGoAndHolesFillFromTheTop)
{
    auto mesh = makeMesh(8, {{0, 1, 7}, {2, 3, 4}, {6, 7, 3}});
    mesh->removePoints(indexList({0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(mesh->storedCount(), 7u);
    EXPECT_EQ(mesh->triangles(), std::vector<Triangle>({{0, 1, 5}, {2, 3, 4}, {6, 5, 3}}));
    EXPECT_EQ(mesh->point(5).x, 7.0f);
}

TEST(HolmvarenMeshTest, TextureListsAndUvsAreRenumbered)
{
    auto mesh = makeMesh(5, {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}});
    mesh->triangleUvIds() = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
    for (int i = 0; i < 9; ++i)
        mesh->uvPositions().push_back(HolmvarenMesh::UvPosition{float(i), 0.0f});
    mesh->textures().resize(2);
    mesh->texture(0).triangles = {0, 1, 2};
    mesh->texture(1).triangles = {1};
    // Point 3 goes, so triangles 1 and 2 go.
    mesh->removePoints(indexList({0, 1, 2, 4}));
    EXPECT_EQ(mesh->triangles(), std::vector<Triangle>({{0, 1, 2}}));
    EXPECT_EQ(mesh->texture(0).triangles, std::vector<std::uint64_t>({0}));
    EXPECT_TRUE(mesh->texture(1).triangles.empty());
    EXPECT_EQ(mesh->textures().size(), 2u);
    EXPECT_EQ(mesh->uvPositions().size(), 3u);
    expectInvariants(*mesh);

    auto reordered = makeMesh(4, {{0, 1, 2}, {1, 2, 3}, {0, 2, 3}});
    reordered->textures().resize(1);
    reordered->texture(0).triangles = {0, 1, 2};
    reordered->removePoints(indexList({0, 2, 3}));
    EXPECT_EQ(reordered->texture(0).triangles, std::vector<std::uint64_t>({0}));
}

TEST(HolmvarenMeshTest, UvsWithoutTriplesAreDropped)
{
    auto mesh = makeMesh(3, {{0, 1, 2}});
    mesh->uvPositions().resize(4);
    mesh->removePoints(indexList({0, 1, 2}));
    EXPECT_TRUE(mesh->uvPositions().empty());
}

TEST(HolmvarenMeshTest, RandomRemovalsKeepEveryIndexInRange)
{
    std::mt19937 random(2024);
    std::uniform_int_distribution<std::uint32_t> vertex(0, 299);
    auto mesh = makeMesh(300, {});
    for (int t = 0; t < 600; ++t)
        mesh->triangles().push_back({vertex(random), vertex(random), vertex(random)});
    mesh->fillMissingTexture();
    for (int t = 0; t < 300; ++t)
        mesh->texture(0).triangles.push_back(std::uint64_t(t * 2 % 600));
    const std::vector<std::array<float, 3>> before = cornerXs(*mesh);

    for (int round = 0; round < 4; ++round) {
        auto kept = std::make_shared<IndexList>();
        for (std::size_t i = 0; i < mesh->storedCount(); ++i) {
            if (random() % 5 != 0)
                kept->push_back(i);
        }
        std::set<float> keptXs;
        for (std::size_t i : *kept)
            keptXs.insert(mesh->point(i).x);
        const std::vector<std::array<float, 3>> corners = cornerXs(*mesh);
        std::vector<std::array<float, 3>> expected;
        for (const auto &c : corners) {
            if (keptXs.count(c[0]) && keptXs.count(c[1]) && keptXs.count(c[2]))
                expected.push_back(c);
        }
        mesh->removePoints(kept);
        expectInvariants(*mesh);
        EXPECT_EQ(cornerXs(*mesh), expected);
    }
    EXPECT_FALSE(mesh->undo());
    EXPECT_FALSE(mesh->redo());
    EXPECT_LT(mesh->triangles().size(), before.size());
}

TEST(HolmvarenMeshTest, RemovalBySelectionGoesThroughTheMeshRule)
{
    auto mesh = makeMesh(4, {{0, 1, 2}, {0, 2, 3}});
    mesh->setSelectedPoints({3});
    ChangeRecorder recorder(*mesh);
    mesh->removePointsBySelection(true);
    EXPECT_EQ(recorder.changes, std::vector<int>({0x1F}));
    EXPECT_EQ(mesh->triangles().size(), 1u);
    expectInvariants(*mesh);
}

TEST(HolmvarenMeshTest, AppendOffsetsIndicesAndOrigins)
{
    auto target = makeMesh(10, {{0, 1, 2}});
    auto other = makeMesh(4, {{0, 1, 2}});
    target->append(other);
    EXPECT_EQ(target->triangles().back(), (Triangle{10, 11, 12}));
    EXPECT_EQ(target->storedCount(), 14u);
    expectInvariants(*target);

    auto empty = std::make_shared<HolmvarenMesh>();
    other->transform(HolmvarenCloud::Matrix34d::Identity(), Origin{500000.0, 5000000.0, 10.0});
    const float x = other->point(1).x;
    empty->append(other);
    EXPECT_EQ(empty->origin(), other->origin());
    EXPECT_EQ(empty->point(1).x, x);

    target->append(target);
    EXPECT_EQ(target->storedCount(), 28u);
    EXPECT_EQ(target->triangles().size(), 4u);
    expectInvariants(*target);
}

TEST(HolmvarenMeshTest, AppendFillsMissingTextures)
{
    auto textured = makeMesh(6, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {0, 4, 5}});
    textured->uvPositions() = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    textured->triangleUvIds().assign(5, UvTriple{0, 1, 2});
    textured->textures().resize(1);
    textured->texture(0).triangles = {0, 1, 2, 3, 4};

    auto plain = makeMesh(3, {{0, 1, 2}, {2, 1, 0}});
    textured->append(plain);
    ASSERT_EQ(textured->textures().size(), 2u);
    EXPECT_EQ(textured->texture(1).triangles, std::vector<std::uint64_t>({5, 6}));
    ASSERT_EQ(textured->uvPositions().size(), 4u);
    EXPECT_EQ(textured->uvPosition(3).u, 0.5f);
    EXPECT_EQ(textured->uvPosition(3).v, 0.5f);
    EXPECT_EQ(textured->triangleUvId(6), (UvTriple{3, 3, 3}));
    expectInvariants(*textured);

    auto plainFirst = makeMesh(3, {{0, 1, 2}});
    plainFirst->append(textured);
    ASSERT_EQ(plainFirst->textures().size(), 3u);
    EXPECT_EQ(plainFirst->texture(0).triangles, std::vector<std::uint64_t>({0}));
    EXPECT_EQ(plainFirst->texture(1).triangles, std::vector<std::uint64_t>({1, 2, 3, 4, 5}));
    EXPECT_EQ(plainFirst->triangleUvId(1), (UvTriple{1, 2, 3}));
    expectInvariants(*plainFirst);

    const std::size_t uvs = plainFirst->uvPositions().size();
    plainFirst->fillMissingTexture();
    EXPECT_EQ(plainFirst->uvPositions().size(), uvs);
    EXPECT_EQ(plainFirst->textures().size(), 3u);
}

TEST(HolmvarenMeshTest, ClearTexturesEmitsInOrder)
{
    auto mesh = makeMesh(3, {{0, 1, 2}});
    mesh->fillMissingTexture();
    std::vector<std::string> events;
    QObject::connect(mesh.get(), &HolmvarenMesh::texturesChanged, [&]() { events.push_back("textures"); });
    QObject::connect(mesh.get(), &HolmvarenCloud::cloudModelChanged,
                     [&](HolmvarenCloud::ChangeTypes change) { events.push_back(std::to_string(int(change))); });
    mesh->clearTextures();
    EXPECT_EQ(events, std::vector<std::string>({"textures", "31"}));
    EXPECT_FALSE(mesh->hasTextures());
    EXPECT_TRUE(mesh->uvPositions().empty());
    EXPECT_TRUE(mesh->triangleUvIds().empty());
}

TEST(HolmvarenMeshTest, MergeNamesAndOrigins)
{
    EXPECT_THROW(
        {
            try {
                HolmvarenMesh::merge({});
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), "Error merging Meshes");
                throw;
            }
        },
        std::runtime_error);

    auto north = makeMesh(3, {{0, 1, 2}});
    north->name = "North";
    auto south = makeMesh(3, {{0, 1, 2}});
    south->name = "South";
    auto east = makeMesh(3, {{0, 1, 2}});
    east->name = "East";
    const auto merged = HolmvarenMesh::merge({north, south, east});
    EXPECT_EQ(merged->name, "North + South + East");
    EXPECT_EQ(merged->triangles().back(), (Triangle{6, 7, 8}));
    EXPECT_TRUE(merged->isModified());

    auto blanks = makeMesh(0, {});
    blanks->name = "  ";
    EXPECT_EQ(HolmvarenMesh::merge({north, blanks})->name, "North  ");
    auto unnamed = makeMesh(0, {});
    EXPECT_EQ(HolmvarenMesh::merge({unnamed, south})->name, "South");
}

TEST(HolmvarenMeshTest, NameHookEmitsChangeName)
{
    HolmvarenMesh mesh;
    ChangeRecorder recorder(mesh);
    mesh.name = "renamed";
    mesh.notifyNameChanged();
    EXPECT_EQ(recorder.changes, std::vector<int>({0x10}));
    QObject *object = &mesh;
    EXPECT_EQ(qobject_cast<HolmvarenRenderedObject *>(object), static_cast<HolmvarenRenderedObject *>(&mesh));
}

TEST(HolmvarenMeshTest, SelectionHelpers)
{
    auto mesh = makeMesh(5, {{0, 1, 2}});
    mesh->point(4).setSelected(true);
    mesh->setSelectedPoints({1, 3});
    EXPECT_EQ(mesh->selectedPointIndices(), std::set<std::uint32_t>({1, 3}));
    EXPECT_THROW(mesh->setSelectedPoints({0, 5}), std::out_of_range);
}

TEST(HolmvarenMeshTest, TriangleNormalIsTheStlNormal)
{
    const Eigen::Vector3f n = HolmvarenMesh::triangleNormal(makePoint(0, 0, 0), makePoint(1, 0, 0), makePoint(0, 1, 0));
    EXPECT_EQ(n, Eigen::Vector3f(0.0f, 0.0f, -1.0f));
    const PointXYZRGBL p = makePoint(2, 3, 4);
    EXPECT_EQ(HolmvarenMesh::triangleNormal(p, p, p), Eigen::Vector3f::Zero());
}

TEST(HolmvarenMeshTest, ClearDropsTriangles)
{
    auto mesh = makeMesh(3, {{0, 1, 2}});
    mesh->fillMissingTexture();
    mesh->clear();
    EXPECT_EQ(mesh->storedCount(), 0u);
    EXPECT_TRUE(mesh->triangles().empty());
    EXPECT_FALSE(mesh->hasTextures());
}

TEST(HolmvarenMeshTest, TextureRecordsOwnAndCloneTheirImages)
{
    const HolmvarenMesh::Texture fresh;
    ASSERT_NE(fresh.image, nullptr);
    EXPECT_NE(dynamic_cast<const CompressedRgbaImageContainer *>(fresh.image.get()), nullptr);
    EXPECT_TRUE(fresh.image->isNull());

    auto mesh = makeMesh(3, {{0, 1, 2}});
    mesh->fillMissingTexture();
    ASSERT_EQ(mesh->textures().size(), 1u);
    const AbstractImageContainer &pixel = *mesh->texture(0).image;
    EXPECT_EQ(pixel.width(), 1);
    EXPECT_EQ(pixel.height(), 1);
    EXPECT_TRUE(pixel.hasAlphaChannel());
    EXPECT_EQ(pixel.image().pixelColor(0, 0).alpha(), 0);

    const HolmvarenMesh::Texture copy = mesh->texture(0);
    ASSERT_NE(copy.image, nullptr);
    EXPECT_NE(copy.image.get(), mesh->texture(0).image.get());
    EXPECT_EQ(copy.image->image().pixelColor(0, 0).alpha(), 0);

    auto target = makeMesh(3, {{0, 1, 2}});
    target->append(mesh);
    ASSERT_EQ(target->textures().size(), 2u);
    EXPECT_NE(target->texture(1).image.get(), mesh->texture(0).image.get());
    EXPECT_EQ(target->texture(1).image->width(), 1);
}
