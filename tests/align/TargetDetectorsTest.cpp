#include "align/targets/ImagePatch.h"
#include "align/targets/TargetDetectors.h"
#include "camera/GCPParameters.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <limits>

using namespace TargetDetectors;

namespace {

// Reports the patch it was given and a fixed position inside it.
class ProbeDetector : public SemiAutomaticTargetDetector
{
public:
    int detectionMode() const override { return SemiAutomatic; }
    int targetShape() const override { return Square; }
    double targetSize(const AbstractGCPParameters *) const override { return 0.0; }
    PatchDetection detectInPatch(const cv::Mat &patch, double size) const override
    {
        ++calls;
        lastSize = size;
        lastPatch = patch;
        if (patch.empty())
            return {};
        return {found.x, found.y, foundValid};
    }
    cv::Point2d found{20.0, 30.0};
    bool foundValid = true;
    mutable int calls = 0;
    mutable double lastSize = 0.0;
    mutable cv::Mat lastPatch;
};

Bundle::GcpPrior gcpWith(AbstractGCPParameters *parameters, const QString &name = QString())
{
    Bundle::GcpPrior gcp;
    gcp.name = name;
    gcp.parameters.reset(parameters);
    return gcp;
}

} // namespace

TEST(TargetWindow, SideAndPlacementFollowTheHint)
{
    const cv::Mat image(1000, 1000, CV_8UC3, cv::Scalar::all(0));
    const ProbeDetector probe;
    struct Case
    {
        double x, y, window;
        int left, top, right, bottom;
    } cases[] = {
        {500.0, 500.0, 100.0, 451, 451, 550, 550},  // size 10: cx - 49 .. cx + 50
        {500.0, 500.0, 101.25, 450, 450, 550, 550}, // size 10.125
        {500.0, 500.0, 102.5, 450, 450, 551, 551},  // size 10.25
        {12.5, 500.0, 9.0, 9, 496, 17, 504},        // 12.5 rounds to 13
        {12.49, 500.0, 9.0, 8, 496, 16, 504},       // 12.49 rounds to 12
        {20.0, 300.0, 100.0, 0, 251, 70, 350},      // clipped at the left border
        {995.0, 997.0, 20.0, 986, 988, 999, 999},   // clipped at the right and bottom
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " window " << c.window);
        const ImagePatch patch = probe.extractPatch(image, c.x, c.y, c.window);
        ASSERT_FALSE(patch.image.empty());
        EXPECT_EQ(patch.offsetX, c.left);
        EXPECT_EQ(patch.offsetY, c.top);
        EXPECT_EQ(patch.image.cols, c.right - c.left + 1);
        EXPECT_EQ(patch.image.rows, c.bottom - c.top + 1);
        // A view into the image, not a copy.
        EXPECT_EQ(patch.image.data, image.ptr(c.top, c.left));
    }
    for (const double window : {0.0, 0.9}) {
        const ImagePatch patch = probe.extractPatch(image, 500.0, 500.0, window);
        EXPECT_TRUE(patch.image.empty());
    }
    const ImagePatch outside = probe.extractPatch(image, -5000.0, 20.0, 100.0);
    EXPECT_TRUE(outside.image.empty());
    EXPECT_EQ(outside.offsetX, 0.0);
}

