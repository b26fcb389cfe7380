#include "io/import/GenericGcpImporter.h"

#include "tests/core/CommaLocale.h"
#include "tests/crs/CrsTestSupport.h"
#include "tests/io/import/ImportTestSupport.h"

#include "core/LocaleGuard.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <initializer_list>

using korvenda::test::assignColumns;
using korvenda::test::columnType;
using korvenda::test::epsg;
using korvenda::test::GeographicPoint;
using korvenda::test::TempDir;
using korvenda::test::writeTextFile;
using T = GenericGcpImporter;

namespace {

double diameterOf(const T::Prior &prior)
{
    const auto *circle = dynamic_cast<const CircleGCPParameters *>(prior.parameters.get());
    return circle ? circle->diameter : -999.0;
}

HolmvarenCRS::Operation firstOperation(const HolmvarenCRS &source, const HolmvarenCRS &target)
{
    const auto operations = HolmvarenCRS::Operation::list(source, target, HolmvarenCRS::Operation::ListContext());
    return operations.empty() ? HolmvarenCRS::Operation() : operations.front();
}

// Imports the points written in one of two column layouts under a fixed
// operation from source to target.
std::vector<T::Prior> importBerlin(const std::vector<GeographicPoint> &points, bool reordered,
                                   const HolmvarenCRS &source, const HolmvarenCRS &target)
{
    TempDir dir;
    QString text = QStringLiteral("# Berlin control points\n");
    for (const auto &p : points) {
        const QString lat = QString::number(p.latitude, 'g', 17);
        const QString lon = QString::number(p.longitude, 'g', 17);
        const QString h = QString::number(p.height, 'g', 17);
        text += reordered ? QStringLiteral("%1\t%2\t%3\t%4\n").arg(h, lon, p.name, lat)
                          : QStringLiteral("%1;%2;%3;%4\n").arg(p.name, lat, lon, h);
    }
    std::vector<T::Prior> priors;
    GenericGcpImporter importer(&priors);
    importer.setFileName(writeTextFile(dir, "gcps.txt", text));
    if (reordered) {
        importer.setDelimiter(QStringLiteral("\t"));
        assignColumns(importer, {T::ALT, T::LON, T::NAME, T::LAT});
    } else {
        assignColumns(importer, {T::NAME, T::LAT, T::LON, T::ALT});
    }
    importer.setFixedOperationSettings(firstOperation(source, target), target);
    EXPECT_TRUE(importer.canImport());
    HolmvarenCRS crs;
    EXPECT_EQ(runImporter(importer, &crs), DsvImporter::Success);
    EXPECT_TRUE(crs.isProjected());
    return priors;
}

} // namespace

TEST(GenericGcpImporter, BerlinPointsAgreeWithCs2cs)
{
    const auto points = korvenda::test::berlinControlPoints();
    if (points.empty())
        GTEST_SKIP() << "shared test data missing: photos/berlin/ground_control_points.json";
    KORVENDA_TOOL_OR_SKIP(tool, "cs2cs");

    const struct
    {
        const char *source;
        const char *target;
        HolmvarenCRS sourceCrs, targetCrs;
    } cases[] = {
        {"EPSG:4326", "EPSG:32633", epsg("4326"), epsg("32633")},
        {"EPSG:4979", "EPSG:32633+5773", epsg("4979"), HolmvarenCRS::compound(epsg("32633"), epsg("5773"))},
    };
    for (const auto &c : cases) {
        for (const bool reordered : {false, true}) {
            const auto priors = importBerlin(points, reordered, c.sourceCrs, c.targetCrs);
            ASSERT_EQ(priors.size(), points.size()) << c.target;
            for (std::size_t i = 0; i < points.size(); ++i) {
                const auto &p = points[i];
                const auto expected = korvenda::test::cs2cs(
                    {"-f", "%.6f", c.source, c.target},
                    QStringLiteral("%1 %2 %3").arg(p.latitude, 0, 'g', 17).arg(p.longitude, 0, 'g', 17).arg(
                        p.height, 0, 'g', 17));
                ASSERT_GE(expected.size(), 3u);
                EXPECT_EQ(priors[i].name, p.name);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(priors[i].position[k], expected[k], 1e-3) << c.target << " point " << i << " axis " << k;
                EXPECT_FALSE(priors[i].control);
                EXPECT_EQ(diameterOf(priors[i]), 0.27);
            }
        }
    }
}

