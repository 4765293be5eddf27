#include "cq/media/mp4_opus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <opus/opus_multistream.h>

#include "cq/media/environment.h"
#include "dravkit/audio_file_error.h"
#include "dravkit/sys/shims.h"

namespace cq::media {

namespace {

using detail::fourCC;

constexpr std::uint64_t kMovieBoxMax = 256ull << 20;
constexpr std::uint64_t kTableMax = 50'000'000;
constexpr int kMaxPacketSamples = 5760;  // 120 ms at 48 kHz
constexpr std::int64_t kPreRoll = 3840;  // 80 ms at 48 kHz
// Positions far beyond any real track; keeps conversions defined.
constexpr double kPositionLimit = 4.0e18;

std::string systemText(int error) { return std::strerror(error); }

// Entries of `entrySize` bytes after `header` bytes that fit in the box.
std::uint64_t entriesIn(const Mp4Box& box, std::uint64_t header, std::uint64_t entrySize) {
    const std::uint64_t size = box.payloadEnd - box.payloadStart;
    return size < header ? 0 : (size - header) / entrySize;
}

const Mp4Box* first(const std::vector<Mp4Box>& boxes, const char* type) {
    const std::uint32_t t = fourCC(type);
    for (const Mp4Box& b : boxes)
        if (b.type == t) return &b;
    return nullptr;
}

// The children of the first box of this type; false when there is none or
// it holds no boxes.
bool childrenOf(Mp4Bytes& view, const std::vector<Mp4Box>& boxes, const char* type, std::vector<Mp4Box>& out) {
    const Mp4Box* box = first(boxes, type);
    return box && view.boxes(box->payloadStart, box->payloadEnd, out) && !out.empty();
}

std::int64_t clampPosition(double v) {
    return std::int64_t(std::clamp(v, -kPositionLimit, kPositionLimit));
}

}  // namespace

std::uint8_t Mp4Bytes::u8(std::uint64_t at) { return std::uint8_t(value(at, 1)); }

std::uint64_t Mp4Bytes::value(std::uint64_t at, int bytes) {
    if (!ok_ || at > size_ || std::uint64_t(bytes) > size_ - at) {
        ok_ = false;
        return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | data_[at + i];
    return v;
}

bool Mp4Bytes::boxes(std::uint64_t start, std::uint64_t end, std::vector<Mp4Box>& out) {
    out.clear();
    while (start <= end && end - start >= 8) {
        std::uint64_t size = u32(start);
        const std::uint32_t type = u32(start + 4);
        std::uint64_t header = 8;
        if (size == 1) {
            size = u64(start + 8);
            header = 16;
        } else if (size == 0) {
            size = end - start;
        }
        if (!ok_ || size < header || size > end - start) return false;
        out.push_back({type, start + header, start + size});
        start += size;
    }
    return true;
}

bool isMp4Extension(const std::string& path) {
    const std::string ext = extensionOf(path);
    for (const char* e : {"m4a", "mp4", "m4b", "m4v", "mov", "3gp", "3g2"})
        if (ext == e) return true;
    return false;
}

bool loadMovieBox(int fd, std::vector<std::uint8_t>& bytes, std::string& error) {
    bytes.clear();
    error.clear();
    dravkit::FileStatus status;
    if (dravkit::fileStatusOf(fd, &status) != 0) {
        error = "cannot read it (" + systemText(errno) + ")";
        return false;
    }
    detail::MovieBoxPlace place;
    if (status.size < 0 || !detail::findMovieBox(fd, std::uint64_t(status.size), 4096, true, place)) return false;
    if (place.payloadSize > kMovieBoxMax) {
        error = "its sample tables are too large to read";
        return false;
    }
    if (!detail::readExactly(fd, place.payloadOffset, place.payloadSize, bytes)) {
        error = "its sample tables cannot be read whole (the file cut short?)";
        return false;
    }
    return true;
}

bool readMp4OpusTrack(const std::string& path, Mp4OpusTrack& track, std::string& error) {
    error.clear();
    track = Mp4OpusTrack();
    detail::ReadOnlyFile file(path);
    if (!file.isOpen()) {
        error = "cannot open it (" + systemText(file.openError()) + ")";
        return false;
    }
    std::vector<std::uint8_t> moov;
    if (!loadMovieBox(file.fd(), moov, error)) return false;
    dravkit::FileStatus status;
    if (dravkit::fileStatusOf(file.fd(), &status) != 0) {
        error = "cannot read it (" + systemText(errno) + ")";
        return false;
    }
    file.close();

    Mp4Bytes view(moov.data(), moov.size());
    std::vector<Mp4Box> top;
    if (!view.boxes(0, view.size(), top)) {
        error = "its movie box cannot be read";
        return false;
    }
    std::uint32_t movieTimeScale = 0;
    if (const Mp4Box* mvhd = first(top, "mvhd")) {
        const std::uint32_t scale = view.u32(mvhd->payloadStart + (view.version(*mvhd) == 1 ? 20 : 12));
        if (view.ok()) movieTimeScale = scale;
    }
    for (const Mp4Box& box : top) {
        if (box.type != fourCC("trak")) continue;
        Mp4OpusTrack candidate;
        if (parseOpusTrack(view, box, movieTimeScale, std::uint64_t(status.size), candidate, error)) {
            track = std::move(candidate);
            return true;
        }
        if (!error.empty()) return false;
    }
    return false;
}

namespace {

// Media time to 48 kHz: exact at 48000, else rounded to nearest (ties to
// even).
struct To48k {
    std::uint32_t scale;
    std::int64_t operator()(double x) const {
        if (scale == 48000) return clampPosition(x);
        return clampPosition(std::nearbyint(x * 48000.0 / scale));
    }
};

bool fail(std::string& error, const char* text) {
    error = text;
    return false;
}

// Packet sizes from `stsz` or `stz2`; a count the box or the file cannot
// hold is refused before anything is allocated.
bool readPacketSizes(Mp4Bytes& view, const std::vector<Mp4Box>& stbl, std::uint64_t fileSize,
                     std::vector<std::uint32_t>& sizes, std::string& error) {
    if (const Mp4Box* stsz = first(stbl, "stsz")) {
        const std::uint32_t sampleSize = view.u32(stsz->payloadStart + 4);
        const std::uint32_t count = view.u32(stsz->payloadStart + 8);
        const bool fits = sampleSize != 0 ? std::uint64_t(count) * sampleSize <= fileSize
                                          : count <= entriesIn(*stsz, 12, 4);
        if (count > kTableMax || !fits) return fail(error, "its packet table is too large");
        sizes.resize(count, sampleSize);
        if (sampleSize == 0)
            for (std::uint32_t i = 0; i < count; ++i) sizes[i] = view.u32(stsz->payloadStart + 12 + 4ull * i);
        return true;
    }
    if (const Mp4Box* stz2 = first(stbl, "stz2")) {
        const std::uint8_t field = view.u8(stz2->payloadStart + 7);
        const std::uint32_t count = view.u32(stz2->payloadStart + 8);
        if (count > kTableMax || (field != 4 && field != 8 && field != 16) ||
            std::uint64_t(count) * field > entriesIn(*stz2, 12, 1) * 8)
            return fail(error, "its compact packet table cannot be read");
        sizes.resize(count);
        const std::uint64_t base = stz2->payloadStart + 12;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (field == 16) {
                sizes[i] = view.u16(base + 2ull * i);
            } else if (field == 8) {
                sizes[i] = view.u8(base + i);
            } else {
                const std::uint8_t b = view.u8(base + i / 2);
                sizes[i] = (i % 2 == 0) ? b >> 4 : b & 0x0F;
            }
        }
        return true;
    }
    return fail(error, "it has no packet sizes (stsz)");
}

// Packet starts at 48 kHz from `stts`, one more than there are sizes, and
// the most common packet duration.
bool readPacketStarts(Mp4Bytes& view, const Mp4Box& stts, const To48k& to48k, Mp4OpusTrack& track,
                      std::string& error) {
    const std::size_t packets = track.packetSizes.size();
    const std::uint64_t entries = std::min<std::uint64_t>(view.u32(stts.payloadStart + 4), entriesIn(stts, 8, 8));
    track.packetStarts.reserve(packets + 1);
    std::map<std::uint32_t, std::uint64_t> tally;
    std::int64_t t = 0;
    for (std::uint64_t k = 0; k < entries && view.ok(); ++k) {
        const std::uint32_t count = view.u32(stts.payloadStart + 8 + 8 * k);
        const std::uint32_t delta = view.u32(stts.payloadStart + 12 + 8 * k);
        tally[delta] += count;
        for (std::uint32_t i = 0; i < count && track.packetStarts.size() < packets; ++i) {
            track.packetStarts.push_back(to48k(double(t)));
            t += delta;
        }
    }
    track.packetStarts.push_back(to48k(double(t)));
    if (!view.ok() || track.packetStarts.size() != packets + 1)
        return fail(error, "its packet durations and sizes disagree");
    std::uint32_t common = 0;
    std::uint64_t most = 0;
    for (const auto& [delta, count] : tally)  // ascending: the smaller delta wins a tie
        if (count > most) {
            most = count;
            common = delta;
        }
    track.packetDuration = std::uint32_t(std::min<std::int64_t>(to48k(double(common)), UINT32_MAX));
    return true;
}

// Packet offsets from the chunk offsets and `stsc`; every packet must lie
// inside the file.
bool placePackets(Mp4Bytes& view, const std::vector<Mp4Box>& stbl, std::uint64_t fileSize, Mp4OpusTrack& track,
                  std::string& error) {
    std::vector<std::int64_t> chunks;
    if (const Mp4Box* stco = first(stbl, "stco")) {
        const std::uint64_t count = std::min<std::uint64_t>(
            {view.u32(stco->payloadStart + 4), entriesIn(*stco, 8, 4), kTableMax});
        chunks.reserve(count);
        for (std::uint64_t i = 0; i < count && view.ok(); ++i) chunks.push_back(view.u32(stco->payloadStart + 8 + 4 * i));
    } else if (const Mp4Box* co64 = first(stbl, "co64")) {
        const std::uint64_t count = std::min<std::uint64_t>(
            {view.u32(co64->payloadStart + 4), entriesIn(*co64, 8, 8), kTableMax});
        chunks.reserve(count);
        for (std::uint64_t i = 0; i < count && view.ok(); ++i)
            chunks.push_back(std::int64_t(view.u64(co64->payloadStart + 8 + 8 * i)));
    }
    const Mp4Box* stsc = first(stbl, "stsc");
    if (chunks.empty() || !stsc) return fail(error, "it has no chunk table (stsc, stco)");

    const std::size_t packets = track.packetSizes.size();
    track.packetOffsets.assign(packets, 0);
    const std::uint64_t entries = std::min<std::uint64_t>(view.u32(stsc->payloadStart + 4), entriesIn(*stsc, 8, 12));
    std::size_t i = 0;
    for (std::uint64_t k = 0; k < entries && view.ok() && i < packets; ++k) {
        const std::uint64_t firstChunk = view.u32(stsc->payloadStart + 8 + 12 * k);
        const std::uint32_t perChunk = view.u32(stsc->payloadStart + 12 + 12 * k);
        const std::uint64_t runEnd =
            k + 1 < entries ? std::uint64_t(view.u32(stsc->payloadStart + 8 + 12 * (k + 1))) : chunks.size() + 1;
        if (!view.ok() || firstChunk == 0 || runEnd < firstChunk) break;
        for (std::uint64_t c = firstChunk; c < runEnd && c <= chunks.size() && i < packets; ++c) {
            std::int64_t offset = chunks[c - 1];
            for (std::uint32_t n = 0; n < perChunk && i < packets; ++n, ++i) {
                track.packetOffsets[i] = offset;
                offset += track.packetSizes[i];
            }
        }
    }
    if (!view.ok() || i < packets) return fail(error, "its chunk table does not hold every packet");
    for (std::size_t p = 0; p < packets; ++p) {
        const std::int64_t offset = track.packetOffsets[p];
        if (offset < 0 || std::uint64_t(offset) > fileSize || track.packetSizes[p] > fileSize - std::uint64_t(offset))
            return fail(error, "its packets lie outside the file");
    }
    return true;
}

// The trim and length from the first non-empty edit; false without one.
bool readEdit(Mp4Bytes& view, const std::vector<Mp4Box>& trak, std::uint32_t movieTimeScale, const To48k& to48k,
              std::int64_t total, Mp4OpusTrack& track) {
    std::vector<Mp4Box> edts;
    if (!childrenOf(view, trak, "edts", edts)) return false;
    const Mp4Box* elst = first(edts, "elst");
    if (!elst) return false;
    const bool wide = view.version(*elst) == 1;
    const std::uint64_t entrySize = wide ? 20 : 12;
    const std::uint32_t count = view.u32(elst->payloadStart + 4);
    for (std::uint64_t k = 0; k < count && view.ok(); ++k) {
        const std::uint64_t at = elst->payloadStart + 8 + entrySize * k;
        const std::uint64_t duration = wide ? view.u64(at) : view.u32(at);
        const std::int64_t mediaTime = wide ? std::int64_t(view.u64(at + 8)) : std::int32_t(view.u32(at + 4));
        if (!view.ok()) return false;
        if (mediaTime < 0) continue;  // an empty edit
        track.startTrim = to48k(double(mediaTime));
        track.outputLength = duration != 0 && movieTimeScale != 0
                                 ? clampPosition(std::nearbyint(double(duration) * 48000.0 / movieTimeScale))
                                 : total - track.startTrim;
        track.editListUsed = true;
        return true;
    }
    return false;
}

}  // namespace

bool parseOpusTrack(Mp4Bytes& view, const Mp4Box& trak, std::uint32_t movieTimeScale, std::uint64_t fileSize,
                    Mp4OpusTrack& track, std::string& error) {
    error.clear();
    std::vector<Mp4Box> trakBoxes, mdia, minf, stbl, entries, entryBoxes;
    if (!view.boxes(trak.payloadStart, trak.payloadEnd, trakBoxes) || trakBoxes.empty()) return false;
    if (!childrenOf(view, trakBoxes, "mdia", mdia)) return false;
    const Mp4Box* hdlr = first(mdia, "hdlr");
    if (!hdlr || view.u32(hdlr->payloadStart + 8) != fourCC("soun")) return false;
    if (!childrenOf(view, mdia, "minf", minf) || !childrenOf(view, minf, "stbl", stbl)) return false;
    const Mp4Box* stsd = first(stbl, "stsd");
    if (!stsd || view.u32(stsd->payloadStart + 4) == 0) return false;
    if (!view.boxes(stsd->payloadStart + 8, stsd->payloadEnd, entries) || entries.empty() ||
        entries.front().type != fourCC("Opus"))
        return false;

    // The sound sample entry's own fields: 28 bytes, 16 more in version 1,
    // 36 more in version 2.
    const Mp4Box& entry = entries.front();
    const std::uint16_t soundVersion = view.u16(entry.payloadStart + 8);
    const std::uint64_t childStart = entry.payloadStart + 28 + (soundVersion == 1 ? 16 : soundVersion == 2 ? 36 : 0);
    if (childStart > entry.payloadEnd || !view.boxes(childStart, entry.payloadEnd, entryBoxes))
        return fail(error, "its Opus sample description cannot be read");
    const Mp4Box* dops = first(entryBoxes, "dOps");
    if (!dops || dops->payloadEnd - dops->payloadStart < 11)
        return fail(error, "its Opus sample description has no dOps box");
    const std::uint64_t d = dops->payloadStart;
    track.channels = view.u8(d + 1);
    track.preSkip = view.u16(d + 2);
    track.inputSampleRate = std::int32_t(view.u32(d + 4));
    track.outputGain = std::int16_t(view.u16(d + 8));
    track.mappingFamily = view.u8(d + 10);
    if (track.mappingFamily != 0) {
        if (dops->payloadEnd - d < std::uint64_t(track.channels) + 13)
            return fail(error, "its dOps box's channel mapping is cut short");
        track.streamCount = view.u8(d + 11);
        track.coupledCount = view.u8(d + 12);
        for (int c = 0; c < track.channels; ++c) track.channelMapping.push_back(view.u8(d + 13 + c));
    }
    if (track.channels < 1) return fail(error, "its dOps box says no channels");

    const Mp4Box* mdhd = first(mdia, "mdhd");
    if (!mdhd) return fail(error, "its media header is missing");
    track.mediaTimeScale = view.u32(mdhd->payloadStart + (view.version(*mdhd) == 1 ? 20 : 12));
    if (track.mediaTimeScale == 0) return fail(error, "its media's timescale is 0");
    const To48k to48k{track.mediaTimeScale};

    if (!readPacketSizes(view, stbl, fileSize, track.packetSizes, error)) return false;
    const Mp4Box* stts = first(stbl, "stts");
    if (!stts) return fail(error, "it has no packet durations (stts)");
    if (!readPacketStarts(view, *stts, to48k, track, error)) return false;
    if (!placePackets(view, stbl, fileSize, track, error)) return false;

    const std::int64_t total = track.packetStarts.back();
    if (!readEdit(view, trakBoxes, movieTimeScale, to48k, total, track)) {
        track.startTrim = track.preSkip;
        track.outputLength = total - track.preSkip;
    }
    track.startTrim = std::clamp<std::int64_t>(track.startTrim, 0, std::max<std::int64_t>(total, 0));
    track.outputLength = std::clamp<std::int64_t>(track.outputLength, 0, std::max<std::int64_t>(total - track.startTrim, 0));
    if (track.packetSizes.empty() || track.outputLength < 1 || track.packetDuration == 0)
        return fail(error, "it holds no frames");
    return true;
}

std::string opusInMp4Message(const std::string& path, const std::string& reason) {
    const std::string ext = extensionOf(path);
    std::string text = "Opus in " + (ext.empty() ? std::string("an MPEG-4 file") : "an ." + ext) + ": cannot decode it";
    if (!reason.empty()) text += " (" + reason + ")";
    return text;
}

OpusMSDecoder* makeOpusDecoder(const Mp4OpusTrack& track, std::string& error) {
    int streams = track.streamCount;
    int coupled = track.coupledCount;
    std::vector<std::uint8_t> mapping = track.channelMapping;
    if (track.mappingFamily == 0) {
        streams = 1;
        coupled = track.channels == 2 ? 1 : 0;
        mapping = {0, 1};
        mapping.resize(std::size_t(std::max(track.channels, 1)), 0);
    }
    if (track.channels <= 0 || mapping.size() < std::size_t(track.channels) || streams <= 0) {
        error = "its channel mapping cannot be read";
        return nullptr;
    }
    int status = OPUS_OK;
    OpusMSDecoder* decoder =
        opus_multistream_decoder_create(48000, track.channels, streams, coupled, mapping.data(), &status);
    if (!decoder || status != OPUS_OK) {
        if (decoder) opus_multistream_decoder_destroy(decoder);
        error = "libopus does not take " + std::to_string(track.channels) + " channel(s)" +
                (track.mappingFamily != 0 ? " in mapping family " + std::to_string(track.mappingFamily) : "") + ": " +
                opus_strerror(status);
        return nullptr;
    }
    return decoder;
}

Mp4OpusReader::Mp4OpusReader(const std::string& path, Mp4OpusTrack track)
    : path_(path), track_(std::move(track)), file_(path) {
    std::string reason;
    decoder_ = makeOpusDecoder(track_, reason);
    if (!decoder_) throw dravkit::AudioFileError(opusInMp4Message(path_, reason));
    if (!file_.isOpen()) {
        opus_multistream_decoder_destroy(decoder_);
        decoder_ = nullptr;
        throw dravkit::AudioFileError("cannot open \"" + path_ + "\": " + systemText(file_.openError()));
    }
    if (track_.outputGain != 0) gain_ = float(std::pow(10.0, track_.outputGain / 5120.0));
    const std::size_t channels = std::size_t(track_.channels);
    scratch_.assign(channels * kMaxPacketSamples, 0.0f);
    decoded_.resize(channels);
    for (auto& list : decoded_) list.reserve(2 * kMaxPacketSamples);
    const std::uint32_t largest =
        track_.packetSizes.empty() ? 1 : *std::max_element(track_.packetSizes.begin(), track_.packetSizes.end());
    packet_.resize(std::max<std::uint32_t>(largest, 1));
    seekToPacket(0);
}

Mp4OpusReader::~Mp4OpusReader() {
    if (decoder_) opus_multistream_decoder_destroy(decoder_);
}

bool Mp4OpusReader::decodeNextPacket() {
    if (ended_) return false;
    const std::size_t count = packetCount();
    if (nextPacket_ >= count) {
        ended_ = true;
        return false;
    }
    const std::size_t index = nextPacket_;
    const std::uint32_t size = track_.packetSizes[index];
    auto which = [&] { return std::to_string(index) + " of " + std::to_string(count) + " of \"" + path_ + "\""; };
    const std::int64_t got = dravkit::readAt(file_.fd(), packet_.data(), size, track_.packetOffsets[index]);
    if (got < 0 || std::uint64_t(got) < size) throw dravkit::AudioFileError("cannot read Opus packet " + which());
    const int n = opus_multistream_decode_float(decoder_, packet_.data(), opus_int32(size), scratch_.data(),
                                                kMaxPacketSamples, 0);
    if (n < 0) throw dravkit::AudioFileError("libopus failed at packet " + which() + ": " + opus_strerror(n));
    ++nextPacket_;
    const std::size_t channels = decoded_.size();
    for (std::size_t c = 0; c < channels; ++c) {
        std::vector<float>& list = decoded_[c];
        const std::size_t base = list.size();
        list.resize(base + std::size_t(n));
        const float* from = scratch_.data() + c;
        float* to = list.data() + base;
        for (int s = 0; s < n; ++s) to[s] = from[std::size_t(s) * channels];
    }
    decodedEnd_ += n;
    return true;
}

std::int64_t Mp4OpusReader::read(float* const* channels, std::int64_t want) {
    std::int64_t r = 0;
    while (r < want) {
        if (outputPosition_ >= track_.outputLength) break;
        const std::size_t held = decoded_.empty() ? 0 : decoded_[0].size();
        if (readOffset_ >= held) {
            for (auto& list : decoded_) list.clear();
            firstSample_ = decodedEnd_;
            readOffset_ = 0;
            if (!decodeNextPacket()) break;
            continue;
        }
        const std::int64_t wanted = track_.startTrim + outputPosition_;
        const std::int64_t here = firstSample_ + std::int64_t(readOffset_);
        const std::int64_t left = std::int64_t(held - readOffset_);
        if (here < wanted) {
            readOffset_ += std::size_t(std::min(wanted - here, left));
        } else if (here > wanted) {
            outputPosition_ = here - track_.startTrim;  // those samples are never delivered
        } else {
            const std::int64_t m = std::min({want - r, left, track_.outputLength - outputPosition_});
            for (std::size_t c = 0; c < decoded_.size(); ++c) {
                const float* from = decoded_[c].data() + readOffset_;
                float* to = channels[c] + r;
                if (gain_ == 1.0f)
                    std::memcpy(to, from, std::size_t(m) * sizeof(float));
                else
                    for (std::int64_t s = 0; s < m; ++s) to[s] = from[s] * gain_;
            }
            readOffset_ += std::size_t(m);
            outputPosition_ += m;
            r += m;
        }
    }
    return r;
}

std::int64_t Mp4OpusReader::seekToPacket(std::size_t index) {
    opus_multistream_decoder_ctl(decoder_, OPUS_RESET_STATE);
    ended_ = false;
    nextPacket_ = std::min(index, packetCount());
    decodedEnd_ = nextPacket_ < track_.packetStarts.size() ? track_.packetStarts[nextPacket_] : 0;
    for (auto& list : decoded_) list.clear();
    firstSample_ = decodedEnd_;
    readOffset_ = 0;
    return decodedEnd_;
}

std::int64_t Mp4OpusReader::seek(std::int64_t position) {
    outputPosition_ = std::clamp<std::int64_t>(position, 0, track_.outputLength);
    const std::int64_t target = std::max<std::int64_t>(track_.startTrim + outputPosition_ - kPreRoll, 0);
    // The last packet starting at or before the target (the end entry is
    // not a packet).
    const auto begin = track_.packetStarts.begin();
    const auto end = begin + std::ptrdiff_t(std::min(packetCount(), track_.packetStarts.size()));
    const auto after = std::upper_bound(begin, end, target);
    const std::size_t k = after == begin ? 0 : std::size_t(after - begin - 1);
    return seekToPacket(k);
}

}  // namespace cq::media
