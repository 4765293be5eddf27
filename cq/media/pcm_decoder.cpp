// Uncompressed WAV (RIFF and RF64) and AIFF/AIFC, read straight from the
// file: the chunk walk finds the format and the sound, and the frames are
// one run of blocks read and converted on request.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cq/media/audio_decoder.h"
#include "cq/media/pcm_samples.h"
#include "dravkit/sys/shims.h"

namespace cq::media {

namespace {

// More channels than any real recording; a bound on what one read sizes.
constexpr int kMaxChannels = 64;

std::uint32_t le32(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint64_t le64(const std::uint8_t* p) { return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32; }
std::uint32_t be32(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]; }
std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }

bool is(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// An AIFF's 80-bit extended float.
double extendedFloat(const std::uint8_t* p) {
    const int exponent = (p[0] & 0x7F) << 8 | p[1];
    std::uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i) mantissa = mantissa << 8 | p[i];
    if (exponent == 0 && mantissa == 0) return 0;
    const double v = std::ldexp(double(mantissa), exponent - 16446);
    return (p[0] & 0x80) ? -v : v;
}

class PcmDecoder : public detail::ChunkedPcmDecoder {
public:
    explicit PcmDecoder(const std::string& path) : ChunkedPcmDecoder(path) {
        readFailedText = "cannot read the file";
    }
    bool open(std::string& error);

private:
    // Exactly `length` bytes at `offset`.
    bool readBytes(std::uint64_t offset, void* to, std::size_t length) {
        return offset <= std::uint64_t(INT64_MAX) &&
               dravkit::readAt(file_.fd(), to, length, std::int64_t(offset)) == std::int64_t(length);
    }
    // Up to `room` bytes of the payload of the chunk whose header is at `at`.
    std::int64_t readPayload(std::uint64_t at, std::uint32_t size, std::uint8_t* to, std::size_t room) {
        return dravkit::readAt(file_.fd(), to, std::min<std::size_t>(size, room), std::int64_t(at + 8));
    }
    bool parseWav(std::string& error);
    bool parseAiff(bool aifc, std::string& error);
    // The data as one chunk of frames, then frame 0.
    bool finish(std::int64_t dataOffset, std::int64_t frames, int channels, std::string& error);