TEST(GenericGcpImporter, DefaultsFollowTheProjectAxes)
{
    const struct
    {
        const char *name;
        HolmvarenCRS system;
        std::initializer_list<T::GcpColumnType> expected;
    } cases[] = {
        {"east first", epsg("32633"), {T::NAME, T::EASTING, T::NORTHING, T::ELEVATION}},
        {"north first", epsg("4326"), {T::NAME, T::NORTHING, T::EASTING, T::ELEVATION}},
        {"no axes", HolmvarenCRS(), {T::NAME, T::EASTING, T::NORTHING, T::ELEVATION}},
    };
    for (const auto &c : cases) {
        GenericGcpImporter importer(nullptr);
        importer.resetToDefaults(c.system);
        EXPECT_TRUE(importer.consecutiveDelimitersAsOne()) << c.name;
        EXPECT_EQ(importer.delimiter().toRegularExpression().pattern(), "\\s") << c.name;
        int column = 0;
        for (const auto type : c.expected)
            EXPECT_EQ(importer.columnType(column++), columnType(type)) << c.name << " column " << column - 1;
    }

    TempDir dir;
    std::vector<T::Prior> priors;
    GenericGcpImporter importer(&priors);
    importer.resetToDefaults(epsg("32633"));
    importer.setLocalCsSettings(CsHandler::defaultHandler());
    importer.setFileName(writeTextFile(dir, "p.txt", "P1  5000.12 3000.5 101.2\n"));
    EXPECT_EQ(runImporter(importer, nullptr), DsvImporter::Success);
    ASSERT_EQ(priors.size(), 1u);
    EXPECT_EQ(priors[0].name, "P1");
    EXPECT_EQ(priors[0].position, Eigen::Vector3d(5000.12, 3000.5, 101.2));
}

TEST(GenericGcpImporter, LinesTable)
{
    TempDir dir;
    const struct
    {
        QString line;
        bool appended;
        QString name;
        bool validation;
        double diameter;
    } cases[] = {
        {"a;1;2;3;TRUE;0.5", true, "a", true, 0.5},
        {" b ;1;2;3; True ;-1", true, "b", true, -1.0},
        {"c;1;2;3;1;0", true, "c", true, 0.0},
        {"d;1;2;3;false;1", true, "d", false, 1.0},
        {"e;1;2;3;0;1", true, "e", false, 1.0},
        {"f;1;2;3;yes;1", false, "", false, 0},
        {"g;1;2;3;;1", false, "", false, 0},
        {"h;1;2;3;1;abc", false, "", false, 0},
        {"i;1;2;x;1;1", false, "", false, 0},
        {";1;2;3;0;1", true, "", false, 1.0},
        {"a;4;5;6;0;1", true, "a", false, 1.0},
    };
    QString text;
    for (const auto &c : cases)
        text += c.line + "\n";
    std::vector<T::Prior> priors;
    GenericGcpImporter importer(&priors);
    importer.setFileName(writeTextFile(dir, "lines.txt", text));
    assignColumns(importer, {T::NAME, T::X, T::Y, T::Z, T::VALIDATION, T::DIAMETER});
    importer.setLocalCsSettings(CsHandler::defaultHandler());
    ASSERT_TRUE(importer.canImport());
    EXPECT_EQ(runImporter(importer, nullptr), DsvImporter::Success_Partial);

    std::size_t next = 0;
    for (const auto &c : cases) {
        if (!c.appended)
            continue;
        ASSERT_LT(next, priors.size());
        const auto &prior = priors[next++];
        EXPECT_EQ(prior.name, c.name) << c.line.toStdString();
        EXPECT_EQ(prior.control, c.validation) << c.line.toStdString();
        EXPECT_EQ(diameterOf(prior), c.diameter) << c.line.toStdString();
    }
    EXPECT_EQ(next, priors.size());

    // A second import appends; without the optional columns the defaults apply.
    const std::size_t first = priors.size();
    assignColumns(importer, {T::NAME, T::X, T::Y, T::Z});
    EXPECT_EQ(runImporter(importer, nullptr), DsvImporter::Success_Partial); // "i" still fails
    ASSERT_EQ(priors.size(), 2 * first + 3);
    EXPECT_FALSE(priors.back().control);
    EXPECT_EQ(diameterOf(priors.back()), 0.27);

    // Every line failing leaves the vector as it was.
    assignColumns(importer, {T::X, T::Y, T::Z, T::NONE, T::NONE, T::NONE, T::NAME});
    const std::size_t before = priors.size();
    EXPECT_EQ(runImporter(importer, nullptr), DsvImporter::Error);
    EXPECT_EQ(priors.size(), before);
}

