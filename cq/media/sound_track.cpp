#include "cq/media/sound_track.h"

#include <cmath>
#include <cstring>

namespace cq::media {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const Bytes& b, std::uint64_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
std::uint16_t be16(const Bytes& b, std::uint64_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }
std::uint64_t be64(const Bytes& b, std::uint64_t at) { return std::uint64_t(be32(b, at)) << 32 | be32(b, at + 4); }

std::uint64_t payloadSize(const Box& box) { return box.end - box.payloadStart; }

const Box* first(const std::vector<Box>& boxes, const char* type) {
    for (const Box& b : boxes)
        if (b.type == type) return &b;
    return nullptr;
}

std::vector<Box> children(const Bytes& bytes, const Box* box) {
    return box ? listBoxes(bytes, box->payloadStart, box->end) : std::vector<Box>();
}

// Entries of the table box: up to its count and only those inside it.
std::uint64_t entries(const Bytes& bytes, const Box& box, std::uint64_t entrySize) {
    const std::uint64_t count = be32(bytes, box.payloadStart + 4);
    return std::min(count, (payloadSize(box) - 8) / entrySize);
}

// The chunk table of a sound track's sample tables.
void readChunks(const Bytes& bytes, const std::vector<Box>& stbl, SoundTrack& track) {
    std::vector<std::uint64_t> offsets;
    const Box* stco = first(stbl, "stco");
    if (stco && payloadSize(*stco) >= 8) {
        const std::uint64_t n = entries(bytes, *stco, 4);
        offsets.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) offsets.push_back(be32(bytes, stco->payloadStart + 8 + 4 * i));
    } else if (const Box* co64 = first(stbl, "co64"); co64 && payloadSize(*co64) >= 8) {
        const std::uint64_t n = entries(bytes, *co64, 8);
        offsets.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) offsets.push_back(be64(bytes, co64->payloadStart + 8 + 8 * i));
    }
    const Box* stsc = first(stbl, "stsc");
    if (offsets.empty() || !stsc || payloadSize(*stsc) < 8) return;
    const std::uint64_t runs = entries(bytes, *stsc, 12);
    if (runs == 0) return;
    auto firstChunk = [&](std::uint64_t k) { return std::uint64_t(be32(bytes, stsc->payloadStart + 8 + 12 * k)); };
    auto perChunk = [&](std::uint64_t k) { return std::int64_t(be32(bytes, stsc->payloadStart + 12 + 12 * k)); };

    std::int64_t limit = -1;
    const Box* stsz = first(stbl, "stsz");
    if (stsz && payloadSize(*stsz) >= 12) limit = be32(bytes, stsz->payloadStart + 8);

    std::uint64_t run = 0;
    std::int64_t total = 0;
    for (std::uint64_t k = 0; k < offsets.size(); ++k) {
        while (run + 1 < runs && firstChunk(run + 1) <= k + 1) ++run;
        std::int64_t count = perChunk(run);
        if (limit >= 0 && total + count > limit) count = std::max<std::int64_t>(limit - total, 0);
        if (count == 0) continue;
        // An offset past what a signed position holds cannot be read.
        if (offsets[k] > std::uint64_t(INT64_MAX)) break;
        track.chunks.push_back({std::int64_t(offsets[k]), total, count});
        total += count;
    }
    track.frames = total;
}

}  // namespace

