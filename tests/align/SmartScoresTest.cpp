#include "align/AbstractFeatureExtractor.h"
#include "align/extraction/SmartCalculators.h"
#include "align/extraction/SmartScores.h"
#include "camera/mvg/features/ScalarRegions.h"
#include "camera/mvg/features/SIOPointFeature.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <random>
#include <thread>

using namespace ImageExtraction::SmartAlgorithm;
using namespace ImageExtraction::SmartAlgorithm::Utils;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

double weightedScore(const std::map<QString, QVariant> &parameters, double overlap, double matching, double blur)
{
    ImgWeightedScore weighted(parameters);
    weighted.addScore(std::make_shared<ImgOverlapScore>(overlap, parameterAsDouble(parameters, "wanted_overlap")));
    weighted.addScore(std::make_shared<ImgMatchingScore>(matching));
    weighted.addScore(std::make_shared<ImgBlurScore>(blur));
    return weighted.combinedScore();
}

// Features at random places with random descriptors.
std::shared_ptr<mvg::features::SIFT_Regions> randomRegions(int count, QSize size, std::mt19937 &random)
{
    auto regions = std::make_shared<mvg::features::SIFT_Regions>();
    std::uniform_real_distribution<float> x(0.f, float(size.width() - 1)), y(0.f, float(size.height() - 1));
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < count; ++i) {
        regions->Features().emplace_back(x(random), y(random), 2.f, 0.f);
        mvg::features::SIFT_Regions::DescriptorT descriptor;
        for (auto &value : descriptor)
            value = static_cast<unsigned char>(byte(random));
        regions->Descriptors().push_back(descriptor);
    }
    return regions;
}

// The features of reference seen shifted by dx pixels, those still in view.
std::shared_ptr<mvg::features::SIFT_Regions> shifted(const mvg::features::SIFT_Regions &reference, float dx, QSize size)
{
    auto regions = std::make_shared<mvg::features::SIFT_Regions>();
    for (std::size_t i = 0; i < reference.RegionCount(); ++i) {
        const auto &f = reference.Features()[i];
        if (f.x() + dx < 0 || f.x() + dx > size.width() - 1)
            continue;
        regions->Features().emplace_back(f.x() + dx, f.y(), f.scale(), f.orientation());
        regions->Descriptors().push_back(reference.Descriptors()[i]);
    }
    return regions;
}

} // namespace

TEST(SmartScores, OverlapBlurAndMatchingScores)
{
    struct Case
    {
        double wanted, overlap, score;
    };
    for (const Case &c : {Case{0.8, 0.8, 1.0}, Case{0.8, 0.4, 0.5}, Case{0.8, 1.0, 0.75}, Case{0.8, 0.0, 0.0},
                          Case{0.3, 0.3, 1.0}, Case{0.3, 1.0, 0.0}, Case{0.3, 0.0, 0.5714285714}, Case{0.5, 1.0, 0.0}})
        EXPECT_NEAR(ImgOverlapScore(c.overlap, c.wanted).score(), c.score, 1e-9) << c.wanted << " " << c.overlap;
    EXPECT_NEAR(ImgBlurScore(0.0).score(), 1.0, 1e-12);
    EXPECT_NEAR(ImgBlurScore(1.0).score(), 0.0, 1e-12);
    EXPECT_NEAR(ImgBlurScore(0.5).score(), 0.4150375, 1e-7);
    EXPECT_EQ(ImgMatchingScore(1.3).score(), 1.3);
    EXPECT_NE(ImgBlurScore(0.5).typeHash(), ImgOverlapScore(0.5, 0.5).typeHash());
}

TEST(SmartScores, WeightedScore)
{
    EXPECT_EQ(ImgWeightedScore(defaultParameters).combinedScore(), 1.0);
    EXPECT_NEAR(weightedScore(defaultParameters, 0.8, 0.3, 0.0), 0.99999997, 1e-8);
    EXPECT_NEAR(weightedScore(defaultParameters, 0.4, 0.3, 0.5), 0.4950022, 1e-7);
    // The divisor is the weight sum in single precision.
    EXPECT_LT(weightedScore(defaultParameters, 0.8, 0.3, 0.0), 1.0);

    // Zero weights: equal weights instead of a division by zero.
    auto zero = defaultParameters;
    zero["overlap_score_weight"] = 0.0;
    zero["blur_score_weight"] = 0.0;
    EXPECT_NEAR(weightedScore(zero, 0.8, 0.4, 0.0), (1.0 + 0.4 + 1.0) / 3.0, 1e-12);

    // Weights given as text.
    auto text = defaultParameters;
    text["overlap_score_weight"] = QStringLiteral("0.5");
    text["blur_score_weight"] = QStringLiteral("0.5");
    EXPECT_NEAR(weightedScore(text, 0.8, 0.0, 0.5), 0.5 + 0.5 * 0.4150375, 1e-6);
    EXPECT_EQ(parameterAsDouble({{"k", QStringLiteral("x")}}, "k"), 0.0);
    EXPECT_THROW(parameterAsDouble({}, "k"), std::out_of_range);
}

