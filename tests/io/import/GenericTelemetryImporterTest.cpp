#include "io/import/GenericTelemetryImporter.h"

#include "tests/crs/CrsTestSupport.h"
#include "tests/io/import/ImportTestSupport.h"

#include "core/Approximator.h"
#include "core/Rotations.h"
#include "crs/CsHandler.h"
#include "model/HolmvarenImageSet.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using korvenda::test::assignColumns;
using korvenda::test::epsg;
using korvenda::test::TempDir;
using korvenda::test::writeTextFile;
using T = GenericTelemetryImporter;

namespace {

// An image set whose views 0..n-1 have the paths given and pose ids 100 + view id.
void addViews(HolmvarenImageSet &set, std::initializer_list<const char *> paths)
{
    Bundle::Id id = 0;
    for (const char *path : paths) {
        Bundle::View view;
        view.image_path = QString::fromUtf8(path);
        view.id_view = id;
        view.id_pose = 100 + id;
        set.bundle()->views[id] = view;
        ++id;
    }
}

struct Fixture
{
    TempDir dir;
    HolmvarenImageSet set;
    T importer{&set};

    Fixture() { addViews(set, {"flight/img_0001.jpg", "flight/IMG_0002.JPG", "flight/img_0003.jpg"}); }

    // Writes the text, maps the columns, takes local metre coordinates.
    void prepare(const QString &text, std::initializer_list<T::TelemetryColumnType> columns,
                 const CsHandler &handler = CsHandler(QStringLiteral("m"), 1.0))
    {
        importer.setFileName(writeTextFile(dir, QStringLiteral("t%1.txt").arg(++files), text));
        assignColumns(importer, columns);
        importer.setLocalCsSettings(handler);
    }
    const PosePrior *prior(Bundle::Id poseId) const
    {
        const auto &priors = set.bundle()->poses_prior;
        const auto found = priors.find(poseId);
        return found == priors.end() ? nullptr : &found->second;
    }
    int files = 0;
};

} // namespace

TEST(GenericTelemetryImporter, KnownAnswers)
{
    Fixture f;
    f.prepare(QStringLiteral("img_0001.jpg;1;2;3;0;0;90;0.05;0.1;7;0\n"
                             "img_0002.jpg;4;5;6;0;0;0;0.2;0.3;-2;12.5\n"),
              {T::IMAGE, T::X, T::Y, T::Z, T::X_ANGULAR_SPEED, T::Y_ANGULAR_SPEED, T::Z_ANGULAR_SPEED,
               T::HORIZONTAL_PREC, T::VERTICAL_PREC, T::TARGET_DISTANCE, T::SENSOR_READOUT_TIME});
    ASSERT_TRUE(f.importer.canImport());
    QSignalSpy changed(f.set.bundle().get(), &Bundle::posesPriorChanged);
    HolmvarenCRS crs;
    EXPECT_EQ(runImporter(f.importer, &crs), DsvImporter::Success);
    EXPECT_EQ(changed.count(), 1);

    const PosePrior *first = f.prior(100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->viewId, 100u);
    EXPECT_EQ(first->position, Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(first->motion.rotation.axis(), Eigen::Vector3d(0, 0, 1));
    EXPECT_EQ(first->motion.rotation.angle(), 1.5707963267948966);
    EXPECT_EQ(first->position_precision, Eigen::Vector3d(0.05, 0.05, 0.1));
    EXPECT_EQ(first->target_distance, 7.0);
    EXPECT_EQ(first->sensor_readout_time, 0.0);
    // Untouched fields keep the defaults.
    EXPECT_EQ(first->yaw, 0.0);
    EXPECT_EQ(first->pitch, -90.0);
    EXPECT_TRUE(std::isnan(first->height_above_ground_level));

    const PosePrior *second = f.prior(101);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->motion.rotation.axis(), Eigen::Vector3d::Zero());
    EXPECT_EQ(second->motion.rotation.angle(), 0.0);
    EXPECT_TRUE(std::isnan(second->target_distance)); // -2 means none
    EXPECT_EQ(second->sensor_readout_time, 12.5);
    EXPECT_EQ(f.prior(102), nullptr);
}

