#pragma once

#include "camera/PosePrior.h"

#include <QDateTime>
#include <QString>

#include <map>

// What a video carries besides its pictures, read by demultiplexing the
// container (no decoding). None of these functions throws on a bad file:
// they report on the standard streams and return an empty table or an
// invalid time.
namespace ImageExtraction {

// Frame index (0-based, in presentation order) to time stamp in seconds.
using FrameTimes = std::map<unsigned long, double>;
// Time of a telemetry packet in seconds to the pose prior it carries.
using TelemetryTrack = std::map<double, PosePrior>;

// Time stamps of the first video stream. Frame n takes the n-th smallest
// presentation time stamp when every packet has one (so B-frames do not shift
// the times), otherwise the decoding time stamp of the n-th packet.
FrameTimes readFrameTimes(const QString &path);

// Telemetry of the last data stream: one packet is a text of space-separated
// numbers "lat lon alt [hPrec vPrec [yaw pitch roll]]". Prints a report of
// the container's streams to standard output.
TelemetryTrack readEmbeddedTelemetry(const QString &path);

// The container's creation time minus duration (seconds, truncated to whole
// milliseconds): the creation time is taken as the moment of the last frame.
// Invalid when the container has no creation time.
QDateTime videoStartTime(const QString &path, double duration);

// Builds the prior of one telemetry packet text; false when the text is to be
// skipped (fewer than 3 parts, or a part that is read is not a number).
bool parseTelemetryText(const QString &text, PosePrior &prior);

} // namespace ImageExtraction
