#include "dense/RegistrationReports.h"

#include "core/DesktopHelpers.h"
#include "crs/CsHandler.h"
#include "model/HolmvarenPointCloud.h"
#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

using namespace korvenda::test;

namespace {

// Records the file-manager starts instead of making them.
class RecordingLauncher
{
public:
    RecordingLauncher()
    {
        QmvUtils::setDesktopLauncher([this](const QString &program, const QStringList &arguments) {
            starts << (QStringList{program} + arguments);
            return true;
        });
    }
    ~RecordingLauncher() { QmvUtils::setDesktopLauncher({}); }
    QList<QStringList> starts;
};

// The report's text lines (pdftotext -layout), leading and trailing blanks trimmed, empty lines dropped.
QStringList textLines(const QString &pdftotext, const QString &pdf)
{
    QByteArray out;
    EXPECT_EQ(runTool(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &out), 0);
    QStringList lines;
    for (const QString &line : QString::fromUtf8(out).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && trimmed != QStringLiteral("\f"))
            lines << trimmed.simplified();
    }
    return lines;
}

// Expects one A4 page.
void expectOneA4Page(const QString &pdfinfo, const QString &pdf)
{
    QByteArray out;
    ASSERT_EQ(runTool(pdfinfo, {pdf}, &out), 0);
    const QString info = QString::fromUtf8(out);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
}

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("ddd MMMM d yyyy"));
}

HolmvarenPointCloud::Ptr namedCloud(const QString &name)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->name = name;
    return cloud;
}

// Southing in feet first, then easting in metres, height in metres.
CsHandler swappedFeetHandler()
{
    const CsHandler::Axis axes[3] = {
        CsHandler::Axis(QStringLiteral("Southing"), QStringLiteral("S"), {QStringLiteral("ft"), 0.3048}, -1.0),
        CsHandler::Axis(QStringLiteral("Easting"), QStringLiteral("E"), {QStringLiteral("m"), 1.0}, 1.0),
        CsHandler::Axis(QStringLiteral("Height"), QStringLiteral("H"), {QStringLiteral("m"), 1.0}, 1.0),
    };
    return CsHandler(axes, true);
}

} // namespace

TEST(RegistrationReports, AutomaticRegistrationReport)
{
    KORVENDA_TOOL_OR_SKIP(pdftotext, "pdftotext");
    KORVENDA_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
    TempDir dir;
    const QString pdf = dir.filePath(QStringLiteral("automatic.pdf"));
    auto base = namedCloud(QStringLiteral("base scan"));
    // Names that look like placeholders stay as they are.
    auto first = namedCloud(QStringLiteral("north %2 scan"));
    auto second = namedCloud(QStringLiteral("south"));
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m(0, 0) = 0.999999848;
    m(0, 1) = -0.000523599;
    m(0, 3) = 123456.123456789;
    m(2, 3) = -0.2;
    std::vector<AutomaticMultiviewRegistration::RegisteredCloud> entries{
        {base.get(), Eigen::Matrix4d::Identity()}, {first.get(), m}, {second.get(), Eigen::Matrix4d::Identity()}};
    {
        RecordingLauncher launcher;
        ASSERT_TRUE(buildAutomaticRegistrationReport(pdf, CsHandler::defaultHandler(), entries));
        EXPECT_EQ(launcher.starts,
                  (QList<QStringList>{{QStringLiteral("nautilus"), QStringLiteral("-s"), QFileInfo(pdf).absoluteFilePath()}}));
    }
    expectOneA4Page(pdfinfo, pdf);
    const QStringList lines = textLines(pdftotext, pdf);
    const QStringList expected{
        "Automatic registration report",
        today(),
        "3 clouds have been registered:",
        "base scan",
        "north %2 scan",
        "south",
        "Registration sequence in readable form:",
        "Cloud north %2 scan is preregistered on cloud base scan.",
        "Cloud south is preregistered on cloud base scan.",
        "Transformation matrices:",
        "north %2 scan",
        "0.999999848 -0.000523599 0.000000000 123456.123456789",
        "0.000000000 1.000000000 0.000000000 0.000000000",
        "0.000000000 0.000000000 1.000000000 -0.200000000",
        "0.000000000 0.000000000 0.000000000 1.000000000",
        "south",
        "1.000000000 0.000000000 0.000000000 0.000000000",
    };
    ASSERT_GE(lines.size(), expected.size()) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.mid(0, expected.size()), expected) << lines.join("\n").toStdString();
    // Monospaced fields of 16 characters, right-aligned, one blank apart:
    // the right edges of a row's numbers lie 17 characters apart and the
    // columns line up from row to row.
    QByteArray boxes;
    ASSERT_EQ(runTool(pdftotext, {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}, &boxes), 0);
    const QRegularExpression wordPattern(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\"[^>]*>(-?\\d+\\.\\d{9})</word>"));
    QMap<double, QList<double>> rightEdges; // by row top
    double charWidth = 0.0;
    for (auto it = wordPattern.globalMatch(QString::fromUtf8(boxes)); it.hasNext();) {
        const auto match = it.next();
        const double xMin = match.captured(1).toDouble(), xMax = match.captured(3).toDouble();
        rightEdges[match.captured(2).toDouble()] << xMax;
        charWidth = (xMax - xMin) / match.captured(4).size();
    }
    ASSERT_EQ(rightEdges.size(), 8);
    const QList<double> firstRow = rightEdges.first();
    for (const QList<double> &row : rightEdges) {
        ASSERT_EQ(row.size(), 4);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(row[c], firstRow[c], 0.05);
            if (c > 0)
                EXPECT_NEAR((row[c] - row[c - 1]) / charWidth, 17.0, 0.05);
        }
    }
}