TEST(TargetWindow, DetectAddsTheOffsetOrKeepsTheHint)
{
    const cv::Mat image(400, 600, CV_8UC3, cv::Scalar::all(0));
    ProbeDetector probe;
    const HintMap hints{{7, {20.0, 300.0, 10.0}}, {9, {-5000.25, 20.75, 10.0}}};
    const DetectionMap found = probe.detect(image, hints);
    ASSERT_EQ(found.size(), 2u);
    // Window from column 0 (offset 0), rows 251..350: found at patch (20, 30).
    EXPECT_EQ(found.at(7).x, 20.0);
    EXPECT_EQ(found.at(7).y, 281.0);
    EXPECT_TRUE(found.at(7).detected);
    EXPECT_EQ(probe.lastSize, 10.0); // the target size, not the window's
    // Far outside: an empty patch, the hint position unrounded.
    EXPECT_EQ(found.at(9).x, -5000.25);
    EXPECT_EQ(found.at(9).y, 20.75);
    EXPECT_FALSE(found.at(9).detected);

    probe.foundValid = false;
    const DetectionMap missed = probe.detect(image, {{3, {100.4, 200.6, 5.0}}});
    EXPECT_EQ(missed.at(3).x, 100.4);
    EXPECT_EQ(missed.at(3).y, 200.6);
    EXPECT_FALSE(missed.at(3).detected);
}

TEST(TargetWindow, UnusableSizesAreSkipped)
{
    const cv::Mat image(400, 600, CV_8UC3, cv::Scalar::all(0));
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double size;
        bool searched;
    } cases[] = {{0.0, false}, {-3.0, false}, {std::nan(""), false}, {inf, false}, {-inf, false},
                 {601.0, false}, {600.0, true}, {4.0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        ProbeDetector probe;
        const DetectionMap found = probe.detect(image, {{1, {300.0, 200.0, c.size}}});
        EXPECT_EQ(found.count(1), c.searched ? 1u : 0u);
        EXPECT_EQ(probe.calls, c.searched ? 1 : 0);
    }
}

TEST(TargetFactories, ChooseByParameters)
{
    struct Case
    {
        AbstractGCPParameters *parameters; // owned by the GCP below
        int semiShape;                    // -1: no semi-automatic detector
        bool automatic;
        int mode;
        int shape;
    } cases[] = {
        {new CircleGCPParameters(0.3), Circle, false, SemiAutomatic, Circle},
        {new SquareTagGCPParameters(0.5), Square, false, SemiAutomatic, Square},
        {new AprilTagGCPParameters, -1, true, Automatic, AprilTag},
        {new ManualTagGCPParameters, -1, false, None, NoShape},
        {nullptr, -1, false, None, NoShape},
    };
    for (const Case &c : cases) {
        const Bundle::GcpPrior gcp = gcpWith(c.parameters);
        SCOPED_TRACE(c.parameters ? c.parameters->targetType() : -1);
        if (c.parameters) {
            const auto semi = createSemiAutomaticTargetDetector(*c.parameters);
            EXPECT_EQ(semi ? semi->targetShape() : -1, c.semiShape);
            if (semi) {
                EXPECT_EQ(semi->detectionMode(), SemiAutomatic);
            }
        }
        const auto automatic = createAutomaticTargetDetector(gcp.parameters.get());
        EXPECT_EQ(automatic != nullptr, c.automatic);
        if (automatic) {
            EXPECT_EQ(automatic->detectionMode(), Automatic);
            EXPECT_EQ(automatic->targetShape(), AprilTag);
        }
        EXPECT_EQ(detectionModeOf(gcp), c.mode);
        EXPECT_EQ(targetShapeOf(gcp), c.shape);
    }
}

TEST(TargetFactories, TargetSizeReadsOnlyItsOwnClass)
{
    const CircleGCPParameters circle(0.3);
    const SquareTagGCPParameters square(0.5);
    const AprilTagGCPParameters tag;
    const CircleDetector circles;
    const SqaureDetector squares;
    EXPECT_EQ(circles.targetSize(&circle), 0.3);
    EXPECT_EQ(circles.targetSize(&square), 0.0);
    EXPECT_EQ(circles.targetSize(&tag), 0.0);
    EXPECT_EQ(circles.targetSize(nullptr), 0.0);
    EXPECT_EQ(squares.targetSize(&square), 0.5);
    EXPECT_EQ(squares.targetSize(&circle), 0.0);
    EXPECT_EQ(squares.targetSize(nullptr), 0.0);
}
