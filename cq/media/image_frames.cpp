#include "cq/media/image_frames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "cq/media/environment.h"

#include <algorithm>

namespace cq::media {
namespace {

const char* codecWord(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_BMP: return "bmp";
        case AV_CODEC_ID_GIF: return "gif";
        case AV_CODEC_ID_WEBP: return "webp";
        default: return nullptr;
    }
}

// An opened picture file: the demuxer and its one picture stream.
struct Opened {
    AVFormatContext* format = nullptr;
    int stream = -1;
    ~Opened() { avformat_close_input(&format); }
};

const char* demuxerOf(const std::string& codec) {
    if (codec == "bmp") return "bmp_pipe";
    if (codec == "gif") return "gif";
    if (codec == "webp") return "webp_pipe";
    if (codec == "ico") return "ico";
    return nullptr;
}

bool openImage(const std::string& path, const std::string& codec, Opened& o, ImageFileInfo& info,
               std::string& error) {
    const char* name = demuxerOf(codec);
    const AVInputFormat* demuxer = name ? av_find_input_format(name) : nullptr;
    if (!demuxer) {
        error = "not a picture this reader knows";
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int rc = avformat_open_input(&o.format, path.c_str(), demuxer, &options);
    av_dict_free(&options);
    if (rc < 0) {
        error = hresultText(rc);
        return false;
    }
    if ((rc = avformat_find_stream_info(o.format, nullptr)) < 0) {
        error = hresultText(rc);
        return false;
    }
    for (unsigned i = 0; i < o.format->nb_streams; ++i) {
        const AVCodecParameters* p = o.format->streams[i]->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        const char* word = codecWord(p->codec_id);
        // Icons hold their pictures as BMP or PNG.
        if (codec == "ico") word = "ico";
        if (!word) break;
        o.stream = int(i);
        info.codec = word;
        info.width = p->width;
        info.height = p->height;
        info.bitsPerChannel = 8;
        if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(p->format)))
            info.bitsPerChannel = std::max(8, d->comp[0].depth);
        return true;
    }
    error = "not a BMP, GIF or WebP picture";
    return false;
}

}  // namespace

bool probeImageFile(const std::string& path, const std::string& codec, ImageFileInfo& info, std::string& error) {
    Opened o;
    info = ImageFileInfo();
    return openImage(path, codec, o, info, error);
}

bool decodeImageFile(const std::string& path, const std::string& codec, uint64_t maxPixels,
                     std::vector<uint8_t>& rgba, int& width, int& height, std::string& error) {
    rgba.clear();
    Opened o;
    ImageFileInfo info;
    if (!openImage(path, codec, o, info, error)) return false;
    const AVCodecParameters* par = o.format->streams[o.stream]->codecpar;
    if (par->width < 1 || par->height < 1 || uint64_t(par->width) * uint64_t(par->height) > maxPixels) {
        error = "its " + std::to_string(par->width) + " x " + std::to_string(par->height) + " pixels are too many";
        return false;
    }
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    AVCodecContext* cc = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool got = false;
    int rc = cc && packet && frame ? avcodec_parameters_to_context(cc, par) : AVERROR(ENOMEM);
    if (rc >= 0) {
        cc->thread_count = 1;
        rc = avcodec_open2(cc, decoder, nullptr);
    }
    // Packets until the first picture, then the decoder drained.
    while (rc >= 0 && !got) {
        rc = av_read_frame(o.format, packet);
        if (rc == AVERROR_EOF) {
            avcodec_send_packet(cc, nullptr);
            rc = avcodec_receive_frame(cc, frame);
            got = rc >= 0;
            break;
        }
        if (rc < 0) break;
        if (packet->stream_index == o.stream) {
            rc = avcodec_send_packet(cc, packet);
            if (rc >= 0) {
                const int r = avcodec_receive_frame(cc, frame);
                if (r >= 0)
                    got = true;
                else if (r != AVERROR(EAGAIN))
                    rc = r;
            }
        }
        av_packet_unref(packet);
    }
    if (got) {
        if (frame->width < 1 || frame->height < 1 ||
            uint64_t(frame->width) * uint64_t(frame->height) > maxPixels) {
            got = false;
            error = "its picture has a size this reader does not take";
        } else {
            SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                             frame->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
            if (!sws) {
                got = false;
                error = "FFmpeg cannot convert its pixels";
            } else {
                width = frame->width;
                height = frame->height;
                rgba.assign(std::size_t(width) * std::size_t(height) * 4, 0);
                uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
                int strides[4] = {width * 4, 0, 0, 0};
                sws_scale(sws, frame->data, frame->linesize, 0, height, planes, strides);
                sws_freeContext(sws);
            }
        }
    } else if (error.empty()) {
        error = rc < 0 ? hresultText(rc) : "no picture in the file";
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&cc);
    if (!got) rgba.clear();
    return got;
}

}  // namespace cq::media
