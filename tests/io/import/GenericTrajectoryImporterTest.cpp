#include "io/import/GenericTrajectoryImporter.h"

#include "tests/crs/CrsTestSupport.h"
#include "tests/io/import/ImportTestSupport.h"

#include "core/Approximator.h"
#include "core/TimeStamp.h"
#include "crs/CsHandler.h"
#include "model/HolmvarenTrajectory.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using korvenda::test::assignColumns;
using korvenda::test::epsg;
using korvenda::test::TempDir;
using korvenda::test::writeTextFile;
using T = GenericTrajectoryImporter;

namespace {

struct Fixture
{
    TempDir dir;
    HolmvarenTrajectory trajectory;
    T importer{&trajectory};
    int files = 0;

    // Writes the text as name, maps the columns, takes local metre coordinates.
    void prepare(const QString &text, std::initializer_list<T::TrajectoryColumnType> columns,
                 const QString &name = QString())
    {
        importer.setFileName(writeTextFile(dir, name.isEmpty() ? QStringLiteral("t%1.txt").arg(++files) : name, text));
        assignColumns(importer, columns);
        importer.setLocalCsSettings(CsHandler(QStringLiteral("m"), 1.0));
    }
    void useGeographic()
    {
        importer.setFixedOperationSettings(korvenda::test::firstOperation("4326", "32633"), epsg("32633"));
    }
    std::vector<double> times() const
    {
        std::vector<double> result;
        for (const auto &p : trajectory.points())
            result.push_back(p.time);
        return result;
    }
};

} // namespace

TEST(GenericTrajectoryImporter, TimeKinds)
{
    const struct
    {
        T::TrajectoryColumnType kind;
        const char *cell;
        double stored;
        bool relative;
    } cases[] = {
        {T::TIME_UTC_, "1700000000", 384038800.0, false},
        {T::TIME_STANDARD_GPS, "1400000000", 400000000.0, false},
        {T::TIME_ADJUSTED_STANDARD_GPS, "400000000", 400000000.0, false},
        {T::TIME_RELATIVE, "12.5", 12.5, true},
        {T::TIME_AUTO, "604799.5", 604799.5, true},
        {T::TIME_AUTO, "-3", -3.0, true},
    };
    for (const auto &c : cases) {
        Fixture f;
        f.trajectory.setTimeIsRelativeValue(!c.relative);
        f.prepare(QStringLiteral("%1;1;2;3\n").arg(QString::fromUtf8(c.cell)),
                  {c.kind, T::POSITION_X, T::POSITION_Y, T::POSITION_Z});
        ASSERT_TRUE(f.importer.canImport());
        EXPECT_EQ(runImporter(f.importer, nullptr), DsvImporter::Success) << c.cell;
        EXPECT_EQ(f.times(), std::vector<double>{c.stored}) << c.cell;
        EXPECT_EQ(f.trajectory.timeIsRelative(), c.relative) << c.cell;
    }

    // Automatic kind from the current time n: the latest reading before n wins.
    const double n = TimeStamp::now(TimeStamp::Unix);
    const double adjusted = n - 1315961200.0 - 1000.0;
    const double standard = n - 315961200.0 - 1000.0;
    const double utc = n - 1000.0;
    const struct
    {
        double first;
        double stored;
    } autoCases[] = {
        {604800.0, 604800.0},
        {adjusted, adjusted},
        {standard, standard - 1e9},
        {utc, utc - 1315961200.0},
    };
    for (const auto &c : autoCases) {
        Fixture f;
        // The second line keeps the kind of the first, also when small.
        f.prepare(QStringLiteral("%1;1;2;3\n%2;1;2;3\n").arg(c.first, 0, 'f', 1).arg(c.first + 5.0, 0, 'f', 1),
                  {T::TIME_AUTO, T::POSITION_X, T::POSITION_Y, T::POSITION_Z});
        EXPECT_EQ(runImporter(f.importer, nullptr), DsvImporter::Success);
        EXPECT_EQ(f.times(), (std::vector<double>{c.stored, c.stored + 5.0})) << c.first;
        EXPECT_FALSE(f.trajectory.timeIsRelative());
    }

    // A relative first value makes every later value relative; a value in the
    // future fails every line.
    Fixture week;
    week.prepare(QStringLiteral("heading;x;y;z\n604799.5;1;2;3\n2000000;1;2;3\n"),
                 {T::TIME_AUTO, T::POSITION_X, T::POSITION_Y, T::POSITION_Z});
    EXPECT_EQ(runImporter(week.importer, nullptr), DsvImporter::Success_Partial);
    EXPECT_EQ(week.times(), (std::vector<double>{604799.5, 2000000.0}));
    EXPECT_TRUE(week.trajectory.timeIsRelative());

    Fixture future;
    future.prepare(QStringLiteral("%1;1;2;3\n100;1;2;3\n").arg(n + 1e6, 0, 'f', 0),
                   {T::TIME_AUTO, T::POSITION_X, T::POSITION_Y, T::POSITION_Z}, QStringLiteral("flight.one.txt"));
    EXPECT_EQ(runImporter(future.importer, nullptr), DsvImporter::Error);
    EXPECT_TRUE(future.trajectory.points().empty());
    EXPECT_EQ(future.trajectory.name, "flight.one");
    EXPECT_TRUE(future.trajectory.rendered);
    EXPECT_FALSE(future.trajectory.timeIsRelative());
}

