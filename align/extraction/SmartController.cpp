#include "align/extraction/SmartController.h"

#include "align/extraction/SmartScores.h"
#include "camera/mvg/features/Regions.h"

#include <QThreadPool>

#include <limits>

namespace ImageExtraction::SmartAlgorithm {

Controller::Controller(QObject *parent)
    : QObject(parent), mCudaExtractor(std::make_shared<Utils::ImgFeatureExtractionCuda>(1, std::vector<int>{})),
      mMaxInFlight(static_cast<unsigned long>(std::max(1, QThread::idealThreadCount())))
{
    moveToThread(&mThread);
    qRegisterMetaType<std::shared_ptr<InputsOutputs>>("std::shared_ptr<InputsOutputs>");
    mThread.start(QThread::InheritPriority);
}

Controller::~Controller()
{
    mThread.quit();
    mThread.wait();
}

void Controller::setCudaDevices(const std::vector<int> &devices)
{
    mCudaExtractor = std::make_shared<Utils::ImgFeatureExtractionCuda>(1, devices);
}

void Controller::start(Calculate *calculator, std::shared_ptr<InputsOutputs> record,
                       void (Controller::*result)(std::shared_ptr<InputsOutputs>))
{
    calculator->record = std::move(record);
    connect(calculator, &Calculate::finished, this, result, Qt::AutoConnection);
    QThreadPool::globalInstance()->start(calculator, 0);
}

unsigned long Controller::nextFrame(unsigned long position)
{
    {
        std::unique_lock<std::mutex> inFlight(mInFlightMutex);
        mInFlightCondition.wait(inFlight, [this] { return mInFlight < mMaxInFlight; });
        if (position >= mLastFrameIndex && mInFlight > 0) {
            {
                std::lock_guard<std::mutex> finishing(mFinishingMutex);
                mFinishing = true;
            }
            inFlight.unlock();
            std::unique_lock<std::mutex> finishing(mFinishingMutex);
            mFinishingCondition.wait(finishing, [this] { return !mFinishing; });
        }
    }
    std::lock_guard<std::mutex> seek(mSeekMutex);
    if (mSeekState == 1) {
        mSeekState = 2;
        return mSeekTarget;
    }
    return position;
}

FrameBatch Controller::processFrame(unsigned long frameIndex, const std::shared_ptr<QImage> &image)
{
    mLatestReceivedIndex = frameIndex;
    {
        std::lock_guard<std::mutex> seek(mSeekMutex);
        if (mSeekState != 0) {
            if (mSeekState == 2 && frameIndex == mSeekTarget)
                mSeekState = 0;
            else
                return {};
        }
    }
    {
        std::lock_guard<std::mutex> inFlight(mInFlightMutex);
        ++mInFlight;
        mInFlightCondition.notify_all();
    }
    std::shared_ptr<InputsOutputs> cached;
    {
        std::lock_guard<std::mutex> cache(mCacheMutex);
        const auto found = mCache.find(frameIndex);
        if (found != mCache.end())
            cached = found->second;
    }
    if (cached) {
        auto copy = std::make_shared<InputsOutputs>(*cached);
        copy->image = image;
        featuresCalculated(copy);
    } else {
        auto record = std::make_shared<InputsOutputs>();
        record->frameIndex = frameIndex;
        record->image = image;
        record->imageSize = image->size();
        start(new FeatureExtraction(mCudaExtractor), record, &Controller::featuresCalculated);
    }
    return takeOutput();
}

FrameBatch Controller::takeOutput()
{
    std::lock_guard<std::mutex> output(mOutputMutex);
    FrameBatch result;
    result.swap(mOutput);
    return result;
}

bool Controller::rewindRequested()
{
    std::lock_guard<std::mutex> seek(mSeekMutex);
    return mSeekState == 1;
}

FrameBatch Controller::flush()
{
    {
        std::unique_lock<std::mutex> inFlight(mInFlightMutex);
        mInFlightCondition.wait(inFlight, [this] { return mInFlight == 0; });
    }
    return takeOutput();
}

void Controller::release()
{
    std::lock_guard<std::mutex> inFlight(mInFlightMutex);
    --mInFlight;
    mInFlightCondition.notify_all();
    if (mInFlight == 0)
        clearFinishing();
}

void Controller::clearFinishing()
{
    std::lock_guard<std::mutex> finishing(mFinishingMutex);
    mFinishing = false;
    mFinishingCondition.notify_all();
}

bool Controller::discard(const InputsOutputs &record)
{
    {
        std::lock_guard<std::mutex> seek(mSeekMutex);
        if (mSeekState != 0)
            return true;
    }
    unsigned long reference;
    {
        std::lock_guard<std::mutex> lock(mReferenceMutex);
        reference = mReferenceIndex;
    }
    if (reference == noReference || record.referenceIndex != reference)
        return true;
    return !(reference < record.frameIndex && record.frameIndex <= mLatestReceivedIndex.load());
}

void Controller::requestSeek(unsigned long target)
{
    std::lock_guard<std::mutex> seek(mSeekMutex);
    mSeekState = 1;
    mSeekTarget = target;
}

void Controller::trimCache(unsigned long below)
{
    std::lock_guard<std::mutex> cache(mCacheMutex);
    mCache.erase(mCache.begin(), mCache.lower_bound(below));
}

void Controller::rewindTo(unsigned long target)
{
    trimCache(target);
    {
        std::lock_guard<std::mutex> lock(mReferenceMutex);
        mReferenceIndex = noReference;
        mReferenceRegions.reset();
    }
    requestSeek(target);
}

void Controller::featuresCalculated(std::shared_ptr<InputsOutputs> record)
{
    unsigned long target;
    {
        std::lock_guard<std::mutex> seek(mSeekMutex);
        target = mSeekTarget;
    }
    bool noReferenceYet;
    {
        std::lock_guard<std::mutex> lock(mReferenceMutex);
        noReferenceYet = mReferenceIndex == noReference;
    }
    if (record->frameIndex == target && noReferenceYet) {
        const bool hasFeatures = record->regions && record->regions->RegionCount() > 0;
        if (hasFeatures) {
            {
                std::lock_guard<std::mutex> lock(mReferenceMutex);
                mReferenceIndex = record->frameIndex;
                mReferenceRegions = record->regions;
            }
            std::lock_guard<std::mutex> output(mOutputMutex);
            mOutput.emplace_back(record->frameIndex, record->image);
        }
        requestSeek(target + 1);
        release();
        // The rewind just requested lets a reader waiting at the end go on.
        clearFinishing();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mReferenceMutex);
        record->referenceRegions = mReferenceRegions;
        record->referenceIndex = mReferenceIndex;
    }
    if (discard(*record)) {
        release();
        return;
    }
    if (std::isinf(record->blurriness))
        start(new Blurriness(), record, &Controller::blurrinessCalculated);
    else
        blurrinessCalculated(record);
}

