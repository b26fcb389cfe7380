#include "core/Approximator.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "model/HolmvarenTransverseProfile.h"
#include "model/HolmvarenVolume.h"
#include "tests/common/TestHelpers.h"
#include "tests/products/ReportFixtures.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {


QJsonArray readItems(const QString &path)
{
    return QJsonDocument::fromJson(korvenda::test::readFile(path)).array();
}

} // namespace

// The developer tool fills both reports from a saved project.
TEST(ReportDumpTest, WritesTheFilledItemsOfBothReports)
{
    korvenda::test::TempDir dir;
    const QString projectPath = dir.filePath("site.Kvp");
    {
        HolmvarenProject project;
        auto volume = std::make_shared<HolmvarenVolume>();
        volume->name = QStringLiteral("Pile");
        volume->fill = 12.0;
        project.addVolumes({volume});
        project.addProfiles({reporttest::section(3, 7, "Main", {{0, 0}, {30, 40}}),
                             reporttest::section(3, 8, "Cross", {{0, 0}, {30, 40}}, true)});
        Approximator::Run run;
        ASSERT_TRUE(project.writeFile(projectPath, &run.root()).isEmpty());
    }
    QByteArray out, err;
    const QString outDir = dir.filePath("dump");
    ASSERT_EQ(korvenda::test::runTool(KORVENDA_REPORT_DUMP, {projectPath, outDir}, &out, &err), 0)
        << err.toStdString();

    const QJsonArray measurements = readItems(outDir + "/measurements.json");
    QStringList items;
    for (const QJsonValue &item : measurements)
        items << item.toObject().value("item").toString();
    EXPECT_EQ(items.first(), QStringLiteral("SegHeader"));
    EXPECT_TRUE(items.contains("SegVolume"));
    EXPECT_TRUE(items.contains("SegProfilePcTransLine"));
    for (const QJsonValue &item : measurements) {
        const QJsonObject object = item.toObject();
        if (object.value("item") == QStringLiteral("SegVolume"))
            EXPECT_EQ(object.value("fields").toObject().value("vaFill").toString(), QStringLiteral("12.00 m³"));
    }
    for (const char *image : {"seg-header-logo.png", "profile_3_7.png", "profile_3_8.png", "pages-front-logo.png"})
        EXPECT_TRUE(QFileInfo::exists(outDir + "/" + image)) << image;

    const QJsonArray general = readItems(outDir + "/general.json");
    ASSERT_FALSE(general.isEmpty());
    EXPECT_EQ(general.first().toObject().value("item").toString(), QStringLiteral("PageFront"));
    EXPECT_EQ(general.last().toObject().value("item").toString(), QStringLiteral("PageProcParam"));
}