TEST(RegistrationReports, PointListReportInTheHandlersUnits)
{
    KORVENDA_TOOL_OR_SKIP(pdftotext, "pdftotext");
    KORVENDA_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
    TempDir dir;
    const QString pdf = dir.filePath(QStringLiteral("points.pdf"));
    Eigen::Matrix3Xd errors(3, 2);
    errors << 0.3, 0.1, //
        0.6096, 0.3048, //
        0.4, 0.0;
    RecordingLauncher launcher;
    ASSERT_TRUE(buildPointListRegistrationReport(pdf, swappedFeetHandler(), {"P1", "P 2"}, errors,
                                                 QStringLiteral("Quarry")));
    EXPECT_EQ(launcher.starts.size(), 1);
    expectOneA4Page(pdfinfo, pdf);
    // Mean of the six components 1.7144 m / 6 in feet; the row means in each axis's unit.
    const double norm1 = std::sqrt(0.09 + 0.6096 * 0.6096 + 0.16) / 0.3048;
    const double norm2 = std::sqrt(0.01 + 0.3048 * 0.3048) / 0.3048;
    const QStringList expected{
        "Point list registration report",
        "Project: Quarry",
        today(),
        QStringLiteral("Mean registration error %1ft").arg(1.7144 / 6 / 0.3048, 0, 'f', 4),
        QStringLiteral("Mean target registration error components %1ft, 0.4572m, 0.2000m").arg(0.2 / 0.3048, 0, 'f', 4),
        "2 correspondences found.",
        "Point ID, 3D error, X error, Y error, Z error",
        // The southing column comes first: the y component, negated, in feet.
        QStringLiteral("P1, %1ft, -2.0000ft, 0.3000m, 0.4000m").arg(norm1, 0, 'f', 4),
        QStringLiteral("P 2, %1ft, -1.0000ft, 0.1000m, 0.0000m").arg(norm2, 0, 'f', 4),
    };
    EXPECT_EQ(textLines(pdftotext, pdf), expected);
}

TEST(RegistrationReports, PreregistrationReportWithAndWithoutBound)
{
    KORVENDA_TOOL_OR_SKIP(pdftotext, "pdftotext");
    TempDir dir;
    auto moved = namedCloud(QStringLiteral("moved"));
    auto base = namedCloud(QStringLiteral("base"));
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m(1, 3) = -12.34567;
    struct Case
    {
        std::optional<double> bound;
        QString line;
    };
    const Case cases[] = {{0.05, QStringLiteral("0.1640ft")}, {std::nullopt, QStringLiteral("not available")}};
    RecordingLauncher launcher;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QString pdf = dir.filePath(c.line + QStringLiteral(".pdf"));
        ASSERT_TRUE(buildAutomaticPreregistrationReport(pdf, swappedFeetHandler(), *moved, *base, m, c.bound));
        const QStringList expected{
            "Automatic preregistration report",
            today(),
            "2 clouds have been preregistered:",
            "moved",
            "base",
            "Global registration error upper bound (ft):",
            c.line,
            "Registration sequence in readable form:",
            "Cloud moved is preregistered on cloud base.",
            "Transformation matrix:",
            "1.0000 0.0000 0.0000 0.0000",
            "0.0000 1.0000 0.0000 -12.3457",
            "0.0000 0.0000 1.0000 0.0000",
            "0.0000 0.0000 0.0000 1.0000",
        };
        EXPECT_EQ(textLines(pdftotext, pdf), expected);
    }
}

TEST(RegistrationReports, NothingWrittenNothingShown)
{
    TempDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    writeFile(blocker, QByteArray("not a folder"));
    const QString belowFile = blocker + QStringLiteral("/report.pdf");
    const QString fresh = dir.filePath(QStringLiteral("fresh.pdf"));
    auto a = namedCloud(QStringLiteral("a"));
    auto b = namedCloud(QStringLiteral("b"));
    const std::vector<AutomaticMultiviewRegistration::RegisteredCloud> two{{a.get(), Eigen::Matrix4d::Identity()},
                                                                           {b.get(), Eigen::Matrix4d::Identity()}};
    Eigen::Matrix3Xd oneError(3, 1);
    oneError << 0.1, 0.2, 0.3;
    const CsHandler &metres = CsHandler::defaultHandler();

    struct Case
    {
        const char *name;
        std::function<bool()> build;
        QString path;
    };
    const Case cases[] = {
        {"one entry", [&] { return buildAutomaticRegistrationReport(fresh, metres, {two[0]}); }, fresh},
        {"no correspondence",
         [&] { return buildPointListRegistrationReport(fresh, metres, {}, Eigen::Matrix3Xd(3, 0), "p"); }, fresh},
        {"automatic report below a file", [&] { return buildAutomaticRegistrationReport(belowFile, metres, two); },
         belowFile},
        {"point list below a file",
         [&] { return buildPointListRegistrationReport(belowFile, metres, {"P"}, oneError, "p"); }, belowFile},
        {"preregistration below a file",
         [&] { return buildAutomaticPreregistrationReport(belowFile, metres, *a, *b, Eigen::Matrix4d::Identity()); },
         belowFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLauncher launcher;
        EXPECT_FALSE(c.build());
        EXPECT_FALSE(QFileInfo::exists(c.path));
        EXPECT_TRUE(launcher.starts.isEmpty());
    }
    EXPECT_EQ(readFile(blocker), QByteArray("not a folder"));
    EXPECT_THROW(buildPointListRegistrationReport(fresh, metres, {"P", "Q"}, oneError, "p"), std::invalid_argument);
}
