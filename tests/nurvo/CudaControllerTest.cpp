// The GPU controller on a machine without a device.
#include "nurvo/cuda/CudaController.h"

#include "camera/mvg/image/ImageIo.h"
#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

using nurvo::cuda::NURVO_CUDA;
using nurvo::cuda::NURVOCudaOptions;

namespace {

// A workspace of three 32 x 24 views, each the reference of the other two.
std::shared_ptr<Workspace> threeViews(const std::string &folder)
{
    auto workspace = std::make_shared<Workspace>();
    workspace->imageFolder = folder;
    workspace->workingFolder = folder + "/data";
    for (int v = 0; v < 3; ++v) {
        Workspace::ViewInfo info;
        info.imageName = "img" + std::to_string(v) + ".png";
        info.width = 32;
        info.height = 24;
        info.K << 30.f, 0.f, 16.f, 0.f, 30.f, 12.f, 0.f, 0.f, 1.f;
        info.C = Eigen::Vector3f(float(v), 0.f, 0.f);
        info.depthMin = 1.f;
        info.depthMax = 100.f;
        info.srcViews = {(v + 1) % 3, (v + 2) % 3};
        workspace->views.push_back(info);
        workspace->refViews.push_back(v);
        std::vector<unsigned char> grey(32 * 24);
        for (std::size_t i = 0; i < grey.size(); ++i)
            grey[i] = static_cast<unsigned char>((i * 37 + v) % 251);
        mvg::image::WriteImage(workspace->imagePath(v), grey, 32, 24, 1);
    }
    return workspace;
}

} // namespace

TEST(CudaController, WorkersAreTheFirstSlotOfEachDevice)
{
    NURVOCudaOptions options;
    options.deviceIds = {0, 0, 1, 0};
    EXPECT_EQ(controllerWorkers<NURVO_CUDA>(options), (std::vector<std::int32_t>{0, 2}));
    options.deviceIds = {};
    EXPECT_TRUE(controllerWorkers<NURVO_CUDA>(options).empty());
}

TEST(CudaController, NoDeviceListAndNoDevice)
{
    korvenda::test::TempDir dir;
    auto workspace = threeViews(dir.path().toStdString());
    Controller<NURVO_CUDA> none(workspace, NURVOCudaOptions());
    try {
        none.run(false, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "no_active_workers");
    }

    // A listed device that does not exist: the CUDA exception leaves the run.
    NURVOCudaOptions options;
    options.deviceIds = {0};
    Controller<NURVO_CUDA> gpu(workspace, options);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        gpu.run(false, nullptr);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        GTEST_SKIP() << "a CUDA device is present";
    } catch (const nurvo::cuda::CudaException &e) {
        const std::string errors = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(e.code == 100 || e.code == 35) << e.code;
        EXPECT_NE(errors.find("nurvo/cuda/cuda_nurvo:run:"), std::string::npos) << errors;
    }
}
