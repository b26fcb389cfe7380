#include "crs/CrsUtils.h"

#include "crs/CsHandler.h"
#include "crs/HolmvarenCRSDatabase.h"
#include "tests/common/TestHelpers.h"
#include "tests/crs/CrsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using korvenda::test::epsg;
using korvenda::test::TempDir;
using Operation = HolmvarenCRS::Operation;
using ListContext = HolmvarenCRS::Operation::ListContext;

namespace {

Operation firstOperation(const HolmvarenCRS &source, const HolmvarenCRS &target)
{
    const auto operations = Operation::list(source, target, ListContext());
    return operations.empty() ? Operation() : operations.front();
}

QString writeFile(const TempDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("table.tsv"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

const QString emDash = QString(QChar(0x2014));

} // namespace

TEST(CrsUtils, Folders)
{
    const QString separator = QDir::separator();
    EXPECT_EQ(CrsUtils::crsDataSubfolder("/a/b"), "/a/b" + separator + "proj");
    EXPECT_EQ(CrsUtils::crsDataSubfolder("/a/b/"), "/a/b/" + separator + "proj");
    EXPECT_TRUE(CrsUtils::applicationCrsDataFolder().endsWith(separator + "proj"));
    EXPECT_TRUE(CrsUtils::crsDataFolder().endsWith(separator + "proj"));
    EXPECT_TRUE(QFileInfo(CrsUtils::systemCrsDataFolder() + "/proj.db").isFile());
}

TEST(CrsUtils, PlainFileNames)
{
    EXPECT_TRUE(CrsUtils::isPlainFileName("egm96_15.gtx"));
    EXPECT_TRUE(CrsUtils::isPlainFileName("Hungary_HD72_EOV_Balti+EHT2014_GRH.wkt"));
    EXPECT_TRUE(CrsUtils::isPlainFileName("..hidden"));
    for (const char *name : {"", ".", "..", "../x.gsb", "a/b.gsb", "/etc/passwd", "a\\b.gsb"})
        EXPECT_FALSE(CrsUtils::isPlainFileName(name)) << name;
    EXPECT_FALSE(CrsUtils::isPlainFileName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
}

TEST(CrsUtils, DisplayName)
{
    EXPECT_EQ(CrsUtils::displayName(HolmvarenCRS()), "Local coordinate system");
    EXPECT_EQ(CrsUtils::displayName(epsg("32633")), "WGS 84 / UTM zone 33N " + emDash + " EPSG:32633");
    // A compound made here has no identifier of its own.
    EXPECT_EQ(CrsUtils::displayName(HolmvarenCRS::compound(epsg("32633"), epsg("5773"))),
              "WGS 84 / UTM zone 33N + EGM96 height " + emDash + " EPSG:32633 + EPSG:5773");
    const HolmvarenCRS offset = HolmvarenCRS::createVerticalOffset(1.5);
    EXPECT_EQ(CrsUtils::displayName(HolmvarenCRS::compound(epsg("32633"), offset)),
              "WGS 84 / UTM zone 33N + Vertical offset height (1.500m) " + emDash + " EPSG:32633 + (NO CODE)");
    // A bound CRS is named by its base.
    EXPECT_EQ(CrsUtils::displayName(offset), "Vertical offset height (1.500m) " + emDash + " (NO CODE)");
    const HolmvarenCRS unnamed = HolmvarenCRS::fromUserInput(
        QStringLiteral("VERTCRS[\"\",VDATUM[\"\"],CS[vertical,1],AXIS[\"up\",up,LENGTHUNIT[\"metre\",1]]]"));
    EXPECT_EQ(CrsUtils::displayName(unnamed), "[name not available]");
}

TEST(CrsUtils, EastingNorthingConverterBetweenProjectedCrs)
{
    // Input in ETRS89 / TM35FIN(N,E) given as easting, northing; project in UTM 35N.
    const auto converter = CrsUtils::GenericImporter::createEastingNorthingUpConverter(
        firstOperation(epsg("5048"), epsg("25835")), std::make_shared<CsHandler>(CsHandler::defaultHandler()));
    double a = 500000, b = 6700000, c = 10;
    EXPECT_TRUE(converter(a, b, c));
    // TM35FIN is UTM zone 35 with the same parameters.
    EXPECT_NEAR(a, 500000, 1e-6);
    EXPECT_NEAR(b, 6700000, 1e-6);
    EXPECT_NEAR(c, 10, 1e-6);
}

TEST(CrsUtils, EastingNorthingConverterThroughHandler)
{
    const auto handler = std::make_shared<CsHandler>(epsg("5048"), CsHandler::defaultHandler());
    const auto converter = CrsUtils::GenericImporter::createEastingNorthingUpConverter(
        firstOperation(epsg("5048"), epsg("4326")), handler);
    double a = 6700000, b = 500000, c = 3; // displayed order: northing first
    EXPECT_TRUE(converter(a, b, c));
    EXPECT_EQ(a, 500000);
    EXPECT_EQ(b, 6700000);
    EXPECT_EQ(c, 3);
    // The converter sees later changes to the handler.
    *handler = CsHandler(QStringLiteral("ft"), 0.3048);
    a = 10;
    b = 20;
    c = 30;
    EXPECT_TRUE(converter(a, b, c));
    EXPECT_DOUBLE_EQ(a, 3.048);
    // An empty operation between local coordinates lands here too.
    const auto local =
        CrsUtils::GenericImporter::createEastingNorthingUpConverter(Operation(), std::make_shared<CsHandler>(
                                                                                     QStringLiteral("m"), 1.0));
    a = 1;
    b = 2;
    c = 3;
    EXPECT_TRUE(local(a, b, c));
    a = NAN;
    EXPECT_FALSE(local(a, b, c));
}

TEST(CrsUtils, ConverterWithoutStepThrowsWhenCalled)
{
    ListContext context;
    context.setIgnoreGridAvailability(true);
    // DHDN / 3-degree Gauss-Kruger zone 3 -> ETRS89 / UTM zone 32N through the unshipped BWTA2017 grid.
    Operation missing;
    for (const auto &operation : Operation::list(epsg("31467"), epsg("25832"), context))
        for (const auto &grid : operation.grids())
            if (!grid.isAvailable() && !missing.isValid())
                missing = operation;
    ASSERT_TRUE(missing.isValid());
    const auto converter = CrsUtils::GenericImporter::createEastingNorthingUpConverter(
        missing, std::make_shared<CsHandler>(CsHandler::defaultHandler()));
    double a = 3500000, b = 5400000, c = 0;
    EXPECT_THROW(converter(a, b, c), std::runtime_error);
}

TEST(CrsUtils, LongitudeLatitudeConverter)
{
    const auto converter =
        CrsUtils::GenericImporter::createLongitudeLatitudeAltitudeConverter(firstOperation(epsg("4326"), epsg("32633")));
    double x = 0, y = 0, z = 0;
    EXPECT_TRUE(converter(15, 45, 100, x, y, z));
    EXPECT_NEAR(x, 500000, 1e-6);
    EXPECT_NEAR(y, 4982950.400226551, 1e-3);
    EXPECT_NEAR(z, 100, 1e-9);

    const auto projected =
        CrsUtils::GenericImporter::createLongitudeLatitudeAltitudeConverter(firstOperation(epsg("32633"), epsg("32634")));
    try {
        projected(1, 2, 3, x, y, z);
        FAIL() << "expected std::logic_error";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "No input or project projection");
    }
}

TEST(CrsUtils, ToWgs84Converter)
{
    double x = 0, y = 0, z = 0;
    const auto failing = CrsUtils::Gui::createToWgs84LongitudeLatitudeAltitudeConverter(HolmvarenCRS());
    EXPECT_FALSE(failing(1, 2, 3, x, y, z));
    EXPECT_TRUE(std::isnan(x) && std::isnan(y) && std::isnan(z));

    const auto converter = CrsUtils::Gui::createToWgs84LongitudeLatitudeAltitudeConverter(
        HolmvarenCRS::compound(epsg("32633"), epsg("5773")));
    EXPECT_TRUE(converter(500000, 4982950.400226551, 0, x, y, z));
    EXPECT_NEAR(x, 15, 1e-8);
    EXPECT_NEAR(y, 45, 1e-8);
    EXPECT_GT(std::fabs(z), 1.0); // the geoid height was added

    // A point PROJ cannot transform gives false.
    const auto utm = CrsUtils::Gui::createToWgs84LongitudeLatitudeAltitudeConverter(epsg("32633"));
    EXPECT_FALSE(utm(1e30, 1e30, 0, x, y, z));
}

TEST(CrsUtils, ReadTsvFile)
{
    TempDir dir;
    const auto crlf = CrsUtils::readTsvFile(writeFile(dir, "a\t\tb\r\n  c \t  \t d  \r\n\r\n   \r\nlast"));
    const auto lf = CrsUtils::readTsvFile(writeFile(dir, "a\t\tb\n  c \t  \t d  \n\n   \nlast"));
    EXPECT_EQ(crlf, lf);
    ASSERT_EQ(lf.size(), 4);
    EXPECT_EQ(lf[0], (QStringList{"a", "b"}));
    EXPECT_EQ(lf[1], (QStringList{"c", "", "d"}));
    EXPECT_TRUE(lf[2].isEmpty());
    EXPECT_EQ(lf[3], QStringList{"last"});

    QByteArray withNul("x\ty\n");
    withNul.append('\0');
    withNul.append("z\tw\n");
    EXPECT_EQ(CrsUtils::readTsvFile(writeFile(dir, withNul)).size(), 1);

    EXPECT_TRUE(CrsUtils::readTsvFile(dir.filePath("missing.tsv")).isEmpty());
}

TEST(CrsUtils, DownloadedGridPathTakesOnlyPlainNames)
{
    EXPECT_EQ(CrsUtils::crsDataFilePath("egm08_25.gtx"),
              CrsUtils::crsDataFolder() + QDir::separator() + "egm08_25.gtx");
    EXPECT_TRUE(CrsUtils::crsDataFilePath("../../.bashrc").isEmpty());
    EXPECT_TRUE(CrsUtils::crsDataFilePath("/tmp/x.tif").isEmpty());
    EXPECT_TRUE(CrsUtils::crsDataFilePath("").isEmpty());
}

TEST(CrsUtils, RegisterDataFoldersCreatesThePerUserFolder)
{
    QStandardPaths::setTestModeEnabled(true);
    const QString local = CrsUtils::crsDataFolder();
    QDir(local).removeRecursively();
    const auto before = HolmvarenCRS::Database::searchPaths().size();
    CrsUtils::registerCrsDataFolders();
    EXPECT_TRUE(QFileInfo(local).isDir());
    const auto paths = HolmvarenCRS::Database::searchPaths();
    ASSERT_GE(paths.size(), before + 2);
    EXPECT_EQ(paths[paths.size() - 2], QFileInfo(local).canonicalFilePath());
    EXPECT_EQ(paths.back(), QFileInfo(CrsUtils::systemCrsDataFolder()).canonicalFilePath());
    QDir(local).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}