TEST(GenericTrajectoryImporter, PositionsAndOrder)
{
    Fixture f;
    f.prepare(QStringLiteral("3;100;200;5\n1;10;20;6\n3;7;8;9\n"),
              {T::TIME_RELATIVE, T::POSITION_WESTING, T::POSITION_SOUTHING, T::POSITION_ELEVATION});
    ASSERT_TRUE(f.importer.canImport());
    QSignalSpy model(&f.trajectory, &HolmvarenTrajectory::modelChanged);
    EXPECT_EQ(runImporter(f.importer, nullptr), DsvImporter::Success);
    const auto &points = f.trajectory.points();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].time, 1.0);
    EXPECT_EQ(points[1].x, -100.0);
    EXPECT_EQ(points[1].y, -200.0);
    EXPECT_EQ(points[1].z, 5.0);
    EXPECT_EQ(points[2].x, -7.0); // equal times are both kept
    EXPECT_GE(model.count(), 1);

    // Latitude limits, degrees and radians (geographic source needed).
    const struct
    {
        std::initializer_list<T::TrajectoryColumnType> columns;
        const char *latitude;
        bool accepted;
    } cases[] = {
        {{T::TIME_RELATIVE, T::POSITION_LAT_DEGREES, T::POSITION_LON_DEGREES, T::POSITION_ALT}, "90", true},
        {{T::TIME_RELATIVE, T::POSITION_LAT_DEGREES, T::POSITION_LON_DEGREES, T::POSITION_ALT}, "90.0001", false},
        {{T::TIME_RELATIVE, T::POSITION_LAT_RADIANS, T::POSITION_LON_RADIANS, T::POSITION_ALT}, "1.5708", false},
        {{T::TIME_RELATIVE, T::POSITION_LAT_RADIANS, T::POSITION_LON_RADIANS, T::POSITION_ALT}, "0.9", true},
    };
    for (const auto &c : cases) {
        Fixture g;
        g.prepare(QStringLiteral("1;%1;0.2;10\n").arg(QString::fromUtf8(c.latitude)), c.columns);
        g.useGeographic();
        ASSERT_TRUE(g.importer.canImport()) << c.latitude;
        EXPECT_EQ(runImporter(g.importer, nullptr), c.accepted ? DsvImporter::Success : DsvImporter::Error)
            << c.latitude;
    }

    // Radians and degrees give the same point.
    Fixture radians;
    radians.prepare(QStringLiteral("1;0.9;0.2;10\n"),
                    {T::TIME_RELATIVE, T::POSITION_LAT_RADIANS, T::POSITION_LON_RADIANS, T::POSITION_ALT});
    radians.useGeographic();
    Fixture degrees;
    degrees.prepare(QStringLiteral("1;%1;%2;10\n")
                        .arg(0.9 * 57.29577951308232, 0, 'g', 17)
                        .arg(0.2 * 57.29577951308232, 0, 'g', 17),
                    {T::TIME_RELATIVE, T::POSITION_LAT_DEGREES, T::POSITION_LON_DEGREES, T::POSITION_ALT});
    degrees.useGeographic();
    ASSERT_EQ(runImporter(radians.importer, nullptr), DsvImporter::Success);
    ASSERT_EQ(runImporter(degrees.importer, nullptr), DsvImporter::Success);
    EXPECT_NEAR(radians.trajectory.points()[0].x, degrees.trajectory.points()[0].x, 1e-6);
    EXPECT_NEAR(radians.trajectory.points()[0].y, degrees.trajectory.points()[0].y, 1e-6);
}

