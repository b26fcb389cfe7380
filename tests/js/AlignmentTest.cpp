#include "align/HolBundleAdjustmentOptions.h"
#include "align/pairs/MixedPairSelector.h"
#include "align/pairs/PairwisePairSelector.h"
#include "align/pairs/PreemptivePairSelector.h"
#include "align/pairs/TelemetryPairSelector.h"
#include "camera/Bundle.h"
#include "camera/PinholeRadialK3.h"
#include "camera/mvg/ImageFile.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"
#include "tests/js/ScriptRunner.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using korvenda::test::quoted;
using korvenda::test::ScriptRunner;

namespace {

// What the driver received, in comparable form.
struct Received
{
    bool global = true;
    bool incremental = false;
    const char *selector = "mixed";
    double flyHeight = 0.0;
    int maxFeatures = 20000;
    std::int64_t maxThreads = QThread::idealThreadCount();
    int featuresLevel = 1;

    bool operator==(const Received &o) const
    {
        return global == o.global && incremental == o.incremental && QLatin1String(selector) == QLatin1String(o.selector)
               && flyHeight == o.flyHeight && maxFeatures == o.maxFeatures && maxThreads == o.maxThreads
               && featuresLevel == o.featuresLevel;
    }
};

void PrintTo(const Received &r, std::ostream *os)
{
    *os << "{global " << r.global << ", incremental " << r.incremental << ", " << r.selector << ", fly "
        << r.flyHeight << ", features " << r.maxFeatures << ", threads " << r.maxThreads << ", level "
        << r.featuresLevel << "}";
}

Received describe(const HolBundleAdjustmentOptions &options)
{
    Received r;
    r.global = options.globalSfm;
    r.incremental = options.incrementalSfm;
    const AbstractPairSelector *selector = options.pairSelector.get();
    if (auto *mixed = dynamic_cast<const MixedPairSelector *>(selector)) {
        r.selector = "mixed";
        r.flyHeight = mixed->flyHeight();
    } else if (auto *telemetry = dynamic_cast<const TelemetryPairSelector *>(selector)) {
        r.selector = "telemetry";
        r.flyHeight = telemetry->flyHeight();
    } else if (dynamic_cast<const PairwisePairSelector *>(selector)) {
        r.selector = "all";
    } else if (dynamic_cast<const PreemptivePairSelector *>(selector)) {
        r.selector = "generic";
    } else {
        r.selector = "none";
    }
    r.maxFeatures = options.maxFeatures;
    r.maxThreads = options.maxThreads;
    r.featuresLevel = options.featuresLevel;
    return r;
}

template <typename Change>
Received defaultsWith(Change change)
{
    Received r;
    change(r);
    return r;
}

const auto kDefaults = defaultsWith([](Received &) {});

struct OptionCase
{
    const char *argument; // the script text of the argument list
    std::optional<Received> received;
    const char *error; // "Type: message" when the call must fail
};

} // namespace

