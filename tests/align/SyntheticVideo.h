#pragma once

#include <QString>

#include <opencv2/core.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Writes small test videos with libavcodec/libavformat: MPEG-4 Part 2 video
// in a stream of time base 1/90000, optional data streams of telemetry text
// packets and an optional creation time.
struct SyntheticVideo
{
    int width = 64;
    int height = 48;
    int frames = 10;
    // Frame rate as a fraction.
    int rateNumerator = 30000;
    int rateDenominator = 1001;
    bool bFrames = false;
    // "nut", "mpegts" or "mov" (the data streams as GoPro-style "gpmd" tracks).
    std::string format = "nut";
    // The picture of frame i (8-bit BGR of width x height); grey ramps when empty.
    std::function<cv::Mat(int)> frame;
    // Per data stream: packets of (time in seconds, text).
    std::vector<std::vector<std::pair<double, std::string>>> dataStreams;
    // ISO 8601 text; empty for none.
    std::string creationTime;

    // Throws std::runtime_error when a library call fails.
    void write(const QString &path) const;
};
