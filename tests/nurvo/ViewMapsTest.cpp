#include "nurvo/ViewMaps.h"

#include "camera/mvg/image/ImageIo.h"
#include "nurvo/IOError.h"
#include "nurvo/MapFile.h"
#include "nurvo/View.h"
#include "nurvo/Workspace.h"
#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

using korvenda::test::TempDir;

class ViewMapsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        workspace.imageFolder = dir.path().toStdString();
        workspace.workingFolder = workspace.imageFolder + "/data";
        QDir().mkpath(QString::fromStdString(workspace.workingFolder));
        Workspace::ViewInfo info;
        info.imageName = "img.png";
        info.width = 640;
        info.height = 480;
        workspace.views.push_back(info);
        view = makeRefView(640, 480, info.K);
        view->depth.resize(640, 480);
        view->normal.resize(640, 480);
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                view->depth(y, x) = 1.f + 0.01f * float(x + y);
                view->normal(y, x) = Eigen::Vector3f(0.001f * float(x - 320), 0.001f * float(y - 240), -1.f).normalized();
            }
        }
        std::vector<unsigned char> grey(640 * 480, 51);
        ASSERT_TRUE(mvg::image::WriteImage(workspace.imagePath(0), grey, 640, 480, 1));
    }

    std::string bytesOf(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TempDir dir;
    Workspace workspace;
    std::shared_ptr<RefView> view;
};

TEST_F(ViewMapsTest, WrittenMapsAreComplete)
{
    EXPECT_FALSE(mapsComplete(workspace, view, 0, false));
    writeViewMaps(workspace, 0, false, *view);
    for (const std::string &path : {workspace.depthMapPath(0, false), workspace.normalMapPath(0, false)}) {
        const std::string bytes = bytesOf(path);
        EXPECT_EQ(bytes.size(), 1228810u) << path;
        EXPECT_EQ(bytes.substr(0, 10), "640;480;4;") << path;
    }
    EXPECT_TRUE(mapsComplete(workspace, view, 0, false));
    EXPECT_FALSE(mapsComplete(workspace, view, 0, true));

    // A missing normal map: false without a message; a cut depth map: the bytes line.
    QFile::remove(QString::fromStdString(workspace.normalMapPath(0, false)));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mapsComplete(workspace, view, 0, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    QFile::resize(QString::fromStdString(workspace.depthMapPath(0, false)), 1228800);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mapsComplete(workspace, view, 0, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "bytes: 1228790 != 1228800\n");
}

TEST_F(ViewMapsTest, LoadersReadTheFamiliesTheyAreAskedFor)
{
    writeViewMaps(workspace, 0, false, *view);
    Image<float> geometricDepth = view->depth;
    geometricDepth.fill(7.f);
    auto geometric = makeRefView(640, 480, workspace.views[0].K);
    geometric->depth = geometricDepth;
    geometric->normal = view->normal;
    writeViewMaps(workspace, 0, true, *geometric);

    auto loaded = makeRefView(640, 480, workspace.views[0].K);
    EXPECT_TRUE(loadViewData(workspace, 0, false, false, *loaded));
    EXPECT_NEAR(loaded->image(10, 10), 51.f / 255.f, 1e-6f);
    EXPECT_EQ(loaded->depth.size(), 0);
    EXPECT_EQ(loaded->normal.size(), 0);

    // loadViewData reads the photometric maps; loadDepthMap the family given.
    EXPECT_TRUE(loadViewData(workspace, 0, true, true, *loaded));
    EXPECT_EQ(0, std::memcmp(loaded->depth.data(), view->depth.data(), view->depth.size() * sizeof(float)));
    EXPECT_LT((loaded->normal(100, 600) - view->normal(100, 600)).norm(), 2e-3f);
    EXPECT_TRUE(loadDepthMap(workspace, 0, true, *loaded));
    EXPECT_EQ(loaded->depth(5, 5), 7.f);
    EXPECT_TRUE(loadDepthMap(workspace, 0, false, *loaded));
    EXPECT_EQ(loaded->depth(5, 5), view->depth(5, 5));

    QFile::remove(QString::fromStdString(workspace.normalMapPath(0, false)));
    EXPECT_FALSE(loadViewData(workspace, 0, true, true, *loaded));
    EXPECT_EQ(loaded->normal.size(), 0);
    auto small = makeRefView(320, 240, workspace.views[0].K);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loadViewData(workspace, 0, false, false, *small));
    testing::internal::GetCapturedStderr();
}

TEST_F(ViewMapsTest, FailedDepthMapWriteKeepsTheOldNormalMap)
{
    writeViewMaps(workspace, 0, false, *view);
    const std::string normalBefore = bytesOf(workspace.normalMapPath(0, false));
    // The depth map's name is taken by a folder: the write fails and names it.
    const std::string depthPath = workspace.depthMapPath(0, false);
    QFile::remove(QString::fromStdString(depthPath));
    QDir().mkpath(QString::fromStdString(depthPath));
    QDir().mkpath(QString::fromStdString(depthPath + ".part"));
    view->normal.fill(Eigen::Vector3f(0.f, 0.f, -1.f));
    try {
        writeViewMaps(workspace, 0, false, *view);
        ADD_FAILURE() << "no exception";
    } catch (const nurvo::IOError &error) {
        EXPECT_NE(std::string(error.what()).find(depthPath), std::string::npos);
    }
    EXPECT_EQ(bytesOf(workspace.normalMapPath(0, false)), normalBefore);
}

} // namespace