TEST(SmartScores, HomographyOverlap)
{
    const QSize size(400, 300);
    EXPECT_NEAR(homographyOverlap(Eigen::Matrix3d::Identity(), size), 1.0, 1e-12);
    Eigen::Matrix3d shift = Eigen::Matrix3d::Identity();
    shift(0, 2) = 100.0;
    EXPECT_NEAR(homographyOverlap(shift, size), 0.75, 1e-12);
    Eigen::Matrix3d zoom = Eigen::Matrix3d::Identity();
    zoom(2, 2) = 2.0; // everything shrinks to a quarter around the origin corner
    EXPECT_LT(homographyOverlap(zoom, size), 0.3);
    Eigen::Matrix3d singular = Eigen::Matrix3d::Zero();
    singular(0, 0) = 1.0;
    EXPECT_EQ(homographyOverlap(singular, size), inf);
    shift(1, 1) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(homographyOverlap(shift, size), inf);
}

TEST(SmartScores, EstimatorsOnAQuarterWidthShift)
{
    const QSize size(400, 300);
    std::mt19937 random(7);
    const auto reference = randomRegions(300, size, random);
    const auto frame = shifted(*reference, -100.f, size);

    ImgOverlapHomography homography;
    homography.setInputs(reference, frame, size, 0.75);
    homography.match();
    ASSERT_GT(homography.matches.size(), 150u);
    // Cascade hashing finds most, not all, of the shared features.
    EXPECT_LE(homography.matching, double(frame->RegionCount()) / 300.0);
    EXPECT_GT(homography.matching, 0.5);
    homography.computeOverlap();
    EXPECT_NEAR(homography.overlap, 0.75, 1e-3);

    ImgOverlap displacement;
    displacement.setInputs(reference, frame, size, 0.75);
    displacement.match();
    displacement.computeOverlap();
    EXPECT_NEAR(displacement.overlap, 0.75, 1e-3);

    ImgOverlapHomography empty;
    empty.setInputs(reference, std::make_shared<mvg::features::SIFT_Regions>(), size, 0.75);
    empty.match();
    empty.computeOverlap();
    EXPECT_EQ(empty.matching, inf);
    EXPECT_EQ(empty.overlap, inf);
}

TEST(SmartScores, ElevenInliersMakeAnOverlap)
{
    const QSize size(400, 300);
    std::mt19937 random(3);
    const auto reference = randomRegions(11, size, random);
    const auto frame = shifted(*reference, 0.f, size);
    for (std::size_t count : {10u, 11u}) {
        ImgOverlapHomography homography;
        homography.setInputs(reference, frame, size, 0.75);
        for (std::uint32_t i = 0; i < count; ++i)
            homography.matches.emplace_back(i, i);
        homography.computeOverlap();
        if (count == 10)
            EXPECT_EQ(homography.overlap, inf);
        else
            EXPECT_NEAR(homography.overlap, 1.0, 1e-6);
    }
}

