#include "tests/js/ScriptRunner.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

using korvenda::test::ScriptRunner;

TEST(ValueTypes, PolygonTakesTheVectorObjectsThemselves)
{
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "var v = Vector2(1, 2); var p = Polygon([v, Vector2(3, 4)]);"
                  "v.x = 5; console.log(p.vertices.length, p.vertices[0].x, p.vertices[0] === v);"
                  "console.log(Polygon([]).vertices.length);")),
              (QStringList{"2 5 true", "0"}));
}

TEST(ValueTypes, PolygonRefusesWhatIsNotAnArrayOfVectors)
{
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "try { Polygon([Vector2(1, 2), Vector2(3, 4), {x: 1, y: 2}]) } catch (e) { console.log(e) }"
                  "var p = Polygon([Vector2(1, 1), Vector2(2, 2), Vector2(3, 3)]);"
                  "try { p.vertices = [Vector2(0, 0), 7] } catch (e) { console.log(e) }"
                  "console.log(p.vertices.length, p.vertices[2].y);"
                  "try { p.vertices = 5 } catch (e) { console.log(e) }")),
              (QStringList{"TypeError: Element in 'vertices' is not a 'Vector2'",
                           "TypeError: Element in 'vertices' is not a 'Vector2'", "3 3",
                           "TypeError: 'vertices' is not an array"}));
}

TEST(ValueTypes, PolygonKeepsItsVerticesThroughGarbageCollection)
{
    ScriptRunner runner;
    EXPECT_TRUE(runner.run(QStringLiteral("var p = Polygon([Vector2(1, 2), Vector2(3, 4)]);")));
    runner.engine().scriptEngine().collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(runner.logged(QStringLiteral("console.log(p.vertices.map(function (v) { return v.x + v.y }).join())")),
              QStringList{QStringLiteral("3,7")});
}

TEST(ValueTypes, GroundControlPointOwnsACopyOfItsPosition)
{
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "console.log(GroundControlPoint(null, true));"
                  "var g = GroundControlPoint(Vector3(1, 2, 3), true); console.log(g.control);"
                  "var p = g.position; p.x = 9; console.log(g.position.x);"
                  "g.position = Vector3(4, 5, 6); console.log(g.position.z);"
                  "g.position = 7; console.log(g.position.y);")),
              (QStringList{"undefined", "true", "1", "6", "5"}));
}
