#include "io/formats/LASLoadSaveFormat.h"
#include "io/las/LasReader.h"

#include "tests/common/TestHelpers.h"
#include "tests/io/formats/FormatTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;
using Cloud = HolmvarenPointCloud;

const QString PeersDir = QStringLiteral(KORVENDA_SOURCE_DIR "/tests/peers");

// Skips unless node and the locked peer modules (scripts/setup runs npm ci) are there.
#define NODE_PEER_OR_SKIP(node)                                                                                     \
    KORVENDA_TOOL_OR_SKIP(node, "node");                                                                            \
    if (!QFileInfo::exists(PeersDir + "/node_modules/@loaders.gl/las/package.json"))                               \
    GTEST_SKIP() << "Node peer modules missing: run npm ci in tests/peers (scripts/setup does)"

// What tests/peers/las-info.js prints; empty when the peer cannot read the file.
QJsonObject peerInfo(const QString &node, const QString &file)
{
    QByteArray out;
    QByteArray err;
    if (runTool(node, {PeersDir + "/las-info.js", file}, &out, &err) != 0)
        return {};
    return QJsonDocument::fromJson(out).object();
}

std::uint32_t fnv(const std::int32_t (&words)[7])
{
    std::uint32_t h = 0x811c9dc5u;
    for (std::int32_t w : words) {
        for (int k = 0; k < 4; ++k) {
            h ^= (static_cast<std::uint32_t>(w) >> (8 * k)) & 0xffu;
            h *= 0x01000193u;
        }
    }
    return h;
}

struct Summary
{
    double min[3] = {INFINITY, INFINITY, INFINITY};
    double max[3] = {-INFINITY, -INFINITY, -INFINITY};
    std::uint32_t hash = 0;
};

// The peer's summary of a cloud loaded by us from path: bounds from the
// cloud; X, Y and Z integers of the hash from our reading of the records (the
// cloud's float offsets cannot hold steps of 1e-7 degrees), classes and
// colours from the cloud.
Summary summarise(const Cloud &cloud, const QString &path)
{
    Summary s;
    las::Reader reader(path.toStdString());
    const bool rgb = reader.header().hasRgb();
    const Origin &o = cloud.origin();
    las::Point raw;
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        const PointXYZRGBL &p = cloud.point(i);
        const double v[3] = {o.x + double(p.x), o.y + double(p.y), o.z + double(p.z)};
        for (int a = 0; a < 3; ++a) {
            s.min[a] = std::min(s.min[a], v[a]);
            s.max[a] = std::max(s.max[a], v[a]);
        }
        if (!reader.next(raw))
            break;
        const std::int32_t words[7] = {raw.x,          raw.y,
                                       raw.z,          p.code(),
                                       rgb ? p.red : 0, rgb ? p.green : 0,
                                       rgb ? p.blue : 0};
        s.hash += fnv(words);
    }
    return s;
}

void expectSame(const QJsonObject &peer, const Cloud &cloud, const QString &path)
{
    ASSERT_FALSE(peer.isEmpty());
    las::Reader reader(path.toStdString());
    const las::Header &header = reader.header();
    EXPECT_EQ(peer["count"].toInt(), int(cloud.size()));
    EXPECT_EQ(peer["format"].toInt(), header.pointFormat);
    const Summary ours = summarise(cloud, path);
    for (int a = 0; a < 3; ++a) {
        // Half a step of the file, plus the float offsets of the cloud.
        const double slack = header.scale[a] / 2 + 1e-7 * (std::abs(ours.max[a] - ours.min[a]) + 1);
        EXPECT_NEAR(peer["min"].toArray()[a].toDouble(), ours.min[a], slack);
        EXPECT_NEAR(peer["max"].toArray()[a].toDouble(), ours.max[a], slack);
    }
    EXPECT_EQ(static_cast<std::uint32_t>(peer["hash"].toDouble()), ours.hash) << "points, classes or colours differ";
}

// Files of other writers that the peer reads (LAS 1.0-1.3, formats 0-3, LAZ).
TEST(LasPeer, OtherWritersFilesAgreeWithLoadersGl)
{
    NODE_PEER_OR_SKIP(node);
    for (const char *file :
         {"pointclouds/las/simple.las", "pointclouds/las/autzen_trim.las", "pointclouds/las/100-points.las",
          "pointclouds/las/epsg_4326.las", "pointclouds/las/mvk-thin.las", "pointclouds/las/test_utm16.las",
          "pointclouds/las/permutations/1.0_0.las", "pointclouds/las/permutations/1.1_1.las",
          "pointclouds/las/permutations/1.2_2.las", "pointclouds/las/permutations/1.2_3.las",
          "pointclouds/laspy/tests/data/simple1_1.las", "pointclouds/laspy/tests/data/vegetation_1_3.las",
          "pointclouds/laz/laz/simple.laz", "pointclouds/laspy/tests/data/plane.laz"}) {
        SCOPED_TRACE(file);
        KORVENDA_SHARED_DATA_OR_SKIP(path, file);
        auto cloud = loadWith<LASLoadSaveFormat, Cloud>(path);
        expectSame(peerInfo(node, path), *cloud, path);
    }
}

// Our LAS 1.2 and LAZ as the peer reads them.
TEST(LasPeer, OurFilesAgreeWithLoadersGl)
{
    NODE_PEER_OR_SKIP(node);
    TempDir dir;
    auto cloud = std::make_shared<Cloud>();
    cloud->setOrigin({431000, 5201000, 250});
    for (int i = 0; i < 500; ++i) {
        PointXYZRGBL p = pointAt(float(i % 37) * 1.37f, float(i / 37) * 2.11f, float(i % 11) * 0.53f,
                                 std::uint8_t(i), std::uint8_t(255 - i % 256), std::uint8_t(i * 7));
        p.setCode(std::uint8_t(i % 40));
        cloud->addPoint(p, false);
        cloud->gpsTimes().push_back(1e9 + i * 0.25);
    }
    cloud->resetHistory();
    for (const char *name : {"ours.las", "plain.las", "ours.LAZ", "plain.laz"}) {
        SCOPED_TRACE(name);
        const bool colors = QString(name).startsWith("ours");
        const QString path = dir.filePath(name);
        LASLoadSaveFormat format;
        format.colors = colors;
        LoadSaveOptions options = optionsFor(path);
        ASSERT_EQ(format.save(options, *cloud).code, 1);
        LASLoadSaveFormat reader;
        reader.colors = colors;
        auto back = std::make_shared<Cloud>();
        LoadSaveOptions readOptions = optionsFor(path);
        ASSERT_EQ(reader.load(readOptions, back).code, 1);
        back->resetHistory();
        expectSame(peerInfo(node, path), *back, path);
        las::Reader header(path.toStdString());
        // And our reading agrees with what was written, within half a step.
        double worst = 0;
        for (std::size_t i = 0; i < cloud->size(); ++i)
            worst = std::max(worst, std::abs(back->origin().x + back->point(i).x - (431000 + double(cloud->point(i).x))));
        EXPECT_LE(worst, header.header().scale[0] / 2 + 1e-6);
    }
}

} // namespace
