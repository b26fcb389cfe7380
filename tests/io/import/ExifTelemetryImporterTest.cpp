#include "io/import/ExifTelemetryImporter.h"
#include "io/import/GenericTelemetryImporter.h"

#include "tests/crs/CrsTestSupport.h"
#include "tests/io/import/ImportTestSupport.h"

#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "model/HolmvarenImageSet.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>

using korvenda::test::assignColumns;
using korvenda::test::epsg;
using korvenda::test::firstOperation;
using korvenda::test::TempDir;
using korvenda::test::writeTextFile;
using Tags = BundleMetadataTags;

namespace {

// A record near Berlin with a position and the camera given.
Tags record(const char *make = "DJI", const char *model = "FC6310")
{
    Tags tags;
    tags.camera.make = QString::fromUtf8(make);
    tags.camera.model = QString::fromUtf8(model);
    tags.geolocation.latitude = 52.5;
    tags.geolocation.longitude = 13.4;
    tags.geolocation.altitude = 100.0;
    return tags;
}

// An image set of one view per record (pose id 100 + view id); a null
// record leaves the view without one.
struct Images
{
    HolmvarenImageSet set;
    ExifTelemetryImporter importer{&set};

    explicit Images(const std::vector<std::optional<Tags>> &records, bool metadataEntries = true)
    {
        for (std::size_t i = 0; i < records.size(); ++i) {
            Bundle::View view;
            view.image_path = QStringLiteral("img_%1.jpg").arg(i);
            view.id_view = i;
            view.id_pose = 100 + i;
            set.bundle()->views[i] = view;
        }
        if (metadataEntries)
            set.syncMetadata();
        for (std::size_t i = 0; metadataEntries && i < records.size(); ++i)
            set.imageMetadata(i)->info() = records[i];
        importer.setFixedOperationSettings(firstOperation("4326", "32633"), epsg("32633"));
    }
    DsvImporter::ImportStatus run(HolmvarenCRS *crs = nullptr)
    {
        Approximator::Run progress;
        return importer.import(progress.root(), crs);
    }
    const PosePrior *prior(Bundle::Id poseId) const
    {
        const auto &priors = set.bundle()->poses_prior;
        const auto found = priors.find(poseId);
        return found == priors.end() ? nullptr : &found->second;
    }
};

} // namespace

TEST(ExifTelemetryImporter, OrientationTable)
{
    const Tags::Orientation gimbal{45, -89.9, 1};
    const Tags::Orientation flight{46, 2, 3};
    const struct
    {
        const char *model;
        bool gimbal, flight;
        Eigen::Vector3d angles, relative; // relative NaN: not written
    } cases[] = {
        {"FC6310", true, false, {45, -89.9, 1}, {0, 0, 0}},
        {"fc7203", true, true, {46, 2, 3}, {45, -89.9, 1}},
        {"FC6310", true, true, {45, -89.9, 1}, {0, 0, 0}},
        {"Fc7303", true, true, {46, 2, 3}, {0, -90, 0}},
        {"FC6310", false, true, {46, 2, 3}, {0, -90, 0}},
        {"FC7303", true, false, {7, 8, 9}, {1, 2, 3}},
        {"FC6310", false, false, {7, 8, 9}, {1, 2, 3}},
    };
    for (const auto &c : cases) {
        Tags tags = record("dji", c.model);
        if (c.gimbal)
            tags.gimbal_orientation = gimbal;
        if (c.flight)
            tags.flight_orientation = flight;
        Images images({tags});
        PosePrior before;
        before.setRotation(7, 8, 9, 0.25);
        before.setOffset(0, 0, 0, 1, 2, 3);
        images.set.bundle()->poses_prior[100] = before;
        EXPECT_EQ(images.run(), DsvImporter::Success);
        const PosePrior *p = images.prior(100);
        ASSERT_NE(p, nullptr);
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(Eigen::Vector3d(p->yaw, p->pitch, p->roll), c.angles);
        EXPECT_EQ(Eigen::Vector3d(p->yaw_relative, p->pitch_relative, p->roll_relative), c.relative);
        EXPECT_EQ(p->angle_precision, 0.25);
        EXPECT_EQ(p->position_offset, Eigen::Vector3d::Zero());
    }

    // A new prior of an FC7303 without flight angles keeps the default attitude.
    Tags tags = record("DJI", "FC7303");
    tags.gimbal_orientation = gimbal;
    Images fresh({tags});
    EXPECT_EQ(fresh.run(), DsvImporter::Success);
    EXPECT_EQ(Eigen::Vector3d(fresh.prior(100)->yaw, fresh.prior(100)->pitch, fresh.prior(100)->roll),
              Eigen::Vector3d(0, -90, 0));
}