TEST(GenericTrajectoryImporter, CanImportTable)
{
    using L = std::initializer_list<T::TrajectoryColumnType>;
    const struct
    {
        L columns;
        bool local, geographic; // local settings or none; geographic fixed operation
        bool expected;
    } cases[] = {
        {L{T::TIME_AUTO, T::POSITION_X, T::POSITION_Y, T::POSITION_Z}, true, false, true},
        {L{T::TIME_AUTO, T::TIME_UTC_, T::POSITION_X, T::POSITION_Y, T::POSITION_Z}, true, false, false},
        {L{T::POSITION_X, T::POSITION_Y, T::POSITION_Z}, true, false, false},
        {L{T::TIME_AUTO, T::POSITION_X, T::POSITION_Y, T::POSITION_Z, T::POSITION_ALT}, false, false, true},
        {L{T::TIME_AUTO, T::POSITION_LAT_DEGREES, T::POSITION_LON_DEGREES, T::POSITION_ALT}, false, true, true},
        {L{T::TIME_AUTO, T::POSITION_LAT_DEGREES, T::POSITION_LON_DEGREES}, false, true, false},
        {L{T::TIME_AUTO, T::POSITION_LAT_DEGREES, T::POSITION_LON_RADIANS, T::POSITION_ALT}, false, true, false},
        {L{T::TIME_AUTO, T::POSITION_LAT_DEGREES, T::POSITION_LON_DEGREES, T::POSITION_ALT}, true, false, false},
        {L{T::TIME_AUTO, T::POSITION_EASTING, T::POSITION_NORTHING, T::POSITION_ELEVATION}, true, false, true},
        {L{T::TIME_AUTO, T::POSITION_EASTING, T::POSITION_WESTING, T::POSITION_NORTHING, T::POSITION_ELEVATION},
         true, false, false},
    };
    for (const auto &c : cases) {
        Fixture f;
        f.importer.setFileName(writeTextFile(f.dir, "p.txt", "a;b;c;d;e\n"));
        assignColumns(f.importer, c.columns);
        if (c.local)
            f.importer.setLocalCsSettings(CsHandler(QStringLiteral("m"), 1.0));
        if (c.geographic)
            f.useGeographic();
        EXPECT_EQ(f.importer.canImport(), c.expected) << "case " << (&c - cases);
    }
    Fixture empty;
    empty.prepare(QString(), {T::TIME_AUTO, T::POSITION_X, T::POSITION_Y, T::POSITION_Z});
    EXPECT_FALSE(empty.importer.canImport());
}

TEST(GenericTrajectoryImporter, FailuresAndPreset)
{
    // Without settings: Error, nothing touched.
    Fixture none;
    none.importer.setFileName(writeTextFile(none.dir, "n.txt", "1 2 3 4\n"));
    assignColumns(none.importer, {T::TIME_AUTO, T::POSITION_X, T::POSITION_Y, T::POSITION_Z});
    none.trajectory.name = QStringLiteral("kept");
    EXPECT_TRUE(none.importer.canImport());
    EXPECT_EQ(runImporter(none.importer, nullptr), DsvImporter::Error);
    EXPECT_EQ(none.trajectory.name, "kept");

    // A rejected line writes two debug messages.
    Fixture bad;
    bad.prepare(QStringLiteral("1;2;x;4\n5;6;7;8\n"), {T::TIME_RELATIVE, T::POSITION_X, T::POSITION_Y, T::POSITION_Z});
    DsvImporter::ImportStatus status = DsvImporter::Empty;
    const QStringList messages =
        korvenda::test::captureDebugMessages([&] { status = runImporter(bad.importer, nullptr); });
    EXPECT_EQ(status, DsvImporter::Success_Partial);
    EXPECT_EQ(messages, (QStringList{"operator() 124 Line: (\"1\", \"2\", \"x\", \"4\")",
                                     "operator() 125 Error true false"}));

    // A stop appends nothing.
    Fixture stopped;
    stopped.prepare(QStringLiteral("1;2;3;4\n5;6;7;8\n"),
                    {T::TIME_RELATIVE, T::POSITION_X, T::POSITION_Y, T::POSITION_Z});
    Approximator::Run run;
    run.control().stop();
    EXPECT_THROW(stopped.importer.import(run.root(), nullptr), std::runtime_error);
    EXPECT_TRUE(stopped.trajectory.points().empty());

    // The preset: blanks (runs as one, leading ones ignored), but no tabs.
    Fixture preset;
    preset.importer.resetToDefaults();
    preset.importer.setFileName(writeTextFile(preset.dir, "route.log", "  12.5   52.5  13.4  40\n13\t52.5 13.4 40\n"));
    preset.useGeographic();
    EXPECT_EQ(preset.importer.numberOfColumns(), 4);
    ASSERT_TRUE(preset.importer.canImport());
    EXPECT_EQ(runImporter(preset.importer, nullptr), DsvImporter::Success_Partial);
    EXPECT_EQ(preset.times(), std::vector<double>{12.5});
    EXPECT_TRUE(preset.trajectory.timeIsRelative());
    EXPECT_EQ(preset.trajectory.name, "route");
}
