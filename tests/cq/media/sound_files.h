#pragma once
// Sound files for the decoder tests: WAV and AIFF built byte by byte, and
// reading a whole decoder into one interleaved list.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <opus/opus.h>

#include "cq/media/audio_decoder.h"
#include "tests/cq/media/media_files.h"

namespace cq::media::testing {

inline std::string le16(unsigned v) { return {char(v), char(v >> 8)}; }
inline std::string le32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
inline std::string le64(std::uint64_t v) { return le32(std::uint32_t(v)) + le32(std::uint32_t(v >> 32)); }

// A RIFF or AIFF chunk with its pad byte.
inline std::string riffChunk(const char* id, const std::string& payload) {
    return std::string(id, 4) + le32(std::uint32_t(payload.size())) + payload + (payload.size() % 2 ? "\0" : "");
}
inline std::string aiffChunk(const char* id, const std::string& payload) {
    return std::string(id, 4) + be32(std::uint32_t(payload.size())) + payload + (payload.size() % 2 ? std::string(1, '\0') : "");
}

inline std::string fmtChunk(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits, unsigned blockAlign = 0,
                            const std::string& extension = "") {
    if (blockAlign == 0) blockAlign = channels * ((bits + 7) / 8);
    return riffChunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(rate * blockAlign) + le16(blockAlign) +
                                 le16(bits) + extension);
}
inline std::string wavFile(const std::string& chunks, const char* riff = "RIFF") {
    return std::string(riff, 4) + le32(std::uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

inline std::string extended80(double rate) {
    int e = 0;
    const double m = std::frexp(rate, &e);  // rate = m × 2^e, m in [0.5, 1)
    const std::uint64_t mantissa = std::uint64_t(std::ldexp(m, 64));
    return be16(unsigned(16382 + e)) + be64(mantissa);
}
inline std::string aiffFile(unsigned channels, std::uint32_t frames, unsigned bits, double rate, const std::string& data,
                            const char* compression = nullptr, std::uint32_t ssndOffset = 0) {
    std::string comm = be16(channels) + be32(frames) + be16(bits) + extended80(rate);
    if (compression) comm += std::string(compression, 4) + std::string(2, '\0');
    const std::string chunks = aiffChunk("COMM", comm) + aiffChunk("SSND", be32(ssndOffset) + be32(0) + data);
    return "FORM" + be32(std::uint32_t(4 + chunks.size())) + (compression ? "AIFC" : "AIFF") + chunks;
}

// Every frame from the read position, in reads of `piece` frames.
inline std::vector<float> readAll(AudioDecoder& decoder, std::int64_t piece = 1000, std::string* error = nullptr) {
    const int channels = decoder.info().channels;
    std::vector<float> out, buffer(std::size_t(piece) * std::size_t(channels));
    std::string text;
    for (;;) {
        const std::int64_t n = decoder.read(buffer.data(), piece, text);
        if (n <= 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + n * channels);
    }
    if (error) *error = text;
    return out;
}

// The ffmpeg command line's decode of a file as interleaved floats.
inline std::vector<float> ffmpegFloats(const std::string& path, const std::string& options = "",
                                       const std::string& inputOptions = "") {
    const std::string raw =
        capture("ffmpeg -nostdin -v error " + inputOptions + " -i '" + path + "' " + options + " -f f32le -");
    std::vector<float> out(raw.size() / 4);
    std::memcpy(out.data(), raw.data(), out.size() * 4);
    return out;
}

// Packets of a two-tone signal; maxBytes bounds each packet's size.
inline std::vector<std::string> encode(int channels, int count, int maxBytes = 1275, const std::vector<int>& frames = {}) {
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(48000, channels, OPUS_APPLICATION_AUDIO, &error);
    std::vector<std::string> packets;
    std::int64_t t = 0;
    for (int i = 0; i < count; ++i) {
        const int frame = frames.empty() ? 960 : frames[std::size_t(i) % frames.size()];
        std::vector<float> pcm(std::size_t(frame * channels));
        for (int s = 0; s < frame; ++s, ++t)
            for (int c = 0; c < channels; ++c)
                pcm[std::size_t(s * channels + c)] =
                    0.4f * float(std::sin(2 * M_PI * (440 + 110 * c) * double(t) / 48000.0));
        unsigned char out[1500];
        const int n = opus_encode_float(encoder, pcm.data(), frame, out, maxBytes);
        packets.emplace_back(reinterpret_cast<char*>(out), std::size_t(n > 0 ? n : 0));
    }
    opus_encoder_destroy(encoder);
    return packets;
}

}  // namespace cq::media::testing