TEST(ExifTelemetryImporter, PrecisionAndDistances)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        std::optional<Tags::RtkPrecision> rtk;
        Eigen::Vector3d expected;
    } cases[] = {
        {Tags::RtkPrecision{0.02, 0.03, 0.05}, {0.03, 0.02, 0.05}},
        {std::nullopt, {10, 10, 100}},
        {Tags::RtkPrecision{0.02, 0.0, 0.05}, {10, 10, 100}},
        {Tags::RtkPrecision{0.02, 0.03, nan}, {10, 10, 100}},
    };
    for (const auto &c : cases) {
        Tags tags = record();
        tags.rtk_precision = c.rtk;
        Images images({tags});
        images.set.bundle()->poses_prior[100].position_precision = Eigen::Vector3d(1, 1, 1);
        EXPECT_EQ(images.run(), DsvImporter::Success);
        EXPECT_EQ(images.prior(100)->position_precision, c.expected) << "case " << (&c - cases);
    }

    // Heights and distances: written when the record has them, kept otherwise.
    Tags with = record();
    with.geolocation.relative_altitude = 60.5;
    with.target_distance = 42.0;
    Images images({with, record()});
    images.set.bundle()->poses_prior[101].height_above_ground_level = 12.0;
    images.set.bundle()->poses_prior[101].target_distance = 13.0;
    EXPECT_EQ(images.run(), DsvImporter::Success);
    EXPECT_EQ(images.prior(100)->height_above_ground_level, 60.5);
    EXPECT_EQ(images.prior(100)->target_distance, 42.0);
    EXPECT_EQ(images.prior(101)->height_above_ground_level, 12.0);
    EXPECT_EQ(images.prior(101)->target_distance, 13.0);
    EXPECT_EQ(images.prior(100)->viewId, 100u);
}

TEST(ExifTelemetryImporter, StatusAndSignals)
{
    Tags noPosition = record();
    noPosition.geolocation.altitude.reset();

    // Records without positions: Empty, nothing written, no signal.
    {
        Images images({noPosition, noPosition});
        QSignalSpy changed(images.set.bundle().get(), &Bundle::posesPriorChanged);
        EXPECT_EQ(images.run(), DsvImporter::Empty);
        EXPECT_TRUE(images.set.bundle()->poses_prior.empty());
        EXPECT_EQ(changed.count(), 0);
    }
    // An image without a record: Error beside the written prior.
    {
        Images images({record(), std::nullopt});
        QSignalSpy changed(images.set.bundle().get(), &Bundle::posesPriorChanged);
        HolmvarenCRS crs;
        EXPECT_EQ(images.run(&crs), DsvImporter::Success_Partial);
        EXPECT_EQ(crs.code(), epsg("32633").code());
        EXPECT_EQ(changed.count(), 1);
    }
    // Views the image set holds no record for count as images without one.
    {
        Images images({record(), record()}, false);
        EXPECT_EQ(images.run(), DsvImporter::Error);
        EXPECT_TRUE(images.set.bundle()->poses_prior.empty());
    }
    // Two views of one pose: the lower view id supplies the values.
    {
        Tags second = record();
        second.geolocation.altitude = 500.0;
        Images images({record(), second});
        images.set.bundle()->views[1].id_pose = 100;
        EXPECT_EQ(images.run(), DsvImporter::Success);
        ASSERT_EQ(images.set.bundle()->poses_prior.size(), 1u);
        EXPECT_NEAR(images.prior(100)->position.z(), 100.0, 1e-6);
    }
    // Local settings, and no settings: Error, the CRS pointer untouched.
    {
        Images images({record()});
        images.importer.setLocalCsSettings(CsHandler(QStringLiteral("m"), 1.0));
        EXPECT_FALSE(images.importer.canImport());
        HolmvarenCRS crs = epsg("4326");
        EXPECT_EQ(images.run(&crs), DsvImporter::Error);
        EXPECT_EQ(crs.code(), epsg("4326").code());
        EXPECT_TRUE(images.set.bundle()->poses_prior.empty());
    }
}