void Controller::blurrinessCalculated(std::shared_ptr<InputsOutputs> record)
{
    if (discard(*record)) {
        release();
        return;
    }
    record->image.reset();
    record->overlap = InputsOutputs::notComputed;
    record->matching = InputsOutputs::notComputed;
    {
        std::lock_guard<std::mutex> cache(mCacheMutex);
        if (mCache.size() < mCacheCapacity)
            mCache[record->frameIndex] = std::make_shared<InputsOutputs>(*record);
    }
    start(new Overlap(), record, &Controller::overlapCalculated);
}

void Controller::overlapCalculated(std::shared_ptr<InputsOutputs> record)
{
    if (discard(*record)) {
        release();
        return;
    }
    start(new Score(mParameters), record, &Controller::scoreCalculated);
}

void Controller::scoreCalculated(std::shared_ptr<InputsOutputs> record)
{
    if (discard(*record)) {
        release();
        return;
    }
    Candidate &candidate = mCandidates[record->frameIndex];
    candidate.referenceIndex = record->referenceIndex;
    candidate.frameIndex = record->frameIndex;
    candidate.score = record->score;
    candidate.valid = std::isfinite(record->blurriness) && std::isfinite(record->overlap) &&
                      std::isfinite(record->matching);
    evaluateCandidates();
    release();
}

void Controller::evaluateCandidates()
{
    unsigned long reference;
    {
        std::lock_guard<std::mutex> lock(mReferenceMutex);
        reference = mReferenceIndex;
    }
    std::vector<const Candidate *> run;
    if (!mCandidates.empty() && reference != noReference) {
        unsigned long expected = reference + 1;
        for (const auto &entry : mCandidates) {
            if (entry.first != expected)
                break;
            run.push_back(&entry.second);
            ++expected;
        }
    }
    if (run.empty())
        return;
    const bool reachesEnd = run.back()->frameIndex >= mLastFrameIndex;

    // The best (first highest score above 0, else the first) and the dip
    // (first lowest score after the best) of a list of candidates.
    auto bestOf = [](const std::vector<const Candidate *> &list) {
        std::size_t best = 0;
        double maximum = 0.0;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i]->score > maximum) {
                maximum = list[i]->score;
                best = i;
            }
        return best;
    };

    std::vector<const Candidate *> valid;
    for (const Candidate *candidate : run)
        if (candidate->valid)
            valid.push_back(candidate);

    if (valid.size() != run.size()) {
        const unsigned long chosen = valid.empty() ? run.back()->frameIndex : valid[bestOf(valid)]->frameIndex;
        mCandidates.clear();
        rewindTo(chosen);
    } else {
        const std::size_t best = bestOf(run);
        const Candidate *dip = nullptr;
        double minimum = std::numeric_limits<double>::max();
        for (std::size_t i = best + 1; i < run.size(); ++i)
            if (run[i]->score < minimum) {
                minimum = run[i]->score;
                dip = run[i];
            }
        const unsigned long bestIndex = run[best]->frameIndex;
        trimCache(bestIndex);
        const double threshold = parameterAsDouble(mParameters, QStringLiteral("drop_threshold"));
        const bool dropped = dip && threshold < 1.0 - dip->score / run[best]->score;
        bool laterHigher = false;
        for (std::size_t i = 1; i < run.size(); ++i)
            laterHigher = laterHigher || run[i]->score > run[0]->score;
        if (dropped || (reachesEnd && laterHigher)) {
            mCandidates.clear();
            rewindTo(bestIndex);
        }
    }
    if (reachesEnd) {
        mCandidates.clear();
        clearFinishing();
    }
}

} // namespace ImageExtraction::SmartAlgorithm

namespace ImageExtraction {

Smart::Smart(const std::map<QString, QVariant> &parameters) : mParameters(parameters) {}

FrameBatch Smart::processFrame(const Frame &frame)
{
    return mController.processFrame(frame.first, frame.second);
}

unsigned long Smart::nextFrame(unsigned long position)
{
    return mController.nextFrame(position);
}

void Smart::setVideoInfo(const VideoInfo &info)
{
    mFrameCount = info.frameCount;
    mController.setParameters(mParameters);
    mController.setLastFrame(info.frameCount);
}

FrameBatch Smart::flush()
{
    return mController.flush();
}

bool Smart::resumes()
{
    return mController.rewindRequested();
}

} // namespace ImageExtraction
