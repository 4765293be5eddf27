#include "cq/media/mov_reader.h"

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

namespace cq::media {

namespace {

constexpr int kMaxDepth = 32;

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint64_t be64(const std::uint8_t* p) { return std::uint64_t(be32(p)) << 32 | be32(p + 4); }
std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | p[1]; }

bool is(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

std::int64_t fileLength(std::FILE* file) {
    struct stat st;
    if (::fstat(::fileno(file), &st) != 0) return -1;
    return std::int64_t(st.st_size);
}

// Entries of `width` bytes from offset 8 of a table payload: as many as the
// count says and the payload holds.
std::size_t entriesIn(const std::uint8_t* p, std::size_t size, std::size_t width) {
    return std::min<std::size_t>(be32(p + 4), (size - 8) / width);
}

void readTable(const std::uint8_t* type, const std::uint8_t* p, std::size_t size, MovTrackInfo& t) {
    if (is(type, "hdlr")) {
        if (size >= 12 && is(p + 8, "vide")) t.isVideo = true;
    } else if (is(type, "mdhd")) {
        if (size >= 24) t.timeScale = be32(p + (p[0] == 1 ? 20 : 12));
    } else if (is(type, "stsd")) {
        if (size >= 44) {
            t.codec.assign(reinterpret_cast<const char*>(p + 12), 4);
            t.width = be16(p + 40);
            t.height = be16(p + 42);
        }
    } else if (is(type, "stsz")) {
        if (size >= 12) {
            t.sampleSize = be32(p + 4);
            t.sampleCount = be32(p + 8);
            t.sizeTable = nullptr;
            t.sizeCount = 0;
            if (t.sampleSize == 0 && (size - 12) / 4 >= t.sampleCount) {
                t.sizeTable = p + 12;
                t.sizeCount = t.sampleCount;
            }
        }
    } else if (is(type, "stsc")) {
        if (size >= 8) {
            std::size_t n = entriesIn(p, size, 12);
            t.chunkRuns.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t* e = p + 8 + 12 * i;
                t.chunkRuns[i] = {be32(e), be32(e + 4), be32(e + 8)};
            }
        }
    } else if (is(type, "stco") || is(type, "co64")) {
        if (size >= 8) {
            t.wideOffsets = is(type, "co64");
            t.offsetTable = p + 8;
            t.offsetCount = entriesIn(p, size, t.wideOffsets ? 8 : 4);
        }
    } else if (is(type, "stts")) {
        if (size >= 8) {
            std::size_t n = entriesIn(p, size, 8);
            t.timeRuns.resize(n);
            for (std::size_t i = 0; i < n; ++i) t.timeRuns[i] = {be32(p + 8 + 8 * i), be32(p + 12 + 8 * i)};
        }
    }
}

}  // namespace

std::uint32_t MovTrackInfo::sampleSizeAt(std::size_t i) const { return be32(sizeTable + 4 * i); }

std::uint64_t MovTrackInfo::chunkOffset(std::size_t i) const {
    return wideOffsets ? be64(offsetTable + 8 * i) : be32(offsetTable + 4 * i);
}

bool findMovieAtom(std::FILE* file, std::vector<std::uint8_t>& payload) {
    const std::int64_t length = fileLength(file);
    if (length < 0) return false;
    std::uint64_t offset = 0;
    for (;;) {
        std::uint8_t h[16];
        if (::fseeko(file, off_t(offset), SEEK_SET) != 0 || std::fread(h, 1, 8, file) != 8) return false;
        std::uint64_t size = be32(h);
        std::uint64_t header = 8;
        if (size == 1) {
            if (std::fread(h + 8, 1, 8, file) != 8) return false;
            size = be64(h + 8);
            header = 16;
        }
        // A size of 0 (to the end of the file) leaves nothing after it, and
        // a size past the end cannot be walked either.
        if (size < header || size > std::uint64_t(length) - offset) return false;
        if (!is(h + 4, "moov")) {
            offset += size;
            continue;
        }
        payload.resize(std::size_t(size - header));
        return std::fread(payload.data(), 1, payload.size(), file) == payload.size();
    }
}

