#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProfile.h"
#include "model/HolmvarenProject.h"
#include "model/HolmvarenTransverseProfile.h"
#include "tests/js/ScriptRunner.h"

#include <gtest/gtest.h>

using korvenda::test::ScriptRunner;
using korvenda::test::kTryIt;

namespace {

HolmvarenProfile::Ptr mainProfile(const QString &name, int id, int cloudId)
{
    auto profile = std::make_shared<HolmvarenProfile>();
    profile->name = name;
    profile->setId(id);
    profile->groupId = id;
    profile->cloudId = cloudId;
    profile->points3d = std::make_shared<HolmvarenPointCloud>();
    profile->definitionLine = {{10.0, 20.0}, {30.0, 20.5}};
    return profile;
}

HolmvarenProfile::Ptr crossSection(const HolmvarenProfile::Ptr &source, float station)
{
    return HolmvarenTransverseProfile::fromProfile(source, 2.0f, 3.0f, station);
}

} // namespace

// profiles holds the main profiles only; each lists its own cross-sections
// (same id and source cloud), and a transverse profile lists none.
TEST(ScriptProfile, ListsMainProfilesWithTheirTransverseProfiles)
{
    ScriptRunner runner;
    const HolmvarenProfile::Ptr road = mainProfile(QStringLiteral("road"), 1, 7);
    const HolmvarenProfile::Ptr ditch = mainProfile(QStringLiteral("ditch"), 2, 7);
    const HolmvarenProfile::Ptr otherCloud = mainProfile(QStringLiteral("road b"), 1, 8);
    runner.project()->addProfiles({road, crossSection(road, 5.0f), ditch, crossSection(ditch, 1.0f),
                                   crossSection(road, 10.0f), otherCloud});

    EXPECT_EQ(runner.logged(QStringLiteral(
                  "var all = project.profiles, r = all[0];"
                  "console.log(all.length, all[0].name, all[1].name, all[2].name, project.profiles[0] === r);"
                  "var t = r.transverseProfiles;"
                  "console.log(t.length, all[1].transverseProfiles.length, all[2].transverseProfiles.length,"
                  "            t[0].transverseProfiles.length, t[0] === r.transverseProfiles[0]);"
                  "var a = r.definitionLine, b = r.definitionLine;"
                  "console.log(a.length, a[1].x, a[1].y, a === b, a[0] === b[0], b[0].x);"
                  "r.name = 'main road';")),
              (QStringList{"3 road ditch road b true", "2 1 0 0 true", "2 30 20.5 false false 10"}));
    EXPECT_EQ(road->name, QStringLiteral("main road"));
}

// remove() takes the cross-sections along; afterwards name and
// definitionLine read empty without an error and remove() does nothing.
TEST(ScriptProfile, RemoveTakesItsTransverseProfilesAlong)
{
    ScriptRunner runner;
    const HolmvarenProfile::Ptr road = mainProfile(QStringLiteral("road"), 1, 7);
    const HolmvarenProfile::Ptr ditch = mainProfile(QStringLiteral("ditch"), 2, 7);
    const HolmvarenProfile::Ptr ditchCross = crossSection(ditch, 1.0f);
    runner.project()->addProfiles({road, crossSection(road, 5.0f), ditch, ditchCross, crossSection(road, 10.0f)});

    EXPECT_EQ(runner.logged(kTryIt + QStringLiteral(
                                         "var r = project.profiles[0];"
                                         "r.remove();"
                                         "console.log(project.profiles.length, project.profiles[0].name,"
                                         "            JSON.stringify(r.name), r.definitionLine.length);"
                                         "r.name = 'x';"
                                         "tryIt(function () { return r.remove() });")),
              (QStringList{"1 ditch \"\" 0", "ok undefined"}));
    const std::vector<HolmvarenProfile::Ptr> expected{ditch, ditchCross};
    EXPECT_EQ(runner.project()->profiles(), expected);
}
