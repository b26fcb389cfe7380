#include "io/import/GenericGeometryDataImporter.h"
#include "io/import/GenericTelemetryImporter.h"
#include "io/import/GenericTrajectoryImporter.h"

#include "tests/core/CommaLocale.h"
#include "tests/io/import/ImportTestSupport.h"

#include "core/LocaleGuard.h"
#include "crs/CsHandler.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenTrajectory.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

using korvenda::test::assignColumns;
using korvenda::test::TempDir;
using korvenda::test::writeTextFile;

// Decimal points are read the same under a comma locale, by every text importer.
TEST(TextImportLocale, CommaLocaleReadsTheSameNumbers)
{
    KORVENDA_COMMA_LOCALE_OR_SKIP(comma);
    const QLocale previous;
    LocaleGuard guard(LC_ALL, comma.c_str());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TempDir dir;
    const CsHandler metres(QStringLiteral("m"), 1.0);

    using Tel = GenericTelemetryImporter;
    HolmvarenImageSet set;
    Bundle::View view;
    view.image_path = QStringLiteral("a.jpg");
    set.bundle()->views[0] = view;
    Tel telemetry(&set);
    telemetry.setFileName(writeTextFile(dir, "t.txt", "a.jpg;1.25;2.5;-3.75;0.05;0.1\n"));
    assignColumns(telemetry, {Tel::IMAGE, Tel::X, Tel::Y, Tel::Z, Tel::HORIZONTAL_PREC, Tel::VERTICAL_PREC});
    telemetry.setLocalCsSettings(metres);
    EXPECT_EQ(runImporter(telemetry, nullptr), DsvImporter::Success);
    EXPECT_EQ(set.bundle()->poses_prior.at(0).position, Eigen::Vector3d(1.25, 2.5, -3.75));
    EXPECT_EQ(set.bundle()->poses_prior.at(0).position_precision, Eigen::Vector3d(0.05, 0.05, 0.1));

    using Tr = GenericTrajectoryImporter;
    HolmvarenTrajectory trajectory;
    Tr trajectoryImporter(&trajectory);
    trajectoryImporter.setFileName(writeTextFile(dir, "r.txt", "12.5;1.5;2.5;3.5\n"));
    assignColumns(trajectoryImporter, {Tr::TIME_RELATIVE, Tr::POSITION_X, Tr::POSITION_Y, Tr::POSITION_Z});
    trajectoryImporter.setLocalCsSettings(metres);
    EXPECT_EQ(runImporter(trajectoryImporter, nullptr), DsvImporter::Success);
    ASSERT_EQ(trajectory.points().size(), 1u);
    EXPECT_EQ(trajectory.points()[0].time, 12.5);
    EXPECT_EQ(trajectory.points()[0].z, 3.5);

    using G = GenericGeometryDataImporter;
    HolmvarenGeometryData::Ptr data;
    G geometry(data);
    geometry.setFileName(writeTextFile(dir, "g.txt", "0.5;0.25;0.125\n1.5;1.25;1.125\n"));
    assignColumns(geometry, {G::X, G::Y, G::Z});
    geometry.setLocalCsSettings(metres);
    EXPECT_EQ(runImporter(geometry, nullptr), DsvImporter::Success);
    ASSERT_EQ(data->points.size(), 2);
    EXPECT_EQ(data->points.at(1).location - data->points.at(0).location, QVector3D(1, 1, 1));

    QLocale::setDefault(previous);
}