// Failed conversions and converters that throw never lose earlier priors.
TEST(ExifTelemetryImporter, FailuresKeepEarlierPriors)
{
    PosePrior before;
    before.setPosition(1, 2, 3);
    Tags invalid = record();
    invalid.geolocation.latitude = 91.0;

    Images images({invalid});
    images.set.bundle()->poses_prior[100] = before;
    QSignalSpy changed(images.set.bundle().get(), &Bundle::posesPriorChanged);
    EXPECT_EQ(images.run(), DsvImporter::Error);
    ASSERT_NE(images.prior(100), nullptr);
    EXPECT_EQ(images.prior(100)->position, before.position);
    EXPECT_EQ(changed.count(), 0);

    Images throwing({record(), record()});
    throwing.set.bundle()->poses_prior[101] = before;
    throwing.importer.setFixedOperationSettings(firstOperation("4326", "4979"), epsg("4979"));
    QSignalSpy throwingChanged(throwing.set.bundle().get(), &Bundle::posesPriorChanged);
    EXPECT_THROW(throwing.run(), std::exception);
    EXPECT_EQ(throwing.set.bundle()->poses_prior.size(), 1u);
    EXPECT_EQ(throwing.prior(101)->position, before.position);
    EXPECT_EQ(throwingChanged.count(), 0);
}

namespace {

// The gimbal angles (yaw, pitch, roll) exiv2 prints for each image, by file
// name; empty when exiv2 is missing.
std::map<QString, Eigen::Vector3d> exiv2GimbalAngles(const QStringList &images)
{
    std::map<QString, Eigen::Vector3d> angles;
    const QString tool = korvenda::test::findTool(QStringLiteral("exiv2"));
    if (tool.isEmpty())
        return angles;
    QByteArray out;
    korvenda::test::runTool(tool,
                            QStringList{"-q", "-Pkv", "-K", "Xmp.drone-dji.GimbalYawDegree", "-K",
                                        "Xmp.drone-dji.GimbalPitchDegree", "-K", "Xmp.drone-dji.GimbalRollDegree"}
                                + images,
                            &out);
    const QStringList keys{"Xmp.drone-dji.GimbalYawDegree", "Xmp.drone-dji.GimbalPitchDegree",
                           "Xmp.drone-dji.GimbalRollDegree"};
    for (const QString &line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() != 3 || keys.indexOf(fields[1]) < 0)
            continue;
        auto &entry = angles.try_emplace(QFileInfo(fields[0]).fileName(), Eigen::Vector3d::Constant(std::nan("")))
                          .first->second;
        entry[keys.indexOf(fields[1])] = fields[2].toDouble();
    }
    return angles;
}

} // namespace

