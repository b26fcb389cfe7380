#include "nurvo/View.h"
#include "nurvo/cuda/CudaWorkspaceInterface.h"

#include <gtest/gtest.h>

using nurvo::cuda::CudaWorkspaceInterface;

namespace {

std::shared_ptr<SrcView> source(int width, int height)
{
    auto view = std::make_shared<SrcView>(width, height, Eigen::Matrix3f::Identity());
    view->t = Eigen::Vector3f(1.f, 2.f, 3.f);
    view->image.resize(width, height, true, 0.5f);
    return view;
}

} // namespace

TEST(CudaWorkspaceInterface, SizesAndBuffers)
{
    auto reference = makeRefView(6, 4, Eigen::Matrix3f::Identity());
    reference->image.resize(6, 4, true, 0.25f);
    std::vector<std::shared_ptr<SrcView>> sources;
    CudaWorkspaceInterface workspace(reference, sources);

    int w = -1, h = -1;
    workspace.maxSrcImageSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(workspace.size(), 0);

    sources = {source(10, 3), source(7, 9)};
    workspace.maxSrcImageSize(w, h);
    EXPECT_EQ(w, 10); // one source's width with the other's height
    EXPECT_EQ(h, 9);
    workspace.srcImageSize(1, w, h);
    EXPECT_EQ(w, 7);
    EXPECT_THROW(workspace.srcImageSize(2, w, h), std::out_of_range);
    workspace.refImageSize(w, h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(workspace.srcT(0)[2], 3.f);
    EXPECT_EQ(workspace.srcImage(1)[62], 0.5f);
    EXPECT_EQ(workspace.refImage()[23], 0.25f);

    float *depth = workspace.refDepth();
    EXPECT_EQ(reference->depth.Width(), 6);
    EXPECT_EQ(reference->depth.Height(), 4);
    EXPECT_EQ(workspace.refDepth(), depth);
    workspace.refNormal()[3 * 23 + 2] = 7.f;
    EXPECT_EQ(reference->normal(3, 5).z(), 7.f);
}

TEST(CudaWorkspaceInterface, DebugImageLevels)
{
    const float constant[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(nurvo::cuda::debugImageLevels(constant, 2, 2), std::vector<unsigned char>(4, 128));
    const float ramp[3] = {2.f, 4.f, 6.f};
    EXPECT_EQ(nurvo::cuda::debugImageLevels(ramp, 3, 1), (std::vector<unsigned char>{0, 128, 255}));
}
