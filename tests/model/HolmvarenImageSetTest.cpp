#include "model/HolmvarenImageSet.h"

#include "camera/BlankImageContainer.h"
#include "camera/CameraModel.h"
#include "camera/Pinhole.h"
#include "core/Approximator.h"
#include "model/HolmvarenDOF.h"
#include "tests/common/TestHelpers.h"
#include "tests/model/SignalRecorder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using korvenda::test::SignalRecorder;
using korvenda::test::TempDir;
using Id = HolmvarenImageSet::Id;

// Restores the process's current folder when it goes.
class CurrentFolderGuard
{
public:
    CurrentFolderGuard()
        : mPrevious(QDir::currentPath())
    {
    }
    ~CurrentFolderGuard() { QDir::setCurrent(mPrevious); }

private:
    QString mPrevious;
};

CameraIntrinsicParameters intrinsicOfSize(int width, int height)
{
    CameraIntrinsicParameters intrinsic;
    intrinsic.image_size = QSize(width, height);
    intrinsic.camera = std::make_shared<Pinhole>(width, height, nullptr, 1000.0, width / 2.0, height / 2.0);
    return intrinsic;
}

// A set with views 0 to count-1 (paths sub/IMG_000i.JPG) and their records.
HolmvarenImageSet::Ptr setWithViews(int count)
{
    auto set = std::make_shared<HolmvarenImageSet>();
    for (int i = 0; i < count; ++i) {
        Bundle::View view;
        view.image_path = QStringLiteral("sub/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        view.id_view = Id(i);
        view.id_pose = Id(i);
        view.id_intrinsic = 0;
        set->bundle()->views[Id(i)] = view;
    }
    set->syncMetadata();
    return set;
}

void writeJpeg(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(path, "JPG"));
}

TEST(ImageMetadataTest, FlagSignalsAndCopies)
{
    ImageMetadata record(7, true);
    SignalRecorder changed(&record, &ImageMetadata::metadataChanged);
    record.setEnabled(true);
    EXPECT_EQ(changed.count(), 0);
    record.setEnabled(false);
    EXPECT_EQ(changed.count(), 1);
    record.info() = BundleMetadataTags();
    record.info()->camera.make = "DJI";

    const ImageMetadata copy(record);
    EXPECT_EQ(copy.id(), 7u);
    EXPECT_FALSE(copy.isEnabled());
    ASSERT_TRUE(copy.info());
    EXPECT_EQ(copy.info()->camera.make, "DJI");
}

TEST(HolmvarenImageSetTest, EnablingSignalsOncePerCall)
{
    const auto set = setWithViews(3);
    SignalRecorder setChanged(set.get(), &HolmvarenImageSet::metadataChanged);
    SignalRecorder first(set->imageMetadata(0).get(), &ImageMetadata::metadataChanged);
    SignalRecorder second(set->imageMetadata(1).get(), &ImageMetadata::metadataChanged);

    set->setImagesEnabled({}, false);
    EXPECT_EQ(setChanged.count(), 1);
    EXPECT_EQ(set->enabledImageCount(), 3u);

    set->imageMetadata(1)->setEnabled(false);
    EXPECT_EQ(setChanged.count(), 2); // forwarded
    EXPECT_EQ(second.count(), 1);

    set->setImagesEnabled({0, 1, 2}, false);
    EXPECT_EQ(setChanged.count(), 3);
    EXPECT_EQ(first.count(), 1);
    EXPECT_EQ(second.count(), 1); // already false
    EXPECT_EQ(set->enabledImageCount(), 0u);

    // Running the synchronisation again adds no second forward.
    set->syncMetadata();
    set->imageMetadata(2)->setEnabled(true);
    EXPECT_EQ(setChanged.count(), 4);

    set->setAllImagesEnabled(true);
    EXPECT_EQ(setChanged.count(), 5);
    EXPECT_EQ(set->enabledImageCount(), 3u);

    try {
        set->setImagesEnabled({0, 9, 1}, false);
        FAIL() << "no exception";
    } catch (const std::out_of_range &e) {
        EXPECT_STREQ(e.what(), "map::at");
    }
    EXPECT_EQ(setChanged.count(), 5);
    EXPECT_FALSE(set->imageMetadata(0)->isEnabled());
    EXPECT_TRUE(set->imageMetadata(1)->isEnabled());
    set->imageMetadata(0)->setEnabled(true);
    EXPECT_EQ(setChanged.count(), 6); // reconnected
    EXPECT_THROW(set->imageMetadata(9), std::out_of_range);
}

