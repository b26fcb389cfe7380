#include "model/HolmvarenXray.h"

#include "model/AffineScaling.h"
#include "model/HolmvarenPointCloud.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <QSignalSpy>

#include <Eigen/Geometry>

#include <gtest/gtest.h>

namespace {

using Matrix34d = Eigen::Matrix<double, 3, 4>;

std::unique_ptr<HolmvarenXrayView> viewWithImage(double planeOffset)
{
    auto view = std::make_unique<HolmvarenXrayView>();
    auto image = std::make_shared<HolmvarenDOF>();
    OrthophotoWorldInfo &info = image->worldInfo();
    info.scale = Eigen::Vector2d(0.5, -0.5);
    info.position = Eigen::Vector2d(10.25, 20.75);
    info.planeNormal = Eigen::Vector3d(0.0, -1.0, 0.0);
    info.planeOffset = 3.0;
    view->setOrthophoto(image);
    Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
    matrix(0, 3) = 1.0;
    view->setView(matrix, planeOffset);
    view->calculationParameters().targetResolution = 0.5;
    return view;
}

Matrix34d rotationAndScale(double scale)
{
    Eigen::Affine3d t = Eigen::Affine3d::Identity();
    t.linear() = scale * Eigen::AngleAxisd(0.3, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    t.translation() = Eigen::Vector3d(4.0, -2.0, 7.0);
    return t.matrix().topRows<3>();
}

TEST(HolmvarenXrayViewTest, SettersEmitOnlyOnChangeAndNaNAlwaysChanges)
{
    HolmvarenXrayView view;
    EXPECT_EQ(view.viewType(), HolmvarenXrayView::Other);
    QSignalSpy changed(&view, &HolmvarenXrayView::modelChanged);
    view.setViewType(3);
    view.setView(Eigen::Matrix4d::Identity(), 0.0);
    view.setOrthophoto(nullptr);
    EXPECT_EQ(changed.count(), 0);

    view.setViewType(1);
    auto image = std::make_shared<HolmvarenDOF>();
    view.setOrthophoto(image);
    view.setOrthophoto(image);
    EXPECT_EQ(changed.count(), 2);

    Eigen::Matrix4d withNaN = Eigen::Matrix4d::Identity();
    withNaN(2, 1) = std::numeric_limits<double>::quiet_NaN();
    view.setView(withNaN, 1.0);
    view.setView(withNaN, 1.0);
    EXPECT_EQ(changed.count(), 4);
}

struct DirectionCase
{
    Eigen::Vector3d thirdColumn;
    Eigen::Vector3d secondColumn;
    bool layout;
    bool section;
};

class XrayViewDirectionTest : public ::testing::TestWithParam<DirectionCase>
{
};

TEST_P(XrayViewDirectionTest, LayoutAndSectionViews)
{
    Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
    matrix.block<3, 1>(0, 2) = GetParam().thirdColumn;
    matrix.block<3, 1>(0, 1) = GetParam().secondColumn;
    HolmvarenXrayView view;
    view.setView(matrix, 0.0);
    EXPECT_EQ(view.isLayoutView(), GetParam().layout);
    EXPECT_EQ(view.isSectionView(), GetParam().section);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, XrayViewDirectionTest,
    ::testing::Values(DirectionCase{{-5, 0, 0}, {0, 0, 3}, true, true},
                      DirectionCase{{-5, 0.1, 0}, {0, 0.1, 3}, false, false},
                      DirectionCase{{0, 0, 0}, {0, 0, 0}, false, false},
                      DirectionCase{{1, 0, 0}, {0, 0, -1}, false, false}));

TEST(HolmvarenXrayViewTest, IdentityKeepsPixelSizeAndOriginAndResetsThePlane)
{
    std::unique_ptr<HolmvarenXrayView> view = viewWithImage(1.5);
    const Eigen::Matrix4d before = view->view();
    QSignalSpy imageChanged(view->orthophoto().get(), &HolmvarenDOF::dofModelChanged);
    QSignalSpy changed(view.get(), &HolmvarenXrayView::modelChanged);
    view->applyTransform(Matrix34d::Identity());
    EXPECT_EQ(view->view(), before);
    EXPECT_EQ(view->planeOffset(), 1.5);
    EXPECT_EQ(view->calculationParameters().targetResolution, 0.5);
    const OrthophotoWorldInfo &info = view->orthophoto()->worldInfo();
    EXPECT_EQ(info.scale, Eigen::Vector2d(0.5, -0.5));
    EXPECT_EQ(info.position, Eigen::Vector2d(10.25, 20.75));
    EXPECT_EQ(info.planeNormal, Eigen::Vector3d::UnitZ());
    EXPECT_EQ(info.planeOffset, 0.0);
    EXPECT_EQ(imageChanged.count(), 1);
    EXPECT_EQ(changed.count(), 1);
}

TEST(HolmvarenXrayViewTest, ScaleTwoDoublesPixelsOffsetAndResolutionKeepingTheOuterCorner)
{
    std::unique_ptr<HolmvarenXrayView> view = viewWithImage(1.5);
    view->orthophoto()->worldInfo().skew = Eigen::Vector2d(0.0, 0.0);
    const Eigen::Matrix4d before = view->view();
    const Matrix34d t = rotationAndScale(2.0);
    EXPECT_NEAR(affineScaleFactor(t), 2.0, 1e-12);
    view->applyTransform(t);
    Eigen::Matrix4d full = Eigen::Matrix4d::Identity();
    full.topRows<3>() = t;
    EXPECT_TRUE(view->view().isApprox(full * before, 1e-12));
    EXPECT_NEAR(view->planeOffset(), 3.0, 1e-12);
    EXPECT_NEAR(view->calculationParameters().targetResolution, 1.0, 1e-12);
    const OrthophotoWorldInfo &info = view->orthophoto()->worldInfo();
    EXPECT_NEAR(info.scale.x(), 1.0, 1e-12);
    EXPECT_NEAR(info.scale.y(), -1.0, 1e-12);
    // The outer corner (position - half a pixel) stays at (10, 21).
    EXPECT_NEAR(info.position.x() - 0.5 * info.scale.x(), 10.0, 1e-12);
    EXPECT_NEAR(info.position.y() - 0.5 * info.scale.y(), 21.0, 1e-12);
}

TEST(HolmvarenXrayTest, StandardViewSlots)
{
    HolmvarenXray xray;
    EXPECT_EQ(xray.standardView(0), nullptr);
    try {
        xray.standardView(3);
        FAIL() << "no exception";
    } catch (const std::out_of_range &error) {
        EXPECT_STREQ(error.what(), "array::at: __n (which is 3) >= _Nm (which is 3)");
    }
    QSignalSpy changed(&xray, &HolmvarenXray::modelChanged);
    xray.setStandardView(2, std::make_unique<HolmvarenXrayView>());
    EXPECT_NE(xray.standardView(2), nullptr);
    EXPECT_THROW(xray.setStandardView(3, std::make_unique<HolmvarenXrayView>()), std::out_of_range);
    xray.setTransform(xray.transform());
    EXPECT_EQ(changed.count(), 2);
}

TEST(HolmvarenXrayTest, OtherViewsKeepTheirOrder)
{
    HolmvarenXray xray;
    for (int i = 0; i < 3; ++i) {
        auto view = std::make_unique<HolmvarenXrayView>();
        view->name = QString::number(i);
        xray.addOtherView(std::move(view));
    }
    QSignalSpy changed(&xray, &HolmvarenXray::modelChanged);
    HolmvarenXrayView stranger;
    EXPECT_FALSE(xray.removeOtherView(&stranger));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(xray.removeOtherView(xray.otherViews()[1].get()));
    ASSERT_EQ(xray.otherViews().size(), 2u);
    EXPECT_EQ(xray.otherViews()[0]->name, QStringLiteral("0"));
    EXPECT_EQ(xray.otherViews()[1]->name, QStringLiteral("2"));
    xray.clearOtherViews();
    xray.clearOtherViews();
    EXPECT_TRUE(xray.otherViews().empty());
    EXPECT_EQ(changed.count(), 3);
}

TEST(HolmvarenXrayTest, DestroyedCloudIsForgotten)
{
    HolmvarenXray xray;
    QSignalSpy changed(&xray, &HolmvarenXray::modelChanged);
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    xray.setPointCloud(cloud.get());
    xray.setPointCloud(cloud.get());
    EXPECT_EQ(changed.count(), 1);
    cloud.reset();
    EXPECT_EQ(xray.pointCloud(), nullptr);
    EXPECT_EQ(changed.count(), 2);

    auto other = std::make_shared<HolmvarenPointCloud>();
    xray.setPointCloud(other.get());
    xray.setPointCloud(nullptr);
    EXPECT_EQ(changed.count(), 4);
    other.reset();
    EXPECT_EQ(changed.count(), 4);
}

TEST(HolmvarenXrayTest, HalfDepth)
{
    EXPECT_EQ(HolmvarenXray::halfDepth(Eigen::Matrix4d::Identity()), 0.5);
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m(2, 2) = 4.0;
    EXPECT_EQ(HolmvarenXray::halfDepth(m), 2.0);
}

TEST(HolmvarenXrayTest, TransformWithIdentityBoxReachesEveryView)
{
    HolmvarenXray xray;
    for (int slot = 0; slot < 3; ++slot)
        xray.setStandardView(slot, viewWithImage(1.0));
    xray.addOtherView(viewWithImage(2.0));
    xray.addOtherView(std::make_unique<HolmvarenXrayView>());
    xray.calculationParameters().targetResolution = 0.1;
    xray.applyTransform(rotationAndScale(2.0));
    EXPECT_EQ(xray.transform(), Eigen::Matrix4d::Identity());
    EXPECT_NEAR(xray.calculationParameters().targetResolution, 0.2, 1e-12);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_NEAR(xray.standardView(slot)->planeOffset(), 2.0, 1e-12);
    EXPECT_NEAR(xray.otherViews()[0]->planeOffset(), 4.0, 1e-12);
    EXPECT_NEAR(xray.otherViews()[0]->orthophoto()->worldInfo().scale.x(), 1.0, 1e-12);
}

TEST(HolmvarenXrayTest, TransformOfAMovedBoxKeepsTheBoxInPlace)
{
    HolmvarenXray xray;
    Eigen::Affine3d box = Eigen::Affine3d::Identity();
    box.linear() = Eigen::AngleAxisd(0.7, Eigen::Vector3d::UnitZ()).toRotationMatrix() * 3.0;
    box.translation() = Eigen::Vector3d(1.0, 2.0, 3.0);
    xray.setTransform(box.matrix());
    xray.setStandardView(0, viewWithImage(1.0));
    const Eigen::Matrix4d viewBefore = xray.standardView(0)->view();
    const Matrix34d t = rotationAndScale(2.0);

    xray.applyTransform(t);

    Eigen::Matrix4d full = Eigen::Matrix4d::Identity();
    full.topRows<3>() = t;
    Eigen::Matrix4d scaling = Eigen::Matrix4d::Identity();
    scaling.topLeftCorner<3, 3>() = affineScaling(t);
    const Eigen::Matrix4d expected = scaling * box.matrix() * full.inverse();
    EXPECT_TRUE(xray.transform().isApprox(expected, 1e-12));
    // Views move by B' T B^-1, which equals S.
    EXPECT_TRUE(xray.standardView(0)->view().isApprox(scaling * viewBefore, 1e-9));
    EXPECT_NEAR(xray.standardView(0)->planeOffset(), 2.0, 1e-12);
}

} // namespace
