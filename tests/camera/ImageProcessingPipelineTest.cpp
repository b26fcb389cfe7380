#include "camera/ImageProcessingPipeline.h"

#include "camera/Bundle.h"
#include "camera/mvg/image/ImageIo.h"
#include "camera/mvg/image/Pixel.h"
#include "core/Approximator.h"

#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFile>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace korvenda::test;
using GreyImage = mvg::image::Image<unsigned char>;
using RgbImage = mvg::image::Image<mvg::image::RGBColor>;

// Photographs of a bundle: views 0 to 5 are colour JPEGs, 6 a grey JPEG,
// 7 a PNG, 8 a file that is no image, 9 a missing file. The views name
// their files relative to the image folder (view 4 by its absolute path),
// and the current directory is another folder.
class PipelineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
        const RgbImage colour(40, 30, true, mvg::image::RGBColor(200, 100, 50));
        for (Bundle::Id id = 0; id < 10; ++id) {
            QString name = QStringLiteral("img%1.jpg").arg(id);
            if (id == 7)
                name = "img7.png";
            const QString path = dir.filePath(name);
            bundle.views[id] = {id == 4 ? path : name, id, id, 0};
            if (id <= 5 || id == 7) {
                ASSERT_TRUE(mvg::image::WriteImage(path.toStdString(), colour));
            }
        }
        ASSERT_TRUE(mvg::image::WriteImage(dir.filePath("img6.jpg").toStdString(), GreyImage(20, 10, true, 77)));
        QFile garbage(dir.filePath("img8.jpg"));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write("\xff\xd8\xff but not a JPEG at all");
    }

    void TearDown() override { QDir::setCurrent(startFolder); }

    const QString startFolder = QDir::currentPath();
    TempDir dir;
    TempDir elsewhere;
    QDir imageFolder{dir.path()};
    Bundle bundle;
};

TEST_F(PipelineTest, ColourVariantDecodesEveryReadableImage)
{
    ImageProcessingPipeline<cv::Mat> pipeline;
    pipeline.setConcurrency(0);
    std::mutex mutex;
    std::map<std::uint64_t, cv::Vec3b> seen;
    pipeline.setWorker([&](std::shared_ptr<WorkerInputMessage<cv::Mat>> message) {
        ASSERT_EQ(message->image.type(), CV_8UC3);
        std::lock_guard<std::mutex> lock(mutex);
        seen[message->viewId] = message->image.at<cv::Vec3b>(5, 5);
    });
    Approximator::Run run;
    pipeline.run(&bundle, imageFolder, &run.root());
    EXPECT_EQ(seen.size(), 8u) << "all but the undecodable and the missing file";
    EXPECT_EQ(seen.count(8), 0u);
    EXPECT_EQ(seen.count(9), 0u);
    EXPECT_NEAR(seen.at(7)[0], 50, 0) << "BGR order, lossless PNG";
    EXPECT_NEAR(seen.at(0)[2], 200, 4);
    EXPECT_EQ(seen.at(6)[0], seen.at(6)[2]) << "a grey JPEG arrives with three channels";
    const auto stepper = run.root().asStepper(0);
    EXPECT_EQ(stepper->total(), 10u);
    EXPECT_EQ(stepper->done(), 8u) << "skipped views leave the stepper short";
}

TEST_F(PipelineTest, GreyVariantTakesOnlyJpegs)
{
    ImageProcessingPipeline<GreyImage> pipeline;
    pipeline.setConcurrency(0);
    pipeline.setInFlightLimit(1);
    std::mutex mutex;
    std::map<std::uint64_t, int> seen;
    pipeline.setWorker([&](std::shared_ptr<WorkerInputMessage<GreyImage>> message) {
        std::lock_guard<std::mutex> lock(mutex);
        seen[message->viewId] = message->image(5, 5);
        EXPECT_EQ(message->image.Width(), message->viewId == 6 ? 20 : 40);
    });
    pipeline.run(&bundle, imageFolder, nullptr);
    EXPECT_EQ(seen.size(), 7u) << "views 0 to 6";
    EXPECT_EQ(seen.count(7), 0u) << "a PNG is skipped";
    EXPECT_NEAR(seen.at(0), 0.3 * 200 + 0.59 * 100 + 0.11 * 50, 4);
    EXPECT_NEAR(seen.at(6), 77, 2);
}

