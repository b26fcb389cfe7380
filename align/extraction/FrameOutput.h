#pragma once

#include "align/extraction/ImageExtractorStrategy.h"
#include "align/extraction/VideoReading.h"

#include <QDateTime>
#include <QDir>
#include <QString>

#include <optional>
#include <vector>

namespace ImageExtraction {

// One written frame; a present pose carries the frame's place in the result
// list as its id.
struct FrameData
{
    QString path;
    std::optional<PosePrior> pose;
};

// What the write stage reads while the extraction runs.
struct FrameOutputContext
{
    QDir outputDirectory;
    QString videoPath;
    FrameTimes times;
    TelemetryTrack track;
    QDateTime startTime; // may be invalid
};

// "<video base name>-<index padded to 7 digits>.jpg".
QString frameFileName(const QString &videoPath, unsigned long index);

// The pose of the frame at time t: the record at t (relative tolerance
// 1e-12), else the interpolation between the records around t when both lie
// within 2 s; none before the first record or after the last.
std::optional<PosePrior> poseAtTime(const TelemetryTrack &track, double t);

// The EXIF rational text "d/1 m/1 s/10000" of |angle|.
QString gpsAngleText(double angle);

// The XMP packet of position, attitude and precision in the drone maker's
// property set, with the packet header and trailer.
QString droneXmpPacket(const PosePrior &pose);

// Writes every frame of the batch as a JPEG with EXIF GPS and date tags and
// the XMP packet, appending one record per frame to result. Throws
// std::runtime_error ("error_io") when a file cannot be written; missing
// time stamps, poses or a metadata failure are reported and passed over.
void writeFrames(const FrameBatch &batch, const FrameOutputContext &context, std::vector<FrameData> &result);

} // namespace ImageExtraction
