#include "camera/UncompressedImageContainer.h"
#include "model/HolmvarenDOF.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "tests/js/ScriptRunner.h"
#include "tests/model/CloudTestSupport.h"

#include <cmath>

#include <QImage>

#include <gtest/gtest.h>

using korvenda::test::quoted;
using korvenda::test::ScriptRunner;
using korvenda::test::kTryIt;

namespace {

// A 10 x 10 grid of points at world (100 + i + 0.5, 200 + j + 0.5).
HolmvarenPointCloud::Ptr gridCloud()
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->name = QStringLiteral("grid");
    cloud->setOrigin(Origin{100.0, 200.0, 0.0});
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i)
            cloud->addPoint(korvenda::test::makePoint(float(i + 0.5), float(j + 0.5)), false);
    cloud->resetHistory();
    return cloud;
}

// Two triangles covering world x 100..110, y 200..210.
HolmvarenMesh::Ptr squareMesh()
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    mesh->name = QStringLiteral("square");
    mesh->setOrigin(Origin{100.0, 200.0, 0.0});
    for (const auto &[x, y] : {std::pair{0, 0}, {10, 0}, {10, 10}, {0, 10}})
        mesh->addPoint(korvenda::test::makePoint(float(x), float(y), 1.0f), false);
    mesh->triangles() = {{0, 1, 2}, {0, 2, 3}};
    mesh->resetHistory();
    return mesh;
}

// 20 x 20 opaque pixels of 0.5 m over world x 100..110, y 200..210.
HolmvarenDOF::Ptr squareOrthophoto()
{
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 255));
    std::vector<HolmvarenDOF::Subimage> tiles;
    tiles.emplace_back(UncompressedImageContainer(image), QPoint(0, 0), nullptr, nullptr);
    OrthophotoWorldInfo info;
    info.scale = {0.5, -0.5};
    info.position = {100.25, 209.75};
    return std::make_shared<HolmvarenDOF>(std::move(tiles), info, QStringLiteral("ortho"));
}

const QString kPrelude = kTryIt + QStringLiteral(
    "function P(points) { return Polygon(points.map(function (p) { return Vector2(p[0], p[1]); })); }\n"
    "var outer = P([[102, 202], [108, 202], [108, 208], [102, 208]]);\n"
    "var closed = P([[102, 202], [108, 202], [108, 208], [102, 208], [102, 202]]);\n"
    "var inner = P([[104, 204], [106, 204], [106, 206], [104, 206]]);\n"
    "var far = P([[0, 0], [1, 0], [1, 1]]);\n"
    "function report(c) { return c === undefined ? 'undefined' : c.name + ' ' + c.size; }\n");

struct ClipCase
{
    const char *boundary;
    // What clip gives for the cloud, the mesh and the orthophoto.
    QStringList expected;
};

TEST(ScriptClip, CutsCloudsMeshesAndOrthophotos)
{
    const ClipCase cases[] = {
        // 36 points; each triangle keeps one piece; 12 x 12 pixels.
        {"outer", {"ok grid 36", "ok square 2", "ok ortho 12x12"}},
        {"closed", {"ok grid 36", "ok square 2", "ok ortho 12x12"}},
        // The hole's diagonal lies on the triangles' shared side: each keeps a
        // hexagon of four triangles; the window keeps its size, the hole is transparent.
        {"[outer, inner]", {"ok grid 32", "ok square 8", "ok ortho 12x12"}},
        {"[]", {"ok undefined", "ok undefined", "ok undefined"}},
        {"[far]", {"ok undefined", "ok undefined", "ok undefined"}},
        {"[outer, 3]",
         {"TypeError: Element in 'boundary' is not a 'Polygon'", "TypeError: Element in 'boundary' is not a 'Polygon'",
          "TypeError: Element in 'boundary' is not a 'Polygon'"}},
        {"3",
         {"TypeError: 'boundary' is not a 'Polygon'", "TypeError: 'boundary' is not a 'Polygon'",
          "TypeError: 'boundary' is not a 'Polygon'"}},
    };
    for (const ClipCase &c : cases) {
        SCOPED_TRACE(c.boundary);
        ScriptRunner runner;
        runner.project()->addPointCloud(gridCloud());
        runner.project()->addMesh(squareMesh());
        runner.project()->addDof(squareOrthophoto());
        const QStringList logged = runner.logged(
            kPrelude
            + QStringLiteral("tryIt(function () { return report(project.pointClouds[0].clip(%1)) });"
                             "tryIt(function () { return report(project.meshes[0].clip(%1)) });"
                             "tryIt(function () { var c = project.orthophotos[0].clip(%1);"
                             "  return c === undefined ? 'undefined' : c.name + ' ' + c.size.width + 'x' + c.size.height });")
                  .arg(QString::fromLatin1(c.boundary)));
        EXPECT_EQ(logged, c.expected);
        const bool added = c.expected[0].startsWith("ok grid");
        EXPECT_EQ(runner.project()->pointClouds().size(), added ? 2u : 1u);
        EXPECT_EQ(runner.project()->meshes().size(), added ? 2u : 1u);
        EXPECT_EQ(runner.project()->dofs().size(), added ? 2u : 1u);
        if (added) {
            const auto &clip = runner.project()->dofs().back();
            const int ringPixels = c.boundary[0] == '[' ? 16 : 0;
            int opaque = 0;
            for (const auto &tile : clip->subimages()) {
                const QImage image = tile.container->image();
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        opaque += qAlpha(image.pixel(x, y)) != 0;
            }
            EXPECT_EQ(opaque, 144 - ringPixels);
        }
    }
}