TEST(SmartCalculators, BlurrinessAndConversion)
{
    ImgBlurriness measure;
    measure.calculate();
    EXPECT_EQ(measure.value, 0.0);
    measure.image = std::make_shared<QImage>(64, 48, QImage::Format_RGB888);
    measure.image->fill(QColor(90, 120, 30));
    measure.calculate();
    EXPECT_EQ(measure.value, 1.0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            measure.image->setPixel(x, y, ((x / 4 + y / 4) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    measure.calculate();
    EXPECT_LT(measure.value, 0.01);

    // 853 pixels of 3 bytes: rows padded to 2560 bytes.
    QImage frame(853, 5, QImage::Format_RGB888);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 853; ++x)
            frame.setPixel(x, y, qRgb(x % 256, y * 40, (x + y) % 256));
    mvg::image::Image<mvg::image::RGBColor> rgb;
    ASSERT_TRUE(qImageToRgbImage(frame, rgb));
    for (int y = 0; y < 5; ++y)
        for (int x : {0, 1, 852}) {
            EXPECT_EQ(rgb(y, x).r(), x % 256);
            EXPECT_EQ(rgb(y, x).g(), y * 40);
            EXPECT_EQ(rgb(y, x).b(), (x + y) % 256);
        }
    EXPECT_FALSE(qImageToRgbImage(QImage(), rgb));
    EXPECT_FALSE(qImageToRgbImage(QImage(4, 4, QImage::Format_Grayscale8), rgb));
}

namespace {

// Records which device ran and holds until released.
class FakeGpuExtractor : public AbstractFeatureExtractor
{
public:
    FakeGpuExtractor(int id, std::vector<int> &log, std::mutex &mutex, std::condition_variable &gate, bool &open)
        : mId(id), mLog(log), mMutex(mutex), mGate(gate), mOpen(open)
    {
    }
    std::unique_ptr<mvg::features::Regions> extract(const mvg::image::Image<unsigned char> &) override
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mLog.push_back(mId);
        mGate.notify_all();
        mGate.wait(lock, [this] { return mOpen; });
        return std::make_unique<mvg::features::SIFT_Regions>();
    }

private:
    int mId;
    std::vector<int> &mLog;
    std::mutex &mMutex;
    std::condition_variable &mGate;
    bool &mOpen;
};

} // namespace

TEST(SmartCalculators, LeastLoadedDevice)
{
    std::vector<int> log;
    std::mutex mutex;
    std::condition_variable gate;
    bool open = false;
    std::vector<std::unique_ptr<AbstractFeatureExtractor>> devices;
    devices.push_back(std::make_unique<FakeGpuExtractor>(0, log, mutex, gate, open));
    devices.push_back(std::make_unique<FakeGpuExtractor>(1, log, mutex, gate, open));
    ImgFeatureExtractionCuda pool(1, std::move(devices));
    const mvg::image::Image<unsigned char> grey(8, 8);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < 3; ++k) {
        threads.emplace_back([&] { pool.extract(grey); });
        std::unique_lock<std::mutex> lock(mutex);
        gate.wait(lock, [&] { return log.size() == k + 1; });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    gate.notify_all();
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(log, (std::vector<int>{0, 1, 0}));

    ImgFeatureExtractionCuda none(1, std::vector<int>{});
    try {
        none.extract(grey);
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Cuda device not present");
    }
}

TEST(SmartCalculators, CpuFallbackAndFailuresStillFinish)
{
    auto record = std::make_shared<InputsOutputs>();
    record->image = std::make_shared<QImage>(160, 120, QImage::Format_RGB888);
    std::mt19937 random(1);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const int v = ((x / 8 + y / 8) % 2) * 200 + int(random() % 40);
            record->image->setPixel(x, y, qRgb(v, v, v));
        }
    record->imageSize = record->image->size();
    int finished = 0;

    // No GPU: the processor extracts.
    FeatureExtraction features(std::make_shared<ImgFeatureExtractionCuda>(1, std::vector<int>{0}));
    features.setAutoDelete(false);
    features.record = record;
    QObject::connect(&features, &Calculate::finished, [&](std::shared_ptr<InputsOutputs>) { ++finished; });
    features.run();
    ASSERT_TRUE(record->regions);
    EXPECT_GT(record->regions->RegionCount(), 10u);

    // A parameter map without the weights: the score is 0 and finished comes.
    record->overlap = 0.8;
    record->matching = 0.5;
    record->blurriness = 0.1;
    Score score(std::map<QString, QVariant>{});
    score.setAutoDelete(false);
    score.record = record;
    QObject::connect(&score, &Calculate::finished, [&](std::shared_ptr<InputsOutputs>) { ++finished; });
    score.run();
    EXPECT_EQ(record->score, 0.0);

    // Undetermined overlap: score 0 without reading parameters.
    record->overlap = inf;
    Score undetermined(defaultParameters);
    undetermined.setAutoDelete(false);
    undetermined.record = record;
    QObject::connect(&undetermined, &Calculate::finished, [&](std::shared_ptr<InputsOutputs>) { ++finished; });
    record->score = 0.7;
    undetermined.run();
    EXPECT_EQ(record->score, 0.0);
    EXPECT_EQ(finished, 3);
}
