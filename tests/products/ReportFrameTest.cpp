#include "products/report/ReportFrame.h"

#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"
#include "products/report/HolMeasurementsReport.h"
#include "products/report/HolReport.h"
#include "tests/products/RecordingReportEngine.h"

#include <functional>
#include <stdexcept>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using reporttest::RecordingEngineScope;

namespace {

// Sets TMPDIR for its lifetime.
class TmpDirScope
{
public:
    explicit TmpDirScope(const QByteArray &path) : mOld(qgetenv("TMPDIR")), mHad(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", path);
    }
    ~TmpDirScope()
    {
        if (mHad)
            qputenv("TMPDIR", mOld);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray mOld;
    bool mHad;
};

struct ReportRun
{
    const char *report;
    std::function<void(HolmvarenProject &, const QString &, const QString &, Approximator::Proxy &)> generate;
};

const std::vector<ReportRun> &reportRuns()
{
    static const std::vector<ReportRun> runs = {
        {"general",
         [](HolmvarenProject &project, const QString &name, const QString &folder, Approximator::Proxy &progress) {
             HolReport::Options options;
             options.name = name;
             options.outputFolder = folder;
             HolReport(&project, &options).generate(progress);
         }},
        {"measurements",
         [](HolmvarenProject &project, const QString &name, const QString &folder, Approximator::Proxy &progress) {
             HolMeasurementsReport::Options options;
             options.name = name;
             options.outputFolder = folder;
             HolMeasurementsReport(&project, &options).generate(progress);
         }},
    };
    return runs;
}

} // namespace

TEST(ReportFrameTest, FileNamesReplaceTheNineReservedCharacters)
{
    struct Case
    {
        QString name, suffix, expected;
    };
    for (const Case &c : {Case{"Site A/B", "-report.docx", "Site A_B-report.docx"},
                          Case{"a:b*c", "-measurements.docx", "a_b_c-measurements.docx"},
                          Case{"", "-report.docx", "-report.docx"},
                          Case{"\\/:*?\"<>|", "", "_________"},
                          Case{"Quarry 2024-05.1", "-report.docx", "Quarry 2024-05.1-report.docx"}})
        EXPECT_EQ(reportFileName(c.name, c.suffix), c.expected) << c.name.toStdString();
}

TEST(ReportFrameTest, ATemporaryFolderThatCannotBeMadeEndsTheRunWithCode1)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // A folder below a regular file cannot be made, whoever runs the test.
    const QString file = scratch.filePath(QStringLiteral("plain-file"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    RecordingEngineScope engines;
    for (const ReportRun &run : reportRuns()) {
        HolmvarenProject project;
        Approximator::Run progress;
        TmpDirScope tmp(QFile::encodeName(file + QStringLiteral("/below")));
        try {
            run.generate(project, QStringLiteral("Site"), scratch.path(), progress.root());
            FAIL() << run.report << ": no error";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), "Unknown error while generating report (1)") << run.report;
        }
        EXPECT_TRUE(engines.log->empty()) << run.report;
    }
}

TEST(ReportFrameTest, EveryRunEndsInNotImplementedAfterTheTemplateCopy)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    TmpDirScope tmp(QFile::encodeName(scratch.path()));
    for (const ReportRun &run : reportRuns()) {
        // The system's engine, watched: compile sees the copy, then raises as the default does.
        struct Watching : UnimplementedReportTemplateEngine
        {
            QString *seen;
            explicit Watching(QString *s) : seen(s) {}
            void compile(const QString &templatePath, const QString &compiledPath) override
            {
                *seen = QFileInfo::exists(templatePath) ? templatePath : QString();
                UnimplementedReportTemplateEngine::compile(templatePath, compiledPath);
            }
        };
        QString seen;
        const auto previous = ReportTemplateEngine::setFactory([&seen] { return std::make_unique<Watching>(&seen); });
        HolmvarenProject project;
        Approximator::Run progress;
        try {
            run.generate(project, QStringLiteral("Site"), scratch.path(), progress.root());
            ADD_FAILURE() << run.report << ": no error";
        } catch (const std::logic_error &error) {
            EXPECT_STREQ(error.what(), "Not implmented") << run.report;
        }
        ReportTemplateEngine::setFactory(previous);
        ASSERT_FALSE(seen.isEmpty()) << run.report;
        EXPECT_EQ(QFileInfo(seen).fileName(), QStringLiteral("template.docx"));
        EXPECT_FALSE(QFileInfo::exists(seen)) << run.report;
        EXPECT_TRUE(QDir(scratch.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty()) << run.report;
    }
    // The default engine raises on every operation.
    UnimplementedReportTemplateEngine engine;
    EXPECT_THROW(engine.setValue("SegHeader", "imgSegHeaderLogo", "x"), std::logic_error);
    EXPECT_THROW(ReportTemplateEngine::create()->compile("a", "b"), std::logic_error);
}

TEST(ReportFrameTest, TheTemplatesAndTheLogoAreResources)
{
    for (const char *resource : {":/report/template", ":/report/template-measurements"}) {
        QFile file(QString::fromLatin1(resource));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << resource;
        // A DOCX package is a ZIP archive.
        EXPECT_EQ(file.read(4), QByteArray("PK\x03\x04", 4)) << resource;
    }
    const QImage logo(QStringLiteral(":/report/logo"));
    EXPECT_EQ(logo.size(), QSize(691, 600));
    EXPECT_TRUE(logo.hasAlphaChannel());
}

TEST(ReportFrameTest, WithAWorkingEngineTheRunFillsEveryItemAndSaves)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    struct Expected
    {
        const char *report;
        QStringList items;
        QString document;
    };
    const std::vector<Expected> expected = {
        {"general", {"PageFront", "PageSurveyData", "PageCameraLoc", "PageDeModel", "PageProcParam"}, "a_b-report.docx"},
        {"measurements", {"SegHeader"}, "a_b-measurements.docx"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        RecordingEngineScope engines;
        HolmvarenProject project;
        Approximator::Run progress;
        reportRuns()[i].generate(project, QStringLiteral("a/b"), scratch.path(), progress.root());
        const auto &log = *engines.log;
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log.front().operation, QStringLiteral("compile"));
        EXPECT_EQ(log.front().value, QStringLiteral("present"));
        EXPECT_EQ(log[1].operation, QStringLiteral("load"));
        EXPECT_EQ(log.back().operation, QStringLiteral("save"));
        EXPECT_EQ(log.back().item, QDir(scratch.path()).filePath(expected[i].document));
        for (const QString &item : expected[i].items)
            EXPECT_EQ(engines.emitted(item), 1) << expected[i].report << " " << item.toStdString();
    }
}
