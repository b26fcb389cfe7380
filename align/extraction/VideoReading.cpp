#include "align/extraction/VideoReading.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

namespace ImageExtraction {
namespace {

struct FormatCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
using FormatPointer = std::unique_ptr<AVFormatContext, FormatCloser>;

struct PacketFree
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
using PacketPointer = std::unique_ptr<AVPacket, PacketFree>;

struct FrameFree
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};

// Opens the container and reads its stream information; null after writing
// the failure to standard error.
FormatPointer openContainer(const QByteArray &path)
{
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, path.constData(), nullptr, nullptr) < 0) {
        std::cerr << "Could not open video file!" << std::endl;
        return nullptr;
    }
    FormatPointer owner(context);
    if (avformat_find_stream_info(context, nullptr) < 0) {
        std::cerr << "Could not find stream information\n" << std::endl;
        return nullptr;
    }
    return owner;
}

// A packet for reading; null after writing the failure to standard error.
// The decoded-frame buffer is only checked for, as a sign of a usable library.
PacketPointer allocatePacket()
{
    PacketPointer packet(av_packet_alloc());
    if (!packet) {
        std::cerr << "Could not allocate AVPacket!" << std::endl;
        return nullptr;
    }
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!frame) {
        std::cerr << "Could not allocate frame!" << std::endl;
        return nullptr;
    }
    return packet;
}

double seconds(AVRational timeBase, std::int64_t stamp)
{
    return double(timeBase.num) / double(timeBase.den) * double(stamp);
}

void dumpFormat(AVFormatContext *context, const QByteArray &path)
{
    av_dump_format(context, 0, path.constData(), 0);
}

} // namespace

FrameTimes readFrameTimes(const QString &path)
{
    const QByteArray utf8 = path.toUtf8();
    FormatPointer context = openContainer(utf8);
    if (!context)
        return {};
    dumpFormat(context.get(), utf8);

    int streamIndex = -1;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            streamIndex = int(i);
            break;
        }
    }
    if (streamIndex < 0) {
        std::cerr << "Failed to find appropriate stream!" << std::endl;
        return {};
    }
    AVStream *stream = context->streams[streamIndex];
    const AVDictionaryEntry *entry = nullptr;
    while ((entry = av_dict_get(stream->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        std::cout << entry->key << " = " << entry->value << std::endl;

    PacketPointer packet = allocatePacket();
    if (!packet)
        return {};

    std::vector<std::int64_t> decoding;
    std::vector<std::int64_t> presentation;
    bool allPresentation = true;
    while (av_read_frame(context.get(), packet.get()) >= 0) {
        if (packet->stream_index == streamIndex) {
            decoding.push_back(packet->dts);
            if (packet->pts == AV_NOPTS_VALUE)
                allPresentation = false;
            else
                presentation.push_back(packet->pts);
        }
        av_packet_unref(packet.get());
    }
    // Packets come in decoding order; with B-frames the n-th packet is not the
    // n-th picture shown, while the n-th smallest presentation stamp is.
    const std::vector<std::int64_t> *stamps = &decoding;
    if (allPresentation && !presentation.empty()) {
        std::sort(presentation.begin(), presentation.end());
        stamps = &presentation;
    }
    FrameTimes times;
    for (std::size_t i = 0; i < stamps->size(); ++i)
        times.emplace(static_cast<unsigned long>(i), seconds(stream->time_base, (*stamps)[i]));
    return times;
}

bool parseTelemetryText(const QString &text, PosePrior &prior)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return false;
    const int count = parts.size() > 7 ? 8 : parts.size() > 4 ? 5 : 3;
    double values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        values[i] = parts[i].toDouble(&ok);
        if (!ok)
            return false;
    }
    prior = PosePrior();
    prior.setPosition(values[0], values[1], values[2]);
    prior.setPositionPrecision(values[3], values[3], values[4]);
    prior.yaw = values[5];
    prior.pitch = values[6];
    prior.roll = values[7];
    prior.height_above_ground_level = 1.5;
    return true;
}

TelemetryTrack readEmbeddedTelemetry(const QString &path)
{
    const QByteArray utf8 = path.toUtf8();
    FormatPointer context = openContainer(utf8);
    if (!context)
        return {};

    const AVDictionaryEntry *entry = nullptr;
    while ((entry = av_dict_get(context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        std::printf("%s=%s\n", entry->key, entry->value);
    dumpFormat(context.get(), utf8);

    std::cout << "There are " << context->nb_streams << " streams" << std::endl;
    int streamIndex = -1;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        std::cout << "Stream " << i << " frames:" << stream->nb_frames << " start time:" << stream->start_time
                  << " (" << seconds(stream->time_base, stream->start_time) << "s)"
                  << " side data:" << stream->nb_side_data << " codec id:" << int(stream->codecpar->codec_id)
                  << std::endl;
        std::fflush(stdout);
        entry = nullptr;
        while ((entry = av_dict_get(stream->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
            std::printf("Stream metadata: %s=%s\n", entry->key, entry->value);
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_DATA)
            streamIndex = int(i);
    }
    if (streamIndex < 0) {
        std::cerr << "Failed to find appropriate stream!" << std::endl;
        return {};
    }
    const AVRational timeBase = context->streams[streamIndex]->time_base;

    PacketPointer packet = allocatePacket();
    if (!packet)
        return {};

    TelemetryTrack track;
    while (av_read_frame(context.get(), packet.get()) >= 0) {
        if (packet->stream_index == streamIndex) {
            const QString text = QString::fromUtf8(reinterpret_cast<const char *>(packet->data), packet->size);
            PosePrior prior;
            if (parseTelemetryText(text, prior)) {
                PosePrior &stored = track[seconds(timeBase, packet->dts)];
                stored.position = prior.position;
                stored.position_precision = prior.position_precision;
                stored.yaw = prior.yaw;
                stored.pitch = prior.pitch;
                stored.roll = prior.roll;
                stored.height_above_ground_level = prior.height_above_ground_level;
            }
        }
        av_packet_unref(packet.get());
    }
    return track;
}

QDateTime videoStartTime(const QString &path, double duration)
{
    FormatPointer context = openContainer(path.toUtf8());
    if (!context)
        return {};
    QDateTime start;
    const AVDictionaryEntry *entry = nullptr;
    while ((entry = av_dict_get(context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        if (QByteArray(entry->key).contains("creation_time")) {
            const QDateTime created = QDateTime::fromString(QString::fromUtf8(entry->value), Qt::ISODate);
            start = created.addMSecs(-static_cast<qint64>(duration * 1000.0));
        }
    }
    return start;
}

} // namespace ImageExtraction
