#include "dravkit/ui/nal_config.h"

#include <algorithm>
#include <cstring>

namespace dravkit::ui {
namespace {

constexpr std::size_t kDetectLimit = 1 << 20;

void addUnit(NalUnits& units, const std::uint8_t* begin, std::size_t length) {
    while (length > 0 && begin[length - 1] == 0) --length;
    if (length > 0) units.emplace_back(begin, length);
}

bool sameBytes(const std::vector<std::uint8_t>& slot, const std::uint8_t* p, std::size_t n) {
    return slot.size() == n && std::memcmp(slot.data(), p, n) == 0;
}

void pushUnit(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& unit) {
    pushU16(out, unsigned(unit.size()));
    out.insert(out.end(), unit.begin(), unit.end());
}

}  // namespace

std::uint64_t BitReader::readBits(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        unsigned b = 0;
        if (bit / 8 < bytes.size()) b = (bytes[bit / 8] >> (7 - bit % 8)) & 1;
        else ok = false;
        ++bit;
        v = v << 1 | b;
    }
    return v;
}

std::uint64_t BitReader::readUe() {
    int zeros = 0;
    for (;;) {
        if (bit / 8 >= bytes.size()) {
            ok = false;
            return 0;
        }
        if (readBits(1)) break;
        if (++zeros >= 32) {
            ok = false;
            return 0;
        }
    }
    if (zeros == 0) return 0;
    return ((std::uint64_t(1) << zeros) - 1) + readBits(zeros);
}

void pushU16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

NalUnits splitAnnexB(const std::uint8_t* bytes, std::size_t length) {
    NalUnits units;
    if (!bytes) return units;
    std::size_t i = 0;
    while (i + 3 <= length && !(bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1)) ++i;
    if (i + 3 > length) return units;
    std::size_t start = i + 3;
    for (std::size_t j = start; j + 3 <= length;) {
        std::size_t code = 0;
        if (bytes[j] == 0 && bytes[j + 1] == 0) {
            if (bytes[j + 2] == 1) code = 3;
            else if (j + 3 < length && bytes[j + 2] == 0 && bytes[j + 3] == 1) code = 4;
        }
        if (code) {
            addUnit(units, bytes + start, j - start);
            j += code;
            start = j;
        } else {
            ++j;
        }
    }
    if (start < length) addUnit(units, bytes + start, length - start);
    return units;
}

NalStreamKind detectNalStreamKind(const std::uint8_t* bytes, std::size_t length) {
    int h264 = 0, hevc = 0;
    for (const auto& [p, n] : splitAnnexB(bytes, std::min(length, kDetectLimit))) {
        if (n < 2) continue;
        if (p[0] & 0x80) return NalNone;
        const int t = p[0] & 0x1F;
        if (t == 5 || t == 7 || t == 8 || t == 9) ++h264;
        const int h = p[0] & 0x7E;
        if ((h == 0x40 || h == 0x42 || h == 0x44 || h == 0x46) && (p[1] & 7) != 0) ++hevc;
    }
    if (hevc >= 1 && hevc >= h264) return NalHevc;
    return h264 >= 1 ? NalH264 : NalNone;
}

bool nalSampleFromFrame(NalStreamKind kind, const std::uint8_t* frame, std::size_t length, ParameterSets& sets,
                        std::vector<std::uint8_t>& sample, bool& keyFrame) {
    sample.clear();
    keyFrame = false;
    for (const auto& [p, n] : splitAnnexB(frame, length)) {
        std::vector<std::uint8_t>* slot = nullptr;
        if (kind == NalH264) {
            const int t = p[0] & 0x1F;
            if (t == 9 || t == 12) continue;
            if (t == 5) keyFrame = true;
            if (t == 7) slot = &sets.sps;
            if (t == 8) slot = &sets.pps;
        } else {
            const int t = (p[0] >> 1) & 0x3F;
            if (t == 35 || t == 38) continue;
            if (t >= 16 && t <= 21) keyFrame = true;
            if (t == 32) slot = &sets.vps;
            if (t == 33) slot = &sets.sps;
            if (t == 34) slot = &sets.pps;
        }
        if (slot) {
            if (slot->empty()) slot->assign(p, p + n);
            if (sameBytes(*slot, p, n)) continue;
        }
        if (n > 0xFFFFFFFFu) continue;
        for (int s = 24; s >= 0; s -= 8) sample.push_back(std::uint8_t(n >> s));
        sample.insert(sample.end(), p, p + n);
    }
    return !sample.empty();
}

std::vector<std::uint8_t> nalToRbsp(const std::uint8_t* bytes, std::size_t length) {
    std::vector<std::uint8_t> out;
    out.reserve(length);
    int zeros = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = bytes[i];
        if (b == 3 && zeros >= 2) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
    return out;
}