TEST_F(PipelineTest, ViewListsAndOneWorkerAtATime)
{
    ImageProcessingPipeline<cv::Mat> pipeline;
    std::atomic<int> active{0};
    std::atomic<int> maximum{0};
    std::vector<std::uint64_t> calls;
    pipeline.setWorker([&](std::shared_ptr<WorkerInputMessage<cv::Mat>> message) {
        const int now = ++active;
        maximum = std::max(maximum.load(), now);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        calls.push_back(message->viewId);
        --active;
    });
    pipeline.setViews(std::vector<std::uint64_t>{5, 1, 3});
    pipeline.run(&bundle, imageFolder, nullptr);
    EXPECT_EQ(std::set<std::uint64_t>(calls.begin(), calls.end()), (std::set<std::uint64_t>{1, 3, 5}));
    EXPECT_EQ(maximum.load(), 1);

    calls.clear();
    pipeline.setViews(std::vector<std::uint64_t>{});
    Approximator::Run run;
    pipeline.run(&bundle, imageFolder, &run.root());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(run.root().asStepper(0)->total(), 0u);

    pipeline.setViews(std::vector<std::uint64_t>{0, 42});
    EXPECT_THROW(pipeline.run(&bundle, imageFolder, nullptr), std::out_of_range);
}

TEST_F(PipelineTest, NoWorkerStillStepsPerDecodedImage)
{
    ImageProcessingPipeline<cv::Mat> pipeline;
    Approximator::Run run;
    pipeline.run(&bundle, imageFolder, &run.root());
    EXPECT_EQ(run.root().asStepper(0)->done(), 8u);
}

TEST_F(PipelineTest, WorkerExceptionsLeaveRun)
{
    ImageProcessingPipeline<cv::Mat> pipeline;
    pipeline.setConcurrency(0);
    pipeline.setWorker([](std::shared_ptr<WorkerInputMessage<cv::Mat>> message) {
        if (message->viewId == 3)
            throw std::invalid_argument("bad view");
    });
    EXPECT_THROW(pipeline.run(&bundle, imageFolder, nullptr), std::invalid_argument);
}

TEST_F(PipelineTest, StopEndsTheRunWithoutFurtherWorkerCalls)
{
    ImageProcessingPipeline<cv::Mat> pipeline;
    pipeline.setInFlightLimit(1);
    Approximator::Run run;
    std::atomic<int> calls{0};
    pipeline.setWorker([&](std::shared_ptr<WorkerInputMessage<cv::Mat>>) {
        if (++calls == 2)
            run.control().stop();
    });
    EXPECT_THROW(pipeline.run(&bundle, imageFolder, &run.root()), std::runtime_error);
    EXPECT_EQ(calls.load(), 2) << "with one view in flight nothing else was under way";
}

TEST_F(PipelineTest, PauseHoldsEveryStageUntilResumed)
{
    ImageProcessingPipeline<cv::Mat> pipeline;
    pipeline.setConcurrency(0);
    Approximator::Run run;
    std::atomic<int> calls{0};
    pipeline.setWorker([&](std::shared_ptr<WorkerInputMessage<cv::Mat>>) { ++calls; });
    run.control().pause();
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            pipeline.run(&bundle, imageFolder, &run.root());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(calls.load(), 0) << "nothing runs while paused";
    run.control().resume();
    worker.join();
    EXPECT_FALSE(failure);
    EXPECT_EQ(calls.load(), 8);
}

} // namespace
