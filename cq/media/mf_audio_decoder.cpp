// Any sound FFmpeg decodes, as interleaved floats. MPEG-4 and QuickTime
// files are opened with their edit lists ignored and decoded without
// FFmpeg's own priming skip, so the priming this decoder leaves out (from
// the sound track's edit list) is the only trim.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "cq/media/audio_decoder.h"
#include "cq/media/codecs.h"
#include "cq/media/environment.h"
#include "cq/media/ffmpeg_frames.h"
#include "cq/media/movie_box.h"
#include "dravkit/log.h"

namespace cq::media {

namespace {

// The four-character code of a coding, as the sound decoders spell it; a
// coding with a wave-format tag and no code of its own is "0x6D73" and the
// tag, anything else FFmpeg's name for it.
std::string codecCode(const AVCodecParameters& p) {
    switch (p.codec_id) {
    case AV_CODEC_ID_MP1: return ".mp1";
    case AV_CODEC_ID_MP2: return ".mp2";
    case AV_CODEC_ID_MP3: return ".mp3";
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AAC_LATM: return "aac";
    case AV_CODEC_ID_ALAC: return "alac";
    case AV_CODEC_ID_FLAC: return "flac";
    case AV_CODEC_ID_OPUS: return "opus";
    case AV_CODEC_ID_AC3: return "ac-3";
    case AV_CODEC_ID_EAC3: return "ec-3";
    case AV_CODEC_ID_VORBIS: return "vorb";
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
    case AV_CODEC_ID_WMAPRO: return "wma";
    case AV_CODEC_ID_AMR_NB: return "samr";
    default: break;
    }
    const AVCodecDescriptor* d = avcodec_descriptor_get(p.codec_id);
    const bool pcm = p.codec_id >= AV_CODEC_ID_FIRST_AUDIO && p.codec_id < AV_CODEC_ID_ADPCM_IMA_QT &&
                     p.codec_id != AV_CODEC_ID_PCM_MULAW && p.codec_id != AV_CODEC_ID_PCM_ALAW;
    if (pcm) return "lpcm";
    const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    if (const unsigned tag = av_codec_get_tag(tables, p.codec_id)) {
        char text[16];
        std::snprintf(text, sizeof text, "0x6D73%04X", tag & 0xFFFF);
        return text;
    }
    return d ? d->name : "?";
}

class MfAudioDecoder : public AudioDecoder {
public:
    ~MfAudioDecoder() override {
        swr_free(&resampler_);
        av_channel_layout_uninit(&swrLayout_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
    }
    bool open(const std::string& path, int soundStream, std::string& error);
    const AudioStreamInfo& info() const override { return info_; }
    std::int64_t read(float* out, std::int64_t frames, std::string& error) override;
    bool seek(std::int64_t frame, std::string& error) override;

private:
    // The next decoded frame into the buffer: 1, 0 at the end, -1 with the
    // error set.
    int decodeMore(std::string& error);
    bool convert(std::string& error);
    void readPriming(int soundStream);

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    AudioStreamInfo info_;
    std::vector<float> decoded_;  // interleaved
    std::int64_t decodedFrames_ = 0;
    std::int64_t readOffset_ = 0;
    std::int64_t skipTarget_ = -1;
    bool endOfStream_ = false;
    bool draining_ = false;  // the empty packet that drains the decoder was sent
    std::int64_t priming_ = 0;
    bool reportPending_ = false;
    std::string path_;
    // What the resampler was set up for.
    int swrFormat_ = -1;
    int swrRate_ = 0;
    AVChannelLayout swrLayout_{};
};

bool MfAudioDecoder::open(const std::string& path, int soundStream, std::string& error) {
    ensureComOnThread();
    if (!ensureMediaFoundation(error)) return false;
    path_ = path;
    // A FIFO or device named like a sound file would block the open for good.
    if (!isRegularFile(path)) {
        error = "FFmpeg cannot open it: " + hresultText(AVERROR(std::filesystem::exists(path) ? EINVAL : ENOENT));
        return false;
    }
    AVDictionary* options = nullptr;
    // The edit list is ours to apply (as priming below), never FFmpeg's.
    av_dict_set(&options, "ignore_editlist", "1", 0);
    int r = avformat_open_input(&format_, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (r < 0) {
        error = "FFmpeg cannot open it: " + hresultText(r);
        return false;
    }
    if ((r = avformat_find_stream_info(format_, nullptr)) < 0) {
        error = "FFmpeg cannot open it: " + hresultText(r);
        return false;
    }
    int count = 0;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (format_->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        if (count++ == soundStream) stream_ = int(i);
    }
    if (soundStream < 0 || stream_ < 0) {
        error = "no audio track";
        return false;
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        format_->streams[i]->discard = int(i) == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream* stream = format_->streams[stream_];
    const AVCodecParameters& par = *stream->codecpar;

    info_.decoderText = "FFmpeg";
    info_.container = containerName(path);
    info_.codec = codecCode(par);
    info_.codecName = audioCodecName(info_.codec);
    info_.compressed = info_.codec != "lpcm";
    info_.floatSamples = par.codec_id == AV_CODEC_ID_PCM_F32LE || par.codec_id == AV_CODEC_ID_PCM_F32BE ||
                         par.codec_id == AV_CODEC_ID_PCM_F64LE || par.codec_id == AV_CODEC_ID_PCM_F64BE;
    info_.bitsPerSample = info_.compressed ? 0 : std::max(par.bits_per_raw_sample, par.bits_per_coded_sample);

    const AVCodec* decoder = avcodec_find_decoder(par.codec_id);
    const std::string named = info_.codecName.empty() ? std::string(avcodec_get_name(par.codec_id)) : info_.codecName;
    if (!decoder) {
        error = "FFmpeg has no decoder for its " + named + " sound (" + hresultText(AVERROR_DECODER_NOT_FOUND) + ")";
        return false;
    }
    codec_ = avcodec_alloc_context3(decoder);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!codec_ || !frame_ || !packet_) {
        error = "FFmpeg cannot open it: " + hresultText(AVERROR(ENOMEM));
        return false;
    }
    avcodec_parameters_to_context(codec_, &par);
    codec_->pkt_timebase = stream->time_base;
    codec_->thread_count = 1;
    // Priming stays in the output as side data; it is left out here.
    codec_->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    if ((r = avcodec_open2(codec_, decoder, nullptr)) < 0) {
        error = "FFmpeg has no decoder for its " + named + " sound (" + hresultText(r) + ")";
        return false;
    }
    info_.channels = codec_->ch_layout.nb_channels;
    info_.sampleRate = codec_->sample_rate;
    if (info_.channels <= 0 || info_.sampleRate <= 0) {
        error = "unsupported stream format";
        return false;
    }
    double seconds = -1;
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) seconds = double(stream->duration) * av_q2d(stream->time_base);
    else if (format_->duration > 0) seconds = double(format_->duration) / AV_TIME_BASE;
    if (seconds > 0 && std::isfinite(seconds)) info_.frames = std::llround(seconds * info_.sampleRate);
    if (info_.compressed) readPriming(soundStream);
    return true;
}

void MfAudioDecoder::readPriming(int soundStream) {
    std::int64_t mediaTime = 0;
    int timeScale = 0;
    if (!soundTrackStart(path_, soundStream, mediaTime, timeScale) || timeScale <= 0) return;
    const double seconds = double(mediaTime) / timeScale;
    if (seconds < 1) {
        priming_ = std::llround(seconds * info_.sampleRate);
        skipTarget_ = priming_;
        reportPending_ = priming_ > 0;
        if (info_.frames > priming_) info_.frames -= priming_;
    }
    dravkit::logMessage("media", "%s: the sound's edit list starts %lld of %d (%.1f ms) into its media%s", path_.c_str(),
                        static_cast<long long>(mediaTime), timeScale, seconds * 1000,
                        seconds < 1 ? "" : ": left as it is (over 1 s, not a priming)");
}

bool MfAudioDecoder::convert(std::string& error) {
    const int format = frame_->format;
    if (!resampler_ || format != swrFormat_ || frame_->sample_rate != swrRate_ ||
        av_channel_layout_compare(&frame_->ch_layout, &swrLayout_) != 0) {
        swr_free(&resampler_);
        av_channel_layout_uninit(&swrLayout_);
        // Float out at the stream's rate and channels; the frame's own
        // format, rate and layout in.
        AVChannelLayout out{};
        av_channel_layout_copy(&out, &codec_->ch_layout);
        if (out.nb_channels != info_.channels) av_channel_layout_default(&out, info_.channels);
        int r = swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_FLT, int(info_.sampleRate), &frame_->ch_layout,
                                    AVSampleFormat(format), frame_->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&out);
        if (r >= 0) r = swr_init(resampler_);
        if (r < 0) {
            swr_free(&resampler_);
            error = "decoding failed: " + hresultText(r);
            return false;
        }
        swrFormat_ = format;
        swrRate_ = frame_->sample_rate;
        av_channel_layout_copy(&swrLayout_, &frame_->ch_layout);
    }
    const int room = swr_get_out_samples(resampler_, frame_->nb_samples);
    if (room < 0) {
        error = "decoding failed: " + hresultText(room);
        return false;
    }
    decoded_.resize(std::size_t(room) * std::size_t(info_.channels));
    std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(decoded_.data())};
    const int n = swr_convert(resampler_, outPlanes, room, const_cast<const std::uint8_t**>(frame_->extended_data),
                              frame_->nb_samples);
    if (n < 0) {
        error = "decoding failed: " + hresultText(n);
        return false;
    }
    decodedFrames_ = n;
    readOffset_ = 0;
    return true;
}

int MfAudioDecoder::decodeMore(std::string& error) {
    const int r = receiveFrame(format_, codec_, packet_, frame_, stream_, draining_, error);
    if (r == 0) endOfStream_ = true;
    if (r <= 0) return r;
    const bool converted = convert(error);
    const std::int64_t pts = frame_->best_effort_timestamp != AV_NOPTS_VALUE ? frame_->best_effort_timestamp : frame_->pts;
    const double time = pts == AV_NOPTS_VALUE ? 0.0 : double(pts) * av_q2d(format_->streams[stream_]->time_base);
    av_frame_unref(frame_);
    if (!converted) return -1;
    if (reportPending_) {
        reportPending_ = false;
        if (time >= 0) {
            dravkit::logMessage("media", "%s: the sound's edit list, %lld frame(s) of priming left out (first sample at %.4f s)",
                                path_.c_str(), static_cast<long long>(priming_), time);
        } else {
            dravkit::logMessage("media", "%s: the sound's edit list is applied by FFmpeg (first sample at %.4f s)",
                                path_.c_str(), time);
            info_.frames += priming_;
            priming_ = 0;
            skipTarget_ = -1;
        }
    }
    if (skipTarget_ >= 0) {
        const std::int64_t d = skipTarget_ - std::llround(time * info_.sampleRate);
        if (d >= 1) readOffset_ = std::min(d, decodedFrames_);
        if (d < decodedFrames_) skipTarget_ = -1;
    }
    return 1;
}

std::int64_t MfAudioDecoder::read(float* out, std::int64_t frames, std::string& error) {
    ensureComOnThread();
    const std::size_t channels = std::size_t(info_.channels);
    std::int64_t copied = 0;
    while (copied < frames) {
        if (readOffset_ < decodedFrames_) {
            const std::int64_t k = std::min(frames - copied, decodedFrames_ - readOffset_);
            std::memcpy(out + std::size_t(copied) * channels, decoded_.data() + std::size_t(readOffset_) * channels,
                        std::size_t(k) * channels * sizeof(float));
            readOffset_ += k;
            copied += k;
            continue;
        }
        if (endOfStream_) break;
        const int r = decodeMore(error);
        if (r < 0) return copied > 0 ? copied : -1;
        if (r == 0) break;
    }
    return copied;
}

bool MfAudioDecoder::seek(std::int64_t frame, std::string& error) {
    ensureComOnThread();
    const std::int64_t target = std::max<std::int64_t>(frame, 0) + priming_;
    const AVStream* stream = format_->streams[stream_];
    const double seconds = double(target) / info_.sampleRate;
    const std::int64_t ts = std::llround(std::min(seconds / av_q2d(stream->time_base), 9.0e18));
    const int r = av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD);
    if (r < 0) {
        error = "cannot seek: " + hresultText(r);
        return false;
    }
    avcodec_flush_buffers(codec_);
    decoded_.clear();
    decodedFrames_ = 0;
    readOffset_ = 0;
    skipTarget_ = target;
    endOfStream_ = false;
    draining_ = false;
    return true;
}

}  // namespace

std::unique_ptr<AudioDecoder> openMfAudioDecoder(const std::string& path, std::string& error, int soundStream) {
    auto decoder = std::make_unique<MfAudioDecoder>();
    if (!decoder->open(path, soundStream, error)) return nullptr;
    return decoder;
}

}  // namespace cq::media
