#include "camera/Bundle.h"
#include "camera/PinholeRadialK3.h"
#include "camera/mvg/ImageFile.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"
#include "tests/js/ScriptRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using korvenda::test::quoted;
using korvenda::test::ScriptRunner;
using korvenda::test::TempDir;

namespace {

constexpr int kWidth = 320, kHeight = 240;
// A bright dot in the corner of the source photograph, where the lens
// distortion moves it by several pixels.
const Eigen::Vector2d kDot(280, 205);

std::shared_ptr<PinholeRadialK3> strongLens()
{
    auto camera = std::make_shared<PinholeRadialK3>(kWidth, kHeight, nullptr, 260, 163, 118, -0.15, 0.05, 0.0);
    camera->updateIntrinsic();
    return camera;
}

// An aligned project: view 0 "v0.png" shows the dot; view 1 "../escape.png"
// and view 2 (the absolute path of view 0) would leave any output folder;
// view 3 "out/v0.png" is a copy of view 0 in the subfolder "out".
class ScriptUndistortion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mPreviousDirectory = QDir::currentPath();
        mvg::image::Image<mvg::image::RGBColor> image(kWidth, kHeight, true, mvg::image::RGBColor(0, 0, 0));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                image(int(kDot.y()) + dy, int(kDot.x()) + dx) = mvg::image::RGBColor(255, 255, 255);
        ASSERT_TRUE(writeRgbImage(mImages.filePath("v0.png"), image));
        ASSERT_TRUE(QDir(mImages.path()).mkpath("out"));
        ASSERT_TRUE(QFile::copy(mImages.filePath("v0.png"), mImages.filePath("out/v0.png")));
        mSource = korvenda::test::readFile(mImages.filePath("v0.png"));

        Bundle bundle;
        bundle.intrinsics[0].camera = strongLens();
        bundle.poses.emplace(0, Pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
        const QStringList paths = {"v0.png", "../escape.png", mImages.filePath("v0.png"), "out/v0.png"};
        for (Bundle::Id id = 0; id < Bundle::Id(paths.size()); ++id)
            bundle.views[id] = Bundle::View{paths[int(id)], id, 0, 0};
        mRunner.project()->imageSet()->setDirectory(QDir(mImages.path()));
        mRunner.project()->imageSet()->setBundle(bundle);
    }
    void TearDown() override { QDir::setCurrent(mPreviousDirectory); }

    // The files below folder, relative to it, sorted.
    static QStringList filesBelow(const QString &folder)
    {
        QStringList files;
        QDir root(folder);
        for (const QString &name : root.entryList(QDir::Files | QDir::NoDotAndDotDot))
            files.append(name);
        for (const QString &sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString &name : filesBelow(root.filePath(sub)))
                files.append(sub + '/' + name);
        files.sort();
        return files;
    }

    TempDir mImages;
    QByteArray mSource;
    ScriptRunner mRunner;
    QString mPreviousDirectory;
};

} // namespace

// The dot lands where the pinhole camera (same focal and principal point, no
// distortion) sees the dot's ray; copies go below the output folder only.
TEST_F(ScriptUndistortion, TheDotLandsWhereThePinholeCameraSeesIt)
{
    TempDir root;
    const QString output = root.filePath("undistorted");
    EXPECT_TRUE(mRunner.logged(QStringLiteral("project.exportUndistortedImages(%1);").arg(quoted(output))).isEmpty());
    EXPECT_EQ(filesBelow(root.path()), (QStringList{"undistorted/out/v0.png", "undistorted/v0.png"}));
    EXPECT_EQ(filesBelow(mImages.path()), (QStringList{"out/v0.png", "v0.png"}));

    mvg::image::Image<mvg::image::RGBColor> written;
    ASSERT_TRUE(readImageRgb(QDir(output).filePath("v0.png"), written));
    ASSERT_EQ(written.Width(), kWidth);
    double weight = 0.0;
    Eigen::Vector2d centroid = Eigen::Vector2d::Zero();
    for (int y = 0; y < written.Height(); ++y)
        for (int x = 0; x < written.Width(); ++x) {
            const double value = written(y, x).r();
            if (value > 20) {
                weight += value;
                centroid += value * Eigen::Vector2d(x, y);
            }
        }
    ASSERT_GT(weight, 0.0);
    centroid /= weight;
    const Eigen::Vector2d expected = strongLens()->undistortPixel(kDot);
    ASSERT_GT((expected - kDot).norm(), 4.0) << "the lens must move the dot for the test to mean anything";
    EXPECT_LT((centroid - expected).norm(), 0.5) << centroid.transpose() << " vs " << expected.transpose();
}

// A relative path is taken from the current directory; the copy of view 0
// would land on view 3's photograph and is refused, nothing else changes.
TEST_F(ScriptUndistortion, NoSourcePhotographIsOverwritten)
{
    QDir::setCurrent(mImages.path());
    EXPECT_TRUE(mRunner.logged(QStringLiteral("project.exportUndistortedImages('out');")).isEmpty());
    EXPECT_EQ(filesBelow(mImages.path()), (QStringList{"out/out/v0.png", "out/v0.png", "v0.png"}));
    EXPECT_EQ(korvenda::test::readFile(mImages.filePath("out/v0.png")), mSource);
    EXPECT_EQ(korvenda::test::readFile(mImages.filePath("v0.png")), mSource);
    EXPECT_FALSE(QFileInfo::exists(QDir(mImages.path()).filePath("../escape.png")));
}

TEST_F(ScriptUndistortion, BadArgumentsWriteNothing)
{
    TempDir root;
    const QString output = root.filePath("o");
    const QString sameFolder = mImages.path() + "/../" + QFileInfo(mImages.path()).fileName() + "/";
    const std::vector<std::pair<QString, QString>> cases = {
        {"''", "Error: 'path' must not be empty"},
        {quoted(sameFolder), "Error: Output path must differ from the image set directory"},
        {quoted(output) + ", {normalize_pose_motion: 1}", "TypeError: 'normalize_pose_motion' is not a boolean"},
        {quoted(output) + ", {normalize_principal_point: null}", "TypeError: 'normalize_principal_point' is not a boolean"},
    };
    for (const auto &[arguments, error] : cases) {
        SCOPED_TRACE(arguments.toStdString());
        EXPECT_EQ(mRunner.logged(QStringLiteral("try { project.exportUndistortedImages(%1) }"
                                                " catch (e) { console.log(e.name + ': ' + e.message) }")
                                     .arg(arguments)),
                  QStringList{error});
        EXPECT_TRUE(filesBelow(root.path()).isEmpty());
        EXPECT_EQ(filesBelow(mImages.path()), (QStringList{"out/v0.png", "v0.png"}));
    }
    // The image folder as the current directory, named ".".
    QDir::setCurrent(mImages.path());
    EXPECT_EQ(mRunner.logged(QStringLiteral("try { project.exportUndistortedImages('.') }"
                                            " catch (e) { console.log(e.message) }")),
              QStringList{"Output path must differ from the image set directory"});
}
