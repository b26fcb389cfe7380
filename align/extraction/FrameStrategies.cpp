#include "align/extraction/FrameStrategies.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace ImageExtraction {

unsigned long NthFrame::nextFrame(unsigned long)
{
    const unsigned long next = mNext;
    mNext += static_cast<unsigned long>(mN);
    return next;
}

int NthFrame::expectedFrameCount()
{
    return int(std::ceil(double(mInfo.frameCount) / double(mN)));
}

unsigned long Fps::nextFrame(unsigned long)
{
    const auto next = static_cast<unsigned long>(mPosition);
    mPosition += mStep;
    return next;
}

int Fps::expectedFrameCount()
{
    return int(std::ceil(double(mInfo.frameCount) / mStep));
}

void Fps::setFps(double wanted)
{
    mStep = wanted >= mInfo.fps ? 1.0 : mInfo.fps * (1.0 / wanted);
}

void Telemetry::setVideoInfo(const VideoInfo &info)
{
    mTrack = readEmbeddedTelemetry(info.path);
    mTimes = readFrameTimes(info.path);
}

unsigned long Telemetry::nearestFrame(double t) const
{
    unsigned long best = EndOfFrames;
    double bestDifference = std::numeric_limits<double>::max();
    for (const auto &[index, time] : mTimes) {
        const double difference = std::abs(time - t);
        if (difference < bestDifference) {
            bestDifference = difference;
            best = index;
        }
    }
    return best;
}

unsigned long Telemetry::nextFrame(unsigned long)
{
    // Records nearest to the frame already handed out are passed over, so a
    // frame is written once however many records fall closest to it.
    while (mRecord < mTrack.size()) {
        const double t = std::next(mTrack.begin(), std::ptrdiff_t(mRecord))->first;
        ++mRecord;
        const unsigned long frame = nearestFrame(t);
        if (frame == EndOfFrames)
            return EndOfFrames;
        if (mHasLast && frame == mLast)
            continue;
        mHasLast = true;
        mLast = frame;
        return frame;
    }
    return EndOfFrames;
}

} // namespace ImageExtraction
