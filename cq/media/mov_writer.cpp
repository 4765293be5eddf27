#include "cq/media/mov_writer.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include "cq/media/file_publish.h"

namespace cq::media {

namespace {

constexpr std::uint64_t k32 = 0xFFFFFFFFull;
constexpr std::uint32_t kSecondsFrom1904 = 2082844800u;
constexpr std::size_t kCopyBuffer = 1048576;
constexpr std::size_t kKernelPiece = 32 << 20;

// The movie atom is built in memory, big-endian; an atom is opened with a
// zero size that is patched when it closes.
class AtomBuffer {
public:
    void u8(std::uint32_t v) { bytes_.push_back(std::uint8_t(v)); }
    void u16(std::uint32_t v) { u8(v >> 8), u8(v); }
    void u32(std::uint32_t v) { u16(v >> 16), u16(v); }
    void u64(std::uint64_t v) { u32(std::uint32_t(v >> 32)), u32(std::uint32_t(v)); }
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void raw(const void* p, std::size_t n) {
        auto* b = static_cast<const std::uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    // The first four characters, padded with spaces.
    void fourcc(const std::string& s) {
        for (std::size_t i = 0; i < 4; ++i) u8(i < s.size() ? std::uint8_t(s[i]) : ' ');
    }
    void pascal(const std::string& s) {
        std::size_t n = std::min<std::size_t>(s.size(), 255);
        u8(std::uint32_t(n));
        raw(s.data(), n);
    }
    void fullHeader(std::uint32_t versionAndFlags) { u32(versionAndFlags); }
    void open(const char* type) {
        open_.push_back(bytes_.size());
        u32(0);
        fourcc(type);
    }
    void close() {
        std::size_t at = open_.back();
        open_.pop_back();
        std::uint32_t size = std::uint32_t(bytes_.size() - at);
        for (int i = 0; i < 4; ++i) bytes_[at + i] = std::uint8_t(size >> (24 - 8 * i));
    }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> open_;
};

void matrix(AtomBuffer& b, const std::uint32_t m[9]) {
    for (int i = 0; i < 9; ++i) b.u32(m[i]);
}

constexpr std::uint32_t kIdentity[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

void handler(AtomBuffer& b, const char* componentType, const char* subtype, const std::string& name) {
    b.open("hdlr");
    b.fullHeader(0);
    b.fourcc(componentType);
    b.fourcc(subtype);
    b.fourcc("appl");
    b.u32(0);
    b.u32(0);
    b.pascal(name);
    b.close();
}

void dataInformation(AtomBuffer& b) {
    b.open("dinf");
    b.open("dref");
    b.fullHeader(0);
    b.u32(1);
    b.open("alis");
    b.fullHeader(0x000001);  // the data is in this file
    b.close();
    b.close();
    b.close();
}

void editList(AtomBuffer& b, std::uint32_t duration, std::int32_t mediaTime) {
    b.open("edts");
    b.open("elst");
    b.fullHeader(0);
    b.u32(1);
    b.u32(duration);
    b.u32(std::uint32_t(mediaTime));
    b.u32(0x00010000);
    b.close();
    b.close();
}

void mediaHeader(AtomBuffer& b, std::uint32_t now, std::uint32_t timeScale, std::uint32_t duration) {
    b.open("mdhd");
    b.fullHeader(0);
    b.u32(now);
    b.u32(now);
    b.u32(timeScale);
    b.u32(duration);
    b.u16(0x55C4);
    b.u16(0);
    b.close();
}

// Dither copy with a mid-grey opcolour, in "vmhd" and "gmin".
void graphicsMode(AtomBuffer& b) {
    b.u16(0x0040);
    b.u16(0x8000), b.u16(0x8000), b.u16(0x8000);
}

void trackHeader(AtomBuffer& b, std::uint32_t flags, std::uint32_t now, std::uint32_t id, std::uint32_t duration,
                 std::uint32_t volume, const std::uint32_t m[9], std::uint32_t width, std::uint32_t height) {
    b.open("tkhd");
    b.fullHeader(flags);
    b.u32(now);
    b.u32(now);
    b.u32(id);
    b.zeros(4);
    b.u32(duration);
    b.zeros(8);
    b.u16(0);  // layer
    b.u16(0);  // alternate group
    b.u16(volume);
    b.zeros(2);
    matrix(b, m);
    b.u32(width);
    b.u32(height);
    b.close();
}

// The data handler and reference of a track's "minf", then "stbl" and its
// "stsd" opened for the one description the caller writes and closes.
void openSampleTable(AtomBuffer& b) {
    handler(b, "dhlr", "alis", "Cadrell Data");
    dataInformation(b);
    b.open("stbl");
    b.open("stsd");
    b.fullHeader(0);
    b.u32(1);
}

// "stco", or "co64" when a shifted offset passes 32 bits.
void chunkOffsets(AtomBuffer& b, const std::vector<std::uint64_t>& offsets, std::uint64_t shift) {
    bool wide = false;
    for (std::uint64_t o : offsets) wide = wide || o + shift > k32;
    b.open(wide ? "co64" : "stco");
    b.fullHeader(0);
    b.u32(std::uint32_t(offsets.size()));
    for (std::uint64_t o : offsets) {
        if (wide)
            b.u64(o + shift);
        else
            b.u32(std::uint32_t(o + shift));
    }
    b.close();
}

// (count, value) runs of equal consecutive values.
template <typename T>
std::vector<std::pair<std::uint32_t, T>> runs(const std::vector<T>& values) {
    std::vector<std::pair<std::uint32_t, T>> out;
    for (const T& v : values) {
        if (!out.empty() && out.back().second == v)
            ++out.back().first;
        else
            out.push_back({1, v});
    }
    return out;
}

bool isVersion2(MovSoundFormat f) { return f == MovSoundFormat::Lpcm24 || f == MovSoundFormat::LpcmFloat32; }

const char* soundCode(MovSoundFormat f) {
    switch (f) {
        case MovSoundFormat::Lpcm24:
        case MovSoundFormat::LpcmFloat32: return "lpcm";
        case MovSoundFormat::Sowt16: return "sowt";
        case MovSoundFormat::In24: return "in24";
        case MovSoundFormat::Fl32: return "fl32";
    }
    return "lpcm";
}

void videoDescription(AtomBuffer& b, const MovVideoDescription& v) {
    b.open(v.codec.substr(0, 4).c_str());
    b.zeros(6);
    b.u16(1);
    b.u16(0);
    b.u16(0);
    b.u32(0);
    b.u32(0);
    b.u32(0x000003FF);
    b.u16(std::uint32_t(v.width));
    b.u16(std::uint32_t(v.height));
    b.u32(0x00480000);
    b.u32(0x00480000);
    b.u32(0);
    b.u16(1);
    std::size_t nameLength = std::min<std::size_t>(v.compressorName.size(), 31);
    b.u8(std::uint32_t(nameLength));
    b.raw(v.compressorName.data(), nameLength);
    b.zeros(31 - nameLength);
    b.u16(std::uint32_t(v.depth));
    b.u16(0xFFFF);
    if (!v.extraAtomType.empty() && !v.extraAtomPayload.empty()) {
        b.open(v.extraAtomType.substr(0, 4).c_str());
        b.raw(v.extraAtomPayload.data(), v.extraAtomPayload.size());
        b.close();
    }
    b.open("colr");
    b.fourcc("nclc");
    b.u16(std::uint32_t(v.colourPrimaries));
    b.u16(std::uint32_t(v.transferFunction));
    b.u16(std::uint32_t(v.colourMatrix));
    b.close();
    b.open("fiel");
    b.u8(std::uint32_t(v.fieldCount));
    b.u8(std::uint32_t(v.fieldOrdering));
    b.close();
    if (v.writePasp) {
        b.open("pasp");
        b.u32(1);
        b.u32(1);
        b.close();
    }
    if (v.writeClap) {
        b.open("clap");
        b.u32(std::uint32_t(v.width)), b.u32(1);
        b.u32(std::uint32_t(v.height)), b.u32(1);
        b.u32(0), b.u32(1);
        b.u32(0), b.u32(1);
        b.close();
    }
    if (v.writeHdrMetadata) {
        b.open("mdcv");
        b.raw(v.masteringDisplay, sizeof v.masteringDisplay);
        b.close();
        b.open("clli");
        b.raw(v.contentLightLevel, sizeof v.contentLightLevel);
        b.close();
    }
    b.zeros(4);
    b.close();
}

void soundDescription(AtomBuffer& b, const MovSoundDescription& s, std::uint32_t rate) {
    const std::uint32_t bps = std::uint32_t(bytesPerSample(s.format));
    b.open(soundCode(s.format));
    b.zeros(6);
    b.u16(1);
    if (isVersion2(s.format)) {
        b.u16(2);
        b.u16(0);
        b.u32(0);
        b.u16(3), b.u16(16), b.u16(0xFFFE), b.u16(0);
        b.u32(0x00010000);
        b.u32(72);
        std::uint64_t bits;
        std::memcpy(&bits, &s.sampleRate, 8);
        b.u64(bits);
        b.u32(std::uint32_t(s.channels));
        b.u32(0x7F000000);
        b.u32(bps * 8);
        b.u32(s.format == MovSoundFormat::Lpcm24 ? 12 : 9);  // signed integer or float, packed
        b.u32(bps * std::uint32_t(s.channels));
        b.u32(1);
    } else {
        b.u16(0);
        b.u16(0);
        b.u32(0);
        b.u16(std::uint32_t(s.channels));
        b.u16(bps * 8);
        b.u16(0);
        b.u16(0);
        b.u32(rate << 16);
    }
    b.close();
}

std::uint32_t fixed16(std::int64_t v) { return std::uint32_t(v * 65536); }

}  // namespace

int bytesPerSample(MovSoundFormat format) {
    switch (static_cast<std::int32_t>(format)) {
        case 0:
        case 3: return 3;
        case 2: return 2;
        default: return 4;
    }
}

MovWriter::~MovWriter() { abandon(); }

void MovWriter::abandon() { discard(); }

void MovWriter::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) ::unlink(temp_.c_str());
    if (!fastStart_.empty()) ::unlink(fastStart_.c_str());
    temp_.clear();
    fastStart_.clear();
}

bool MovWriter::open(const std::string& path, const MovVideoDescription& video,
                     const MovSoundDescription* sound, std::string& error) {
    discard();
    path_ = path;
    video_ = video;
    hasSound_ = sound != nullptr;
    sound_ = sound ? *sound : MovSoundDescription{};
    tables_ = MovSampleTables{};
    position_ = 0;
    skipped_ = 0;
    if (hasSound_) {
        // The version 0 layout keeps the rate in the integer half of a 16.16
        // value and the channels in 16 bits; a wrapped value would be a
        // different, wrong movie.
        double rate = sound_.sampleRate;
        bool ok = std::isfinite(rate) && rate >= 0.5 && sound_.channels >= 1 && rate < 4294967295.5;
        if (ok && !isVersion2(sound_.format)) ok = std::llround(rate) <= 65535 && sound_.channels <= 65535;
        if (!ok) {
            error = "formato audio non valido";
            return false;
        }
    }

    const std::string stem = temporaryStem(path);
    temp_ = stem + ".cqtmp";
    fastStart_ = stem + ".faststart";
    file_ = createExclusive(temp_, "w+b");
    if (!file_) {
        temp_.clear();
        fastStart_.clear();
        error = "non si crea " + path;
        return false;
    }
    AtomBuffer head;
    head.u32(20);
    head.fourcc("ftyp");
    head.fourcc("qt  ");
    head.u32(0x00000200);
    head.fourcc("qt  ");
    head.u32(8);
    head.fourcc("wide");
    head.u32(0);  // the media data's size, patched by finish
    head.fourcc("mdat");
    if (video_.hasTimecode) {
        tables_.timecodeOffset = 36;
        head.u32(video_.timecodeStart);
    }
    std::vector<std::uint8_t> bytes = head.take();
    if (!put(bytes.data(), bytes.size(), error)) {
        discard();
        return false;
    }
    return true;
}

bool MovWriter::put(const void* data, std::uint64_t size, std::string& error) {
    if (size == 0) return true;
    if (std::fwrite(data, 1, size, file_) != size) {
        // Part of the bytes may be in the file, so nothing written after
        // them could be placed right any more: the movie is dropped.
        error = "scrittura fallita su " + path_ + " (disco pieno?)";
        discard();
        return false;
    }
    position_ += size;
    return true;
}

bool MovWriter::putAt(std::uint64_t offset, const void* data, std::size_t size) {
    return ::fseeko(file_, off_t(offset), SEEK_SET) == 0 && std::fwrite(data, 1, size, file_) == size;
}

bool MovWriter::appendFrame(const void* data, std::uint64_t size, std::uint32_t duration, std::string& error) {
    if (!file_) {
        error = "file non aperto";
        return false;
    }
    if (size > k32) {
        error = "frame oltre 4 GB";
        return false;
    }
    // The tables record the frame only once its bytes are in the file.
    std::uint64_t at = position_;
    if (!put(data, size, error)) return false;
    tables_.chunkOffsets.push_back(at);
    tables_.sizes.push_back(std::uint32_t(size));
    tables_.durations.push_back(duration);
    return true;
}

bool MovWriter::writeFrame(const void* data, std::uint64_t size, std::uint32_t duration, std::string& error) {
    return appendFrame(data, size, duration, error);
}

bool MovWriter::writeCodedFrame(const void* data, std::uint64_t size, std::uint32_t duration, bool isSync,
                                std::int32_t compositionOffset, std::string& error) {
    if (!appendFrame(data, size, duration, error)) return false;
    std::size_t before = tables_.sizes.size() - 1;
    tables_.syncFlags.resize(before, 1);
    tables_.compositionOffsets.resize(before, 0);
    tables_.syncFlags.push_back(isSync ? 1 : 0);
    tables_.compositionOffsets.push_back(compositionOffset);
    return true;
}

bool MovWriter::writeSound(const void* data, std::uint32_t frames, std::string& error) {
    if (!file_ || !hasSound_) {
        error = "nessuna traccia audio";
        return false;
    }
    if (frames == 0) return true;
    std::uint64_t at = position_;
    std::uint64_t bytes = std::uint64_t(frames) * std::uint64_t(bytesPerSample(sound_.format)) *
                          std::uint64_t(sound_.channels);
    if (!put(data, bytes, error)) return false;
    tables_.soundChunkOffsets.push_back(at);
    tables_.soundChunkFrames.push_back(frames);
    tables_.soundFrames += frames;
    return true;
}

namespace {

// The lengths every track of the movie atom is built from.
struct Lengths {
    std::uint32_t timeScale = 600;
    std::uint64_t video = 0;        // V, movie time scale
    std::uint32_t soundRate = 0;    // R
    std::uint64_t sound = 0;        // S, movie time scale
    bool timecode = false;
    std::uint64_t timecodeMedia = 0;
    std::uint64_t timecodeTrack = 0;
};

// Rounded to the nearest count, halves away from zero; a value no 64-bit
// count holds (or no number at all) comes back as the largest count.
std::uint64_t roundedCount(double v) {
    if (!(v >= 0 && v < 9.2e18)) return ~std::uint64_t{0};
    return std::uint64_t(std::llround(v));
}

Lengths lengthsOf(const MovVideoDescription& v, bool hasSound, const MovSoundDescription& s,
                  const MovSampleTables& t) {
    Lengths l;
    l.timeScale = v.timeScale == 0 ? 600u : std::uint32_t(v.timeScale);
    for (std::uint32_t d : t.durations) l.video += d;
    if (hasSound) {
        l.soundRate = std::uint32_t(std::llround(s.sampleRate));
        l.sound = roundedCount(double(t.soundFrames) * l.timeScale / s.sampleRate);
    }
    l.timecode = v.hasTimecode && v.timecodeTimeScale != 0 && v.timecodeFrameDuration != 0;
    if (l.timecode) {
        double seconds = v.timecodeDuration > 0 ? v.timecodeDuration : double(l.video) / l.timeScale;
        l.timecodeMedia = roundedCount(double(v.timecodeTimeScale) * seconds);
        l.timecodeTrack = roundedCount(double(l.timeScale) * seconds);
    }
    return l;
}

}  // namespace

bool MovWriter::checkLimits(std::string& error) const {
    // Durations and counts of version 0 atoms are 32 bits; a longer movie
    // is refused rather than written with wrapped values.
    Lengths l = lengthsOf(video_, hasSound_, sound_, tables_);
    bool ok = tables_.sizes.size() <= k32 && l.video <= k32 && l.sound <= k32 && tables_.soundFrames <= k32 &&
              tables_.soundChunkOffsets.size() <= k32 &&
              (!l.timecode || (l.timecodeMedia <= k32 && l.timecodeTrack <= k32));
    if (!ok) error = "durata o conteggio oltre 32 bit";
    return ok;
}

std::vector<std::uint8_t> MovWriter::buildMovie(std::uint64_t shift) const {
    const Lengths l = lengthsOf(video_, hasSound_, sound_, tables_);
    const std::int64_t unixNow = hasFixedClock_ ? fixedClock_ : std::int64_t(std::time(nullptr));
    const std::uint32_t now = std::uint32_t(unixNow + kSecondsFrom1904);
    const std::uint32_t T = l.timeScale;
    const std::uint32_t timecodeId = hasSound_ ? 3 : 2;
    const std::size_t frames = tables_.sizes.size();

    AtomBuffer b;
    b.open("moov");

    b.open("mvhd");
    b.fullHeader(0);
    b.u32(now);
    b.u32(now);
    b.u32(T);
    b.u32(std::uint32_t(std::max(l.video, l.sound)));
    b.u32(0x00010000);
    b.u16(0x0100);
    b.zeros(10);
    matrix(b, kIdentity);
    b.zeros(24);
    b.u32(2 + (hasSound_ ? 1 : 0) + (l.timecode ? 1 : 0));
    b.close();

    // The video and sound tracks share their frame.
    auto track = [&](bool video) {
        const std::uint32_t duration = std::uint32_t(video ? l.video : l.sound);
        b.open("trak");
        const std::uint32_t W = fixed16(video_.width), H = fixed16(video_.height);
        if (video) {
            const std::uint32_t one = 0x00010000, minus = 0xFFFF0000, w = 0x40000000;
            const std::uint32_t turns[4][9] = {{one, 0, 0, 0, one, 0, 0, 0, w},
                                               {0, one, 0, minus, 0, 0, H, 0, w},
                                               {minus, 0, 0, 0, minus, 0, W, H, w},
                                               {0, minus, 0, one, 0, 0, 0, W, w}};
            trackHeader(b, 0x00000F, now, 1, duration, 0, turns[video_.orientation & 3], W, H);
        } else {
            trackHeader(b, 0x00000F, now, 2, duration, 0x0100, kIdentity, 0, 0);
        }
        if (video) {
            b.open("tapt");
            for (const char* type : {"clef", "prof", "enof"}) {
                b.open(type);
                b.fullHeader(0);
                b.u32(W);
                b.u32(H);
                b.close();
            }
            b.close();
            if (l.timecode) {
                b.open("tref");
                b.open("tmcd");
                b.u32(timecodeId);
                b.close();
                b.close();
            }
        }
        editList(b, duration, video ? video_.mediaTimeOffset : 0);

        b.open("mdia");
        mediaHeader(b, now, video ? T : l.soundRate,
                    std::uint32_t(video ? l.video : tables_.soundFrames));
        handler(b, "mhlr", video ? "vide" : "soun", video ? "Cadrell Video" : "Cadrell Audio");
        b.open("minf");
        if (video) {
            b.open("vmhd");
            b.fullHeader(0x000001);
            graphicsMode(b);
            b.close();
        } else {
            b.open("smhd");
            b.fullHeader(0);
            b.u16(0);
            b.zeros(2);
            b.close();
        }
        openSampleTable(b);
        if (video) {
            videoDescription(b, video_);
        } else {
            soundDescription(b, sound_, l.soundRate);
        }
        b.close();

        b.open("stts");
        b.fullHeader(0);
        if (video) {
            auto pairs = runs(tables_.durations);
            b.u32(std::uint32_t(pairs.size()));
            for (auto& [count, delta] : pairs) b.u32(count), b.u32(delta);
        } else if (tables_.soundFrames == 0) {
            b.u32(0);
        } else {
            b.u32(1);
            b.u32(std::uint32_t(tables_.soundFrames));
            b.u32(1);
        }
        b.close();

        if (video) {
            bool allSync = true, allZero = true;
            for (std::uint8_t s : tables_.syncFlags) allSync = allSync && s != 0;
            for (std::int32_t o : tables_.compositionOffsets) allZero = allZero && o == 0;
            if (!allSync) {
                std::vector<std::uint32_t> sync;
                for (std::size_t i = 0; i < frames; ++i)
                    if (i >= tables_.syncFlags.size() || tables_.syncFlags[i]) sync.push_back(std::uint32_t(i + 1));
                b.open("stss");
                b.fullHeader(0);
                b.u32(std::uint32_t(sync.size()));
                for (std::uint32_t n : sync) b.u32(n);
                b.close();
            }
            if (!allZero) {
                std::vector<std::int32_t> offsets = tables_.compositionOffsets;
                offsets.resize(frames, 0);
                auto pairs = runs(offsets);
                b.open("ctts");
                b.fullHeader(0);
                b.u32(std::uint32_t(pairs.size()));
                for (auto& [count, offset] : pairs) b.u32(count), b.u32(std::uint32_t(offset));
                b.close();
            }
        }

        b.open("stsc");
        b.fullHeader(0);
        if (video) {
            if (frames == 0) {
                b.u32(0);
            } else {
                b.u32(1);
                b.u32(1), b.u32(1), b.u32(1);
            }
        } else {
            std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // first chunk, frames
            for (std::size_t i = 0; i < tables_.soundChunkFrames.size(); ++i) {
                if (entries.empty() || entries.back().second != tables_.soundChunkFrames[i])
                    entries.push_back({std::uint32_t(i + 1), tables_.soundChunkFrames[i]});
            }
            b.u32(std::uint32_t(entries.size()));
            for (auto& [first, count] : entries) b.u32(first), b.u32(count), b.u32(1);
        }
        b.close();

        b.open("stsz");
        b.fullHeader(0);
        if (video) {
            b.u32(0);
            b.u32(std::uint32_t(frames));
            for (std::uint32_t s : tables_.sizes) b.u32(s);
        } else {
            b.u32(std::uint32_t(bytesPerSample(sound_.format) * sound_.channels));
            b.u32(std::uint32_t(tables_.soundFrames));
        }
        b.close();

        chunkOffsets(b, video ? tables_.chunkOffsets : tables_.soundChunkOffsets, shift);
        b.close();  // stbl
        b.close();  // minf
        b.close();  // mdia
        b.close();  // trak
    };

    track(true);
    if (hasSound_) track(false);

    if (l.timecode) {
        const std::uint32_t trackLength = std::uint32_t(l.timecodeTrack);
        const std::uint32_t mediaLength = std::uint32_t(l.timecodeMedia);
        b.open("trak");
        trackHeader(b, 0x00000E, now, timecodeId, trackLength, 0, kIdentity, 0, 0);
        editList(b, trackLength, 0);
        b.open("mdia");
        mediaHeader(b, now, video_.timecodeTimeScale, mediaLength);
        handler(b, "mhlr", "tmcd", "Cadrell Timecode");
        b.open("minf");
        b.open("gmhd");
        b.open("gmin");
        b.fullHeader(0);
        graphicsMode(b);
        b.u16(0);
        b.zeros(2);
        b.close();
        b.open("tmcd");
        b.open("tcmi");
        b.fullHeader(0);
        b.u16(0);
        b.u16(0);
        b.u16(12);
        b.u16(0);
        b.u16(0xFFFF), b.u16(0xFFFF), b.u16(0xFFFF);
        b.u16(0), b.u16(0), b.u16(0);
        b.u8(0);
        b.close();
        b.close();
        b.close();  // gmhd
        openSampleTable(b);
        b.open("tmcd");
        b.zeros(6);
        b.u16(1);
        b.u32(0);
        b.u32(video_.timecodeDropFrame ? 0x00000003 : 0x00000002);
        b.u32(video_.timecodeTimeScale);
        b.u32(video_.timecodeFrameDuration);
        b.u8(video_.timecodeFrames);
        b.u8(0);
        b.close();
        b.close();
        b.open("stts");
        b.fullHeader(0);
        b.u32(1);
        b.u32(1), b.u32(mediaLength);
        b.close();
        b.open("stsc");
        b.fullHeader(0);
        b.u32(1);
        b.u32(1), b.u32(1), b.u32(1);
        b.close();
        b.open("stsz");
        b.fullHeader(0);
        b.u32(4);
        b.u32(1);
        b.close();
        b.open("stco");
        b.fullHeader(0);
        b.u32(1);
        b.u32(std::uint32_t(tables_.timecodeOffset + shift));
        b.close();
        b.close();  // stbl
        b.close();  // minf
        b.close();  // mdia
        b.close();  // trak
    }

    b.close();  // moov
    return b.take();
}

bool MovWriter::finish(bool fastStart, std::string& error) {
    if (!file_) {
        error = "file non aperto";
        return false;
    }
    // Every failure from here on drops the temporary files: the target keeps
    // whatever it held before.
    auto fail = [&](const std::string& message) {
        error = message;
        discard();
        return false;
    };
    if (!checkLimits(error)) return fail(error);

    const std::uint64_t end = position_;
    if (end - 28 <= k32) {
        std::uint8_t size[4];
        for (int i = 0; i < 4; ++i) size[i] = std::uint8_t((end - 28) >> (24 - 8 * i));
        if (!putAt(28, size, 4)) return fail("misura dell'mdat non scritta");
    } else {
        // A 64-bit size needs a 16-byte header: the "mdat" atom takes over
        // the 8 bytes of "wide" in front of it.
        AtomBuffer h;
        h.u32(1);
        h.fourcc("mdat");
        h.u64(end - 20);
        std::vector<std::uint8_t> bytes = h.take();
        if (!putAt(20, bytes.data(), bytes.size())) return fail("misura a 64 bit dell'mdat non scritta");
    }
    const std::uint64_t fileEnd = end - skipped_;
    if (::fseeko(file_, off_t(fileEnd), SEEK_SET) != 0)
        return fail("scrittura fallita su " + path_ + " (disco pieno?)");
    std::vector<std::uint8_t> movie = buildMovie(0);

    if (!fastStart) {
        if (!put(movie.data(), movie.size(), error)) return fail(error);
        return closeAndPublish(error);
    }
    // Moving the media data behind the movie atom shifts every chunk offset
    // by the atom's size, which can turn a 32-bit table into a 64-bit one and
    // so grow the atom again; build until the size holds still.
    for (;;) {
        std::vector<std::uint8_t> again = buildMovie(movie.size());
        bool same = again.size() == movie.size();
        movie = std::move(again);
        if (same) break;
    }
    return rewriteFastStart(movie, error);
}

bool MovWriter::rewriteFastStart(const std::vector<std::uint8_t>& movie, std::string& error) {
    const std::uint64_t fileEnd = position_ - skipped_;
    std::FILE* out = createExclusive(fastStart_, "wb");
    if (!out) {
        error = "non si crea " + fastStart_;
        discard();
        return false;
    }
    // Copies [from, to) of the media file to the end of the new file: inside
    // the kernel where the file system allows it, else through one buffer.
    std::vector<std::uint8_t> buffer;
    auto copy = [&](std::uint64_t from, std::uint64_t to) {
        if (std::fflush(out) != 0) return false;
        const off_t start = ::ftello(out);
        off_t in = off_t(from);
        while (kernelCopy_ && std::uint64_t(in) < to) {
            std::size_t want = std::size_t(std::min<std::uint64_t>(to - std::uint64_t(in), kKernelPiece));
            const off_t pieceAt = start + (in - off_t(from));
            ssize_t n = ::sendfile(::fileno(out), ::fileno(file_), &in, want);
            if (n > 0) {
                // The disk starts on each piece while the next is copied, so
                // the closing sync has little left to wait for.
                ::sync_file_range(::fileno(out), pieceAt, n, SYNC_FILE_RANGE_WRITE);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) return false;
            break;
        }
        const off_t at = start + (in - off_t(from));
        if (std::uint64_t(in) == to) return ::fseeko(out, at, SEEK_SET) == 0;
        buffer.resize(kCopyBuffer);
        if (::fseeko(file_, in, SEEK_SET) != 0 || ::fseeko(out, at, SEEK_SET) != 0) return false;
        for (std::uint64_t next = std::uint64_t(in); next < to;) {
            std::size_t n = std::size_t(std::min<std::uint64_t>(to - next, buffer.size()));
            if (std::fread(buffer.data(), 1, n, file_) != n || std::fwrite(buffer.data(), 1, n, out) != n)
                return false;
            next += n;
        }
        return true;
    };
    bool ok = std::fflush(file_) == 0 && copy(0, 20) &&
              std::fwrite(movie.data(), 1, movie.size(), out) == movie.size() && copy(20, fileEnd);
    ok = closeDurably(out) && ok;
    if (!ok) {
        error = "fast start fallito su " + path_;
        discard();
        return false;
    }
    if (::rename(fastStart_.c_str(), path_.c_str()) != 0) {
        error = "fast start fallito su " + path_;
        discard();
        return false;
    }
    syncFolderOf(path_);
    fastStart_.clear();
    // The media file without its movie atom goes. Its name goes now; its
    // blocks are freed when its last descriptor closes, which for a large
    // movie takes the file system a while: a helper thread waits for that.
    ::unlink(temp_.c_str());
    temp_.clear();
    std::FILE* media = file_;
    file_ = nullptr;
    try {
        std::thread([media] { std::fclose(media); }).detach();
    } catch (const std::system_error&) {
        std::fclose(media);
    }
    return true;
}

bool MovWriter::closeAndPublish(std::string& error) {
    std::FILE* f = file_;
    file_ = nullptr;
    if (!closeDurably(f)) {
        error = "chiusura fallita: " + path_;
        discard();
        return false;
    }
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        error = "spostamento fallito su " + path_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    syncFolderOf(path_);
    temp_.clear();
    discard();
    return true;
}

}  // namespace cq::media