// Each options object against what a recording driver receives, or the error
// the script sees (the driver then never runs).
TEST(ScriptAlignment, OptionsReachTheDriverOrRaiseTheFirstBadKey)
{
    const std::vector<OptionCase> cases = {
        {"", kDefaults, nullptr},
        {"{}", kDefaults, nullptr},
        {"undefined", kDefaults, nullptr},
        {"null", kDefaults, nullptr},
        {"5", kDefaults, nullptr},
        {"{colour: 'red'}", kDefaults, nullptr},
        {"{mode: 0}", defaultsWith([](Received &r) { r.incremental = true; }), nullptr},
        {"{mode: BundleAdjustmentMode.Global}", kDefaults, nullptr},
        {"{mode: 1.9}", kDefaults, nullptr},
        {"{mode: 2}", defaultsWith([](Received &r) { r.global = false; r.incremental = true; }), nullptr},
        {"{mode: 3}", std::nullopt, "TypeError: 'mode' is not a BundleAdjustmentMode"},
        {"{mode: '1'}", std::nullopt, "TypeError: 'mode' is not a BundleAdjustmentMode"},
        {"{mode: null}", std::nullopt, "TypeError: 'mode' is not a BundleAdjustmentMode"},
        {"{mode: NaN}", std::nullopt, "TypeError: 'mode' is not a BundleAdjustmentMode"},
        {"{pairSelection: PairSelection.All, flyHeight: 80}", defaultsWith([](Received &r) { r.selector = "all"; }), nullptr},
        {"{pairSelection: 1}", defaultsWith([](Received &r) { r.selector = "generic"; }), nullptr},
        {"{pairSelection: 2, flyHeight: 80}",
         defaultsWith([](Received &r) { r.selector = "telemetry"; r.flyHeight = 80; }), nullptr},
        {"{flyHeight: 35.5}", defaultsWith([](Received &r) { r.flyHeight = 35.5; }), nullptr},
        {"{pairSelection: 4}", std::nullopt, "TypeError: 'pairSelection' is not a PairSelection"},
        {"{pairSelection: 0, flyHeight: '80'}", std::nullopt, "TypeError: 'flyHeight' is not a number"},
        {"{flyHeight: '80'}", std::nullopt, "TypeError: 'flyHeight' is not a number"},
        {"{maxThreads: 2.7}", defaultsWith([](Received &r) { r.maxThreads = 2; }), nullptr},
        {"{maxFeatures: 5000.9}", defaultsWith([](Received &r) { r.maxFeatures = 5000; }), nullptr},
        {"{featuresLevel: FeaturesLevel.Extreme}", defaultsWith([](Received &r) { r.featuresLevel = 3; }), nullptr},
        {"{featuresLevel: 0}", std::nullopt, "TypeError: 'featuresLevel' is not a FeaturesLevel"},
        {"{maxFeatures: true}", std::nullopt, "TypeError: 'maxFeatures' is not a number"},
        {"{maxThreads: {}}", std::nullopt, "TypeError: 'maxThreads' is not a number"},
        {"{mode: 4, maxFeatures: 'many'}", std::nullopt, "TypeError: 'mode' is not a BundleAdjustmentMode"},
        {"{maxFeatures: 0}", std::nullopt, "RangeError: 'maxFeatures' must be at least 1"},
        {"{maxFeatures: 1e12}", std::nullopt, "RangeError: 'maxFeatures' must be at most 2147483647"},
        {"{maxThreads: 0.5}", std::nullopt, "RangeError: 'maxThreads' must be at least 1"},
        {"{flyHeight: -1}", std::nullopt, "RangeError: 'flyHeight' must be at least 0"},
        {"{flyHeight: Infinity}", std::nullopt, "RangeError: 'flyHeight' must be finite"},
    };
    ScriptRunner runner;
    std::vector<Received> calls;
    runner.engine().project().setAlignmentRunner(
        [&](const std::shared_ptr<HolmvarenImageSet> &, const HolBundleAdjustmentOptions &options, Approximator::Proxy &) {
            EXPECT_EQ(options.telemetryOrientation, HolBundleAdjustmentOptions::No);
            calls.push_back(describe(options));
        });
    for (const OptionCase &c : cases) {
        SCOPED_TRACE(c.argument);
        calls.clear();
        const QStringList printed = runner.logged(
            QStringLiteral("try { var b = project.bundleAdjustment(%1); console.log('ok', b.cameras.length) }"
                           " catch (e) { console.log(e.name + ': ' + e.message) }")
                .arg(QLatin1String(c.argument)));
        if (c.error) {
            EXPECT_EQ(printed, QStringList{QLatin1String(c.error)});
            EXPECT_TRUE(calls.empty());
        } else {
            EXPECT_EQ(printed, QStringList{QStringLiteral("ok 0")});
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls.front(), *c.received);
        }
    }
}

// A failing driver's message reaches the script; statuses print nothing.
TEST(ScriptAlignment, DriverFailuresBecomeScriptErrors)
{
    ScriptRunner runner;
    runner.engine().project().setAlignmentRunner(
        [](const std::shared_ptr<HolmvarenImageSet> &, const HolBundleAdjustmentOptions &, Approximator::Proxy &proxy) {
            Q_EMIT proxy.statusChanged(false, QStringLiteral("Running image matching"));
            throw std::runtime_error("Error while matching images");
        });
    EXPECT_EQ(runner.logged(QStringLiteral("try { project.bundleAdjustment() } catch (e) { console.log(e.name + ': ' + e.message) }")),
              QStringList{QStringLiteral("Error: Error while matching images")});
}

// The program's driver on a project without images: the script gets the
// driver's message, the bundle stays, and left uncaught the run fails.
TEST(ScriptAlignment, WithoutImagesTheRunFails)
{
    ScriptRunner runner;
    const std::shared_ptr<Bundle> before = runner.project()->imageSet()->bundle();
    EXPECT_EQ(runner.logged(QStringLiteral("try { project.bundleAdjustment({mode: 1}) } catch (e) { console.log(e.name + ': ' + e.message) }")),
              QStringList{QStringLiteral("Error: Need more images for reconstruction")});
    EXPECT_EQ(runner.project()->imageSet()->bundle(), before);
    EXPECT_TRUE(before->views.empty());
    EXPECT_FALSE(runner.run(QStringLiteral("project.bundleAdjustment(); console.log('after');")));
    EXPECT_FALSE(runner.takeOutput().contains(QStringLiteral("out: after")));
}
