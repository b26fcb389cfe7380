// The Poisson adapter's pieces without the solver: point source, input
// stream, parameter set, result mesh and the entry's option handling.
#include "mesh/PoissonInputStream.h"
#include "mesh/PoissonPointSource.h"
#include "mesh/PoissonRecons.h"
#include "mesh/PoissonResultMesh.h"
#include "model/HolmvarenPointCloud.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace poisson;

namespace {

// A cloud whose point i has x = i and the class codes[i]; the last
// `removed` points are moved behind the live range.
HolmvarenPointCloud::Ptr codedCloud(const std::vector<int> &codes, std::size_t removed)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    for (std::size_t i = 0; i < codes.size(); ++i) {
        PointXYZRGBL p;
        p.x = float(i);
        p.setCode(std::uint8_t(codes[i]));
        cloud->addPoint(p, false);
    }
    cloud->resetHistory();
    if (removed > 0) {
        auto kept = std::make_shared<HolmvarenCloud::IndexList>();
        for (std::size_t i = 0; i + removed < codes.size(); ++i)
            kept->push_back(i);
        cloud->removePoints(kept);
    }
    return cloud;
}

PointClassPredicate predicateFor(const std::optional<std::set<HolmvarenPointCloud::Code>> &classes)
{
    PointClassSelection selection;
    selection.enabled = classes.has_value();
    if (classes)
        selection.codes = *classes;
    return PointClassPredicate::fromSelection(selection);
}

// The x of every point of one full pass.
std::vector<float> onePass(PointCloudInterface &source)
{
    std::vector<float> xs;
    while (source.hasNext()) {
        float x, y, z;
        source.next()->position(x, y, z);
        xs.push_back(x);
    }
    return xs;
}

// A source of n points (x = i, normal (0, 0, i + 1), colour (i, 2i, 3i))
// that counts its deletions.
class CountingSource : public PointCloudInterface
{
public:
    class Point : public ReadPointInterface
    {
    public:
        float i = 0.0f;
        void position(float &x, float &y, float &z) override { x = i, y = 0.0f, z = 0.0f; }
        void color(float &r, float &g, float &b) override { r = i, g = 2 * i, b = 3 * i; }
        void normal(float &x, float &y, float &z) override { x = 0.0f, y = 0.0f, z = i + 1.0f; }
        void value(float &v) override { v = 0.0f; }
    };

    CountingSource(int n, int *deletions) : mCount(n), mDeletions(deletions) {}
    ~CountingSource() override { ++*mDeletions; }
    void reset() override { mNext = 0; }
    bool hasNext() override { return mNext < mCount; }
    ReadPointInterface *next() override
    {
        mPoint.i = float(mNext++);
        return &mPoint;
    }
    std::size_t size() override { return std::size_t(mCount); }
    bool hasNormals() override { return true; }
    bool hasColors() override { return true; }

private:
    int mCount;
    int mNext = 0;
    int *mDeletions;
    Point mPoint;
};

} // namespace

