#include "model/HolmvarenContourLines.h"
#include "model/HolmvarenProject.h"
#include "tests/js/ScriptRunner.h"

#include <gtest/gtest.h>

using korvenda::test::ScriptRunner;
using korvenda::test::kTryIt;

namespace {

HolmvarenContourLines::Ptr namedContours(const QString &name)
{
    auto contours = std::make_shared<HolmvarenContourLines>();
    contours->name = name;
    return contours;
}

} // namespace

TEST(ScriptContourLines, ListKeepsWrappersAndRemoveTakesOnlyItsLines)
{
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral("console.log(project.contours.length)")), QStringList{"0"});
    const HolmvarenContourLines::Ptr first = namedContours(QStringLiteral("c1"));
    const HolmvarenContourLines::Ptr second = namedContours(QStringLiteral("c2"));
    runner.project()->addContourLines(first);
    runner.project()->addContourLines(second);

    EXPECT_EQ(runner.logged(kTryIt + QStringLiteral(
                  "var c = project.contours[0];"
                  "console.log(project.contours.length, c.name, project.contours[1].name, project.contours[0] === c);"
                  "c.name = 'ten metres';"
                  "c.remove();"
                  "console.log(project.contours.length, project.contours[0].name, JSON.stringify(c.name));"
                  "tryIt(function () { return c.remove() });")),
              (QStringList{"2 c1 c2 true", "1 c2 \"\"",
                           "ReferenceError: This object is no longer referencing valid C++ object"}));
    EXPECT_EQ(first->name, QStringLiteral("ten metres"));
    ASSERT_EQ(runner.project()->contourLines().size(), 1u);
    EXPECT_EQ(runner.project()->contourLines()[0], second);
}