const char* sampleEntryType(NalStreamKind kind) { return kind == NalHevc ? "hvc1" : "avc1"; }
const char* configBoxType(NalStreamKind kind) { return kind == NalHevc ? "hvcC" : "avcC"; }

std::vector<std::uint8_t> makeDecoderConfig(NalStreamKind kind, const ParameterSets& sets, std::string& message) {
    std::vector<std::uint8_t> out;
    const bool hevc = kind == NalHevc;
    if (sets.sps.empty() || sets.pps.empty() || (hevc && sets.vps.empty())) {
        message = hevc ? "no VPS, SPS and PPS in its first frames" : "no SPS and PPS in its first frames";
        return out;
    }
    // A unit's length is written in 16 bits: a longer one would corrupt the record.
    if (sets.sps.size() > 0xFFFF || sets.pps.size() > 0xFFFF || sets.vps.size() > 0xFFFF) {
        message = "its SPS cannot be read";
        return out;
    }
    if (!hevc) {
        const auto& sps = sets.sps;
        if (sps.size() < 4) {
            message = "its SPS is too short";
            return out;
        }
        out = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1};
        pushUnit(out, sps);
        out.push_back(1);
        pushUnit(out, sets.pps);
        const int profile = sps[1];
        if (profile == 100 || profile == 110 || profile == 122 || profile == 144 || profile == 244) {
            BitReader r;
            r.bytes = nalToRbsp(sps.data() + 1, sps.size() - 1);
            r.ok = r.bytes.size() >= 3;
            r.bit = 24;
            r.readUe();
            const std::uint64_t chroma = r.readUe();
            if (chroma == 3) r.readBits(1);
            const std::uint64_t luma = r.readUe();
            const std::uint64_t chromaDepth = r.readUe();
            if (r.ok && chroma <= 3 && luma <= 6 && chromaDepth <= 6) {
                out.push_back(std::uint8_t(0xFC | chroma));
                out.push_back(std::uint8_t(0xF8 | luma));
                out.push_back(std::uint8_t(0xF8 | chromaDepth));
                out.push_back(0);
            }
        }
        return out;
    }
    const std::vector<std::uint8_t> rbsp = nalToRbsp(sets.sps.data() + 2, sets.sps.size() - 2);
    if (rbsp.size() <= 12) {
        message = "its SPS is too short";
        return out;
    }
    BitReader r;
    r.bytes = rbsp;
    r.ok = rbsp.size() >= 13;
    r.readBits(4);
    const unsigned subLayers = unsigned(r.readBits(3));
    const unsigned nesting = unsigned(r.readBits(1));
    r.readBits(96);  // general profile, tier and level
    std::vector<int> profilePresent(subLayers), levelPresent(subLayers);
    for (unsigned i = 0; i < subLayers; ++i) {
        profilePresent[i] = int(r.readBits(1));
        levelPresent[i] = int(r.readBits(1));
    }
    if (subLayers > 0)
        for (unsigned i = subLayers; i < 8; ++i) r.readBits(2);
    for (unsigned i = 0; i < subLayers; ++i) {
        if (profilePresent[i]) r.readBits(88);
        if (levelPresent[i]) r.readBits(8);
    }
    r.readUe();
    const std::uint64_t chroma = r.readUe();
    if (chroma == 3) r.readBits(1);
    r.readUe();
    r.readUe();
    if (r.readBits(1))
        for (int i = 0; i < 4; ++i) r.readUe();
    const std::uint64_t luma = r.readUe();
    const std::uint64_t chromaDepth = r.readUe();
    if (!r.ok || chroma > 3 || luma > 8 || chromaDepth > 8) {
        message = "its SPS cannot be read";
        return out;
    }
    out.push_back(1);
    out.insert(out.end(), rbsp.begin() + 1, rbsp.begin() + 13);
    out.insert(out.end(), {0xF0, 0x00, 0xFC});
    out.push_back(std::uint8_t(0xFC | chroma));
    out.push_back(std::uint8_t(0xF8 | luma));
    out.push_back(std::uint8_t(0xF8 | chromaDepth));
    out.insert(out.end(), {0, 0});
    out.push_back(std::uint8_t((((subLayers + 1) << 3) & 0x38) | (nesting << 2) | 3));
    out.push_back(3);
    const std::pair<int, const std::vector<std::uint8_t>*> arrays[] = {{32, &sets.vps}, {33, &sets.sps}, {34, &sets.pps}};
    for (const auto& [type, unit] : arrays) {
        out.push_back(std::uint8_t(0x80 | type));
        pushU16(out, 1);
        pushUnit(out, *unit);
    }
    return out;
}

}  // namespace dravkit::ui
