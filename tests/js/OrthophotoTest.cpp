#include "model/HolmvarenProject.h"
#include "tests/js/ScriptRunner.h"

#include <QImage>

#include <gtest/gtest.h>

using korvenda::test::ScriptRunner;

namespace {

QString quoted(const QString &path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

// A 4 x 2 PNG of half-unit pixels whose top-left pixel centre is (100.25, 200.75).
void writeSmallOrthophoto(const QString &path, const QString &worldFile)
{
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));
    korvenda::test::writeFile(worldFile, "0.5\n0\n0\n-0.5\n100.25\n200.75\n");
}

} // namespace

TEST(ScriptOrthophoto, LoadsAGeoreferencedImage)
{
    korvenda::test::TempDir dir;
    writeSmallOrthophoto(dir.filePath("site.png"), dir.filePath("site.pgw"));
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "var o = project.loadOrthophoto(%1);"
                  "console.log(o.name, JSON.stringify(o.size), o.resolution, JSON.stringify(o.rect));"
                  "console.log(project.orthophotos.length, project.orthophotos[0] === o);"
                  "o.name = 'plan'; console.log(o.name);"
                  "o.remove(); console.log(project.orthophotos.length, JSON.stringify(o.name));"
                  "try { o.rect } catch (e) { console.log(e.name + ': ' + e.message) }")
                                .arg(quoted(dir.filePath("site.png")))),
              (QStringList{"site {\"width\":4,\"height\":2} 0.5 {\"x\":100,\"y\":201,\"width\":2,\"height\":1}",
                           "1 true", "plan", "0 \"\"",
                           "ReferenceError: This object is no longer referencing valid C++ object"}));
    EXPECT_TRUE(runner.project()->dofs().empty());
}

TEST(ScriptOrthophoto, UnreadableFilesAreErrorsAndChangeNothing)
{
    korvenda::test::TempDir dir;
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(dir.filePath("bare.png")));
    ScriptRunner runner;
    const QStringList printed = runner.logged(
        QStringLiteral("function tryIt(f) { try { console.log('ok', f()) } catch (e) { console.log(e.name + ': ' + e.message) } }"
                       "tryIt(function () { return project.loadOrthophoto(%1) });"
                       "tryIt(function () { return project.loadOrthophoto(%2) });"
                       "tryIt(function () { return project.loadOrthophoto(%3) });"
                       "console.log(project.orthophotos.length);")
            .arg(quoted(dir.filePath("plan.docx")), quoted(dir.filePath("bare.png")),
                 quoted(dir.filePath("missing.tif"))));
    ASSERT_EQ(printed.size(), 4);
    EXPECT_EQ(printed[0], QStringLiteral("Error: DOF load - Unsupported format"));
    EXPECT_EQ(printed[1], QStringLiteral("Error: World Info could not be loaded"));
    EXPECT_TRUE(printed[2].startsWith(QStringLiteral("Error: "))) << printed[2].toStdString();
    EXPECT_EQ(printed[3], QStringLiteral("0"));
    EXPECT_TRUE(runner.project()->dofs().empty());
}