// The real cloud cut by a 50-corner star: exactly the points an even-odd
// test finds in our LAS export, up to the points within the export's
// rounding of a side.
TEST(ScriptClip, CutsTheRealCloudLikeAnEvenOddTest)
{
    KORVENDA_SHARED_DATA_OR_SKIP(laz, "photos/brighton_beach/model.laz");
    const QString python = korvenda::test::pythonWithModules({"numpy"});
    if (python.isEmpty())
        GTEST_SKIP() << "python3-numpy is not installed";
    ScriptRunner runner;
    const QString las = runner.dir().filePath("model.las");
    ASSERT_EQ(runner.logged(QStringLiteral("var pc = project.loadPointCloud(%1); console.log(pc.save(%2));")
                                .arg(quoted(laz), quoted(las))),
              QStringList{"true"});
    const auto cloud = runner.project()->pointClouds().front();
    Eigen::Vector3d min, max;
    cloud->boundingBox(min, max);
    const double cx = cloud->origin().x + (min.x() + max.x()) / 2, cy = cloud->origin().y + (min.y() + max.y()) / 2;
    const double rx = (max.x() - min.x()) / 2, ry = (max.y() - min.y()) / 2;
    QStringList vertices;
    QByteArray table;
    for (int k = 0; k < 50; ++k) {
        const double angle = 2 * M_PI * k / 50, scale = k % 2 ? 0.35 : 0.8;
        const double x = cx + scale * rx * std::cos(angle), y = cy + scale * ry * std::sin(angle);
        vertices << QString("Vector2(%1, %2)").arg(x, 0, 'g', 17).arg(y, 0, 'g', 17);
        table += QByteArray::number(x, 'g', 17) + ' ' + QByteArray::number(y, 'g', 17) + '\n';
    }
    korvenda::test::writeFile(runner.dir().filePath("polygon.txt"), table);
    const QStringList cut = runner.logged(
        QStringLiteral("console.log(project.pointClouds[0].clip(Polygon([%1])).size);").arg(vertices.join(',')));
    ASSERT_EQ(cut.size(), 1);
    const long long ours = cut[0].toLongLong();

    const QString script = R"(import struct, sys, numpy as np
d = open(sys.argv[1], 'rb').read()
offset, = struct.unpack_from('<I', d, 96)
length, count = struct.unpack_from('<HI', d, 105)
if count == 0:
    count, = struct.unpack_from('<Q', d, 247)
sx, sy, sz, ox, oy, oz = struct.unpack_from('<6d', d, 131)
rec = np.frombuffer(d, dtype=np.uint8, count=count * length, offset=offset).reshape(count, length)
X = rec[:, 0:4].copy().view('<i4').ravel() * sx + ox
Y = rec[:, 4:8].copy().view('<i4').ravel() * sy + oy
poly = np.loadtxt(sys.argv[2])
inside = np.zeros(count, bool)
near = np.zeros(count, bool)
tolerance = max(sx, sy) + 1e-6
for i in range(len(poly)):
    (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % len(poly)]
    crosses = (y1 > Y) != (y2 > Y)
    with np.errstate(divide='ignore', invalid='ignore'):
        xi = x1 + (Y - y1) * (x2 - x1) / (y2 - y1)
    inside ^= crosses & (X < xi)
    dx, dy = x2 - x1, y2 - y1
    t = np.clip(((X - x1) * dx + (Y - y1) * dy) / (dx * dx + dy * dy), 0, 1)
    near |= np.hypot(X - (x1 + t * dx), Y - (y1 + t * dy)) <= tolerance
print(int(inside.sum()), int(near.sum()))
)";
    QByteArray out, err;
    ASSERT_EQ(korvenda::test::runTool(python, {"-c", script, las, runner.dir().filePath("polygon.txt")}, &out, &err),
              0)
        << err.toStdString();
    const QList<QByteArray> numbers = out.trimmed().split(' ');
    ASSERT_EQ(numbers.size(), 2);
    const long long peer = numbers[0].toLongLong(), near = numbers[1].toLongLong();
    EXPECT_GT(peer, 1000);
    EXPECT_LE(std::llabs(ours - peer), near) << "ours " << ours << ", numpy " << peer;
}

} // namespace
