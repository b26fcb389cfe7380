#include "app/services/TransformModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using Vec = Eigen::Vector3d;

constexpr double kTol = 1e-12;

// Records every matrix the model announces.
struct Listener
{
    explicit Listener(TransformModel &model)
    {
        QObject::connect(&model, &TransformModel::changed, [this, &model](const Eigen::Affine3d &a) {
            received.push_back(a);
            // Listeners read the accessors during the emission.
            scales.push_back(model.scale());
        });
    }
    std::vector<Eigen::Affine3d> received;
    std::vector<double> scales;
};

void expectNear(const Vec &actual, const Vec &expected, double tol = kTol)
{
    EXPECT_LE((actual - expected).norm(), tol) << "actual " << actual.transpose() << ", expected " << expected.transpose();
}

void expectNear(const Eigen::Affine3d &actual, const Eigen::Affine3d &expected, double tol = kTol)
{
    EXPECT_LE((actual.matrix() - expected.matrix()).cwiseAbs().maxCoeff(), tol)
        << "actual\n" << actual.matrix() << "\nexpected\n" << expected.matrix();
}

TEST(TransformModel, NewModelIsIdentity)
{
    TransformModel model;
    EXPECT_EQ(model.scale(), 1.0);
    expectNear(model.affine(), Eigen::Affine3d::Identity(), 0.0);
    expectNear(model.offset(), Vec::Zero(), 0.0);
    expectNear(model.rotation(), Vec::Zero(), 0.0);
}

TEST(TransformModel, RotationAnglesTurnAxesAsDocumented)
{
    struct Case { Vec angles, from, to; };
    const Case cases[] = {
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case &c : cases) {
        TransformModel model;
        Listener listener(model);
        model.setRotation(c.angles.x(), c.angles.y(), c.angles.z());
        expectNear(model.affine() * c.from, c.to);
        ASSERT_EQ(listener.received.size(), 1u);
        expectNear(listener.received[0] * c.from, c.to);
    }
}

TEST(TransformModel, ScalesAboutTheTransformationPoint)
{
    TransformModel model;
    model.setTransformationPoint(10, 0, 0);
    model.setScale(2);
    expectNear(model.affine() * Vec(11, 0, 0), Vec(12, 0, 0));
    expectNear(model.affine() * Vec(10, 0, 0), Vec(10, 0, 0));
    model.setOffset(1, 2, 3);
    expectNear(model.affine() * Vec(11, 0, 0), Vec(13, 2, 3));
}

TEST(TransformModel, SettersEmitOnceEvenForEqualValues)
{
    TransformModel model;
    Listener listener(model);
    model.setOffset(0, 0, 0);
    model.setOffset(0, 0, 0);
    model.setTransformationPoint(0, 0, 0);
    model.setRotation(0, 0, 0);
    model.setScale(1);
    EXPECT_EQ(listener.received.size(), 5u);
}

TEST(TransformModel, MovePivotKeepsTheTransformation)
{
    TransformModel model;
    model.setOffset(1.5, -2, 7);
    model.setTransformationPoint(3, 4, -5);
    model.setRotation(12, -33, 71);
    model.setScale(1.7);
    const Eigen::Affine3d before = model.affine();
    const Vec oldOffset = model.offset();
    const Vec oldPoint = model.transformationPoint();
    const Eigen::Matrix3d linear = before.linear();

    Listener listener(model);
    const Vec v(-20, 9, 100);
    model.movePivot(v);
    expectNear(model.affine(), before, 1e-12 * 100); // entries up to ~100 in the translation
    expectNear(model.transformationPoint(), v, 0.0);
    expectNear(model.offset(), oldOffset + (Eigen::Matrix3d::Identity() - linear) * (oldPoint - v), 1e-12);
    ASSERT_EQ(listener.received.size(), 1u);
    expectNear(listener.received[0], before, 1e-10);
}