bool readSoundDescription(const Bytes& bytes, const Box& description, SoundTrack& track) {
    const std::uint64_t size = payloadSize(description);
    if (size < 28) return false;
    const std::uint64_t p = description.payloadStart;
    track.codec = description.type;
    const int version = be16(bytes, p + 8);
    std::uint64_t extensions = 28;
    if (version == 2) {
        if (size < 64) return false;
        double rate;
        const std::uint64_t bits = be64(bytes, p + 32);
        std::memcpy(&rate, &bits, sizeof rate);
        track.sampleRate = rate;
        track.channels = std::int32_t(be32(bytes, p + 40));
        track.bitsPerSample = std::int32_t(be32(bytes, p + 48));
        const std::uint32_t flags = be32(bytes, p + 52);
        track.floatSamples = flags & 1;
        track.bigEndian = flags & 2;
        track.signedSamples = (flags & 4) || (flags & 1);
        extensions = 64;
    } else {
        track.channels = be16(bytes, p + 16);
        track.bitsPerSample = be16(bytes, p + 18);
        track.sampleRate = be32(bytes, p + 24) / 65536.0;
        track.bigEndian = true;
        track.signedSamples = true;
        if (version == 1) extensions = 44;
    }
    const std::string& type = track.codec;
    if (type == "lpcm") {
        if (version != 2) return false;
    } else if (type == "sowt") {
        track.bitsPerSample = 16;
        track.bigEndian = false;
    } else if (type == "twos") {
        track.bitsPerSample = track.bitsPerSample == 8 ? 8 : 16;
        track.bigEndian = true;
    } else if (type == "in24" || type == "in32" || type == "fl32" || type == "fl64") {
        track.bitsPerSample = type == "in24" ? 24 : type == "fl64" ? 64 : 32;
        track.floatSamples = type[0] == 'f';
        track.bigEndian = true;
    } else if (type == "raw ") {
        track.bitsPerSample = 8;
        track.signedSamples = false;
    } else {
        return false;
    }
    if (extensions <= size && size - extensions >= 8) {
        for (const Box& box : listBoxes(bytes, p + extensions, description.end)) {
            const std::vector<Box> inner = box.type == "wave" ? listBoxes(bytes, box.payloadStart, box.end) : std::vector<Box>{box};
            for (const Box& b : inner)
                if (b.type == "enda" && payloadSize(b) >= 2) track.bigEndian = be16(bytes, b.payloadStart) == 0;
        }
    }
    const int bits = track.bitsPerSample;
    // A rate that is not a finite one of at least 1 Hz would overflow every
    // duration and position made from it.
    return (!track.floatSamples || bits == 32 || bits == 64) && track.channels >= 1 && track.channels <= 64 &&
           std::isfinite(track.sampleRate) && track.sampleRate >= 1 &&
           (bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 64);
}

namespace {

// The asked-for track's first description and chunks.
bool readTrack(const Bytes& moov, const std::vector<Box>& mdia, SoundTrack& track, std::string* codec) {
    const std::vector<Box> stbl = children(moov, first(children(moov, first(mdia, "minf")), "stbl"));
    const Box* stsd = first(stbl, "stsd");
    if (!stsd || payloadSize(*stsd) < 8) return false;
    const std::vector<Box> descriptions = listBoxes(moov, stsd->payloadStart + 8, stsd->end);
    if (descriptions.empty()) return false;
    if (codec) *codec = descriptions.front().type;
    if (!readSoundDescription(moov, descriptions.front(), track)) return false;
    readChunks(moov, stbl, track);
    return track.frames > 0;
}

}  // namespace

bool readSoundTrack(const std::string& path, int index, SoundTrack& track, std::string* codec, int* count) {
    track = SoundTrack();
    if (codec) codec->clear();
    if (count) *count = 0;
    Bytes moov;
    if (!readMovieBox(path, moov)) return false;
    bool result = false;
    int sound = 0;
    for (const Box& trak : listBoxes(moov, 0, moov.size())) {
        if (trak.type != "trak") continue;
        const std::vector<Box> trakBoxes = children(moov, &trak);
        const std::vector<Box> mdia = children(moov, first(trakBoxes, "mdia"));
        const Box* hdlr = first(mdia, "hdlr");
        if (!hdlr || payloadSize(*hdlr) < 12) continue;
        if (std::memcmp(moov.data() + hdlr->payloadStart + 8, "soun", 4) != 0) continue;
        if (sound++ != index) continue;
        result = readTrack(moov, mdia, track, codec);
        if (!count) break;  // nothing more to count
    }
    if (count) *count = sound;
    return result;
}

}  // namespace cq::media