TEST(HolmvarenImageSetTest, SyncKeepsExistingRecords)
{
    const auto set = setWithViews(3);
    set->imageMetadata(0)->setEnabled(false);
    set->imageMetadata(2)->info() = BundleMetadataTags();
    for (Id id = 3; id < 5; ++id)
        set->bundle()->views[id] = Bundle::View{QStringLiteral("x%1.jpg").arg(id), id, id, 0};
    set->syncMetadata();
    ASSERT_EQ(set->metadata().size(), 5u);
    EXPECT_FALSE(set->imageMetadata(0)->isEnabled());
    EXPECT_TRUE(set->imageMetadata(2)->info().has_value());
    for (Id id : {1, 3, 4}) {
        EXPECT_EQ(set->imageMetadata(id)->id(), id);
        EXPECT_TRUE(set->imageMetadata(id)->isEnabled());
        EXPECT_FALSE(set->imageMetadata(id)->info().has_value());
    }
    EXPECT_FALSE(set->hasAllImageInfo());
    EXPECT_TRUE(HolmvarenImageSet().hasAllImageInfo());
}

TEST(HolmvarenImageSetTest, NamesAndPaths)
{
    CurrentFolderGuard guard;
    TempDir dir;
    QDir::setCurrent(dir.path());
    const auto set = setWithViews(2);
    set->bundle()->views[1].image_path = QStringLiteral("/data/a.b.jpg");
    set->setDirectory(QDir(QStringLiteral("photos")));

    EXPECT_EQ(set->imageName(0), "IMG_0000");
    EXPECT_EQ(set->imageName(1), "a.b");
    EXPECT_TRUE(set->imageName(5).isEmpty());
    EXPECT_EQ(set->bundle()->views.size(), 2u);
    EXPECT_EQ(set->imagePath(0), QDir(dir.path()).absoluteFilePath("photos/sub/IMG_0000.JPG"));
    EXPECT_EQ(set->imagePath(1), "/data/a.b.jpg");
    EXPECT_THROW(set->imagePath(5), std::out_of_range);
    EXPECT_EQ(set->imageFileNames(), QStringList({"sub/IMG_0000.JPG", "/data/a.b.jpg"}));
}

TEST(HolmvarenImageSetTest, AverageImageSizeAndOrientation)
{
    const auto set = setWithViews(3);
    EXPECT_EQ(set->averageImageSize(), QSize(-1, -1));
    set->bundle()->intrinsics_prior[0] = intrinsicOfSize(4000, 3000);
    set->bundle()->intrinsics_prior[1] = intrinsicOfSize(6001, 4000);
    set->bundle()->views[1].id_intrinsic = 1;
    set->bundle()->views[2].id_intrinsic = 8; // no prior intrinsic: not counted
    EXPECT_EQ(set->averageImageSize(), QSize(5001, 3500));

    EXPECT_FALSE(set->isOriented());
    EXPECT_FALSE(set->hasTelemetry());
    set->bundle()->intrinsics[0] = intrinsicOfSize(4000, 3000);
    set->bundle()->poses[0] = Pose();
    EXPECT_TRUE(set->isOriented());
    set->bundle()->poses_prior[0] = PosePrior();
    EXPECT_TRUE(set->hasTelemetry());
}

TEST(HolmvarenImageSetTest, RestoringTheBackup)
{
    const auto set = setWithViews(2);
    Bundle &bundle = *set->bundle();
    bundle.ground_control_points[3].position = Eigen::Vector3d(1, 2, 3);
    bundle.poses[0] = Pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(5, 5, 5));
    SignalRecorder bundleChanged(set.get(), &HolmvarenImageSet::bundleChanged);
    SignalRecorder rawFiles(set.get(), &HolmvarenImageSet::rawFilesModelChanged);

    set->restoreBundleBackup();
    EXPECT_TRUE(std::isnan(bundle.ground_control_points[3].position.x()));
    EXPECT_EQ(bundle.poses.size(), 1u);
    EXPECT_EQ(bundleChanged.count(), 1);
    EXPECT_EQ(rawFiles.count(), 1);

    auto backup = std::make_shared<Bundle>();
    backup->poses[1] = Pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(7, 8, 9));
    backup->intrinsics[4] = intrinsicOfSize(100, 50);
    backup->ground_control_points[3].position = Eigen::Vector3d(1, 1, 1);
    backup->views[9] = Bundle::View{QStringLiteral("other.jpg"), 9, 9, 4};
    set->bundleBackup() = backup;
    EXPECT_TRUE(set->hasBundleBackup());
    set->restoreBundleBackup();
    EXPECT_EQ(bundle.poses.size(), 1u);
    EXPECT_EQ(bundle.poses.at(1).center(), Eigen::Vector3d(7, 8, 9));
    ASSERT_EQ(bundle.intrinsics.size(), 1u);
    EXPECT_NE(bundle.intrinsics.at(4).camera, backup->intrinsics.at(4).camera); // cloned
    EXPECT_EQ(bundle.views.size(), 2u);
    EXPECT_TRUE(std::isnan(bundle.ground_control_points[3].position.z()));
    EXPECT_EQ(backup->ground_control_points[3].position.z(), 1.0);
    EXPECT_EQ(rawFiles.count(), 2);
}

