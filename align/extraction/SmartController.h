#pragma once

#include "align/extraction/ImageExtractorStrategy.h"
#include "align/extraction/SmartCalculators.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ImageExtraction::SmartAlgorithm {

// Chooses frames by score against the last kept frame, rewinding the video
// to the best candidate once the scores fall far enough behind it. Lives on
// its own thread; the measurements run on Qt's global thread pool.
class Controller : public QObject
{
public:
    explicit Controller(QObject *parent = nullptr);
    ~Controller() override;

    void setParameters(const std::map<QString, QVariant> &parameters) { mParameters = parameters; }
    void setLastFrame(long frameCount) { mLastFrameIndex = static_cast<unsigned long>(frameCount - 1); }
    void setCudaDevices(const std::vector<int> &devices);

    // Called from the extractor's pipeline, one frame at a time in order.
    FrameBatch processFrame(unsigned long frameIndex, const std::shared_ptr<QImage> &image);
    unsigned long nextFrame(unsigned long position);
    // Waits until no frame is in flight and returns the frames chosen since
    // the last processFrame.
    FrameBatch flush();
    // Whether a rewind was asked for and not yet answered by nextFrame.
    bool rewindRequested();

    void featuresCalculated(std::shared_ptr<InputsOutputs> record);
    void blurrinessCalculated(std::shared_ptr<InputsOutputs> record);
    void overlapCalculated(std::shared_ptr<InputsOutputs> record);
    void scoreCalculated(std::shared_ptr<InputsOutputs> record);

private:
    struct Candidate
    {
        unsigned long referenceIndex = 0;
        unsigned long frameIndex = 0;
        double score = 0.0;
        bool valid = false;
    };
    static constexpr unsigned long noReference = ~0ul;

    void start(Calculate *calculator, std::shared_ptr<InputsOutputs> record,
               void (Controller::*result)(std::shared_ptr<InputsOutputs>));
    // Moves the chosen frames out of the output list.
    FrameBatch takeOutput();
    void release();
    void clearFinishing();
    bool discard(const InputsOutputs &record);
    void requestSeek(unsigned long target);
    void rewindTo(unsigned long target);
    void trimCache(unsigned long below);
    void evaluateCandidates();

    std::shared_ptr<Utils::ImgFeatureExtractionCuda> mCudaExtractor;
    std::map<QString, QVariant> mParameters;
    QThread mThread;
    unsigned long mLastFrameIndex = 0;
    std::atomic<unsigned long> mLatestReceivedIndex{0};
    std::map<unsigned long, Candidate> mCandidates;
    unsigned long mReferenceIndex = noReference;
    std::shared_ptr<mvg::features::Regions> mReferenceRegions;
    std::mutex mReferenceMutex;
    std::mutex mOutputMutex;
    FrameBatch mOutput;
    int mSeekState = 1;
    unsigned long mSeekTarget = 0;
    std::mutex mSeekMutex;
    unsigned long mMaxInFlight;
    unsigned long mInFlight = 0;
    std::mutex mInFlightMutex;
    std::condition_variable mInFlightCondition;
    bool mFinishing = false;
    std::mutex mFinishingMutex;
    std::condition_variable mFinishingCondition;
    unsigned long mCacheCapacity = 1000;
    std::map<unsigned long, std::shared_ptr<InputsOutputs>> mCache;
    std::mutex mCacheMutex;
};

} // namespace ImageExtraction::SmartAlgorithm

namespace ImageExtraction {

// Smart frame selection: keeps frames that overlap the last kept frame by
// about the wanted amount, are sharp and match it.
class Smart : public ImageExtractorStrategy
{
public:
    explicit Smart(const std::map<QString, QVariant> &parameters);
    Smart(const Smart &) = delete;
    Smart &operator=(const Smart &) = delete;

    FrameBatch processFrame(const Frame &frame) override;
    unsigned long nextFrame(unsigned long position) override;
    int expectedFrameCount() override { return mFrameCount; }
    void setVideoInfo(const VideoInfo &info) override;
    FrameBatch flush() override;
    bool resumes() override;

    void setParameter(const QString &name, const QVariant &value) { mParameters[name] = value; }
    void setCudaDevices(const std::vector<int> &devices) { mController.setCudaDevices(devices); }

private:
    SmartAlgorithm::Controller mController;
    std::map<QString, QVariant> mParameters;
    int mFrameCount = 0;
};

} // namespace ImageExtraction