TEST(PoissonPointSource, DeliversAcceptedLivePointsInOrderOnEveryPass)
{
    using Classes = std::optional<std::set<HolmvarenPointCloud::Code>>;
    struct Case
    {
        const char *name;
        std::vector<int> codes;
        std::size_t removed;
        Classes classes;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {"empty cloud", {}, 0, std::nullopt, {}},
        {"one point", {5}, 0, std::nullopt, {0}},
        {"accepted at both ends", {2, 7, 7, 2}, 0, Classes{{2}}, {0, 3}},
        {"class set matching nothing", {1, 2, 3}, 0, Classes{{9}}, {}},
        {"present but empty class set", {1, 2, 3}, 0, Classes{std::set<HolmvarenPointCloud::Code>{}}, {}},
        {"points past the live range", {2, 7, 2, 2, 2}, 2, Classes{{2}}, {0, 2}},
        {"all classes", {0, 255, 64}, 0, std::nullopt, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HolmvarenPointCloud::Ptr cloud = codedCloud(c.codes, c.removed);
        const CloudView view(*cloud, predicateFor(c.classes));
        CloudPointSource source(view, true);
        EXPECT_EQ(source.size(), c.expected.size());
        EXPECT_EQ(onePass(source), c.expected);
        EXPECT_FALSE(source.hasNext());
        source.reset();
        EXPECT_EQ(onePass(source), c.expected);
    }
}

TEST(PoissonPointSource, ReadsRecordFieldsUnchanged)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    PointXYZRGBL p;
    p.x = 1.5f, p.y = -2.0f, p.z = 3.25f;
    p.red = 255, p.green = 0, p.blue = 7;
    p.normalX = 0.0f, p.normalY = 3.0f, p.normalZ = -4.0f;
    p.scale = 0.125f;
    cloud->addPoint(p, true);
    cloud->setHasNormals(true);
    const CloudView view(*cloud, predicateFor(std::nullopt));
    CloudPointSource source(view, cloud->hasNormals());
    EXPECT_TRUE(source.hasNormals());
    EXPECT_TRUE(source.hasColors());
    ReadPointInterface *point = source.next();
    float a, b, c, v;
    point->position(a, b, c);
    EXPECT_EQ(std::vector<float>({a, b, c}), std::vector<float>({1.5f, -2.0f, 3.25f}));
    point->color(a, b, c);
    EXPECT_EQ(std::vector<float>({a, b, c}), std::vector<float>({255.0f, 0.0f, 7.0f}));
    point->normal(a, b, c);
    EXPECT_EQ(std::vector<float>({a, b, c}), std::vector<float>({0.0f, 3.0f, -4.0f}));
    point->value(v);
    EXPECT_EQ(v, 0.125f);
}

TEST(PoissonInputStream, ReadsPassesAndBatches)
{
    int deletions = 0;
    {
        WrappedStreamWithData stream(new CountingSource(4, &deletions), true);
        StreamPoint points[10];
        PointStreamData data[10];
        for (StreamPoint &p : points)
            p = {-1.0f, -1.0f, -1.0f};
        EXPECT_EQ(stream.nextPoints(points, data, 10), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(points[i][0], float(i));
            EXPECT_EQ(data[i].normal[2], i + 1.0f);
            EXPECT_EQ(data[i].color[2], 3.0f * i);
        }
        for (int i = 4; i < 10; ++i)
            EXPECT_EQ(points[i][0], -1.0f) << "element " << i << " was written";
        EXPECT_EQ(stream.nextPoints(points, 10), 0);
        stream.reset();
        EXPECT_EQ(stream.nextPoints(points, 10), 4);
        EXPECT_EQ(points[3][0], 3.0f);
    }
    EXPECT_EQ(deletions, 1);

    WrappedStreamWithData normalsOnly(new CountingSource(2, &deletions), false);
    StreamPoint point{};
    PointStreamData data;
    data.color = {9.0f, 9.0f, 9.0f};
    ASSERT_TRUE(normalsOnly.nextPoint(point, data));
    ASSERT_TRUE(normalsOnly.nextPoint(point, data));
    EXPECT_EQ(data.normal[2], 2.0f);
    EXPECT_EQ(data.color, (std::array<float, 3>{9.0f, 9.0f, 9.0f}));
    EXPECT_FALSE(normalsOnly.nextPoint(point, data));

    WrappedStreamWithData none(nullptr, true);
    EXPECT_FALSE(none.nextPoint(point));
    EXPECT_EQ(none.nextPoints(&point, &data, 1), 0);
    none.reset();
}