TEST(TransformModel, RotateAboutZAtOrigin)
{
    TransformModel model;
    Listener listener(model);
    model.rotate(Vec(0, 0, 1), 90, Vec::Zero());
    expectNear(model.rotation(), Vec(0, 0, 90), 1e-12);
    expectNear(model.offset(), Vec::Zero(), 0.0);
    ASSERT_EQ(listener.received.size(), 1u);
    expectNear(listener.received[0] * Vec(1, 0, 0), Vec(0, 1, 0));
}

TEST(TransformModel, DragOperationsActAboutTheImageOfTheReferencePoint)
{
    TransformModel model;
    model.setOffset(5, 6, 7);
    model.setRotation(20, 10, -40);
    model.setScale(1.5);
    const Vec v(1, 2, 3);
    const Vec image = model.affine() * v;
    const Vec x(4, -1, 8);
    const Vec xImage = model.affine() * x;

    // A non-unit axis is normalised: turning about (0, 0, 5) is turning about Z.
    model.rotate(Vec(0, 0, 5), 90, v);
    expectNear(model.affine() * v, image, 1e-12);
    const Vec r = xImage - image;
    expectNear(model.affine() * x, image + Vec(-r.y(), r.x(), r.z()), 1e-11);

    const Eigen::Affine3d beforeScale = model.affine();
    model.scaleBy(v, 2);
    expectNear(model.affine() * v, image, 1e-11);
    expectNear(model.affine() * x - image, 2.0 * (beforeScale * x - image), 1e-11);

    const Eigen::Affine3d beforeMove = model.affine();
    model.translate(Vec(1, 1, 1), Vec(-3, 0, 2));
    expectNear(model.affine() * x, beforeMove * x + Vec(1, 1, 1), 1e-11);
}

TEST(TransformModel, ScaleByTwiceGivesFourAndListenersSeeIt)
{
    TransformModel model;
    Listener listener(model);
    model.scaleBy(Vec(1, 1, 1), 2);
    model.scaleBy(Vec(2, 0, 0), 2);
    EXPECT_DOUBLE_EQ(model.scale(), 4.0);
    ASSERT_EQ(listener.received.size(), 2u);
    EXPECT_DOUBLE_EQ(listener.scales[1], 4.0);
    expectNear(Vec(listener.received[1].linear().diagonal()), Vec(4, 4, 4), 1e-12);
}

TEST(TransformModel, SetAffineFromPureTranslation)
{
    TransformModel model;
    Eigen::Affine3d a = Eigen::Affine3d::Identity();
    a.translation() = Vec(1, 2, 3);
    const Vec v(7, -8, 9);
    model.setAffine(a, v);
    expectNear(model.rotation(), Vec::Zero(), 1e-12);
    EXPECT_NEAR(model.scale(), 1.0, 1e-15);
    expectNear(model.offset(), Vec(1, 2, 3), 1e-12);
    expectNear(model.transformationPoint(), v, 0.0);
}

TEST(TransformModel, SetAffineReproducesRotationTimesUniformScale)
{
    Eigen::Affine3d a = Eigen::Affine3d::Identity();
    a.linear() = 2.0 * Eigen::AngleAxisd(30 * M_PI / 180, Vec::UnitZ()).toRotationMatrix();
    a.translation() = Vec(4, 5, 6);
    TransformModel model;
    model.setAffine(a, Vec(1, -1, 2));
    expectNear(model.affine(), a, 1e-12);
    EXPECT_NEAR(model.scale(), 2.0, 1e-14);
    expectNear(model.rotation(), Vec(0, 0, 30), 1e-12);
}

TEST(TransformModel, SetAffineRoundTripsSeededRotationsAndScales)
{
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> logScale(-3.0, 3.0);
    for (int i = 0; i < 1000; ++i) {
        const Eigen::Quaterniond q = Eigen::Quaterniond(unit(rng), unit(rng), unit(rng), unit(rng)).normalized();
        const double s = std::exp(logScale(rng));
        Eigen::Affine3d a = Eigen::Affine3d::Identity();
        a.linear() = s * q.toRotationMatrix();
        a.translation() = Vec(unit(rng), unit(rng), unit(rng)) * 100.0;
        const Vec v = Vec(unit(rng), unit(rng), unit(rng)) * 50.0;
        TransformModel model;
        model.setAffine(a, v);
        EXPECT_NEAR(model.scale(), s, 1e-12 * s) << "sample " << i;
        const double tol = 1e-10 * (1.0 + s) * 100.0;
        ASSERT_LE((model.affine().matrix() - a.matrix()).cwiseAbs().maxCoeff(), tol) << "sample " << i;
    }
}