TEST(GenericTelemetryImporter, UnitsOfTheHandler)
{
    Fixture f;
    f.prepare(QStringLiteral("1;10;0;100;5;2;2;2;30;60;90\n"),
              {T::ID_1_BASED, T::X_SPEED, T::Y_SPEED, T::RELATIVE_HEIGHT, T::TARGET_DISTANCE, T::X_PREC, T::Y_PREC,
               T::Z_PREC, T::YAW, T::PITCH, T::ROLL},
              CsHandler(QStringLiteral("ft"), 0.3048));
    ASSERT_TRUE(f.importer.canImport());
    EXPECT_EQ(runImporter(f.importer, nullptr), DsvImporter::Success);
    const PosePrior *p = f.prior(100);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->motion.center.x(), 3.048);
    EXPECT_EQ(p->motion.center.y(), 0.0);
    EXPECT_EQ(p->motion.center.z(), 0.0);
    EXPECT_DOUBLE_EQ(p->height_above_ground_level, 30.48);
    EXPECT_DOUBLE_EQ(p->target_distance, 1.524);
    EXPECT_EQ(p->position_precision, Eigen::Vector3d(2, 2, 2)); // precisions are not converted
    EXPECT_EQ(p->position, Eigen::Vector3d::Zero());            // no location column
    EXPECT_EQ(p->yaw, 30.0);
    EXPECT_EQ(p->pitch, 60.0);
    EXPECT_EQ(p->roll, 90.0);
}

TEST(GenericTelemetryImporter, OmegaPhiKappaBecomeYawPitchRoll)
{
    Fixture f;
    f.prepare(QStringLiteral("0;10;-20;35\n"), {T::ID_0_BASED, T::OMEGA, T::PHI, T::KAPPA});
    ASSERT_TRUE(f.importer.canImport());
    EXPECT_EQ(runImporter(f.importer, nullptr), DsvImporter::Success);
    double yaw = 0, pitch = 0, roll = 0;
    omegaPhiKappaToYawPitchRoll(10, -20, 35, yaw, pitch, roll);
    const PosePrior *p = f.prior(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->yaw, yaw);
    EXPECT_EQ(p->pitch, pitch);
    EXPECT_EQ(p->roll, roll);
    // Same camera rotation as the photogrammetric angles describe.
    const Eigen::Matrix3d expected = omegaPhiKappaToCameraRotation(10, -20, 35);
    EXPECT_LT((p->cameraRotation() - expected).norm(), 1e-9);
}

TEST(GenericTelemetryImporter, ImageMatching)
{
    const struct
    {
        const char *cell;
        T::TelemetryColumnType type;
        long poseId; // -1: the line fails
    } cases[] = {
        {"IMG_0001.JPG", T::IMAGE, 100},
        {"D:/survey/day1/IMG_0002.JPG", T::IMAGE, 101},
        {"other/img_0003.jpg", T::IMAGE, 102},
        {"IMG_0001", T::IMAGE, -1},
        {"img_0001.jpg ", T::IMAGE, -1},
        {"D:\\survey\\img_0001.jpg", T::IMAGE, -1},
        {"1", T::ID_1_BASED, 100},
        {"3", T::ID_1_BASED, 102},
        {"0", T::ID_1_BASED, -1},
        {"4", T::ID_1_BASED, -1},
        {"0", T::ID_0_BASED, 100},
        {"2", T::ID_0_BASED, 102},
        {"-1", T::ID_0_BASED, -1},
        {"1.5", T::ID_0_BASED, -1},
    };
    for (const auto &c : cases) {
        Fixture f;
        f.prepare(QStringLiteral("%1;5;6;7\n").arg(QString::fromUtf8(c.cell)), {c.type, T::YAW, T::PITCH, T::ROLL});
        const auto status = runImporter(f.importer, nullptr);
        SCOPED_TRACE(c.cell);
        if (c.poseId < 0) {
            EXPECT_EQ(status, DsvImporter::Error);
            EXPECT_TRUE(f.set.bundle()->poses_prior.empty());
        } else {
            EXPECT_EQ(status, DsvImporter::Success);
            ASSERT_EQ(f.set.bundle()->poses_prior.size(), 1u);
            EXPECT_EQ(f.set.bundle()->poses_prior.begin()->first, Bundle::Id(c.poseId));
        }
    }

    // Two images of the same name: the higher view id wins.
    Fixture twins;
    addViews(twins.set, {"a/x.jpg", "b/X.JPG"});
    twins.prepare(QStringLiteral("x.jpg;1;2;3\n"), {T::IMAGE, T::YAW, T::PITCH, T::ROLL});
    EXPECT_EQ(runImporter(twins.importer, nullptr), DsvImporter::Success);
    ASSERT_NE(twins.prior(101), nullptr);
    EXPECT_EQ(twins.prior(100), nullptr);

    Fixture noId;
    noId.prepare(QStringLiteral("1;2;3\n"), {T::YAW, T::PITCH, T::ROLL});
    EXPECT_THROW(runImporter(noId.importer, nullptr), std::runtime_error);
}