void parseMovAtoms(const std::uint8_t* begin, const std::uint8_t* end, MovTrackInfo& current,
                   std::vector<MovTrackInfo>& videoTracks, int depth) {
    if (depth >= kMaxDepth) return;
    const std::uint8_t* p = begin;
    while (end - p >= 8) {
        const std::size_t left = std::size_t(end - p);
        std::uint64_t size = be32(p);
        std::size_t header = 8;
        if (size == 1 && left >= 16) {
            size = be64(p + 8);
            header = 16;
        } else if (size == 0) {
            size = left;
        }
        if (size < header || size > left) return;
        const std::uint8_t* type = p + 4;
        const std::uint8_t* payload = p + header;
        const std::uint8_t* next = p + size;
        if (is(type, "trak")) {
            MovTrackInfo track;
            parseMovAtoms(payload, next, track, videoTracks, depth + 1);
            if (track.isVideo) videoTracks.push_back(std::move(track));
        } else if (is(type, "mdia") || is(type, "minf") || is(type, "stbl") || is(type, "moov")) {
            parseMovAtoms(payload, next, current, videoTracks, depth + 1);
        } else {
            readTable(type, payload, std::size_t(next - payload), current);
        }
        p = next;
    }
}

bool readMovIndex(const std::string& path, MovIndex& index, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "non si apre: " + path;
        return false;
    }
    std::vector<std::uint8_t> movie;
    const bool found = findMovieAtom(file, movie);
    const std::int64_t length = fileLength(file);
    std::fclose(file);
    if (!found || length < 0) {
        error = "moov non trovato";
        return false;
    }
    std::vector<MovTrackInfo> tracks;
    MovTrackInfo top;
    parseMovAtoms(movie.data(), movie.data() + movie.size(), top, tracks);
    if (tracks.empty()) {
        error = "nessuna traccia video";
        return false;
    }
    const MovTrackInfo& t = tracks.front();
    index.codec = t.codec;
    index.width = t.width;
    index.height = t.height;
    index.timeScale = t.timeScale;
    index.offsets.clear();
    index.sizes.clear();
    index.times.clear();

    const std::uint64_t frames = t.sampleSize != 0 ? t.sampleCount : t.sizeCount;
    const std::uint64_t fileEnd = std::uint64_t(length);
    const std::uint64_t chunks = t.offsetCount;
    // Room for the frames the tables list one by one, never for a count
    // the tables merely claim.
    const std::size_t room = std::size_t(std::min<std::uint64_t>(frames, t.sampleSize != 0 ? chunks : frames));
    index.offsets.reserve(room);
    index.sizes.reserve(room);
    index.times.reserve(room);
    // Only frames that lie inside the file are indexed, and no more of them
    // than the file has bytes for: a few bytes of tables must not describe
    // billions of frames.
    std::uint64_t bytes = 0;
    std::size_t nextSize = 0;
    bool full = false;
    for (std::size_t k = 0; k < t.chunkRuns.size() && !full; ++k) {
        const MovTrackInfo::ChunkRun& run = t.chunkRuns[k];
        if (run.samplesPerChunk == 0) continue;  // its chunks hold nothing
        const std::uint64_t last =
            k + 1 < t.chunkRuns.size() ? std::uint64_t(t.chunkRuns[k + 1].firstChunk) : chunks + 1;
        for (std::uint64_t c = std::max<std::uint64_t>(run.firstChunk, 1); c < last && c <= chunks && !full; ++c) {
            std::uint64_t offset = t.chunkOffset(c - 1);
            for (std::uint32_t s = 0; s < run.samplesPerChunk; ++s) {
                if (index.offsets.size() >= frames) {
                    full = true;
                    break;
                }
                const std::uint64_t size = t.sampleSize != 0 ? t.sampleSize : t.sampleSizeAt(nextSize);
                if (offset > fileEnd || size > fileEnd - offset || size > fileEnd - bytes) {
                    full = true;
                    break;
                }
                ++nextSize;
                index.offsets.push_back(offset);
                index.sizes.push_back(std::uint32_t(size));
                offset += size;
                bytes += size;
            }
        }
    }

    std::uint64_t time = 0;
    for (const MovTrackInfo::TimeRun& run : t.timeRuns) {
        for (std::uint32_t i = 0; i < run.count && index.times.size() < index.offsets.size(); ++i) {
            index.times.push_back(time);
            time += run.delta;
        }
        if (index.times.size() == index.offsets.size()) break;
    }
    index.times.resize(index.offsets.size(), time);

    if (index.offsets.empty()) {
        error = "tabella dei campioni vuota";
        return false;
    }
    return true;
}

}  // namespace cq::media