    std::uint64_t fileSize_ = 0;
};

bool PcmDecoder::open(std::string& error) {
    dravkit::FileStatus status;
    if (!file_.isOpen() || dravkit::fileStatusOf(file_.fd(), &status) != 0 || status.size < 0) {
        error = "cannot open it";
        return false;
    }
    fileSize_ = std::uint64_t(status.size);
    std::uint8_t head[12];
    if (!readBytes(0, head, sizeof head)) {
        error = "too short for a WAV or AIFF file";
        return false;
    }
    if ((is(head, "RIFF") || is(head, "RF64")) && is(head + 8, "WAVE")) {
        info_.container = is(head, "RF64") ? "RF64" : "WAVE";
        return parseWav(error);
    }
    if (is(head, "FORM") && (is(head + 8, "AIFF") || is(head + 8, "AIFC"))) {
        info_.container = is(head + 8, "AIFC") ? "AIFC" : "AIFF";
        return parseAiff(is(head + 8, "AIFC"), error);
    }
    error = "not a WAV or AIFF file";
    return false;
}

bool PcmDecoder::parseWav(std::string& error) {
    std::uint64_t at = 12;
    std::uint64_t ds64Size = 0;
    bool ds64Seen = false, formatSeen = false;
    std::int64_t dataOffset = -1;
    std::uint64_t dataSize = 0;
    int tag = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::uint32_t blockAlign = 0;
    std::uint8_t header[8];
    while (at <= fileSize_ && readBytes(at, header, 8)) {
        const std::uint32_t size = le32(header + 4);
        if (is(header, "ds64")) {
            std::uint8_t sizes[16];
            if (!readBytes(at + 8, sizes, sizeof sizes)) break;
            ds64Size = le64(sizes + 8);
            ds64Seen = true;
        } else if (is(header, "fmt ") && size >= 16) {
            std::uint8_t f[40] = {};
            const std::int64_t got = readPayload(at, size, f, sizeof f);
            if (got < 16) break;
            tag = le16(f);
            channels = le16(f + 2);
            rate = le32(f + 4);
            blockAlign = le16(f + 12);
            bits = le16(f + 14);
            if (tag == 0xFFFE && size >= 40 && got >= 26) tag = le16(f + 24);
            formatSeen = true;
        } else if (is(header, "data")) {
            dataOffset = std::int64_t(at + 8);
            dataSize = size == 0xFFFFFFFFu && ds64Seen ? ds64Size : size;
            break;  // nothing after the data is read
        }
        at += 8 + std::uint64_t(size) + (size & 1);
    }
    if (!formatSeen || dataOffset < 0) {
        error = "a WAV file without its format or data";
        return false;
    }
    if (tag != 1 && tag != 3) {
        char text[64];
        std::snprintf(text, sizeof text, "a compressed WAV (format 0x6D73%04X)", unsigned(tag));
        error = text;
        return false;
    }
    const bool isFloat = tag == 3;
    const int bytes = (bits + 7) / 8;
    if (blockAlign == 0) blockAlign = std::uint32_t(bytes * channels);
    // A block narrower than its samples would have the conversion read past
    // it; more than 64 channels is no recording.
    if (channels <= 0 || channels > kMaxChannels || bytes <= 0 || (isFloat && bits != 32 && bits != 64) ||
        (!isFloat && bits > 32) || blockAlign < std::uint32_t(bytes * channels)) {
        error = "an unusual WAV format";
        return false;
    }
    info_.sampleRate = rate;
    info_.bitsPerSample = bits;
    info_.floatSamples = isFloat;
    info_.bigEndian = false;
    layout_ = {bytes, isFloat ? detail::SampleKind::Float : bytes == 1 ? detail::SampleKind::Unsigned8 : detail::SampleKind::Signed, false};
    stride_ = blockAlign;
    const std::uint64_t held = fileSize_ - std::uint64_t(dataOffset);
    if (dataSize > held) dataSize = held;  // read to the file's end
    return finish(dataOffset, std::int64_t(dataSize / blockAlign), channels, error);
}

bool PcmDecoder::parseAiff(bool aifc, std::string& error) {
    std::uint64_t at = 12;
    bool formatSeen = false;
    std::int64_t dataOffset = -1;
    std::int64_t dataSize = 0;
    int channels = 0, bits = 0;
    std::uint32_t commFrames = 0;
    double rate = 0;
    char compression[5] = "NONE";
    bool badSound = false;
    std::uint8_t header[8];
    while (at <= fileSize_ && readBytes(at, header, 8)) {
        const std::uint32_t size = be32(header + 4);
        if (is(header, "COMM") && size >= 18) {
            std::uint8_t c[22] = {};
            const std::int64_t got = readPayload(at, size, c, sizeof c);
            if (got < 18) break;
            channels = be16(c);
            commFrames = be32(c + 2);
            bits = be16(c + 6);
            rate = extendedFloat(c + 8);
            if (aifc && size >= 22 && got >= 22) std::memcpy(compression, c + 18, 4);
            formatSeen = true;
        } else if (is(header, "SSND") && size >= 8) {
            std::uint8_t s[4];
            if (!readBytes(at + 8, s, 4)) break;
            const std::uint32_t offset = be32(s);
            dataOffset = std::int64_t(at + 16 + offset);
            dataSize = std::int64_t(size) - std::int64_t(offset) - 8;
            // An offset past the chunk leaves no sound (and no negative size).
            badSound = dataSize < 0;
        }
        at += 8 + std::uint64_t(size) + (size & 1);
    }
    if (!formatSeen || dataOffset < 0 || badSound) {
        error = "an AIFF file without its format or sound";
        return false;
    }
    const std::string type(compression, 4);
    bool isFloat = false, bigEndian = true;
    if (type == "NONE" || type == "twos") {
    } else if (type == "sowt") {
        bigEndian = false;
    } else if (type == "fl32" || type == "FL32") {
        isFloat = true;
        bits = 32;
    } else if (type == "fl64" || type == "FL64") {
        isFloat = true;
        bits = 64;
    } else {
        error = "a compressed AIFC ('" + type + "')";
        return false;
    }
    const int bytes = (bits + 7) / 8;
    // Integers wider than 4 bytes have no conversion; a rate that is not a
    // finite one of at least 1 Hz would overflow every position.
    if (channels <= 0 || channels > kMaxChannels || bytes < 1 || bytes > 8 || (!isFloat && bytes > 4) ||
        !std::isfinite(rate) || rate < 1) {
        error = "an unusual AIFF format";
        return false;
    }
    info_.sampleRate = rate;
    info_.bitsPerSample = bits;
    info_.floatSamples = isFloat;
    info_.bigEndian = bigEndian;
    layout_ = {bytes, isFloat ? detail::SampleKind::Float : detail::SampleKind::Signed, bigEndian};
    stride_ = std::size_t(bytes) * std::size_t(channels);
    const std::int64_t frames = std::min<std::int64_t>(commFrames, dataSize / std::int64_t(stride_));
    return finish(dataOffset, frames, channels, error);
}

bool PcmDecoder::finish(std::int64_t dataOffset, std::int64_t frames, int channels, std::string& error) {
    info_.channels = channels;
    info_.frames = frames;
    info_.codec = "lpcm";
    info_.codecName = "PCM";
    info_.decoderText = "PCM";
    info_.compressed = false;
    chunks_ = {{dataOffset, 0, frames}};
    return seek(0, error);
}

}  // namespace

std::unique_ptr<AudioDecoder> openPcmDecoder(const std::string& path, std::string& error) {
    auto decoder = std::make_unique<PcmDecoder>(path);
    if (!decoder->open(error)) return nullptr;
    return decoder;
}

}  // namespace cq::media