TEST(HolmvarenImageSetTest, CloneIsIndependent)
{
    const auto set = setWithViews(3);
    set->imageMetadata(1)->setEnabled(false);
    set->imageMetadata(2)->info() = BundleMetadataTags();
    set->imageMetadata(2)->info()->image_size = QSize(10, 20);
    set->setDirectory(QDir(QStringLiteral("/photos")));
    set->bundle()->landmarks[0] = Bundle::Landmark();
    set->bundleBackup() = std::make_shared<Bundle>();

    const HolmvarenImageSet::Ptr copy = HolmvarenImageSet::clone(*set, false, true);
    EXPECT_EQ(copy->directory().path(), "/photos");
    EXPECT_NE(copy->bundle(), set->bundle());
    EXPECT_EQ(copy->bundle()->views.size(), 3u);
    EXPECT_TRUE(copy->bundle()->landmarks.empty());
    EXPECT_FALSE(copy->hasBundleBackup());
    EXPECT_FALSE(copy->imageMetadata(1)->isEnabled());
    EXPECT_EQ(copy->imageMetadata(2)->info()->image_size, QSize(10, 20));
    EXPECT_NE(copy->imageMetadata(2), set->imageMetadata(2));

    SignalRecorder original(set.get(), &HolmvarenImageSet::metadataChanged);
    SignalRecorder cloned(copy.get(), &HolmvarenImageSet::metadataChanged);
    SignalRecorder clonedBundle(copy.get(), &HolmvarenImageSet::bundleChanged);
    copy->imageMetadata(0)->setEnabled(false);
    EXPECT_EQ(cloned.count(), 1);
    EXPECT_EQ(original.count(), 0);
    copy->bundle()->clear();
    EXPECT_EQ(clonedBundle.count(), 1);
}