TEST(ExifTelemetryImporter, BrightonBeachAgreesWithCs2cs)
{
    KORVENDA_SHARED_DATA_OR_SKIP(folder, "photos/brighton_beach/images");
    KORVENDA_TOOL_OR_SKIP(cs2csTool, "cs2cs");
    HolmvarenImageSet set;
    {
        Approximator::Run run;
        HolmvarenImageSet::loadImagesFromDirectory(set, QDir(folder), run.root());
    }
    ASSERT_EQ(set.bundle()->views.size(), 18u);
    ExifTelemetryImporter importer(&set);
    importer.setFixedOperationSettings(firstOperation("4326", "32615"), epsg("32615"));
    ASSERT_TRUE(importer.canImport());
    EXPECT_TRUE(importer.dataArea(epsg("4326")).isValid());
    Approximator::Run run;
    HolmvarenCRS crs;
    ASSERT_EQ(importer.import(run.root(), &crs), DsvImporter::Success);
    EXPECT_TRUE(crs.isProjected());
    const auto exifPriors = set.bundle()->poses_prior;
    ASSERT_EQ(exifPriors.size(), 18u);

    QStringList files;
    QString positions;
    for (const auto &entry : set.bundle()->views) {
        const auto &g = set.imageMetadata(entry.first)->info()->geolocation;
        files << set.imagePath(entry.first);
        positions += QStringLiteral("%1 %2 %3\n")
                         .arg(*g.latitude, 0, 'g', 17)
                         .arg(*g.longitude, 0, 'g', 17)
                         .arg(*g.altitude, 0, 'g', 17);
    }
    const auto expected = korvenda::test::cs2cs({"-f", "%.6f", "EPSG:4326", "EPSG:32615"}, positions.trimmed());
    ASSERT_EQ(expected.size(), 3u * 18u);
    const auto gimbal = exiv2GimbalAngles(files);
    if (gimbal.empty())
        std::cout << "exiv2 missing: the angles are not compared with it\n";

    QString csv;
    std::size_t i = 0;
    for (const auto &[viewId, view] : set.bundle()->views) {
        const auto &g = set.imageMetadata(viewId)->info()->geolocation;
        const PosePrior &p = exifPriors.at(view.id_pose);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p.position[k], expected[3 * i + k], 1e-3) << view.image_path.toStdString() << " axis " << k;
        ++i;
        if (!gimbal.empty()) {
            ASSERT_EQ(gimbal.count(view.image_path), 1u) << view.image_path.toStdString();
            EXPECT_EQ(Eigen::Vector3d(p.yaw, p.pitch, p.roll), gimbal.at(view.image_path))
                << view.image_path.toStdString();
        }
        EXPECT_EQ(p.position_precision, Eigen::Vector3d(10, 10, 100));
        csv += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,10,100,%8\n")
                   .arg(view.image_path)
                   .arg(*g.latitude, 0, 'g', 17)
                   .arg(*g.longitude, 0, 'g', 17)
                   .arg(*g.altitude, 0, 'g', 17)
                   .arg(p.yaw, 0, 'g', 17)
                   .arg(p.pitch, 0, 'g', 17)
                   .arg(p.roll, 0, 'g', 17)
                   .arg(*g.relative_altitude, 0, 'g', 17);
    }
    const PosePrior &first = exifPriors.begin()->second;
    EXPECT_EQ(Eigen::Vector3d(first.yaw, first.pitch, first.roll), Eigen::Vector3d(45, -89.9, 0));

    // The same values as text give the same priors.
    TempDir dir;
    set.bundle()->poses_prior.clear();
    using T = GenericTelemetryImporter;
    T text(&set);
    text.setFileName(writeTextFile(dir, QStringLiteral("telemetry.csv"), csv));
    text.setTextDelimiter(QStringLiteral(","));
    assignColumns(text, {T::IMAGE, T::LAT, T::LON, T::ALT, T::YAW, T::PITCH, T::ROLL, T::HORIZONTAL_PREC,
                         T::VERTICAL_PREC, T::RELATIVE_HEIGHT});
    text.setFixedOperationSettings(firstOperation("4326", "32615"), epsg("32615"));
    ASSERT_TRUE(text.canImport());
    ASSERT_EQ(runImporter(text, nullptr), DsvImporter::Success);
    const auto &textPriors = set.bundle()->poses_prior;
    ASSERT_EQ(textPriors.size(), exifPriors.size());
    for (const auto &[poseId, p] : exifPriors) {
        const PosePrior &q = textPriors.at(poseId);
        EXPECT_EQ(q.position, p.position);
        EXPECT_EQ(Eigen::Vector3d(q.yaw, q.pitch, q.roll), Eigen::Vector3d(p.yaw, p.pitch, p.roll));
        EXPECT_EQ(q.position_precision, p.position_precision);
        EXPECT_EQ(q.height_above_ground_level, p.height_above_ground_level);
        EXPECT_EQ(q.position_offset, p.position_offset);
        EXPECT_EQ(q.pitch_relative, p.pitch_relative);
    }

    HolmvarenImageSet empty;
    EXPECT_FALSE(ExifTelemetryImporter(&empty).dataArea(epsg("4326")).isValid());
}
