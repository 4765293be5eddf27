#include "cq/media/codecs.h"

#include <opus/opus.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "cq/media/environment.h"

namespace cq::media {

namespace {

bool ffmpegDecodes(AVCodecID id) { return avcodec_find_decoder(id) != nullptr; }

struct Name {
    const char* code;
    const char* name;
};

// Sound codings as the sound decoders spell them. The "0x6D73…" codes are
// "ms" and a 16-bit wave-format tag.
const Name kAudioNames[] = {
    {"lpcm", "PCM"},
    {".mp1", "MPEG-1 Layer 1"},
    {".mp2", "MPEG-1 Layer 2"},
    {".mp3", "MPEG-1 Layer 3"},
    {"aac", "AAC"},
    {"aach", "HE-AAC"},
    {"alac", "Apple Lossless"},
    {"flac", "FLAC"},
    {"opus", "Opus"},
    {"ima4", "IMA 4:1 ADPCM"},
    {"ulaw", "mu-law"},
    {"alaw", "A-law"},
    {"0x6D730002", "Microsoft ADPCM"},
    {"0x6D730011", "IMA/DVI ADPCM"},
    {"0x6D730031", "GSM 6.10"},
    {"ac-3", "AC-3"},
    {"ec-3", "Enhanced AC-3"},
    {"vorb", "Vorbis"},
    {"wma", "Windows Media Audio"},
    {"samr", "AMR"},
};

const Name kVideoNames[] = {
    {"avc1", "H.264"},
    {"avc3", "H.264"},
    {"hvc1", "HEVC"},
    {"hev1", "HEVC"},
    {"av01", "AV1"},
    {"vp09", "VP9"},
    {"vp08", "VP8"},
    {"apco", "ProRes 422 Proxy"},
    {"apcs", "ProRes 422 LT"},
    {"apcn", "ProRes 422"},
    {"apch", "ProRes 422 HQ"},
    {"ap4h", "ProRes 4444"},
    {"ap4x", "ProRes 4444 XQ"},
    {"aprn", "ProRes RAW"},
    {"aprh", "ProRes RAW HQ"},
    {"AVdn", "DNxHD"},
    {"AVdh", "DNxHR"},
    {"jpeg", "Motion JPEG"},
    {"mjp2", "JPEG 2000"},
    {"mp4v", "MPEG-4 Part 2"},
    {"mp2v", "MPEG-2"},
    {"xd5c", "XDCAM HD422"},
};

const Name kContainers[] = {
    {"wav", "WAVE"}, {"wave", "WAVE"}, {"aif", "AIFF"}, {"aiff", "AIFF"}, {"aifc", "AIFC"},
    {"mp3", "MPG3"}, {"m4a", "m4af"},  {"m4b", "m4af"}, {"m4r", "m4af"}, {"mp4", "mp4f"},
    {"m4v", "mp4f"}, {"mov", "mov"},   {"qt", "mov"},   {"aac", "adts"}, {"adts", "adts"},
    {"flac", "flac"}, {"caf", "caff"}, {"ogg", "Ogg"},  {"opus", "Ogg"}, {"oga", "Ogg"},
    {"webm", "webm"}, {"mka", "webm"}, {"wma", "asf"},  {"asf", "asf"},  {"mxf", "mxf"},
    {"ac3", "ac-3"},
};

template <std::size_t N>
const char* lookUp(const Name (&table)[N], const std::string& code) {
    for (const Name& n : table)
        if (code == n.code) return n.name;
    return nullptr;
}

}  // namespace

OpusDecoderCheck checkOpusDecoder() {
    static const OpusDecoderCheck check = [] {
        OpusDecoderCheck c;
        ensureComOnThread();
        std::string why;
        if (!ensureMediaFoundation(why)) {
            c.why = why;
            return c;
        }
        c.available = ffmpegDecodes(AV_CODEC_ID_OPUS);
        if (!c.available) c.why = "this Linux has no Opus decoder for FFmpeg";
        return c;
    }();
    return check;
}

std::string codecSupportText() {
    const OpusDecoderCheck opus = checkOpusDecoder();
    return std::string("ProRes 422 / 4444: ours (SMPTE RDD 36), decoded and written on the CPU; "
                       "H.264, HEVC, AAC, MP3: FFmpeg; Opus: ours (") +
           opus_get_version_string() + ") in MP4 and Ogg, in WebM " + (opus.available ? "FFmpeg" : opus.why) +
           "; DNxHD / DNxHR: " + (ffmpegDecodes(AV_CODEC_ID_DNXHD) ? "FFmpeg" : "not available on Linux yet");
}

std::string opusRefusalText(const std::string& ext, const std::string& decoderText) {
    const OpusDecoderCheck opus = checkOpusDecoder();
    if (opus.available)
        return "Opus in ." + ext + ": FFmpeg has the Opus decoder but cannot read this file (" + decoderText + ")";
    return "Opus in ." + ext + ": its container is read by FFmpeg, and " + opus.why +
           " (an .opus, .ogg or MPEG-4 file is read without it)";
}

std::string notDecodedReason(const std::string& code) {
    if (code == "AVdn" || code == "AVdh")
        return ffmpegDecodes(AV_CODEC_ID_DNXHD) ? "" : "DNxHD is not available on Linux yet";
    if (code == "aprn" || code == "aprh") return "ProRes RAW is not decoded on Linux (Apple's decoder is macOS only)";
    if (code == "mjp2")
        return ffmpegDecodes(AV_CODEC_ID_JPEG2000) ? "" : "JPEG 2000 video is not available on Linux yet";
    return {};
}

std::string audioCodecName(const std::string& code) {
    const char* name = lookUp(kAudioNames, code);
    return name ? name : "";
}

std::string videoCodecName(const std::string& code) {
    const char* name = lookUp(kVideoNames, code);
    return name ? name : code;
}

std::string containerName(const std::string& path) {
    const std::string ext = extensionOf(path);
    if (ext.empty()) return "?";
    const char* name = lookUp(kContainers, ext);
    return name ? name : ext;
}

}  // namespace cq::media
