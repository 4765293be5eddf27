#include "cq/media/movie_box.h"

#include <cmath>
#include <numbers>

#include "cq/media/environment.h"
#include "cq/media/mp4_file.h"
#include "dravkit/sys/shims.h"

namespace cq::media {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t be16(const Bytes& b, std::uint64_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }
std::uint32_t be32(const Bytes& b, std::uint64_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
std::uint64_t be64(const Bytes& b, std::uint64_t at) { return std::uint64_t(be32(b, at)) << 32 | be32(b, at + 4); }

std::uint64_t payloadSize(const Box& box) { return box.end - box.payloadStart; }
// Whether `count` bytes at `offset` into the payload lie inside the box.
bool holds(const Box& box, std::uint64_t offset, std::uint64_t count) {
    return offset <= payloadSize(box) && count <= payloadSize(box) - offset;
}

const Box* first(const std::vector<Box>& boxes, const char* type) {
    for (const Box& b : boxes)
        if (b.type == type) return &b;
    return nullptr;
}

std::vector<Box> children(const Bytes& bytes, const Box& box) { return listBoxes(bytes, box.payloadStart, box.end); }

// The handler type of a track's first `mdia`'s first `hdlr`; empty when
// there is none or it is too short.
std::string handlerType(const Bytes& bytes, const std::vector<Box>& trak, std::vector<Box>* mdiaChildren) {
    const Box* mdia = first(trak, "mdia");
    if (!mdia) return {};
    std::vector<Box> inner = children(bytes, *mdia);
    const Box* hdlr = first(inner, "hdlr");
    if (!hdlr || !holds(*hdlr, 8, 4)) return {};
    if (mdiaChildren) *mdiaChildren = std::move(inner);
    return std::string(reinterpret_cast<const char*>(bytes.data() + hdlr->payloadStart + 8), 4);
}

// The time scale of the track's `mdhd`; 0 when it cannot be read.
std::uint32_t mediaTimeScale(const Bytes& bytes, const std::vector<Box>& mdia) {
    const Box* mdhd = first(mdia, "mdhd");
    if (!mdhd || !holds(*mdhd, 0, 1)) return 0;
    const std::uint64_t at = bytes[mdhd->payloadStart] == 1 ? 20 : 12;
    return holds(*mdhd, at, 4) ? be32(bytes, mdhd->payloadStart + at) : 0;
}

// The media time of the first non-empty edit of the track's first edit
// list.
bool firstEditMediaTime(const Bytes& bytes, const std::vector<Box>& trak, std::int64_t& mediaTime) {
    const Box* edts = first(trak, "edts");
    if (!edts) return false;
    const std::vector<Box> lists = children(bytes, *edts);
    const Box* elst = first(lists, "elst");
    if (!elst || !holds(*elst, 0, 8)) return false;
    const bool wide = bytes[elst->payloadStart] == 1;
    const std::uint64_t entrySize = wide ? 20 : 12;
    const std::uint32_t count = be32(bytes, elst->payloadStart + 4);
    for (std::uint64_t i = 0; i < count && holds(*elst, 8 + i * entrySize, entrySize); ++i) {
        const std::uint64_t entry = elst->payloadStart + 8 + i * entrySize;
        const std::int64_t t = wide ? std::int64_t(be64(bytes, entry + 8)) : std::int32_t(be32(bytes, entry + 4));
        if (t >= 0) {
            mediaTime = t;
            return true;
        }
    }
    return false;
}

bool readableMovie(const std::string& path, std::initializer_list<const char*> extensions, Bytes& moov) {
    const std::string ext = extensionOf(path);
    for (const char* e : extensions)
        if (ext == e) return readMovieBox(path, moov);
    return false;
}

void readSampleEntry(const Bytes& bytes, const Box& stsd, ColourTags& tags) {
    if (!holds(stsd, 0, 94)) return;
    const std::vector<Box> entries = listBoxes(bytes, stsd.payloadStart + 8, stsd.end);
    if (entries.empty()) return;
    const Box& entry = entries.front();
    tags.codec = entry.type;
    if (!holds(entry, 0, 78)) return;
    tags.depth = be16(bytes, entry.payloadStart + 74);
    tags.bitDepth = proResBitDepth(tags.codec);
    for (const Box& box : listBoxes(bytes, entry.payloadStart + 78, entry.end)) {
        const std::uint64_t p = box.payloadStart;
        if (box.type == "colr" && holds(box, 0, 10)) {
            const std::string kind(reinterpret_cast<const char*>(bytes.data() + p), 4);
            if (kind != "nclx" && kind != "nclc") continue;  // ICC profiles
            tags.hasColr = true;
            tags.primaries = be16(bytes, p + 4);
            tags.transfer = be16(bytes, p + 6);
            tags.matrix = be16(bytes, p + 8);
            if (kind == "nclx" && holds(box, 10, 1)) tags.fullRange = (bytes[p + 10] & 0x80) != 0;
        } else if (box.type == "hvcC" && holds(box, 0, 23)) {
            tags.bitDepth = 8 + (bytes[p + 17] & 7);
        } else if (box.type == "avcC" && holds(box, 0, 4)) {
            const int profile = bytes[p + 1];
            tags.bitDepth = profile == 110 || profile == 122 || profile == 244 ? 10 : 8;
        } else if (box.type == "av1C" && holds(box, 0, 4)) {
            const std::uint8_t flags = bytes[p + 2];
            tags.bitDepth = (flags & 0x40) ? ((flags & 0x20) ? 12 : 10) : 8;
        }
    }
}

}  // namespace

bool readMovieBox(const std::string& path, std::vector<std::uint8_t>& payload) {
    payload.clear();
    detail::ReadOnlyFile file(path);
    dravkit::FileStatus status;
    if (!file.isOpen() || dravkit::fileStatusOf(file.fd(), &status) != 0 || status.size < 0) return false;
    detail::MovieBoxPlace place;
    if (!detail::findMovieBox(file.fd(), std::uint64_t(status.size), 0, false, place)) return false;
    if (place.payloadSize < 1 || place.payloadSize > kMovieBoxLimit) return false;
    return detail::readExactly(file.fd(), place.payloadOffset, place.payloadSize, payload);
}

bool readMovieBox(std::vector<std::uint8_t>& payload, const std::string& path) { return readMovieBox(path, payload); }

std::vector<Box> listBoxes(const std::vector<std::uint8_t>& bytes, std::uint64_t begin, std::uint64_t limit) {
    std::vector<Box> out;
    // A range past the bytes is cut to them: nothing is read beyond.
    if (limit > bytes.size()) limit = bytes.size();
    std::uint64_t a = begin;
    while (a <= limit && limit - a >= 8) {
        std::uint64_t size = be32(bytes, a);
        std::uint64_t header = 8;
        if (size == 1) {
            if (limit - a < 16) break;
            size = be64(bytes, a + 8);
            header = 16;
        } else if (size == 0) {
            size = limit - a;
        }
        if (size < header || size > limit - a) break;
        out.push_back({std::string(reinterpret_cast<const char*>(bytes.data() + a + 4), 4), a + header, a + size});
        a += size;
    }
    return out;
}

bool readColourTags(const std::string& path, ColourTags& tags) {
    tags = ColourTags();
    Bytes moov;
    if (!readableMovie(path, {"mov", "mp4", "m4v", "qt", "3gp"}, moov)) return false;
    for (const Box& trakBox : listBoxes(moov, 0, moov.size())) {
        if (trakBox.type != "trak") continue;
        const std::vector<Box> trak = children(moov, trakBox);
        const Box* tkhd = first(trak, "tkhd");
        std::vector<Box> mdia;
        if (!tkhd || handlerType(moov, trak, &mdia) != "vide") continue;

        if (holds(*tkhd, 0, 1)) {
            const std::uint64_t m = moov[tkhd->payloadStart] == 1 ? 52 : 40;
            if (holds(*tkhd, m, 36)) {
                const double a = std::int32_t(be32(moov, tkhd->payloadStart + m)) / 65536.0;
                const double b = std::int32_t(be32(moov, tkhd->payloadStart + m + 4)) / 65536.0;
                const long turns = std::lround(std::atan2(b, a) * 2.0 / std::numbers::pi);
                tags.quarterTurns = int(((turns % 4) + 4) % 4);
            }
        }
        tags.timeScale = int(mediaTimeScale(moov, mdia));
        std::int64_t mediaTime = 0;
        if (tags.timeScale >= 1 && firstEditMediaTime(moov, trak, mediaTime))
            tags.startSeconds = double(mediaTime) / tags.timeScale;

        tags.videoFound = true;
        const Box* minf = first(mdia, "minf");
        if (!minf) return true;
        const std::vector<Box> minfChildren = children(moov, *minf);
        const Box* stbl = first(minfChildren, "stbl");
        if (!stbl) return true;
        const std::vector<Box> stblChildren = children(moov, *stbl);
        if (const Box* stsd = first(stblChildren, "stsd")) readSampleEntry(moov, *stsd, tags);
        return true;
    }
    return false;
}

bool soundTrackStart(const std::string& path, int n, std::int64_t& mediaTime, int& timeScale) {
    mediaTime = 0;
    timeScale = 0;
    Bytes moov;
    if (!readableMovie(path, {"mov", "mp4", "m4v", "m4a", "qt", "3gp"}, moov)) return false;
    int index = 0;
    for (const Box& trakBox : listBoxes(moov, 0, moov.size())) {
        if (trakBox.type != "trak") continue;
        const std::vector<Box> trak = children(moov, trakBox);
        std::vector<Box> mdia;
        if (handlerType(moov, trak, &mdia) != "soun") continue;
        if (index++ != n) continue;
        timeScale = int(mediaTimeScale(moov, mdia));
        if (timeScale <= 0) return false;
        std::int64_t t = 0;
        if (!firstEditMediaTime(moov, trak, t)) return false;
        mediaTime = t;
        return t > 0;
    }
    return false;
}

int proResBitDepth(const std::string& code) {
    if (code == "apco" || code == "apcs" || code == "apcn" || code == "apch") return 10;
    if (code == "ap4h" || code == "ap4x") return 12;
    return 0;
}

std::string matrixName(int code) {
    switch (code) {
    case 1: return "ITU_R_709_2";
    case 5:
    case 6: return "ITU_R_601_4";
    case 7: return "SMPTE_240M_1995";
    case 9:
    case 10: return "ITU_R_2020";
    default: return {};
    }
}

std::string primariesName(int code) {
    switch (code) {
    case 1: return "ITU_R_709_2";
    case 5:
    case 22: return "EBU_3213";
    case 6:
    case 7: return "SMPTE_C";
    case 9: return "ITU_R_2020";
    case 11: return "DCI_P3";
    case 12: return "P3_D65";
    default: return {};
    }
}

std::string transferName(int code) {
    switch (code) {
    case 1:
    case 6: return "ITU_R_709_2";
    case 4: return "UseGamma";
    case 7: return "SMPTE_240M_1995";
    case 8: return "Linear";
    case 13: return "IEC_sRGB";
    case 14:
    case 15: return "ITU_R_2020";
    case 16: return "SMPTE_ST_2084_PQ";
    case 17: return "SMPTE_ST_428_1";
    case 18: return "ITU_R_2100_HLG";
    default: return {};
    }
}

}  // namespace cq::media