TEST(TransformModel, SetAffineWithNonUniformOrReflectingMatrixAgreesAtThePoint)
{
    struct Case { Eigen::Matrix3d linear; double scale; };
    Eigen::Matrix3d reflect = Eigen::Matrix3d::Identity();
    reflect(0, 0) = -1;
    const Case cases[] = {
        {Vec(1, 2, 3).asDiagonal(), 2.0},
        {reflect, 1.0 / 3.0},
    };
    for (const Case &c : cases) {
        Eigen::Affine3d a = Eigen::Affine3d::Identity();
        a.linear() = c.linear;
        a.translation() = Vec(-2, 3, 0.5);
        const Vec v(3, 1, -4);
        TransformModel model;
        model.setAffine(a, v);
        EXPECT_NEAR(model.scale(), c.scale, 1e-12);
        expectNear(model.affine() * v, a * v, 1e-12);
        EXPECT_NEAR(model.affine().linear().determinant(), std::pow(c.scale, 3), 1e-12) << "a proper rotation";
    }
}

TEST(TransformModel, RefusalsLeaveModelAndListenersUntouched)
{
    const double nan = std::nan("");
    const double inf = INFINITY;
    Eigen::Affine3d singular = Eigen::Affine3d::Identity();
    singular.linear()(2, 2) = 0;
    Eigen::Affine3d notFinite = Eigen::Affine3d::Identity();
    notFinite.translation().x() = nan;

    struct Case { const char *what; std::function<void(TransformModel &)> call; const char *message; };
    const std::vector<Case> cases = {
        {"scale 0", [](TransformModel &m) { m.setScale(0); }, "Invalid scale factor"},
        {"scale -1", [](TransformModel &m) { m.setScale(-1); }, "Invalid scale factor"},
        {"scale NaN", [&](TransformModel &m) { m.setScale(nan); }, "Invalid scale factor"},
        {"scaleBy 0", [](TransformModel &m) { m.scaleBy(Vec(1, 2, 3), 0); }, "Invalid scale factor"},
        {"scaleBy -2", [](TransformModel &m) { m.scaleBy(Vec(1, 2, 3), -2); }, "Invalid scale factor"},
        {"scaleBy inf", [&](TransformModel &m) { m.scaleBy(Vec(1, 2, 3), inf); }, "Invalid scale factor"},
        {"zero axis", [](TransformModel &m) { m.rotate(Vec::Zero(), 30, Vec(1, 2, 3)); }, "Invalid rotation axis"},
        {"NaN axis", [&](TransformModel &m) { m.rotate(Vec(nan, 0, 1), 30, Vec(1, 2, 3)); }, "Invalid rotation axis"},
        {"inf angle", [&](TransformModel &m) { m.rotate(Vec(0, 0, 1), inf, Vec(1, 2, 3)); }, "Invalid rotation axis"},
        {"singular", [&](TransformModel &m) { m.setAffine(singular, Vec(1, 2, 3)); }, "Invalid transformation matrix"},
        {"not finite", [&](TransformModel &m) { m.setAffine(notFinite, Vec(1, 2, 3)); }, "Invalid transformation matrix"},
    };
    for (const Case &c : cases) {
        TransformModel model;
        model.setOffset(1, 2, 3);
        model.setRotation(10, 20, 30);
        model.setScale(1.5);
        const Eigen::Affine3d before = model.affine();
        const Vec point = model.transformationPoint();
        Listener listener(model);
        try {
            c.call(model);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
        EXPECT_TRUE(listener.received.empty()) << c.what;
        EXPECT_EQ(model.scale(), 1.5) << c.what;
        expectNear(model.transformationPoint(), point, 0.0);
        expectNear(model.affine(), before, 0.0);
    }
}

} // namespace