TEST(GenericTelemetryImporter, CanImportTable)
{
    using L = std::initializer_list<T::TelemetryColumnType>;
    const struct
    {
        L columns;
        bool expected;
    } cases[] = {
        {L{T::IMAGE}, true},
        {L{T::IMAGE, T::ID_0_BASED}, false},
        {L{T::LAT}, false},
        {L{T::IMAGE, T::X, T::Y, T::Z}, true},
        {L{T::IMAGE, T::X, T::Y}, false},
        {L{T::IMAGE, T::LAT, T::LON, T::ALT}, false}, // local settings name no geographic source
        {L{T::IMAGE, T::HORIZONTAL_PREC}, false},
        {L{T::IMAGE, T::HORIZONTAL_PREC, T::VERTICAL_PREC}, true},
        {L{T::IMAGE, T::HORIZONTAL_PREC, T::VERTICAL_PREC, T::X_PREC, T::Y_PREC, T::Z_PREC}, false},
        {L{T::IMAGE, T::YAW, T::PITCH}, false},
        {L{T::IMAGE, T::YAW, T::PITCH, T::ROLL, T::OMEGA, T::PHI, T::KAPPA}, false},
        {L{T::IMAGE, T::OMEGA, T::PHI, T::KAPPA}, true},
        {L{T::IMAGE, T::YAW, T::PITCH, T::ROLL, T::YAW_RELATIVE, T::PITCH_RELATIVE, T::ROLL_RELATIVE}, true},
        {L{T::IMAGE, T::YAW_RELATIVE, T::PITCH_RELATIVE, T::ROLL_RELATIVE}, false},
        {L{T::IMAGE, T::X_SPEED}, false},
        {L{T::IMAGE, T::X_SPEED, T::Y_SPEED}, true},
        {L{T::IMAGE, T::X_ANGULAR_SPEED, T::Y_ANGULAR_SPEED}, false},
        {L{T::IMAGE, T::RELATIVE_HEIGHT, T::TARGET_DISTANCE, T::SENSOR_READOUT_TIME}, true},
    };
    for (const auto &c : cases) {
        Fixture f;
        f.prepare(QStringLiteral("a;b;c;d;e;f;g\n"), c.columns);
        EXPECT_EQ(f.importer.canImport(), c.expected) << "case " << (&c - cases);
    }

    // Geographic columns need a geographic source and a target.
    Fixture geographic;
    geographic.prepare(QStringLiteral("a;1;2;3\n"), {T::IMAGE, T::LAT, T::LON, T::ALT});
    geographic.importer.setFixedOperationSettings(korvenda::test::firstOperation("4326", "32633"), epsg("32633"));
    EXPECT_TRUE(geographic.importer.canImport());
    assignColumns(geographic.importer, {T::IMAGE, T::YAW, T::PITCH, T::ROLL});
    EXPECT_TRUE(geographic.importer.canImport());

    Fixture empty;
    empty.prepare(QString(), {T::IMAGE});
    EXPECT_FALSE(empty.importer.canImport());
}

