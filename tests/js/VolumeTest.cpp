#include "model/HolmvarenProject.h"
#include "model/HolmvarenVolume.h"
#include "tests/js/ScriptRunner.h"

#include <gtest/gtest.h>

using korvenda::test::ScriptRunner;
using korvenda::test::kTryIt;

namespace {

HolmvarenVolume::Ptr measuredVolume(const QString &name)
{
    auto volume = std::make_shared<HolmvarenVolume>();
    volume->name = name;
    volume->fill = 12.5;
    volume->cut = 2.5;
    volume->area2D = 100.0;
    volume->area3D = 104.25;
    volume->selectionPolygon = {{10.0, 20.0}, {20.0, 20.0}, {20.0, 30.5}};
    return volume;
}

} // namespace

TEST(ScriptVolume, ReadsFiguresAndOutlineAndKeepsItsWrapper)
{
    ScriptRunner runner;
    const HolmvarenVolume::Ptr pile = measuredVolume(QStringLiteral("pile"));
    runner.project()->addVolume(pile);

    EXPECT_EQ(runner.logged(QStringLiteral(
                  "var v = project.volumes[0];"
                  "console.log(project.volumes.length, v.name, v.fill, v.cut, v.net, v.area2D, v.area3D,"
                  "            project.volumes[0] === v);"
                  "var p = v.perimeter, q = v.perimeter;"
                  "console.log(p.length, p[2].x, p[2].y, p === q, p[0] === q[0], q[0].x, q[0].y);"
                  "v.name = 'stockpile';")),
              (QStringList{"1 pile 12.5 2.5 10 100 104.25 true", "3 20 30.5 false false 10 20"}));
    EXPECT_EQ(pile->name, QStringLiteral("stockpile"));

    // A volume the program adds gets a wrapper at once, after the existing one.
    runner.project()->addVolume(measuredVolume(QStringLiteral("trench")));
    EXPECT_EQ(runner.logged(QStringLiteral("var all = project.volumes;"
                                           "console.log(all.length, all[0] === v, all[1].name, all[1].net);")),
              QStringList{"2 true trench 10"});
}

// After remove() every member raises the ReferenceError and only that volume left.
TEST(ScriptVolume, RemovesOnlyItsVolumeAndThenRaisesReferenceErrors)
{
    ScriptRunner runner;
    const HolmvarenVolume::Ptr keep = measuredVolume(QStringLiteral("keep"));
    runner.project()->addVolume(measuredVolume(QStringLiteral("gone")));
    runner.project()->addVolume(keep);
    const QStringList printed =
        runner.logged(kTryIt + QStringLiteral("var v = project.volumes[0];"
                                              "v.remove();"
                                              "console.log(project.volumes.length, project.volumes[0].name,"
                                              "            JSON.stringify(v.name));"
                                              "v.name = 'x';"
                                              "['fill', 'cut', 'net', 'area2D', 'area3D', 'perimeter'].forEach("
                                              "    function (k) { tryIt(function () { return v[k] }) });"
                                              "tryIt(function () { return v.remove() });"));
    const QString gone = QStringLiteral("ReferenceError: This object is no longer referencing valid C++ object");
    EXPECT_EQ(printed, (QStringList{"1 keep \"\"", gone, gone, gone, gone, gone, gone, gone}));
    ASSERT_EQ(runner.project()->volumes().size(), 1u);
    EXPECT_EQ(runner.project()->volumes()[0], keep);
}
