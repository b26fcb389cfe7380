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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <map>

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

// A DOCX reader opens both templates; their bookmarks are the Parts' items and
// their picture placeholders carry the Parts' frames.
TEST(ReportTemplateTest, ADocxReaderFindsTheItemsAndThePlaceholderFrames)
{
    const QString python = korvenda::test::pythonWithModules({"docx"});
    if (python.isEmpty())
        GTEST_SKIP() << "python3-docx missing: the templates are opened with it";
    korvenda::test::TempDir scratch;
    const QString script = QStringLiteral(R"(
import json, sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
body = d.element.body
marks = sorted(e.get(qn('w:name')) for e in body.iter(qn('w:bookmarkStart')))
frames = {}
for shape in d.inline_shapes:
    pr = shape._inline.docPr
    frames[pr.get('descr')] = [shape.width, shape.height, pr.get('title')]
print(json.dumps({'marks': marks, 'frames': frames}))
)");
    struct Case
    {
        const char *resource;
        QStringList items;
        std::map<QString, std::pair<qint64, qint64>> frames;
    };
    const std::vector<Case> cases = {
        {":/report/template-measurements",
         {"SegHeader", "SegProfile", "SegProfileDof", "SegProfileGraph", "SegProfilePcLongHead",
          "SegProfilePcLongLine", "SegProfilePcTransHead", "SegProfilePcTransLine", "SegVolume", "SegVolumeDof"},
         {{"{imgSegHeaderLogo UsePlaceHolderHeight}", {1280160, 1280160}},
          {"{imgSegVolumeDof UsePlaceHolderHeight}", {3657600, 3657600}},
          {"{imgSegProfileDof UsePlaceHolderHeight}", {3657600, 3657600}},
          {"{imgSegProfileGraph UsePlaceHolderWidth}", {5943600, 914400}}}},
        {":/report/template",
         {"LineCamInfo", "LineGcpInfo", "PageCameraLoc", "PageDeModel", "PageFront", "PageGcPoints", "PageProcParam",
          "PageSurveyData", "TableCamParams"},
         {{"{imgPageFrontLogo UsePlaceHolderHeight}", {1280160, 1280160}},
          {"{imgPageFrontDof UsePlaceHolderHeight}", {4288536, 4288536}},
          {"{imgPageSurveyDataOLI UsePlaceHolderHeight}", {5943600, 5943600}},
          {"{imgPageCameraLocDots UsePlaceHolderHeight}", {5943600, 5943600}},
          {"{imgPageGcPointsDots UsePlaceHolderHeight}", {5943600, 5943600}},
          {"{imgPageDeModelDEM UsePlaceHolderHeight}", {5943600, 5943600}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.resource);
        const QString copy = scratch.filePath(QStringLiteral("template.docx"));
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(QString::fromLatin1(c.resource), copy));
        QByteArray out, err;
        ASSERT_EQ(korvenda::test::runTool(python, {"-c", script, copy}, &out, &err), 0) << err.toStdString();
        const QJsonObject result = QJsonDocument::fromJson(out).object();
        QStringList marks;
        for (const QJsonValue &mark : result.value("marks").toArray())
            marks << mark.toString();
        EXPECT_EQ(marks, c.items);
        const QJsonObject frames = result.value("frames").toObject();
        EXPECT_EQ(frames.size(), int(c.frames.size()));
        for (const auto &[descr, size] : c.frames) {
            const QJsonArray frame = frames.value(descr).toArray();
            ASSERT_EQ(frame.size(), 3) << descr.toStdString();
            EXPECT_EQ(qint64(frame.at(0).toDouble()), size.first) << descr.toStdString();
            EXPECT_EQ(qint64(frame.at(1).toDouble()), size.second) << descr.toStdString();
            EXPECT_EQ(frame.at(2).toString(), descr);
        }
    }
}
