#include "camera/mvg/system/HtmlDocument.h"

#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

using namespace mvg::htmlDocument;
using korvenda::test::TempDir;

TEST(HtmlDocumentTest, MarkupAndEscapeKnownAnswers)
{
    EXPECT_EQ(htmlMarkup("h1", "GlobalSfMReconstructionEngine_RelativeMotions"),
              "<h1>GlobalSfMReconstructionEngine_RelativeMotions</h1>\n");
    EXPECT_EQ(htmlMarkup("html", ""), "<html></html>\n");
    EXPECT_EQ(htmlMarkup("p", "<b>kept</b>"), "<p><b>kept</b></p>\n"); // markup is not escaped

    const struct
    {
        const char *text;
        const char *escaped;
    } cases[] = {
        {"", ""},
        {"plain /path/to/a b.svg", "plain /path/to/a b.svg"},
        {"a & b", "a &amp; b"},
        {"<script>", "&lt;script&gt;"},
        {"say \"x\" 'y'", "say &quot;x&quot; &#39;y&#39;"},
        {"&amp;", "&amp;amp;"},
        {"Gr\xc3\xbc\xc3\x9f" "e", "Gr\xc3\xbc\xc3\x9f" "e"}, // UTF-8 passes through
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(escapeHtml(c.text), c.escaped);
    }
}

TEST(HtmlDocumentTest, HeadLoadsNothingRemoteAndPushAppendsUnchanged)
{
    htmlDocumentStream doc("GlobalReconstructionEngine SFM report. <&>");
    const std::string head = doc.getDoc();
    EXPECT_EQ(head.rfind("<head>\n", 0), 0u) << head;
    EXPECT_EQ(head.find("http"), std::string::npos) << head;
    EXPECT_EQ(head.find("<script"), std::string::npos) << head;
    EXPECT_EQ(head.find("<link"), std::string::npos) << head;
    EXPECT_EQ(head.find("src="), std::string::npos) << head;
    EXPECT_NE(head.find("<style>"), std::string::npos) << head;
    EXPECT_NE(head.find("<title>GlobalReconstructionEngine SFM report. &lt;&amp;&gt;</title>\n"), std::string::npos)
        << head;
    EXPECT_LT(head.find("<title>"), head.find("</head>"));

    doc.pushInfo("<hr>");
    doc.pushInfo("Views count: 3<br>");
    EXPECT_EQ(doc.getDoc(), head + "<hr>Views count: 3<br>");
}

TEST(HtmlDocumentTest, ImageBlockJoinsAndEscapesThePath)
{
    const struct
    {
        const char *dir;
        const char *name;
        const char *block;
    } cases[] = {
        {"/out/run", "global_relative_rotation_pose_graph",
         "<br>global_relative_rotation_pose_graph<br><img src=\"/out/run/global_relative_rotation_pose_graph.svg\" "
         "height=\"600\">\n"},
        {"/out/run/", "g", "<br>g<br><img src=\"/out/run/g.svg\" height=\"600\">\n"},
        {"", "g", "<br>g<br><img src=\"g.svg\" height=\"600\">\n"},
        {"/a\"><script>x</script>", "g",
         "<br>g<br><img src=\"/a&quot;&gt;&lt;script&gt;x&lt;/script&gt;/g.svg\" height=\"600\">\n"},
        {"/it's & co", "g<1>", "<br>g&lt;1&gt;<br><img src=\"/it&#39;s &amp; co/g&lt;1&gt;.svg\" height=\"600\">\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(htmlImageBlock(c.dir, c.name), c.block);
    }
}

TEST(HtmlDocumentTest, ReportIsWrittenReplacedAndRefusedWhereItCannotBe)
{
    TempDir dir;
    const std::string path = dir.filePath("Reconstruction_Report.html").toStdString();

    htmlDocumentStream longer("first");
    longer.pushInfo(std::string(5000, 'x'));
    ASSERT_TRUE(writeHtmlDocument(path, longer));
    EXPECT_EQ(korvenda::test::readFile(QString::fromStdString(path)).toStdString(),
              "<html>" + longer.getDoc() + "</html>\n");

    htmlDocumentStream shorter("second");
    shorter.pushInfo("<hr>");
    ASSERT_TRUE(writeHtmlDocument(path, shorter));
    EXPECT_EQ(korvenda::test::readFile(QString::fromStdString(path)).toStdString(),
              "<html>" + shorter.getDoc() + "</html>\n");

    // A folder under a regular file and a path naming a folder cannot be written.
    korvenda::test::writeFile(dir.filePath("plain"), "keep");
    EXPECT_FALSE(writeHtmlDocument(dir.filePath("plain/sub/report.html").toStdString(), shorter));
    EXPECT_FALSE(writeHtmlDocument(dir.path().toStdString(), shorter));
    EXPECT_EQ(korvenda::test::readFile(dir.filePath("plain")), QByteArray("keep"));
}