TEST(GenericGcpImporter, RejectedLineWritesTwoDebugMessages)
{
    TempDir dir;
    std::vector<T::Prior> priors;
    GenericGcpImporter importer(&priors);
    importer.setFileName(writeTextFile(dir, "p.txt", "f;1;2;3;yes\n"));
    assignColumns(importer, {T::NAME, T::X, T::Y, T::Z, T::VALIDATION});
    importer.setLocalCsSettings(CsHandler::defaultHandler());
    const QStringList messages = korvenda::test::captureDebugMessages(
        [&importer] { EXPECT_EQ(runImporter(importer, nullptr), DsvImporter::Error); });
    EXPECT_EQ(messages, (QStringList{"operator() 104 Line: (\"f\", \"1\", \"2\", \"3\", \"yes\")",
                                     "operator() 105 Error true true false"}));
}

TEST(GenericGcpImporter, CanImportTable)
{
    TempDir dir;
    const QString file = writeTextFile(dir, "p.txt", "a;1;2;3\n");
    const QString comments = writeTextFile(dir, "c.txt", "# nothing\n");
    const struct
    {
        const char *name;
        QString path;
        std::initializer_list<T::GcpColumnType> types;
        bool local;
        bool expected;
    } cases[] = {
        {"complete", file, {T::NAME, T::X, T::Y, T::Z}, true, true},
        {"empty preview", comments, {T::NAME, T::X, T::Y, T::Z}, true, false},
        {"no name", file, {T::NONE, T::X, T::Y, T::Z}, true, false},
        {"two groups", file, {T::NAME, T::X, T::Y, T::Z, T::LAT, T::LON, T::ALT}, true, false},
        {"geographic under local settings", file, {T::NAME, T::LAT, T::LON, T::ALT}, true, false},
        {"planar without settings", file, {T::NAME, T::EASTING, T::NORTHING, T::ELEVATION}, false, true},
    };
    for (const auto &c : cases) {
        GenericGcpImporter importer(nullptr);
        importer.setFileName(c.path);
        assignColumns(importer, c.types);
        if (c.local)
            importer.setLocalCsSettings(CsHandler::defaultHandler());
        EXPECT_EQ(importer.canImport(), c.expected) << c.name;
    }
    GenericGcpImporter importer(nullptr);
    importer.setFileName(file);
    EXPECT_THROW(importer.getNameGetter(), std::runtime_error);
}

TEST(GenericGcpImporter, CommaLocaleGivesTheSameResult)
{
    const auto points = korvenda::test::berlinControlPoints();
    if (points.empty())
        GTEST_SKIP() << "shared test data missing: photos/berlin/ground_control_points.json";
    KORVENDA_COMMA_LOCALE_OR_SKIP(comma);
    const HolmvarenCRS target = HolmvarenCRS::compound(epsg("32633"), epsg("5773"));
    const auto reference = importBerlin(points, false, epsg("4979"), target);

    const QLocale previous;
    LocaleGuard guard(LC_ALL, comma.c_str());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto priors = importBerlin(points, false, epsg("4979"), target);
    QLocale::setDefault(previous);
    ASSERT_EQ(priors.size(), reference.size());
    for (std::size_t i = 0; i < priors.size(); ++i)
        EXPECT_EQ(priors[i].position, reference[i].position) << i;
}
