#include "SyntheticVideo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

void check(int result, const char *what)
{
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {0};
        av_strerror(result, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

struct Packet
{
    double time;
    int stream;
    AVPacket *packet;
};

} // namespace

void SyntheticVideo::write(const QString &path) const
{
    const QByteArray file = path.toUtf8();
    AVFormatContext *output = nullptr;
    check(avformat_alloc_output_context2(&output, nullptr, format.c_str(), file.constData()), "output");
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> outputOwner(output, [](AVFormatContext *c) {
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    });

    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        throw std::runtime_error("no MPEG-4 encoder");
    AVCodecContext *encoder = avcodec_alloc_context3(codec);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> encoderOwner(
        encoder, [](AVCodecContext *c) { avcodec_free_context(&c); });
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{rateDenominator, rateNumerator};
    encoder->framerate = AVRational{rateNumerator, rateDenominator};
    encoder->gop_size = 12;
    encoder->max_b_frames = bFrames ? 2 : 0;
    encoder->bit_rate = std::int64_t(width) * height * 8;
    encoder->qmin = 2;
    encoder->qmax = 4;
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(encoder, codec, nullptr), "encoder");

    AVStream *video = avformat_new_stream(output, nullptr);
    video->time_base = AVRational{1, 90000};
    video->avg_frame_rate = encoder->framerate;
    check(avcodec_parameters_from_context(video->codecpar, encoder), "parameters");
    std::vector<AVStream *> data;
    for (std::size_t i = 0; i < dataStreams.size(); ++i) {
        AVStream *stream = avformat_new_stream(output, nullptr);
        stream->codecpar->codec_type = AVMEDIA_TYPE_DATA;
        stream->codecpar->codec_id = AV_CODEC_ID_BIN_DATA;
        stream->codecpar->codec_tag = format == "nut" ? MKTAG('T', 'L', 'M', 'Y') : format == "mov" ? MKTAG('g', 'p', 'm', 'd') : 0;
        stream->time_base = AVRational{1, 90000};
        data.push_back(stream);
    }
    if (!creationTime.empty())
        av_dict_set(&output->metadata, "creation_time", creationTime.c_str(), 0);

    check(avio_open(&output->pb, file.constData(), AVIO_FLAG_WRITE), "open");
    check(avformat_write_header(output, nullptr), "header");

    // Telemetry packets go in by time between the video packets.
    std::vector<Packet> pending;
    for (std::size_t s = 0; s < dataStreams.size(); ++s) {
        auto packets = dataStreams[s];
        // QuickTime drops the last sample of a data track (it has no duration):
        // a text that is no telemetry closes the track.
        if (format == "mov" && !packets.empty())
            packets.emplace_back(packets.back().first + 0.001, "end");
        for (const auto &[time, text] : packets) {
            AVPacket *packet = av_packet_alloc();
            check(av_new_packet(packet, int(text.size())), "data packet");
            std::copy(text.begin(), text.end(), packet->data);
            packet->stream_index = data[s]->index;
            packet->pts = packet->dts = av_rescale_q(std::llround(time * 90000.0), AVRational{1, 90000},
                                                     data[s]->time_base);
            packet->flags |= AV_PKT_FLAG_KEY;
            pending.push_back({time, int(s), packet});
        }
    }
    std::stable_sort(pending.begin(), pending.end(), [](const Packet &a, const Packet &b) { return a.time < b.time; });
    std::size_t nextData = 0;
    auto writeDataUpTo = [&](double time) {
        while (nextData < pending.size() && pending[nextData].time <= time) {
            check(av_interleaved_write_frame(output, pending[nextData].packet), "data write");
            av_packet_free(&pending[nextData].packet);
            ++nextData;
        }
    };

    AVFrame *picture = av_frame_alloc();
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> pictureOwner(picture, [](AVFrame *f) { av_frame_free(&f); });
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    check(av_frame_get_buffer(picture, 0), "frame buffer");
    SwsContext *scale = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr);
    AVPacket *packet = av_packet_alloc();

    auto drain = [&]() {
        while (true) {
            const int result = avcodec_receive_packet(encoder, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            check(result, "encode");
            av_packet_rescale_ts(packet, encoder->time_base, video->time_base);
            packet->stream_index = video->index;
            writeDataUpTo(double(packet->dts) * video->time_base.num / video->time_base.den);
            check(av_interleaved_write_frame(output, packet), "video write");
        }
    };

    for (int i = 0; i < frames; ++i) {
        cv::Mat bgr = frame ? frame(i) : cv::Mat(height, width, CV_8UC3, cv::Scalar(i * 7 % 256, 128, 64));
        check(av_frame_make_writable(picture), "writable");
        const uint8_t *source[1] = {bgr.data};
        const int stride[1] = {int(bgr.step)};
        sws_scale(scale, source, stride, 0, height, picture->data, picture->linesize);
        picture->pts = i;
        check(avcodec_send_frame(encoder, picture), "send");
        drain();
    }
    check(avcodec_send_frame(encoder, nullptr), "flush");
    drain();
    writeDataUpTo(1e300);
    av_packet_free(&packet);
    sws_freeContext(scale);
    check(av_write_trailer(output), "trailer");
}