TEST(HolmvarenImageSetTest, LoadingOrderFoldersAndUnreadableFiles)
{
    CurrentFolderGuard guard;
    TempDir dir;
    QDir(dir.path()).mkpath("a");
    QDir(dir.path()).mkpath("b");
    writeJpeg(dir.filePath("a/B.jpg"), 64, 48);
    writeJpeg(dir.filePath("a/a.jpg"), 32, 24);
    writeJpeg(dir.filePath("b/c.jpg"), 40, 30);
    QFile broken(dir.filePath("a/broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this file is not an image of any kind");
    broken.close();
    QDir::setCurrent(dir.filePath("a"));

    HolmvarenImageSet set;
    set.bundleBackup() = std::make_shared<Bundle>();
    QSignalSpy raw(&set, &HolmvarenImageSet::rawFilesModelChanged);
    Approximator::Run run;
    std::set<Id> assumed{77};
    const QStringList files{dir.filePath("a/B.jpg"), dir.filePath("a/broken.jpg"), dir.filePath("b/c.jpg"),
                            dir.filePath("a/a.jpg"), dir.filePath("a/B.jpg")};
    set.loadImages(files, run.root(), &assumed);

    EXPECT_EQ(raw.count(), 1);
    EXPECT_FALSE(set.hasBundleBackup());
    EXPECT_EQ(QDir(set.directory().absolutePath()), QDir(dir.filePath("a")));
    // Code-unit order: B.jpg before a.jpg; the file listed twice is one view.
    EXPECT_EQ(set.imageFileNames(), QStringList({"../b/c.jpg", "B.jpg", "a.jpg"}));
    ASSERT_EQ(set.metadata().size(), 3u);
    EXPECT_EQ(set.imageMetadata(1)->info()->image_size, QSize(64, 48));
    EXPECT_EQ(set.imageMetadata(2)->info()->image_size, QSize(32, 24));
    EXPECT_TRUE(set.imageMetadata(0)->isEnabled());
    EXPECT_EQ(set.bundle()->views.at(2).id_pose, 2u);
    // Without any focal length the cameras had to be assumed.
    EXPECT_FALSE(assumed.empty());
    EXPECT_EQ(assumed.count(77), 0u);
    for (const Id id : assumed)
        EXPECT_EQ(set.bundle()->intrinsics_prior.count(id), 1u);

    Approximator::Run emptyRun;
    set.loadImages({}, emptyRun.root(), nullptr);
    EXPECT_TRUE(set.metadata().empty());
    EXPECT_TRUE(set.bundle()->views.empty());
    EXPECT_EQ(QDir(set.directory().absolutePath()), QDir(dir.filePath("a")));
    EXPECT_EQ(raw.count(), 2);
}

TEST(HolmvarenImageSetTest, LoadImagesFromDirectoryTakesJpegFilesOnly)
{
    TempDir dir;
    writeJpeg(dir.filePath("upper.JPG"), 16, 8);
    writeJpeg(dir.filePath("lower.jpeg"), 8, 16);
    writeJpeg(dir.filePath("picture.png"), 8, 8);
    QDir(dir.path()).mkpath("folder.jpg");
    HolmvarenImageSet set;
    Approximator::Run run;
    HolmvarenImageSet::loadImagesFromDirectory(set, QDir(dir.path()), run.root());
    EXPECT_EQ(set.imageFileNames(), QStringList({"lower.jpeg", "upper.JPG"}));
    EXPECT_EQ(QFileInfo(set.imagePath(1)).absoluteFilePath(), dir.filePath("upper.JPG"));
}

TEST(HolmvarenImageSetTest, ReadingMissingMetadata)
{
    TempDir dir;
    writeJpeg(dir.filePath("one.jpg"), 30, 20);
    writeJpeg(dir.filePath("two.jpg"), 20, 30);
    HolmvarenImageSet set;
    set.setDirectory(QDir(dir.path()));
    set.bundle()->views[0] = Bundle::View{QStringLiteral("one.jpg"), 0, 0, 0};
    set.bundle()->views[1] = Bundle::View{QStringLiteral("two.jpg"), 1, 1, 0};
    set.bundle()->views[2] = Bundle::View{QStringLiteral("gone.jpg"), 2, 2, 0};
    set.syncMetadata();
    set.imageMetadata(1)->info() = BundleMetadataTags();
    SignalRecorder changed(&set, &HolmvarenImageSet::metadataChanged);

    Approximator::Run stopped;
    stopped.control().stop();
    EXPECT_THROW(set.readImageMetadata(stopped.root()), std::runtime_error);
    EXPECT_FALSE(set.imageMetadata(0)->info());

    Approximator::Run run;
    set.readImageMetadata(run.root());
    ASSERT_TRUE(set.imageMetadata(0)->info());
    EXPECT_EQ(set.imageMetadata(0)->info()->image_size, QSize(30, 20));
    EXPECT_EQ(set.imageMetadata(1)->info()->image_size, QSize(0, 0)); // kept, not read again
    EXPECT_FALSE(set.imageMetadata(2)->info());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_THROW(set.readImageMetadata(run.root()), std::runtime_error); // cast twice
}

TEST(HolmvarenImageSetTest, DroneFolderGivesViewsCamerasGpsAndAngles)
{
    KORVENDA_SHARED_DATA_OR_SKIP(folder, "photos/brighton_beach/images");
    HolmvarenImageSet set;
    Approximator::Run run;
    HolmvarenImageSet::loadImagesFromDirectory(set, QDir(folder), run.root());

    ASSERT_EQ(set.metadata().size(), 18u);
    ASSERT_EQ(set.bundle()->views.size(), 18u);
    EXPECT_EQ(set.bundle()->views.begin()->second.image_path, "DJI_0018.JPG");
    EXPECT_EQ(set.bundle()->views.rbegin()->first, 17u);
    EXPECT_EQ(set.imageName(17), "DJI_0035");
    EXPECT_TRUE(set.hasAllImageInfo());
    EXPECT_EQ(set.enabledImageCount(), 18u);
    EXPECT_EQ(set.averageImageSize(), QSize(4000, 2250));
    // One camera body and lens: the prior intrinsics merge into one.
    ASSERT_EQ(set.bundle()->intrinsics_prior.size(), 1u);
    const CameraIntrinsicParameters &camera = set.bundle()->intrinsics_prior.begin()->second;
    EXPECT_EQ(camera.camera_make, "DJI");
    EXPECT_EQ(camera.camera_model, "FC300S");
    ASSERT_TRUE(camera.camera);
    EXPECT_EQ(camera.camera->size(), QSize(4000, 2250));

    const BundleMetadataTags &tags = *set.imageMetadata(0)->info();
    EXPECT_EQ(tags.camera.make, "DJI");
    EXPECT_EQ(tags.image_size, QSize(4000, 2250));
    EXPECT_EQ(tags.original_datetime, QDateTime(QDate(2016, 6, 23), QTime(16, 31, 59)));
    EXPECT_DOUBLE_EQ(*tags.focal_length, 3.61);
    EXPECT_DOUBLE_EQ(*tags.focal_length_in_35mm, 20.0);
    EXPECT_NEAR(*tags.geolocation.latitude, 46 + 50 / 60.0 + 33.3855 / 3600, 1e-9);
    EXPECT_NEAR(*tags.geolocation.longitude, -(91 + 59 / 60.0 + 40.4156 / 3600), 1e-9);
    EXPECT_NEAR(*tags.geolocation.altitude, 198.31, 1e-9); // DJI's XMP AbsoluteAltitude
    EXPECT_NEAR(*tags.geolocation.relative_altitude, 39.8, 1e-9);
    ASSERT_TRUE(tags.gimbal_orientation);
    EXPECT_DOUBLE_EQ(tags.gimbal_orientation->yaw, 45.0);
    EXPECT_DOUBLE_EQ(tags.gimbal_orientation->pitch, -89.9);
    EXPECT_DOUBLE_EQ(tags.gimbal_orientation->roll, 0.0);
    ASSERT_TRUE(tags.flight_orientation);
    EXPECT_DOUBLE_EQ(tags.flight_orientation->yaw, 46.0);
    EXPECT_DOUBLE_EQ(tags.flight_orientation->pitch, 1.8);
    EXPECT_DOUBLE_EQ(tags.flight_orientation->roll, 3.0);
    EXPECT_FALSE(tags.rtk_precision);
    for (const auto &entry : set.metadata()) {
        ASSERT_TRUE(entry.second->info()) << entry.first;
        EXPECT_TRUE(entry.second->info()->geolocation.latitude) << entry.first;
        EXPECT_TRUE(entry.second->info()->gimbal_orientation) << entry.first;
    }
}

TEST(HolmvarenImageSetTest, PhoneFolderWithoutCameraNames)
{
    KORVENDA_SHARED_DATA_OR_SKIP(folder, "photos/lund/images");
    HolmvarenImageSet set;
    Approximator::Run run;
    std::set<Id> assumed;
    const QDir dir(folder);
    QStringList files;
    for (const QString &name : dir.entryList(QDir::Files))
        files.append(dir.absoluteFilePath(name));
    set.loadImages(files, run.root(), &assumed);

    ASSERT_EQ(set.metadata().size(), 29u);
    EXPECT_TRUE(assumed.empty()); // the 35 mm equivalent gives the focal length
    EXPECT_FALSE(set.bundle()->intrinsics_prior.empty());
    for (const auto &entry : set.metadata()) {
        const BundleMetadataTags &tags = *entry.second->info();
        EXPECT_TRUE(tags.camera.make.isEmpty());
        EXPECT_TRUE(tags.camera.model.isEmpty());
        EXPECT_TRUE(tags.geolocation.latitude && tags.geolocation.longitude) << entry.first;
        EXPECT_FALSE(tags.gimbal_orientation);
    }
    for (const auto &entry : set.bundle()->intrinsics_prior)
        ASSERT_TRUE(entry.second.camera) << entry.first;
}

TEST(HolmvarenImageSetTest, StopOrFailureKeepsThePreviousImages)
{
    KORVENDA_SHARED_DATA_OR_SKIP(folder, "photos/brighton_beach/images");
    TempDir dir;
    writeJpeg(dir.filePath("a.jpg"), 16, 16);
    writeJpeg(dir.filePath("b.jpg"), 16, 16);
    writeJpeg(dir.filePath("c.jpg"), 16, 16);

    HolmvarenImageSet set;
    {
        Approximator::Run run;
        HolmvarenImageSet::loadImagesFromDirectory(set, QDir(folder), run.root());
    }
    set.imageMetadata(4)->setEnabled(false);
    auto backup = std::make_shared<Bundle>();
    set.bundleBackup() = backup;
    const std::shared_ptr<Bundle> bundle = set.bundle();
    const QString directory = set.directory().path();
    const QStringList names = set.imageFileNames();
    SignalRecorder bundleChanged(&set, &HolmvarenImageSet::bundleChanged);
    SignalRecorder raw(&set, &HolmvarenImageSet::rawFilesModelChanged);

    const auto expectUnchanged = [&] {
        EXPECT_EQ(set.bundle(), bundle);
        EXPECT_EQ(set.imageFileNames(), names);
        EXPECT_EQ(set.metadata().size(), 18u);
        EXPECT_FALSE(set.imageMetadata(4)->isEnabled());
        EXPECT_EQ(set.bundleBackup(), backup);
        EXPECT_EQ(set.directory().path(), directory);
        EXPECT_EQ(bundleChanged.count(), 0);
        EXPECT_EQ(raw.count(), 0);
    };

    // A stop at a check point.
    const QStringList files{dir.filePath("a.jpg"), dir.filePath("b.jpg"), dir.filePath("c.jpg")};
    std::set<Id> assumed{5};
    Approximator::Run stopped;
    stopped.control().stop();
    try {
        set.loadImages(files, stopped.root(), &assumed);
        FAIL() << "not stopped";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Process stopped by user");
    }
    expectUnchanged();
    EXPECT_EQ(assumed, std::set<Id>({5}));

    // A file in the middle of the list that cannot be opened (a socket).
    const QByteArray socketPath = QFile::encodeName(dir.filePath("b2.jpg"));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(std::size_t(socketPath.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    Approximator::Run failing;
    try {
        set.loadImages(files + QStringList{dir.filePath("b2.jpg")}, failing.root(), &assumed);
        FAIL() << "no failure";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Can't open file.");
    }
    ::close(socket);
    expectUnchanged();
    EXPECT_EQ(assumed, std::set<Id>({5}));

    // A proxy that was cast before fails before anything changes.
    Approximator::Run used;
    used.root().asStepper(1);
    EXPECT_THROW(set.loadImages(files, used.root(), nullptr), std::runtime_error);
    expectUnchanged();
}

TEST(HolmvarenImageSetTest, SetBundleKeepsTheObject)
{
    HolmvarenImageSet set;
    const std::shared_ptr<Bundle> before = set.sharedBundle();
    SignalRecorder changed(&set, &HolmvarenImageSet::bundleChanged);
    SignalRecorder rendered(&set, &HolmvarenImageSet::bundleRenderedChanged);
    SignalRecorder telemetry(&set, &HolmvarenImageSet::telemetryChanged);
    Bundle other;
    other.views[3] = Bundle::View{QStringLiteral("x.jpg"), 3, 3, 0};
    set.setBundle(other);
    EXPECT_EQ(set.bundle(), before);
    EXPECT_EQ(set.bundle()->views.size(), 1u);
    EXPECT_EQ(changed.count(), 1);
    Q_EMIT set.bundle()->bundleRenderChanged(true);
    EXPECT_EQ(rendered.count(), 1);
    set.bundle()->clear();
    EXPECT_EQ(telemetry.count(), 1);
}

TEST(HolmvarenImageSetTest, OrthophotoTilesFollowARebasedFolder)
{
    auto data = std::make_shared<HolmvarenDOF::Data>();
    data->imageSet = std::make_shared<HolmvarenImageSet>();
    auto withoutSet = std::make_shared<HolmvarenDOF::Data>();
    HolmvarenDOF dof;
    std::vector<HolmvarenDOF::Subimage> tiles;
    tiles.emplace_back(BlankImageContainer(QSize(4, 4), QImage::Format_ARGB32), QPoint(0, 0), data, nullptr);
    tiles.emplace_back(BlankImageContainer(QSize(4, 4), QImage::Format_ARGB32), QPoint(4, 0), withoutSet, nullptr);
    tiles.emplace_back(BlankImageContainer(QSize(4, 4), QImage::Format_ARGB32), QPoint(8, 0), nullptr, nullptr);
    dof.setSubimages(tiles);
    dof.setImageDirectory(QDir(QStringLiteral("../photos")));
    EXPECT_EQ(data->imageSet->directory().path(), "../photos");
}

} // namespace
