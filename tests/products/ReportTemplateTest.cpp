// The DOCX templates against the fields the item operations fill.
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "model/HolmvarenTransverseProfile.h"
#include "camera/Bundle.h"
#include "camera/UncompressedImageContainer.h"
#include "core/Approximator.h"
#include "products/report/HolMeasurementsReport.h"
#include "products/report/HolReport.h"
#include "tests/common/TestHelpers.h"
#include "tests/products/ReportFixtures.h"
#include "tests/products/RecordingReportEngine.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using reporttest::RecordingEngineScope;

namespace {

// word/document.xml of the template resource, read by Python's zipfile.
QString documentXml(const QString &resource, const QString &python, const QString &scratch)
{
    const QString copy = scratch + QStringLiteral("/template.docx");
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(resource, copy));
    QByteArray out, err;
    const QString script = QStringLiteral(
        "import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('word/document.xml').decode())");
    const int code = korvenda::test::runTool(python, {"-c", script, copy}, &out, &err);
    EXPECT_EQ(code, 0) << err.toStdString();
    return QString::fromUtf8(out);
}

// Every item and field the recording engine saw is bookmarked or present in the template;
// image fields have a placeholder whose description names the field.
void expectTemplateHolds(const QString &xml, const std::vector<reporttest::EngineCall> &log, const char *report)
{
    QSet<QString> items;
    for (const auto &call : log) {
        if (call.operation == QLatin1String("set") || call.operation == QLatin1String("emit"))
            items.insert(call.item);
        if (call.operation != QLatin1String("set"))
            continue;
        if (call.field.startsWith(QLatin1String("img"))) {
            const QRegularExpression placeholder(QStringLiteral("descr=\"\\{%1 UsePlaceHolder(Height|Width)\\}\"")
                                                     .arg(call.field));
            EXPECT_TRUE(placeholder.match(xml).hasMatch()) << report << ": " << call.field.toStdString();
        } else {
            EXPECT_TRUE(xml.contains("{" + call.field + "}")) << report << ": " << call.field.toStdString();
        }
    }
    for (const QString &item : items)
        EXPECT_TRUE(xml.contains("w:name=\"" + item + "\"")) << report << ": " << item.toStdString();
}


} // namespace

TEST(ReportTemplateTest, TemplatesHoldEveryItemAndFieldTheReportsFill)
{
    const QString python = korvenda::test::pythonWithModules({"zipfile"});
    if (python.isEmpty())
        GTEST_SKIP() << "python3 missing: the templates are read with its zipfile module";
    korvenda::test::TempDir scratch;

    {
        RecordingEngineScope engines;
        HolmvarenProject project;
        QImage tile(200, 100, QImage::Format_RGB888);
        tile.fill(Qt::gray);
        std::vector<HolmvarenDOF::Subimage> tiles;
        tiles.emplace_back(UncompressedImageContainer(tile), QPoint(0, 0), nullptr, nullptr);
        HolMeasurementsReport::Options options;
        options.orthophoto = std::make_shared<HolmvarenDOF>(std::move(tiles), OrthophotoWorldInfo(), "o");
        options.volumes = {std::make_shared<HolmvarenVolume>()};
        options.profiles = {reporttest::section(1, 1, "Main", {{0, 0}, {30, 40}}),
                            reporttest::section(1, 2, "Cross", {{0, 0}, {30, 40}}, true)};
        options.outputFolder = scratch.path();
        Approximator::Run progress;
        HolMeasurementsReport(&project, &options).generate(progress.root());
        // Every nested row was filled at least once.
        for (const char *row : {"SegVolumeDof", "SegProfileDof", "SegProfilePcLongLine", "SegProfilePcTransLine",
                                "SegProfileGraph"})
            EXPECT_GE(engines.emitted(row), 1) << row;
        expectTemplateHolds(documentXml(":/report/template-measurements", python, scratch.path()), *engines.log,
                            "measurements");
    }
    {
        RecordingEngineScope engines;
        HolmvarenProject project;
        Bundle bundle;
        Bundle::GcpPrior prior;
        prior.name = QStringLiteral("GCP1");
        bundle.ground_control_points_prior[1] = prior;
        bundle.intrinsics[1] = CameraIntrinsicParameters();
        project.imageSet()->setBundle(bundle);
        HolReport::Options options;
        options.outputFolder = scratch.path();
        Approximator::Run progress;
        HolReport(&project, &options).generate(progress.root());
        for (const char *row : {"LineCamInfo", "LineGcpInfo", "TableCamParams"})
            EXPECT_EQ(engines.emitted(row), 1) << row;
        expectTemplateHolds(documentXml(":/report/template", python, scratch.path()), *engines.log, "general");
    }
}
