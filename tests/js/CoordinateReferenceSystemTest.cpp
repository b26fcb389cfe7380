#include "tests/js/ScriptRunner.h"

#include "crs/CrsUtils.h"

#include <gtest/gtest.h>

using korvenda::test::ScriptRunner;

namespace {

class ScriptCrs : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { CrsUtils::registerCrsDataFolders(); }
};

} // namespace

TEST_F(ScriptCrs, MadeFromTextOrAuthorityAndCode)
{
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "var g = CoordinateReferenceSystem('EPSG:4326');"
                  "console.log(g.isValid(), g.isGeographic(), g.isProjected());"
                  "var p = new CoordinateReferenceSystem('EPSG', '32633');"
                  "console.log(p.isValid(), p.isProjected(), p.authority, p.code);"
                  "var x = CoordinateReferenceSystem('no such system');"
                  "console.log(x.isValid(), x.isGeographic(), x.isProjected(),"
                  " JSON.stringify([x.name, x.authority, x.code, x.exportToWKT()]));")),
              (QStringList{"true true false", "true true EPSG 32633", "false false false [\"\",\"\",\"\",\"\"]"}));
}

TEST_F(ScriptCrs, CompoundChecksItsParts)
{
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "var h = CoordinateReferenceSystem('EPSG:32633'), v = CoordinateReferenceSystem('EPSG:5773');"
                  "var c = CoordinateReferenceSystem.Compound(h, v);"
                  "console.log(c.isValid(), c.isProjected(), c.name === h.name + ' + ' + v.name,"
                  " c.exportToWKT().indexOf('COMPOUNDCRS[') === 0);"
                  "function fails(a, b) { try { CoordinateReferenceSystem.Compound(a, b) } catch (e) { console.log(e) } }"
                  "fails(CoordinateReferenceSystem('EPSG:4979'), v); fails(h, h); fails(null, v); fails(h, null);")),
              (QStringList{"true true true true",
                           "Error: 'horizontal' is not horizontal type coordinate reference system",
                           "Error: 'vertical' is not vertical type coordinate reference system",
                           "TypeError: 'horizontal' is not a CoordinateReferenceSystem",
                           "TypeError: 'vertical' is not a CoordinateReferenceSystem"}));
}

TEST_F(ScriptCrs, ProjectCoordinateSystemIsSetOnceToAProjectedSystem)
{
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "function tryIt(a) { try { project.setCoordinateSystem(a); console.log('set') } catch (e) { console.log(e) } }"
                  "console.log(project.getCoordinateSystem().isValid());"
                  "tryIt(CoordinateReferenceSystem('EPSG:4326')); tryIt(null); tryIt(999999); tryIt(32633.5); tryIt(NaN);"
                  "tryIt(CoordinateReferenceSystem.Compound(CoordinateReferenceSystem('EPSG:32633'),"
                  " CoordinateReferenceSystem('EPSG:5773')));"
                  "tryIt(32633);"
                  "console.log(project.getCoordinateSystem().name);")),
              (QStringList{"false", "Error: Coordinate reference system is not projected type",
                           "TypeError: Undefined coordinate reference system",
                           "Error: Could not find coordinate reference system with code: 999999",
                           "RangeError: 'epsg_code' is not a valid code", "RangeError: 'epsg_code' is not a valid code", "set",
                           "Error: Project coordinate system already set",
                           "WGS 84 / UTM zone 33N + EGM96 height"}));
}