TEST(GenericTelemetryImporter, SensorOffsetAndPresets)
{
    Fixture f;
    f.set.bundle()->poses_prior[100].setOffset(1, 2, 3, 4, 5, 6);
    f.set.bundle()->poses_prior[101].setOffset(1, 2, 3, 4, 5, 6);
    f.prepare(QStringLiteral("img_0001.jpg;1;2;3\nimg_0002.jpg;1;2;3\n"), {T::IMAGE, T::YAW, T::PITCH, T::ROLL});
    EXPECT_TRUE(f.importer.hasSensorOffset());
    // A new importer writes zero offsets.
    f.importer.setFileName(writeTextFile(f.dir, "one.txt", "img_0001.jpg;1;2;3\n"));
    EXPECT_EQ(runImporter(f.importer, nullptr), DsvImporter::Success);
    EXPECT_EQ(f.prior(100)->position_offset, Eigen::Vector3d::Zero());
    EXPECT_EQ(f.prior(100)->pitch_relative, 0.0);

    f.importer.setSensorOffset(0.1, 0.2, 0.3, 1, -90, 2);
    f.importer.setFileName(writeTextFile(f.dir, "two.txt", "img_0002.jpg;1;2;3\n"));
    EXPECT_EQ(runImporter(f.importer, nullptr), DsvImporter::Success);
    EXPECT_EQ(f.prior(101)->position_offset, Eigen::Vector3d(0.1, 0.2, 0.3));
    EXPECT_EQ(f.prior(101)->pitch_relative, -90.0);

    f.importer.resetToDefaults();
    EXPECT_FALSE(f.importer.hasSensorOffset());
    f.importer.setFileName(writeTextFile(f.dir, "spaces.txt", "img_0002.jpg    51.5   -0.1  30\n"));
    EXPECT_EQ(f.importer.numberOfColumns(), 4);
    EXPECT_EQ(f.importer.columnType(0), QVariant::fromValue(T::IMAGE));
    EXPECT_EQ(f.importer.columnType(3), QVariant::fromValue(T::ALT));
    assignColumns(f.importer, {T::IMAGE, T::YAW, T::PITCH, T::ROLL});
    EXPECT_EQ(runImporter(f.importer, nullptr), DsvImporter::Success);
    EXPECT_EQ(f.prior(101)->position_offset, Eigen::Vector3d(0.1, 0.2, 0.3)); // unset: kept
    EXPECT_EQ(f.prior(101)->yaw, 51.5);

    f.importer.setSensorOffset(1, 1, 1, 1, 1, 1);
    f.importer.clear();
    EXPECT_FALSE(f.importer.hasSensorOffset());
    EXPECT_TRUE(f.importer.fileName().isEmpty());
}

// Earlier priors survive a bad line, a stop and a converter that throws.
TEST(GenericTelemetryImporter, FailuresKeepEarlierPriors)
{
    Fixture f;
    PosePrior before;
    before.viewId = 101;
    before.setPosition(7, 8, 9);
    before.setRotation(10, 20, 30, 0.5);

    // A bad line for an image with a prior leaves it; the good line commits.
    f.set.bundle()->poses_prior[101] = before;
    f.prepare(QStringLiteral("img_0001.jpg;1;2;3\nimg_0002.jpg;x;2;3\n"), {T::IMAGE, T::YAW, T::PITCH, T::ROLL});
    QSignalSpy changed(f.set.bundle().get(), &Bundle::posesPriorChanged);
    EXPECT_EQ(runImporter(f.importer, nullptr), DsvImporter::Success_Partial);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_NE(f.prior(101), nullptr);
    EXPECT_EQ(f.prior(101)->position, before.position);
    EXPECT_EQ(f.prior(101)->yaw, 10.0);
    ASSERT_NE(f.prior(100), nullptr);

    // Every line failing: Error, nothing changes, no signal.
    f.importer.setFileName(writeTextFile(f.dir, "bad.txt", "img_0002.jpg;1;2\nnope.jpg;1;2;3\n"));
    EXPECT_EQ(runImporter(f.importer, nullptr), DsvImporter::Error);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.prior(101)->yaw, 10.0);

    // A stop after the first line (its step reports at once): nothing of the run is kept.
    QString many;
    for (int i = 0; i < 3000; ++i)
        many += QStringLiteral("img_0002.jpg;%1;2;3\n").arg(i);
    f.importer.setFileName(writeTextFile(f.dir, "many.txt", many));
    {
        Approximator::Run run;
        korvenda::test::stopAtFirstReport(run);
        EXPECT_THROW(f.importer.import(run.root(), nullptr), std::runtime_error);
    }
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.prior(101)->yaw, 10.0);

    // A converter that throws at the second line (the target is not projected).
    f.importer.setFixedOperationSettings(korvenda::test::firstOperation("4326", "4979"), epsg("4979"));
    assignColumns(f.importer, {T::IMAGE, T::LAT, T::LON, T::ALT});
    f.importer.setFileName(writeTextFile(f.dir, "geo.txt", "img_0002.jpg;91;2;3\nimg_0002.jpg;50;2;3\n"));
    EXPECT_THROW(runImporter(f.importer, nullptr), std::exception);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.prior(101)->position, before.position);
}
