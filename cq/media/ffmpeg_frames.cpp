#include "cq/media/ffmpeg_frames.h"

#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "cq/media/environment.h"

namespace cq::media {

namespace {
// A stream that never gives a frame must not hold its caller for ever.
constexpr int kMaxPacketsPerFrame = 100000;
}  // namespace

int receiveFrame(AVFormatContext* format, AVCodecContext* codec, AVPacket* packet, AVFrame* frame, int stream,
                 bool& draining, std::string& error, const PacketHook& beforeSend) {
    for (int packets = 0;;) {
        int r = avcodec_receive_frame(codec, frame);
        if (r >= 0) return 1;
        if (r == AVERROR_EOF) return 0;
        if (r != AVERROR(EAGAIN)) {
            error = "decoding failed: " + hresultText(r);
            return -1;
        }
        if (draining) return 0;
        if (++packets > kMaxPacketsPerFrame) {
            error = "decoding failed: no frame after many stream ticks";
            return -1;
        }
        r = av_read_frame(format, packet);
        if (r == AVERROR_EOF || (r < 0 && format->pb && avio_feof(format->pb))) {
            // An empty packet drains the decoder's last frames.
            draining = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        if (r < 0) {
            error = "decoding failed: " + hresultText(r);
            return -1;
        }
        if (packet->stream_index != stream) {
            av_packet_unref(packet);
            continue;
        }
        if (beforeSend.call) beforeSend.call(beforeSend.context, codec, packet);
        r = avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
        // A packet the decoder refuses is gone; the next call reads on
        // after it.
        if (r < 0 && r != AVERROR(EAGAIN)) {
            error = "decoding failed: " + hresultText(r);
            return -1;
        }
    }
}

}  // namespace cq::media
