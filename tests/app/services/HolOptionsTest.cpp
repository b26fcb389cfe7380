#include "app/services/HolOptions.h"
#include "core/CudaRuntime.h"
#include "crs/CsHandler.h"
#include "tests/common/TestHelpers.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <map>

using namespace korvenda::test;

namespace {

// A settings file of its own for each test.
class Options : public ::testing::Test
{
protected:
    TempDir dir;
    QSettings store{dir.filePath(QStringLiteral("options.ini")), QSettings::IniFormat};
};

class FakeRuntime : public SysUtils::CudaRuntime
{
public:
    explicit FakeRuntime(std::vector<QByteArray> names)
        : mNames(std::move(names))
    {
    }
    int deviceCount() const override { return int(mNames.size()); }
    int driverVersion() const override { return 13020; }
    bool deviceProperties(int device, SysUtils::CudaDeviceProperties &properties) const override
    {
        properties.name = mNames.at(std::size_t(device));
        properties.totalMemory = 8ull << 30;
        properties.pciBusId = device + 1;
        return true;
    }
    int clockRate(int) const override { return 1000000; }
    int memoryClockRate(int) const override { return 1000000; }

private:
    std::vector<QByteArray> mNames;
};

} // namespace

TEST_F(Options, EmptyStoreGivesDefaultsAndFixesTheClientId)
{
    HolOptions options;
    options.load(store);
    EXPECT_TRUE(options.autosave);
    EXPECT_FALSE(options.usageReporting);
    EXPECT_EQ(options.bundleAdjustmentMaxFeatures, 20000);
    EXPECT_EQ(options.decimalPlacesCad, 3);
    EXPECT_EQ(options.background, Background());
    EXPECT_EQ(options.background.color, 0xFF162830u);
    EXPECT_EQ(options.contoursIntermediateColor, 0xFF7F4000u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"))
                    .match(options.clientId)
                    .hasMatch())
        << options.clientId.toStdString();
    EXPECT_EQ(store.value(QStringLiteral("settings/General/ClientID")).toString(), options.clientId);

    HolOptions again;
    again.load(store);
    EXPECT_EQ(again.clientId, options.clientId);
}

TEST_F(Options, OddStoredValues)
{
    store.setValue(QStringLiteral("settings/Colors/HorizonType"), 2);
    store.setValue(QStringLiteral("settings/Colors/ContoursMain"), QStringLiteral("orange"));
    store.setValue(QStringLiteral("settings/Colors/BackgroundColor"), 0x80102030u);
    store.setValue(QStringLiteral("settings/GPUs/gone/DisplayName"), QStringLiteral("Old card"));
    store.setValue(QStringLiteral("settings/GPUs/gone/Enabled"), false);
    HolOptions options;
    options.load(store);
    EXPECT_EQ(options.background.horizonType, Background::Daylight);
    EXPECT_EQ(options.contoursMainColor, 0u);
    EXPECT_EQ(options.background.color, 0x80102030u);
    ASSERT_EQ(options.gpus.count(QStringLiteral("gone")), 1u);
    EXPECT_FALSE(options.gpus.at(QStringLiteral("gone")).enabled);

    options.background.horizonType = Background::Dusk;
    options.save(store);
    HolOptions reread;
    reread.load(store);
    EXPECT_EQ(reread.background.horizonType, Background::Dusk);
    EXPECT_EQ(reread.gpus.at(QStringLiteral("gone")).displayName, QStringLiteral("Old card"));
}

TEST_F(Options, EnabledGpusOverAFakeRuntime)
{
    const FakeRuntime three({"A", "B", "C"});
    HolOptions options;
    EXPECT_EQ(options.enabledGpus(three), (std::vector<int>{0, 1, 2}));
    options.gpus[SysUtils::cudaDeviceKey(three, 1)] = HolOptions::Gpu{QStringLiteral("B"), false};
    options.gpus[QStringLiteral("ffffffff")] = HolOptions::Gpu{QStringLiteral("gone"), false};
    options.gpus[SysUtils::cudaDeviceKey(three, 2)] = HolOptions::Gpu{QStringLiteral("C"), true};
    EXPECT_EQ(options.enabledGpus(three), (std::vector<int>{0, 2}));
    EXPECT_TRUE(options.enabledGpus(FakeRuntime({})).empty());
}

TEST(OptionUnits, NamesAndStoredForms)
{
    struct Case
    {
        const char *system;
        QVariant conversion;
        HolOptions::Unit::System expectedSystem;
        double expectedFactor;
        const char *name;
    };
    const Case cases[] = {
        {"imperial", 0.3048, HolOptions::Unit::Imperial, 0.3048, "ft"},
        {"IMPERIAL", 0.30480060960121924, HolOptions::Unit::Imperial, 0.30480060960121924, "ftUS"},
        {"Imperial", 0.3047972654, HolOptions::Unit::Imperial, 0.3047972654, "ft*"},
        {"IMPERIAL", QVariant(), HolOptions::Unit::Metric, 1.0, "m"},
        {"IMPERIAL", 0.0, HolOptions::Unit::Metric, 1.0, "m"},
        {"METRIC", 0.3048, HolOptions::Unit::Metric, 1.0, "m"},
    };
    for (const Case &c : cases) {
        QSettings settings;
        settings.clear();
        settings.setValue(QStringLiteral("unit_system"), QString::fromLatin1(c.system));
        if (c.conversion.isValid())
            settings.setValue(QStringLiteral("unit_conversion"), c.conversion);
        settings.sync();
        const HolOptions::Unit unit = HolOptions::loadUnits();
        EXPECT_EQ(unit.system, c.expectedSystem) << c.system;
        EXPECT_EQ(unit.conversion, c.expectedFactor) << c.system;
        EXPECT_EQ(HolOptions::unitName(unit), QLatin1String(c.name));
    }
    HolOptions::Unit feet;
    feet.system = HolOptions::Unit::Imperial;
    feet.conversion = 0.3048;
    HolOptions::saveUnits(feet);
    QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("unit_system")).toString(), QStringLiteral("IMPERIAL"));
    EXPECT_EQ(HolOptions::loadUnits().conversion, 0.3048);
}

// Prints the process's client id (run by the next test in child processes).
TEST(OptionsChild, PrintClientId)
{
    if (!qEnvironmentVariableIsSet("KORVENDA_OPTIONS_CHILD"))
        GTEST_SKIP() << "runs only as a child of ClientIdSurvivesTheProcess";
    std::printf("client-id=%s\n", qPrintable(HolOptions::instance().clientId));
}

TEST(OptionsProcesses, ClientIdSurvivesTheProcess)
{
    TempDir home;
    QStringList ids;
    for (int run = 0; run < 2; ++run) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KORVENDA_OPTIONS_CHILD"), QStringLiteral("1"));
        environment.insert(QStringLiteral("KORVENDA_TEST_HOME"), home.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=OptionsChild.PrintClientId")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("client-id=(\\S+)")).match(output);
        ASSERT_TRUE(match.hasMatch()) << output.toStdString();
        ids << match.captured(1);
    }
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[0].size(), 36);
}