TEST(PoissonParameters, DefaultsAndMarks)
{
    PoissonRecons handle;
    const PoissonReconsPrivate &p = handle.parameters();
    EXPECT_EQ(p.depth.value, 8);
    EXPECT_FALSE(p.depth.set);
    EXPECT_EQ(p.bType.value, 3);
    EXPECT_FALSE(p.bType.set);
    EXPECT_EQ(p.pointWeight.value, 0.0f);
    EXPECT_FALSE(p.pointWeight.set);
    EXPECT_EQ(p.kernelDepth.value, 0);
    EXPECT_FALSE(p.kernelDepth.set);
    EXPECT_EQ(p.threads.value, int(std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_GE(p.threads.value, 1);
    EXPECT_EQ(p.schedule.value, 1);
    EXPECT_EQ(p.chunkSize.value, 128);
    EXPECT_EQ(p.scale.value, 1.1f);
    EXPECT_EQ(p.degree.name, "degree");

    handle.setDepth(6);
    handle.setBoundaryType(3);
    EXPECT_TRUE(p.depth.set);
    EXPECT_TRUE(p.bType.set);
    EXPECT_EQ(handle.depth(), 6);
    EXPECT_EQ(handle.boundaryType(), 3);
}

TEST(PoissonRecons, RunFillsOptionsAndRefusesEmptyInput)
{
    int deletions = 0;
    PoissonRecons handle;
    EXPECT_THROW(handle.run(nullptr), std::invalid_argument);
    try {
        handle.run(new CountingSource(0, &deletions));
        FAIL() << "an empty source was reconstructed";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "No oriented points to reconstruct");
    }
    EXPECT_EQ(deletions, 1);
    const PoissonReconsPrivate &p = handle.parameters();
    EXPECT_EQ(p.pointWeight.value, 2.0f);
    EXPECT_FALSE(p.pointWeight.set);
    EXPECT_TRUE(p.out.set);
    EXPECT_TRUE(p.density.set);
    EXPECT_TRUE(p.normals.set);
    EXPECT_TRUE(p.colors.set);
}

TEST(PoissonRecons, BaseDepthIsLoweredToFullDepthWarningOnlyWhenGiven)
{
    for (bool given : {true, false}) {
        SCOPED_TRACE(given ? "given" : "not given");
        int deletions = 0;
        PoissonRecons handle;
        handle.parameters().baseDepth.value = 7;
        handle.parameters().baseDepth.set = given;
        testing::internal::CaptureStderr();
        // The solver has base depth 0 built in, so the lowered 5 is refused.
        EXPECT_THROW(handle.run(new CountingSource(3, &deletions)), std::invalid_argument);
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(handle.parameters().baseDepth.value, 5);
        EXPECT_EQ(warnings.find("Base depth must be smaller than full depth: 7 <= 5") != std::string::npos, given)
            << warnings;
        EXPECT_EQ(deletions, 1);
    }
}

TEST(PoissonRecons, RefusesEachFixedOptionByName)
{
    using Change = std::function<void(PoissonReconsPrivate &)>;
    const std::vector<std::pair<std::string, Change>> cases = {
        {"width", [](PoissonReconsPrivate &p) { p.width.value = 0.01f; }},
        {"degree", [](PoissonReconsPrivate &p) { p.degree.value = 2; }},
        {"bType", [](PoissonReconsPrivate &p) { p.bType.value = 2; }},
        {"data", [](PoissonReconsPrivate &p) { p.data.value = 1.0f; }},
        {"samplesPerNode", [](PoissonReconsPrivate &p) { p.samplesPerNode.value = 3.0f; }},
        {"pointWeight", [](PoissonReconsPrivate &p) { p.pointWeight.set = true; }},
        {"iters", [](PoissonReconsPrivate &p) { p.iters.value = 9; }},
        {"fullDepth", [](PoissonReconsPrivate &p) { p.fullDepth.value = 6; }},
        {"baseDepth", [](PoissonReconsPrivate &p) { p.baseDepth.value = 1; }},
        {"baseVCycles", [](PoissonReconsPrivate &p) { p.baseVCycles.value = 2; }},
        {"cgAccuracy", [](PoissonReconsPrivate &p) { p.cgAccuracy.value = 0.01f; }},
        {"confidence", [](PoissonReconsPrivate &p) { p.confidence.value = 1.0f; }},
        {"confidenceBias", [](PoissonReconsPrivate &p) { p.confidenceBias.value = 1.0f; }},
        {"kernelDepth",
         [](PoissonReconsPrivate &p) {
             p.kernelDepth.value = 7;
             p.kernelDepth.set = true;
         }},
        {"exact", [](PoissonReconsPrivate &p) { p.exact.set = true; }},
        {"primalGrid", [](PoissonReconsPrivate &p) { p.primalGrid.set = true; }},
        {"showResidual", [](PoissonReconsPrivate &p) { p.showResidual.set = true; }},
        {"polygonMesh", [](PoissonReconsPrivate &p) { p.polygonMesh.set = true; }},
        {"xForm", [](PoissonReconsPrivate &p) { p.xForm.set = true; }},
        {"tree", [](PoissonReconsPrivate &p) { p.tree.set = true; }},
        {"grid", [](PoissonReconsPrivate &p) { p.grid.set = true; }},
    };
    for (const auto &[name, change] : cases) {
        SCOPED_TRACE(name);
        int deletions = 0;
        PoissonRecons handle;
        change(handle.parameters());
        try {
            delete handle.run(new CountingSource(3, &deletions));
            ADD_FAILURE() << "the changed option was accepted";
        } catch (const std::invalid_argument &e) {
            EXPECT_NE(std::string(e.what()).find('"' + name + '"'), std::string::npos) << e.what();
        }
        EXPECT_EQ(deletions, 1);
    }

    // Options the solver honours or ignores, and the unset fixed ones at
    // their values, pass the check: the empty source then stops the run.
    PoissonRecons accepted;
    PoissonReconsPrivate &p = accepted.parameters();
    p.kernelDepth.value = 6;
    p.kernelDepth.set = true;
    p.pointWeight.value = 2.0f;
    p.pointWeight.set = true;
    p.tempDir.set = p.inCore.set = p.nonManifold.set = p.linearFit.set = true;
    p.scale.value = 1.3f;
    p.parallel.value = 2;
    int deletions = 0;
    EXPECT_THROW(accepted.run(new CountingSource(0, &deletions)), std::runtime_error);
    EXPECT_EQ(deletions, 1);
}

TEST(PoissonResultMesh, WalksVerticesAndPolygonsAndRestarts)
{
    CoredMeshData data;
    data.points = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 0, 0}};
    data.normals = {{0, 0, 2}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    data.colors = {{255, 0, 7}, {300, -2, 1}, {1, 1, 1}, {0, 0, 0}};
    data.densities = {5.5, 6.5, 7.5, 8.5};
    data.triangles = {{0, 1, 2}, {1, 3, 2}};
    VertexTransform transform;
    transform.position[12] = 10.0f; // translation column
    transform.normal = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    WrappedCoredMesh mesh(data, transform);
    ASSERT_EQ(mesh.vertexCount(), 4u);
    ASSERT_EQ(mesh.polygonCount(), 2u);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        std::vector<std::array<float, 10>> vertices;
        while (mesh.hasNextVertex()) {
            ReadPointInterface *v = mesh.nextVertex();
            std::array<float, 10> a;
            v->position(a[0], a[1], a[2]);
            v->normal(a[3], a[4], a[5]);
            v->color(a[6], a[7], a[8]);
            v->value(a[9]);
            vertices.push_back(a);
        }
        ASSERT_EQ(vertices.size(), 4u);
        EXPECT_EQ(vertices[0], (std::array<float, 10>{11, 2, 3, 0, 0, 4, 255, 0, 7, 5.5f}));
        // Colours pass through unclamped.
        EXPECT_EQ(vertices[1], (std::array<float, 10>{14, 5, 6, 0, 2, 0, 300, -2, 1, 6.5f}));
        std::vector<std::size_t> indices;
        while (mesh.hasNextPolygon())
            mesh.nextPolygon(indices);
        EXPECT_EQ(indices, (std::vector<std::size_t>{0, 1, 2, 1, 3, 2}));
        mesh.resetIterator();
    }

    // Attributes the result lacks read as zero.
    CoredMeshData bare;
    bare.points = {{1, 1, 1}};
    WrappedCoredMesh plain(bare, VertexTransform());
    float n[3] = {9, 9, 9}, v = 9;
    ReadPointInterface *vertex = plain.nextVertex();
    vertex->normal(n[0], n[1], n[2]);
    vertex->value(v);
    EXPECT_EQ(std::vector<float>(n, n + 3), std::vector<float>({0, 0, 0}));
    EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(plain.hasNextVertex());
    EXPECT_FALSE(plain.hasNextPolygon());

    WrappedCoredMesh empty{CoredMeshData(), VertexTransform()};
    EXPECT_FALSE(empty.hasNextVertex());
    EXPECT_FALSE(empty.hasNextPolygon());

    CoredMeshData mismatched;
    mismatched.points = {{0, 0, 0}, {1, 1, 1}};
    mismatched.densities = {1.0};
    EXPECT_THROW(WrappedCoredMesh(mismatched, VertexTransform()), std::invalid_argument);
}
