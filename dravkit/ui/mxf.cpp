#include "dravkit/ui/mxf.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>

#include "dravkit/log.h"
#include "dravkit/sys/shims.h"
#include "dravkit/ui/mxf_sets.h"
#include "dravkit/ui/still_names.h"

namespace dravkit::ui {
namespace mxf {

bool readKlvHeader(int fd, std::int64_t fileSize, std::int64_t offset, KlvHeader& header) {
    if (offset < 0 || offset >= fileSize) return false;
    std::uint8_t b[25];
    const std::int64_t want = std::min<std::int64_t>(25, fileSize - offset);
    const std::int64_t got = readAt(fd, b, std::uint64_t(want), offset);
    if (got < 17) return false;
    std::memcpy(header.key, b, 16);
    std::int64_t length = 0;
    std::int64_t used = 1;
    if (b[16] < 0x80) {
        length = b[16];
    } else {
        const int n = b[16] & 0x7F;
        if (n == 0 || n > 8 || 17 + n > got) return false;
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | b[17 + i];
        if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return false;
        length = std::int64_t(v);
        used += n;
    }
    header.offset = offset;
    header.valueOffset = offset + 16 + used;
    header.length = length;
    return length >= 0 && header.valueOffset <= fileSize && length <= fileSize - header.valueOffset;
}

LocalSet parseLocalSet(const std::uint8_t* bytes, std::size_t length) {
    LocalSet set;
    std::size_t at = 0;
    while (length - at >= 4) {
        const std::uint16_t tag = std::uint16_t(bytes[at] << 8 | bytes[at + 1]);
        const std::size_t n = std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        at += 4;
        if (n > length - at) break;
        set[tag].assign(bytes + at, bytes + at + n);
        at += n;
    }
    return set;
}

std::int64_t localSetInteger(const LocalSet& set, std::uint16_t tag, std::int64_t fallback) {
    auto it = set.find(tag);
    if (it == set.end() || it->second.empty() || it->second.size() > 8) return fallback;
    std::uint64_t v = 0;
    for (std::uint8_t b : it->second) v = v << 8 | b;
    return std::int64_t(v);
}

bool readRational(const LocalSet& set, std::uint16_t tag, std::int32_t& num, std::int32_t& den) {
    auto it = set.find(tag);
    if (it == set.end() || it->second.size() != 8) return false;
    const auto& v = it->second;
    num = std::int32_t(std::uint32_t(v[0]) << 24 | std::uint32_t(v[1]) << 16 | std::uint32_t(v[2]) << 8 | v[3]);
    den = std::int32_t(std::uint32_t(v[4]) << 24 | std::uint32_t(v[5]) << 16 | std::uint32_t(v[6]) << 8 | v[7]);
    return num > 0 && den > 0;
}

std::string hexLower(const std::uint8_t* bytes, std::size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string localSetUlHex(const LocalSet& set, std::uint16_t tag) {
    auto it = set.find(tag);
    if (it == set.end() || it->second.size() != 16) return {};
    return hexLower(it->second.data(), 16);
}

std::vector<std::string> strongRefArray(const LocalSet& set, std::uint16_t tag) {
    std::vector<std::string> out;
    auto it = set.find(tag);
    if (it == set.end() || it->second.size() < 8) return out;
    const auto& v = it->second;
    const std::uint32_t count = std::uint32_t(v[0]) << 24 | std::uint32_t(v[1]) << 16 | std::uint32_t(v[2]) << 8 | v[3];
    const std::uint32_t size = std::uint32_t(v[4]) << 24 | std::uint32_t(v[5]) << 16 | std::uint32_t(v[6]) << 8 | v[7];
    if (size != 16) return out;
    for (std::size_t i = 0; i < count && 8 + (i + 1) * 16 <= v.size(); ++i) out.push_back(hexLower(v.data() + 8 + i * 16, 16));
    return out;
}

}  // namespace mxf

namespace {

using namespace mxf;

constexpr std::int64_t kSetLimit = 1 << 20;
constexpr std::int64_t kIndexLimit = 64 << 20;
constexpr std::size_t kFirstBlock = 65552;

constexpr std::uint8_t kPrefix[4] = {0x06, 0x0e, 0x2b, 0x34};
constexpr std::uint8_t kPartition[9] = {0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01, 0x01};
constexpr std::uint8_t kIndexSegment[12] = {0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
constexpr std::uint8_t kMetadataSet[10] = {0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x01, 0x01, 0x01, 0x01};
constexpr std::uint8_t kArriDescriptor[12] = {0x02, 0x53, 0x01, 0x0d, 0x0f, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00};
constexpr std::uint8_t kArriEssence[8] = {0x01, 0x02, 0x01, 0x0d, 0x0f, 0x01, 0x03, 0x01};

// Tags of SMPTE ST 377-1's fixed local sets.
constexpr std::uint16_t kSampleRate = 0x3001, kContainerDuration = 0x3002, kCoding = 0x3201,
                        kStoredHeight = 0x3202, kStoredWidth = 0x3203, kDisplayHeight = 0x3208,
                        kDisplayWidth = 0x3209, kFrameLayout = 0x320C, kTransfer = 0x3210, kPrimaries = 0x3219,
                        kComponentDepth = 0x3301, kQuantizationBits = 0x3D01, kAudioRate = 0x3D03,
                        kChannelCount = 0x3D07, kBlockAlign = 0x3D0A, kEditUnitByteCount = 0x3F05,
                        kIndexEntries = 0x3F0A, kIndexStart = 0x3F0C, kIndexDuration = 0x3F0D;

bool keyIs(const KlvHeader& h, const std::uint8_t* pattern, std::size_t n) { return std::memcmp(h.key + 4, pattern, n) == 0; }

int partitionKind(const KlvHeader& h) {
    if (!keyIs(h, kPartition, 9)) return 0;
    const int k = h.key[13];
    return k >= 2 && k <= 4 ? k : 0;
}
bool isRandomIndexPack(const KlvHeader& h) { return keyIs(h, kPartition, 9) && h.key[13] == 0x11 && h.key[14] == 0x01; }
bool isIndexSegment(const KlvHeader& h) { return keyIs(h, kIndexSegment, 12); }

// The essence element's item type: 0 when the key is not one, 0xA0 for ARRIRAW.
int essenceType(const KlvHeader& h) {
    const std::uint8_t* k = h.key;
    if (keyIs(h, kArriEssence, 8)) return 0xA0;
    if (k[4] == 0x01 && k[5] == 0x02 && k[6] == 0x01 && k[8] == 0x0d && k[9] == 0x01 && k[10] == 0x03 && k[11] == 0x01)
        return k[12];
    return 0;
}
bool isPicture(int t) { return t == 0x05 || t == 0x15 || t == 0xA0; }
bool isSound(int t) { return t == 0x06 || t == 0x16; }

bool readValue(int fd, const KlvHeader& h, std::vector<std::uint8_t>& out) {
    out.resize(std::size_t(h.length));
    return readAt(fd, out.data(), std::uint64_t(h.length), h.valueOffset) == h.length;
}

std::uint64_t be(const std::uint8_t* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

struct Descriptor {
    LocalSet set;
    bool arri = false;
};

// Index durations added once per start position, the total kept within the
// file's size: no file holds more frames than bytes.
struct IndexTotal {
    std::set<std::int64_t> starts;
    std::int64_t total = 0;
    bool any = false;
    void add(std::int64_t start, std::int64_t duration, std::int64_t limit) {
        if (duration < 1 || !starts.insert(start).second) return;
        total = std::min(limit, total + std::min(duration, limit));
        any = true;
    }
};

struct Walk {
    int fd = -1;
    std::int64_t size = 0;
    std::int64_t runIn = 0;
    std::int64_t footer = 0;  // 0: none stated
    bool body = false;
    std::vector<Descriptor> pictures, sounds;
    MxfPackageSets headerSets, footerSets;
    IndexTotal index;
};

void readIndexSegment(Walk& w, const KlvHeader& h, MxfRecord& r, bool full, IndexTotal& total) {
    std::vector<std::uint8_t> value;
    if (h.length >= kIndexLimit || !readValue(w.fd, h, value)) return;
    const LocalSet set = parseLocalSet(value.data(), value.size());
    const std::int64_t start = localSetInteger(set, kIndexStart, 0);
    total.add(start, localSetInteger(set, kIndexDuration, 0), w.size);
    if (!full) return;
    if (r.editUnitByteCount <= 0) r.editUnitByteCount = std::max<std::int64_t>(0, localSetInteger(set, kEditUnitByteCount, 0));
    auto it = set.find(kIndexEntries);
    if (it == set.end() || it->second.size() < 8) return;
    const auto& a = it->second;
    const std::uint64_t count = be(a.data(), 4), length = be(a.data() + 4, 4);
    if (length < 11) return;
    for (std::uint64_t i = 0; i < count && 8 + (i + 1) * length <= a.size(); ++i) {
        const std::uint8_t* e = a.data() + 8 + i * length;
        if (start > std::numeric_limits<std::int64_t>::max() - std::int64_t(i)) break;
        r.temporalOffsets[start + std::int64_t(i)] = std::int8_t(e[0]);
        r.streamOffsets[start + std::int64_t(i)] = std::int64_t(be(e + 3, 8) & 0x7FFFFFFFFFFFFFFFull);
    }
}

void readHeaderPack(Walk& w, const KlvHeader& h, MxfRecord& r) {
    if (h.length < 80) return;
    std::uint8_t v[96] = {};
    const std::int64_t want = std::min<std::int64_t>(96, h.length);
    if (readAt(w.fd, v, std::uint64_t(want), h.valueOffset) != want) return;
    const std::uint64_t footer = be(v + 24, 8);
    if (footer > 0 && footer < std::uint64_t(std::numeric_limits<std::int64_t>::max() - w.runIn))
        w.footer = std::int64_t(footer) + w.runIn;
    const int op = v[76], kind = v[77];
    if (op == 0x10) r.info.operationalPattern = "OPAtom";
    else if (op >= 1 && op <= 3 && kind >= 1 && kind <= 3)
        r.info.operationalPattern = "OP" + std::string(1, char('0' + op)) + std::string(1, char('a' + kind - 1));
}

void readMetadataSet(Walk& w, const KlvHeader& h, MxfPackageSets& sets, bool keepDescriptors) {
    const bool arri = keyIs(h, kArriDescriptor, 12);
    if (!arri && !(keyIs(h, kMetadataSet, 10) && h.key[15] == 0)) return;
    const int kind = h.key[14];
    const bool picture = arri || kind == 0x27 || kind == 0x28 || kind == 0x29 || kind == 0x51;
    const bool sound = !arri && (kind == 0x42 || kind == 0x47 || kind == 0x48);
    const bool structural = !arri && (kind == 0x0F || kind == 0x36 || kind == 0x3B || kind == 0x11 || kind == 0x14 || kind == 0x37);
    if (!picture && !sound && !structural) return;
    std::vector<std::uint8_t> value;
    if (!readValue(w.fd, h, value)) return;
    LocalSet set = parseLocalSet(value.data(), value.size());
    if (structural) storeStructuralSet(kind, set, sets);
    else if (!keepDescriptors) return;
    else if (picture) w.pictures.push_back({std::move(set), arri});
    else w.sounds.push_back({std::move(set), false});
}

// The footer partition: its index, its descriptors' durations, its structural sets.
void walkFooter(Walk& w, std::int64_t footer, std::int64_t& duration, IndexTotal& total, MxfRecord& r) {
    KlvHeader h;
    for (std::int64_t at = footer; readKlvHeader(w.fd, w.size, at, h); at = h.valueOffset + h.length) {
        if (isIndexSegment(h)) {
            readIndexSegment(w, h, r, false, total);
        } else if (keyIs(h, kMetadataSet, 10) && h.key[15] == 0 && h.length < kSetLimit) {
            const int kind = h.key[14];
            if (kind == 0x27 || kind == 0x28 || kind == 0x29 || kind == 0x51) {
                std::vector<std::uint8_t> value;
                if (readValue(w.fd, h, value))
                    duration = std::max(duration, localSetInteger(parseLocalSet(value.data(), value.size()), kContainerDuration, 0));
            } else {
                readMetadataSet(w, h, w.footerSets, false);
            }
        } else if (keyIs(h, kArriDescriptor, 12) && h.length < kSetLimit) {
            std::vector<std::uint8_t> value;
            if (readValue(w.fd, h, value))
                duration = std::max(duration, localSetInteger(parseLocalSet(value.data(), value.size()), kContainerDuration, 0));
        }
    }
}

// The footer from the random index pack at the file's end, when the header does not say.
std::int64_t footerFromRip(Walk& w) {
    if (w.size < 33) return 0;
    std::uint8_t tail[4];
    if (readAt(w.fd, tail, 4, w.size - 4) != 4) return 0;
    const std::int64_t length = std::int64_t(be(tail, 4));
    if (length < 21 || length >= w.size) return 0;
    KlvHeader h;
    if (!readKlvHeader(w.fd, w.size, w.size - length, h) || !isRandomIndexPack(h) || h.length < 16 || h.length >= kSetLimit)
        return 0;
    std::vector<std::uint8_t> v;
    if (!readValue(w.fd, h, v)) return 0;
    std::int64_t found = 0;
    for (std::size_t at = 0; at + 12 <= v.size() - 4; at += 12) {
        const std::uint64_t offset = be(v.data() + at + 4, 8);
        if (offset >= std::uint64_t(w.size)) continue;
        KlvHeader p;
        if (readKlvHeader(w.fd, w.size, std::int64_t(offset) + w.runIn, p) && partitionKind(p) == 4) found = p.offset;
    }
    return found;
}

struct CodingLabel {
    const char* name;
    std::uint8_t bytes[5];
    int byte13;  // -1 any; -2 0x00..0x0F
};

std::string mxfCodingName(const std::vector<std::uint8_t>& l) {
    if (l.size() != 16 || std::memcmp(l.data(), kPrefix, 4) != 0) return {};
    static const CodingLabel labels[] = {
        {"H.264 Intra (AVC-Intra / XAVC Intra)", {4, 1, 2, 2, 1}, 0x32},
        {"H.264 (AVC Long GOP)", {4, 1, 2, 2, 1}, 0x31},
        {"MPEG-2 4:2:2 SD (IMX / D-10)", {4, 1, 2, 2, 1}, 0x02},
        {"MPEG-2 4:2:2 HD (XDCAM HD422 / XF)", {4, 1, 2, 2, 1}, 0x04},
        {"MPEG-2", {4, 1, 2, 2, 1}, -2},
        {"MPEG-4 Part 2 (a disc's proxy)", {4, 1, 2, 2, 1}, 0x20},
        {"DNxHD / DNxHR (VC-3)", {4, 1, 2, 2, 0x71}, -1},
        {"DV / DVCPRO HD", {4, 1, 2, 2, 2}, -1},
    };
    for (const CodingLabel& c : labels) {
        if (std::memcmp(l.data() + 8, c.bytes, 5) != 0) continue;
        if (c.byte13 == -1 || c.byte13 == l[13] || (c.byte13 == -2 && l[13] <= 0x0F)) return c.name;
    }
    return {};
}

bool proResFromLabel(const std::vector<std::uint8_t>& l, std::string& code, std::string& name) {
    static const std::uint8_t head[7] = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01};
    static const std::uint8_t mid[6] = {0x04, 0x01, 0x02, 0x02, 0x03, 0x06};
    if (l.size() != 16 || std::memcmp(l.data(), head, 7) != 0 || std::memcmp(l.data() + 8, mid, 6) != 0) return false;
    static const char* codes[] = {"apco", "apcs", "apcn", "apch", "ap4h", "ap4x"};
    static const char* names[] = {"ProRes 422 Proxy", "ProRes 422 LT", "ProRes 422", "ProRes 422 HQ", "ProRes 4444", "ProRes 4444 XQ"};
    const int b = l[14];
    if (b < 1 || b > 6) return true;
    code = codes[b - 1];
    name = names[b - 1];
    return true;
}

void mxfColourNames(MxfInfo& info, const std::vector<std::uint8_t>& transfer, const std::vector<std::uint8_t>& primaries) {
    auto tail = [](const std::vector<std::uint8_t>& l) { return l.size() == 16 ? hexLower(l.data() + 8, 8) : std::string(); };
    const std::string t = tail(transfer), p = tail(primaries);
    if (t == "0e17010204020000") info.logCurve = "logc4";
    if (t == "0e17040103010201") info.logCurve = "logc3";
    if (p == "0e17010203020000") info.gamut = "awg4";
    if (p == "0e17040103010301") info.gamut = "awg3";
    if (t == "0401010101020000") info.transfer = "ITU_R_709_2";
    if (t == "04010101010b0000") info.transfer = "ITU_R_2100_HLG";
    if (t == "04010101010a0000") info.transfer = "SMPTE_ST_2084_PQ";
}

// One clip-wrapped element cut into frames where the index says.
bool cutClipWrappedFrames(int fd, MxfRecord& r, std::int64_t count, bool proRes, bool nal, std::string& message) {
    const MxfExtent element = r.pictureFrames.front();
    std::vector<std::int64_t> offsets;
    // No element holds more frames than bytes: a larger count is not believed.
    if (count <= element.second) {
        if (r.editUnitByteCount <= 0) {
            for (const auto& [position, offset] : r.streamOffsets) {
                if (std::int64_t(offsets.size()) >= count) break;
                offsets.push_back(offset);
            }
        } else if (r.editUnitByteCount <= element.second / std::max<std::int64_t>(count - 1, 1)) {
            for (std::int64_t i = 0; i < count; ++i) offsets.push_back(i * r.editUnitByteCount);
        }
    }
    if (std::int64_t(offsets.size()) < count || offsets.size() < 2) {
        message = formatString("its index gives %zu frame offset(s) of %lld: not read", offsets.size(), static_cast<long long>(count));
        return false;
    }
    for (const std::int64_t base : {offsets.front(), std::int64_t(0)}) {
        bool fits = offsets.front() >= base && offsets.back() - base < element.second;
        for (std::size_t i = 1; fits && i < offsets.size(); ++i) fits = offsets[i] > offsets[i - 1];
        if (!fits) continue;
        std::uint8_t head[8];
        if (readAt(fd, head, 8, element.first + offsets.front() - base) != 8) continue;
        if (proRes && std::memcmp(head + 4, "icpf", 4) != 0) continue;
        if (nal && !(head[0] == 0 && head[1] == 0 && (head[2] == 1 || (head[2] == 0 && head[3] == 1)))) continue;
        std::vector<MxfExtent> frames;
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const std::int64_t end = i + 1 < offsets.size() ? offsets[i + 1] - base : element.second;
            frames.emplace_back(element.first + offsets[i] - base, end - (offsets[i] - base));
        }
        r.pictureFrames = std::move(frames);
        message = formatString("%lld frames cut where its index says (%s, from %s)", static_cast<long long>(count),
                               r.editUnitByteCount > 0 ? "EditUnitByteCount" : "StreamOffsets",
                               base != 0 ? "its first offset" : "the element's start");
        return true;
    }
    message = "its index's frame offsets do not land on frames: not read";
    return false;
}

}  // namespace

bool readMxf(const std::string& path, MxfRecord& r, int mode, const std::function<void(double)>& progress) {
    const bool full = mode == MxfFullRead;
    MxfInfo& info = r.info;
    Walk w;
    w.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    FileStatus st;
    if (w.fd < 0 || fileStatusOf(w.fd, &st) != 0) {
        if (w.fd >= 0) ::close(w.fd);
        info.error = "cannot open it";
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{w.fd};
    w.size = st.size;
    std::vector<std::uint8_t> first(std::size_t(std::min<std::int64_t>(std::max<std::int64_t>(w.size, 0), kFirstBlock)));
    if (first.empty() || readAt(w.fd, first.data(), first.size(), 0) != std::int64_t(first.size())) {
        info.error = "cannot read it";
        return false;
    }
    static const std::uint8_t headerKey[14] = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01, 0x01, 0x02};
    auto found = std::search(first.begin(), first.end(), std::begin(headerKey), std::end(headerKey));
    if (found == first.end()) {
        info.error = "no MXF header partition";
        return false;
    }
    w.runIn = found - first.begin();

    KlvHeader h;
    std::int64_t packets = 0;
    bool inFooter = false;
    for (std::int64_t at = w.runIn; readKlvHeader(w.fd, w.size, at, h); at = h.valueOffset + h.length) {
        if (progress && ++packets % 256 == 0) progress(double(h.offset) / double(std::max<std::int64_t>(w.size, 1)));
        if (const int kind = partitionKind(h)) {
            if (kind == 2 && !w.body) readHeaderPack(w, h, r);
            if (kind >= 3) w.body = true;
            if (kind == 4) inFooter = true;
            if (!full && w.body) break;
            continue;
        }
        if (isIndexSegment(h)) {
            readIndexSegment(w, h, r, full, w.index);
            continue;
        }
        const bool metadata = h.key[4] == 0x02 && h.key[5] == 0x53;
        if (metadata && !w.body && h.length < kSetLimit) {
            readMetadataSet(w, h, w.headerSets, true);
            continue;
        }
        // The footer's own copy of the structural metadata, which may be newer.
        if (metadata && inFooter && h.length < kSetLimit) {
            readMetadataSet(w, h, w.footerSets, false);
            continue;
        }
        const int type = essenceType(h);
        if (!type) continue;
        w.body = true;
        const std::int32_t id = std::int32_t(h.key[13]) << 16 | std::int32_t(h.key[14]) << 8 | h.key[15];
        if (!full) {
            if (type == 0x05 || type == 0x15) {
                r.pictureElement = id;
                r.pictureFrames.emplace_back(h.valueOffset, h.length);
            }
            break;
        }
        if (isPicture(type)) {
            if (r.pictureElement < 0) r.pictureElement = id;
            if (id == r.pictureElement) r.pictureFrames.emplace_back(h.valueOffset, h.length);
        } else if (isSound(type)) {
            r.soundElements[h.key[15]].emplace_back(h.valueOffset, h.length);
        }
    }
    if (progress) progress(1.0);

    if (w.pictures.empty()) {
        info.error = "no picture descriptor";
        return false;
    }
    const Descriptor& pd = w.pictures.front();
    const LocalSet& p = pd.set;
    readRational(p, kSampleRate, info.rateNum, info.rateDen);
    if (info.rateNum <= 0 || info.rateDen <= 0) info.rateNum = 0, info.rateDen = 1;
    auto dimension = [&](std::uint16_t display, std::uint16_t stored) {
        const std::int64_t v = localSetInteger(p, display, localSetInteger(p, stored, 0));
        return std::int32_t(std::clamp<std::int64_t>(v, 0, 1 << 20));
    };
    info.width = dimension(kDisplayWidth, kStoredWidth);
    info.height = dimension(kDisplayHeight, kStoredHeight);
    if (localSetInteger(p, kFrameLayout, 0) == 1) info.height *= 2;
    info.componentDepth = std::uint32_t(std::clamp<std::int64_t>(localSetInteger(p, kComponentDepth, 0), 0, 0xFFFFFFFF));
    const std::vector<std::uint8_t> none;
    auto bytesOf = [&](std::uint16_t tag) -> const std::vector<std::uint8_t>& {
        auto it = p.find(tag);
        return it == p.end() ? none : it->second;
    };
    info.transferLabel = localSetUlHex(p, kTransfer);
    info.primariesLabel = localSetUlHex(p, kPrimaries);
    mxfColourNames(info, bytesOf(kTransfer), bytesOf(kPrimaries));
    const std::vector<std::uint8_t>& label = bytesOf(kCoding);

    bool hasName = false;
    if (pd.arri || (label.size() == 16 && label[7] == 0x0d && label[8] == 0x0f && label[9] == 0x01)) {
        info.arriRaw = true;
        info.codingName = "ARRIRAW";
        hasName = true;
    } else if (proResFromLabel(label, info.proResCode, info.codingName) && !info.proResCode.empty()) {
        hasName = true;
    } else {
        info.codingName = mxfCodingName(label);
        hasName = !info.codingName.empty();
        if (!hasName) info.codingName = "a coding of label " + hexLower(label.data(), label.size());
        if (!r.pictureFrames.empty() && (!hasName || info.codingName.rfind("H.264", 0) == 0)) {
            const MxfExtent f = r.pictureFrames.front();
            std::vector<std::uint8_t> head(std::size_t(std::min<std::int64_t>(f.second, 1 << 20)));
            if (readAt(w.fd, head.data(), head.size(), f.first) == std::int64_t(head.size()))
                r.streamKind = detectNalStreamKind(head.data(), head.size());
            if (r.streamKind == NalHevc && !hasName) {
                info.codingName = "HEVC";
                hasName = true;
            }
        }
    }

    if (full) {
        if (r.pictureFrames.size() == 1 && w.index.total >= 2) {
            std::string message;
            const bool cut = cutClipWrappedFrames(w.fd, r, w.index.total, info.proResCode.size() == 4, r.streamKind != NalNone, message);
            logMessage("mxf", "%s: clip-wrapped (%s): %s", path.c_str(),
                       info.operationalPattern.empty() ? "one element" : (info.operationalPattern + "'s").c_str(), message.c_str());
            info.wrapping = cut ? "clip-wrapped" : "";
        }
        info.frames = std::int64_t(r.pictureFrames.size());
        info.indexDuration = w.index.any ? w.index.total : -1;
        if (info.wrapping.empty() && !(r.pictureFrames.size() == 1 && info.indexDuration > 1)) info.wrapping = "frame-wrapped";
        else if (info.wrapping.empty()) info.wrapping = "clip-wrapped";
    } else {
        info.frames = localSetInteger(p, kContainerDuration, 0);
        info.durationSource = "its descriptor's duration";
        IndexTotal footerIndex;
        std::int64_t footerDuration = 0;
        std::int64_t footer = w.footer > w.runIn ? w.footer : 0;
        const bool needFooter = info.frames < 1;
        if (needFooter && footer == 0) footer = footerFromRip(w);
        if (needFooter && footer > 0 && footer < w.size) walkFooter(w, footer, footerDuration, footerIndex, r);
        if (needFooter) {
            if (footerDuration > 0) {
                info.frames = footerDuration;
                info.durationSource = "its footer's descriptor's duration";
            } else if (footerIndex.total >= 1) {
                info.frames = footerIndex.total;
                info.durationSource = "its footer's index";
            }
        }
        if (info.proResCode.empty() && hasName) {
            const MxfPackageSets& sets = w.footerSets.material.empty() ? w.headerSets : w.footerSets;
            const std::int64_t d = materialPackageDuration(sets, info.rateNum, info.rateDen);
            if (d > 0) {
                info.frames = d;
                info.durationSource = "its material package's duration";
            }
        }
        if (w.footer > w.size) {
            info.cutShort = true;
            info.frames = 0;
        }
        if (info.frames < 1) {
            info.frames = 0;
            info.durationSource.clear();
        }
        info.indexDuration = w.index.total >= 1 ? w.index.total : -1;
        if (footerIndex.total >= 1) info.indexDuration = footerIndex.total;
        info.wrapping = info.operationalPattern == "OPAtom" ? "clip-wrapped" : "frame-wrapped";
    }
    if (full && w.footer > w.size) info.cutShort = true;

    if (!mxfTimecodeTrack(w.footerSets, "its footer's ", info)) mxfTimecodeTrack(w.headerSets, "its ", info);

    if (!w.sounds.empty()) {
        const LocalSet& s = w.sounds.front().set;
        auto it = s.find(kAudioRate);
        if (it != s.end() && it->second.size() == 8) {
            const std::int64_t num = std::int32_t(be(it->second.data(), 4)), den = std::int32_t(be(it->second.data() + 4, 4));
            if (num > 0 && den >= 1) info.soundSampleRate = std::int32_t(num / den);
        }
        info.soundBits = std::int32_t(std::clamp<std::int64_t>(localSetInteger(s, kQuantizationBits, 0), 0, 64));
        r.channelCount = std::int32_t(std::clamp<std::int64_t>(localSetInteger(s, kChannelCount, 1), 1, 64));
        r.blockAlign = std::int32_t(std::clamp<std::int64_t>(localSetInteger(s, kBlockAlign, 0), 0, 1 << 16));
    }
    info.soundTracks = std::int32_t(full ? r.soundElements.size() : w.sounds.size());
    info.soundChannels = info.soundTracks * r.channelCount;

    if (info.arriRaw) {
        info.error = "ARRIRAW: the ARRI SDK is needed";
    } else if (!info.proResCode.empty()) {
        if (full && info.wrapping == "clip-wrapped" && info.frames < 2)
            info.error = "clip-wrapped ProRes (an OPAtom file's): its index does not say where its frames begin";
        else if (info.frames == 0 || info.rateNum < 1 || info.width < 1 || info.height < 1)
            info.error = !full && info.frames == 0 ? "its duration is not in its header" : "no picture frames found";
    } else if (hasName) {
        info.namedCoding = true;
        if (full) info.frames = std::max(info.frames, info.indexDuration);
    } else {
        info.error = info.codingName + " in MXF: not read yet";
    }
    return true;
}

bool probeMxfHeader(const std::string& path, MxfInfo& info) {
    MxfRecord r;
    const bool ok = readMxf(path, r, MxfHeaderProbe);
    info = r.info;
    return ok;
}

bool readMxfFrames(const std::string& path, MxfInfo& info) {
    MxfRecord r;
    const bool ok = readMxf(path, r, MxfFullRead);
    info = r.info;
    if (!info.error.empty()) {
        static std::mutex mutex;
        static std::set<std::string>* logged = new std::set<std::string>;
        bool first;
        {
            std::lock_guard lock(mutex);
            first = logged->insert(path).second;
        }
        if (first)
            logMessage("mxf", "%s: %s %s, %s %dx%d at %d/%d, %lld frame(s) (its index: %lld): %s", path.c_str(),
                       info.operationalPattern.empty() ? "MXF" : info.operationalPattern.c_str(), info.wrapping.c_str(),
                       info.codingName.c_str(), info.width, info.height, info.rateNum, info.rateDen,
                       static_cast<long long>(info.frames), static_cast<long long>(info.indexDuration), info.error.c_str());
    }
    return ok;
}

bool readMxfNalStream(const std::string& path, MxfInfo& info) {
    MxfRecord r;
    if (readMxf(path, r, MxfFullRead) && r.streamKind != NalNone && r.info.frames > 0) {
        info.frames = r.info.frames;
        info.indexDuration = r.info.indexDuration;
        return true;
    }
    info.error = "an MXF of " + (info.codingName.empty() ? std::string("this coding") : info.codingName) + " is not read on Linux yet";
    return false;
}

std::string mxfNotReadMessage(const std::string& path, const MxfInfo& info) {
    const std::string message = "an MXF of " + (info.codingName.empty() ? std::string("this coding") : info.codingName) +
                                " is not read on Linux yet (ProRes, H.264 and HEVC MXF are)";
    logMessage("mxf", "%s: %s", path.c_str(), message.c_str());
    return message;
}

bool isMxfPath(const std::string& path) { return dottedExtension(path) == "mxf"; }

}  // namespace dravkit::ui
