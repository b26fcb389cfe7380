#include "crs/CrsPresets.h"

#include "tests/common/TestHelpers.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace CrsUtils::Preset;

namespace {

// Collects the warnings logged while it lives.
class WarningCapture
{
public:
    WarningCapture() { previous = qInstallMessageHandler(&WarningCapture::handle); }
    ~WarningCapture() { qInstallMessageHandler(previous); }
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg)
            messages() << message;
    }
    QtMessageHandler previous;
};

QStringList row(std::initializer_list<const char *> fields)
{
    QStringList list;
    for (const char *field : fields)
        list << QString::fromUtf8(field);
    return list;
}

} // namespace

TEST(CrsPresetRows, DatabaseRows)
{
    WarningCapture::messages().clear();
    WarningCapture capture;
    std::vector<Base::Ptr> presets;
    loadDatabasePresets(
        {
            row({"EPSG:4258", "EPSG:25832+EPSG:7837", "{}", "Germany"}),
            row({"EPSG:4258", "EPSG:25832+EPSG:7837", "{}", "Germany", "x", "y"}),
            QStringList(),
            row({"EPSG:4258+", "EPSG:25832", "{}", "Germany", "bad source"}),
            row({"EPSG:4258", "EPSG:1:2", "{}", "Germany", "bad target"}),
            row({"EPSG:4258", "EPSG:25832+ESRI:5773", "{}", "Germany", "mixed authorities"}),
            row({"EPSG:4258", "EPSG:25832+EPSG:7837", "{ a.gsb ,b.gtx}", "Germany", "good"}),
        },
        presets);
    ASSERT_EQ(presets.size(), 1u);
    const auto good = std::dynamic_pointer_cast<FullDatabase>(presets[0]);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->name, "good");
    EXPECT_EQ(*good->authority, "EPSG");
    EXPECT_EQ(good->sourceCodes.horizontal, "4258");
    EXPECT_TRUE(good->sourceCodes.vertical.isEmpty());
    EXPECT_EQ(good->targetCodes.vertical, "7837");
    EXPECT_EQ(good->grids, (std::vector<QString>{"a.gsb", "b.gtx"}));

    const QStringList &messages = WarningCapture::messages();
    ASSERT_EQ(messages.size(), 6);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(messages[i].startsWith("Line values expects 5 elements: ")) << messages[i].toStdString();
    EXPECT_TRUE(messages[3].startsWith("Invalid source_crs parsed from:")) << messages[3].toStdString();
    EXPECT_TRUE(messages[4].startsWith("Invalid target_crs parsed from:")) << messages[4].toStdString();
    EXPECT_TRUE(messages[5].startsWith("CRS authorities do not match:")) << messages[5].toStdString();
}

TEST(CrsPresetRows, CustomRows)
{
    korvenda::test::TempDir wkt;
    {
        QFile file(wkt.filePath("site.wkt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("EPSG:32633");
        QFile bad(wkt.filePath("bad.wkt"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a crs");
    }
    WarningCapture::messages().clear();
    WarningCapture capture;
    std::vector<Base::Ptr> presets;
    loadCustomPresets(
        {
            row({"EPSG:4326+ESRI:5773", "site.wkt", "{}", "World", "mixed"}),
            row({"EPSG:4326", "missing.wkt", "{}", "World", "missing"}),
            row({"EPSG:4326", "../site.wkt", "{}", "World", "outside"}),
            row({"EPSG:4326", "bad.wkt", "{}", "World", "bad"}),
            row({"EPSG:4326", "site.wkt", "{}", "World", "good"}),
        },
        wkt.path(), presets);
    ASSERT_EQ(presets.size(), 1u);
    const auto good = std::dynamic_pointer_cast<DatabaseInputCustomProject>(presets[0]);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->crs.code(), "32633");
    EXPECT_EQ(good->sourceCodes.horizontal, "4326");

    const QStringList &messages = WarningCapture::messages();
    ASSERT_EQ(messages.size(), 4);
    EXPECT_TRUE(messages[0].startsWith("CRS authorities do not match:"));
    EXPECT_TRUE(messages[1].startsWith("Colud not open WKT file: "));
    EXPECT_TRUE(messages[2].startsWith("Colud not open WKT file: "));
    EXPECT_TRUE(messages[3].startsWith("Invalid CRS parsed from WKT file: "));
}
