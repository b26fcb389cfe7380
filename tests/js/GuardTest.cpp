#include "core/tr_exception.h"
#include "js/ScriptErrors.h"
#include "tests/js/ScriptRunner.h"

#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>

using korvenda::test::ScriptRunner;
using korvenda::test::kTryIt;

namespace {

// Script-callable methods that fail the ways program code fails.
class Thrower : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE int translated()
    {
        return Holmvaren::js::guarded(this, []() -> int {
            throw tr_exception("GenericImporterBase", "missing_grid_file");
        });
    }
    Q_INVOKABLE int plain()
    {
        return Holmvaren::js::guarded(this, []() -> int { throw std::runtime_error("disk full"); });
    }
    Q_INVOKABLE int unknown()
    {
        return Holmvaren::js::guarded(this, []() -> int { throw 42; });
    }
    Q_INVOKABLE int fine()
    {
        return Holmvaren::js::guarded(this, [] { return 7; });
    }
};

} // namespace

// Every C++ failure reaches the script as an Error it can catch, with the
// text a user reads, and the script goes on.
TEST(ScriptGuard, ExceptionsBecomeCatchableErrorsWithReadableTexts)
{
    ScriptRunner runner;
    QJSEngine &engine = runner.engine().scriptEngine();
    engine.globalObject().setProperty(QStringLiteral("thrower"), engine.newQObject(new Thrower));
    EXPECT_EQ(runner.logged(kTryIt + QStringLiteral("tryIt(function () { return thrower.translated() });"
                                                    "tryIt(function () { return thrower.plain() });"
                                                    "tryIt(function () { return thrower.unknown() });"
                                                    "tryIt(function () { return thrower.fine() });"
                                                    "console.log('after');")),
              (QStringList{"Error: At least one missing grid file", "Error: disk full", "Error: Unknown error",
                           "ok 7", "after"}));
}

#include "GuardTest.moc"
