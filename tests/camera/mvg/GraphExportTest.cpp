#include "camera/mvg/graph/GraphExport.h"

#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <string>

using namespace mvg;
using korvenda::test::TempDir;

namespace {

// A stand-in layout program: records its arguments one per line beside itself,
// then runs the given shell body.
QString fakeRenderer(const TempDir &dir, const QString &body)
{
    const QString path = dir.filePath("fake-layout");
    korvenda::test::writeFile(path, ("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n" + body + "\n")
                                        .toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

bool exists(const std::string &path)
{
    return QFileInfo(QString::fromStdString(path)).isFile();
}

} // namespace

TEST(GraphExportTest, GraphFileKnownAnswerWithoutRenderer)
{
    TempDir dir;
    const std::string path = dir.filePath("global_relative_rotation_pose_graph").toStdString();
    graph::GraphvizRenderOptions none;
    none.program = "korvenda-no-such-layout-program";
    ASSERT_TRUE(graph::exportToGraphvizData(path, {0, 1, 2}, {{0, 1}, {1, 2}, {0, 2}}, none));
    EXPECT_EQ(korvenda::test::readFile(QString::fromStdString(path)),
              QByteArray("graph 1 {\n"
                         "node [shape=circle]\n"
                         " n1 --  n2\n"
                         " n0 --  n2\n"
                         " n0 --  n1\n"
                         "}\n"));
    EXPECT_FALSE(exists(path + ".svg"));

    // A second export replaces the file; an empty graph still has its frame.
    ASSERT_TRUE(graph::exportToGraphvizData(path, {5}, {}, none));
    EXPECT_EQ(korvenda::test::readFile(QString::fromStdString(path)), QByteArray("graph 1 {\nnode [shape=circle]\n}\n"));

    korvenda::test::writeFile(dir.filePath("plain"), "keep");
    EXPECT_FALSE(graph::exportToGraphvizData(dir.filePath("plain/g").toStdString(), {0, 1}, {{0, 1}}, none));
    EXPECT_FALSE(graph::exportToGraphvizData(dir.path().toStdString(), {0, 1}, {{0, 1}}, none));
}

TEST(GraphExportTest, RendererGetsAnArgumentListWithoutShell)
{
    TempDir dir;
    const QString renderer = fakeRenderer(dir, "echo '<svg/>' > \"$5\"");
    const std::string path = dir.filePath("view graph; $(touch pwned) 'q'").toStdString();
    graph::GraphvizRenderOptions fake;
    fake.program = renderer.toStdString();
    ASSERT_TRUE(graph::exportToGraphvizData(path, {0, 1}, {{0, 1}}, fake));
    EXPECT_EQ(korvenda::test::readFile(dir.filePath("args.txt")).toStdString(),
              "-Tsvg\n-Goverlap=scale\n-Gsplines=false\n-o\n" + path + ".svg\n" + path + "\n");
    EXPECT_TRUE(exists(path + ".svg"));
    EXPECT_FALSE(exists(dir.filePath("pwned").toStdString()));
}

TEST(GraphExportTest, RendererIsKilledAfterItsLimitAndLeavesNoDrawing)
{
    TempDir dir;
    graph::GraphvizRenderOptions slow;
    slow.program = fakeRenderer(dir, "echo '<svg' > \"$5\"\nexec sleep 30").toStdString();
    slow.timeoutMs = 300;
    const std::string path = dir.filePath("g").toStdString();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(graph::exportToGraphvizData(path, {0, 1}, {{0, 1}}, slow));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
    EXPECT_TRUE(exists(dir.filePath("args.txt").toStdString())); // it did run
    EXPECT_FALSE(exists(path + ".svg"));
}

TEST(GraphExportTest, NeatoDrawsSmallGraphsAndSkipsLargeOnes)
{
    if (korvenda::test::findTool("neato").isEmpty())
        GTEST_SKIP() << "neato (Debian package graphviz) is not installed: SVG rendering is not checked";
    TempDir dir;
    const std::string small = dir.filePath("global_relative_rotation_view_graph").toStdString();
    ASSERT_TRUE(graph::exportToGraphvizData(small, {0, 1, 2}, {{0, 1}, {1, 2}, {0, 2}}));
    ASSERT_TRUE(exists(small + ".svg"));
    const QByteArray svg = korvenda::test::readFile(QString::fromStdString(small + ".svg"));
    EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).constData();
    EXPECT_TRUE(svg.contains("n0") && svg.contains("n1") && svg.contains("n2"));

    // Above 2,000 nodes nothing is drawn, and an older drawing of that name goes.
    std::set<IndexT> nodes;
    Pair_Set ring;
    for (IndexT k = 0; k < 2001; ++k) {
        nodes.insert(k);
        ring.insert({k, (k + 1) % 2001});
    }
    const std::string large = dir.filePath("global_relative_rotation_pose_graph_final").toStdString();
    korvenda::test::writeFile(QString::fromStdString(large + ".svg"), "<svg>stale</svg>");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(graph::exportToGraphvizData(large, nodes, ring));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_FALSE(exists(large + ".svg"));
    EXPECT_EQ(korvenda::test::readFile(QString::fromStdString(large)).count("--"), 2001);

    // Nodes named only by edges count too.
    ASSERT_TRUE(graph::exportToGraphvizData(large, {}, ring));
    EXPECT_FALSE(exists(large + ".svg"));
}
