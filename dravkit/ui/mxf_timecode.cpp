// The start timecode of an MXF file: the material package's own timecode
// track, else the first timecode track met down the picture track's chain of
// source clips, moved on by the clips' start positions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "dravkit/ui/mxf_sets.h"

namespace dravkit::ui::mxf {
namespace {

constexpr std::uint16_t kInstanceUid = 0x3C0A;
constexpr std::uint16_t kPackageUid = 0x4401;
constexpr std::uint16_t kTracks = 0x4403;
constexpr std::uint16_t kTrackId = 0x4801;
constexpr std::uint16_t kSequence = 0x4803;
constexpr std::uint16_t kEditRate = 0x4B01;
constexpr std::uint16_t kDataDefinition = 0x0201;
constexpr std::uint16_t kDuration = 0x0202;
constexpr std::uint16_t kComponents = 0x1001;
constexpr std::uint16_t kSourcePackageId = 0x1101;
constexpr std::uint16_t kSourceTrackId = 0x1102;
constexpr std::uint16_t kStartPosition = 0x1201;
constexpr std::uint16_t kStartTimecode = 0x1501;
constexpr std::uint16_t kTimecodeBase = 0x1502;
constexpr std::uint16_t kDropFrame = 0x1503;

bool editRate(const LocalSet& set, std::int64_t& num, std::int64_t& den) {
    auto it = set.find(kEditRate);
    if (it == set.end() || it->second.size() != 8) return false;
    const auto& v = it->second;
    const std::uint32_t n = std::uint32_t(v[0]) << 24 | std::uint32_t(v[1]) << 16 | std::uint32_t(v[2]) << 8 | v[3];
    const std::uint32_t d = std::uint32_t(v[4]) << 24 | std::uint32_t(v[5]) << 16 | std::uint32_t(v[6]) << 8 | v[7];
    if (n == 0 || d == 0) return false;
    num = std::int32_t(n);
    den = std::int32_t(d);
    return num > 0 && den > 0;
}

const LocalSet* sequenceOf(const LocalSet& track, const MxfPackageSets& sets) {
    return findSet(sets, localSetUlHex(track, kSequence));
}

// The sequence itself when it holds the tag, else its first component that does.
const LocalSet* componentWith(const LocalSet& sequence, std::uint16_t tag, const MxfPackageSets& sets) {
    if (sequence.count(tag)) return &sequence;
    for (const std::string& uid : strongRefArray(sequence, kComponents))
        if (const LocalSet* c = findSet(sets, uid); c && c->count(tag)) return c;
    return nullptr;
}

bool isPictureDefinition(const std::string& hex) {
    return (hex.size() == 32 && hex.compare(16, 10, "0103020201") == 0) || hex == "807d006008143e6f6f3c8ce16cef11d2";
}

}  // namespace

void storeStructuralSet(int kind, const LocalSet& set, MxfPackageSets& sets) {
    if (kind == 0x36) sets.material = set;
    const std::string uid = localSetUlHex(set, kInstanceUid);
    if (uid.empty()) return;
    if (kind == 0x0F || kind == 0x3B || kind == 0x36) sets.tracks[uid] = set;
    else if (kind == 0x11 || kind == 0x14 || kind == 0x37) sets.sources[uid] = set;
}

const LocalSet* findSet(const MxfPackageSets& sets, const std::string& uid) {
    if (uid.empty()) return nullptr;
    if (auto it = sets.tracks.find(uid); it != sets.tracks.end()) return &it->second;
    if (auto it = sets.sources.find(uid); it != sets.sources.end()) return &it->second;
    return nullptr;
}

bool packageTimecode(const LocalSet& package, const MxfPackageSets& sets, MxfTimecode& out) {
    for (const std::string& ref : strongRefArray(package, kTracks)) {
        const LocalSet* track = findSet(sets, ref);
        if (!track) continue;
        const LocalSet* sequence = sequenceOf(*track, sets);
        if (!sequence) continue;
        const LocalSet* component = componentWith(*sequence, kStartTimecode, sets);
        if (!component) continue;
        MxfTimecode tc;
        tc.start = localSetInteger(*component, kStartTimecode, -1);
        tc.base = localSetInteger(*component, kTimecodeBase, 0);
        tc.drop = localSetInteger(*component, kDropFrame, 0) != 0;
        tc.rateNum = tc.base;
        tc.rateDen = 1;
        editRate(*track, tc.rateNum, tc.rateDen);
        if (tc.start >= 0 && tc.base >= 1 && tc.base <= 1000) {
            out = tc;
            return true;
        }
    }
    return false;
}

const LocalSet* trackSourceClip(const LocalSet& track, const MxfPackageSets& sets) {
    const LocalSet* sequence = sequenceOf(track, sets);
    return sequence ? componentWith(*sequence, kSourcePackageId, sets) : nullptr;
}

const LocalSet* packageByUid(const MxfPackageSets& sets, const std::vector<std::uint8_t>& uid) {
    for (const auto& [key, set] : sets.sources) {
        auto it = set.find(kPackageUid);
        if (it != set.end() && it->second == uid && set.count(kTracks)) return &set;
    }
    return nullptr;
}

const LocalSet* trackById(const LocalSet& package, std::int64_t trackId, const MxfPackageSets& sets) {
    for (const std::string& ref : strongRefArray(package, kTracks))
        if (const LocalSet* t = findSet(sets, ref); t && localSetInteger(*t, kTrackId, -1) == trackId) return t;
    return nullptr;
}

void storeTimecode(const MxfTimecode& tc, std::int64_t offset, const std::string& source, MxfInfo& info) {
    info.timecodeStart = tc.start + offset;
    info.timecodeBase = std::int32_t(tc.base);
    info.timecodeDrop = tc.drop;
    info.timecodeRateNum = std::int32_t(tc.rateNum);
    info.timecodeRateDen = std::int32_t(tc.rateDen);
    info.timecodeSource = source;
}

bool mxfTimecodeTrack(const MxfPackageSets& sets, const std::string& prefix, MxfInfo& info) {
    if (sets.material.empty()) return false;
    MxfTimecode tc;
    if (packageTimecode(sets.material, sets, tc)) {
        storeTimecode(tc, 0, prefix + "material package's timecode track", info);
        return true;
    }
    const LocalSet* track = nullptr;
    for (const std::string& ref : strongRefArray(sets.material, kTracks)) {
        const LocalSet* t = findSet(sets, ref);
        const LocalSet* sequence = t ? sequenceOf(*t, sets) : nullptr;
        if (sequence && isPictureDefinition(localSetUlHex(*sequence, kDataDefinition))) {
            track = t;
            break;
        }
    }
    struct Entry {
        std::int64_t start, num, den;
    };
    std::vector<Entry> entries;
    for (int level = 0; track && level < 4; ++level) {
        const LocalSet* clip = trackSourceClip(*track, sets);
        if (!clip) return false;
        std::int64_t num = 0, den = 0;
        if (editRate(*track, num, den))
            entries.push_back({std::max<std::int64_t>(localSetInteger(*clip, kStartPosition, 0), 0), num, den});
        const LocalSet* package = packageByUid(sets, clip->at(kSourcePackageId));
        if (!package) return false;
        if (packageTimecode(*package, sets, tc)) {
            // In 128 bits: start positions and rates from a file may be anything.
            __int128 offset = 0;
            for (const Entry& e : entries) {
                offset += __int128(e.den) * e.start * tc.rateNum / (__int128(tc.rateDen) * e.num);
                if (offset + tc.start > std::numeric_limits<std::int64_t>::max()) return false;
            }
            char text[96];
            std::snprintf(text, sizeof text, "%s timecode track (its picture's source clips: %lld frames in)",
                          level == 0 ? "file package's" : "source package's", static_cast<long long>(offset));
            storeTimecode(tc, std::int64_t(offset), prefix + text, info);
            return true;
        }
        track = trackById(*package, localSetInteger(*clip, kSourceTrackId, -1), sets);
    }
    return false;
}

std::int64_t materialPackageDuration(const MxfPackageSets& sets, std::int32_t rateNum, std::int32_t rateDen) {
    for (const std::string& ref : strongRefArray(sets.material, kTracks)) {
        const LocalSet* track = findSet(sets, ref);
        const LocalSet* sequence = track ? sequenceOf(*track, sets) : nullptr;
        if (!sequence) continue;
        const std::string def = localSetUlHex(*sequence, kDataDefinition);
        if (def.size() != 32 || def.compare(16, 10, "0103020201") != 0) continue;
        const std::int64_t duration = localSetInteger(*sequence, kDuration, -1);
        if (duration < 1) return 0;
        std::int64_t num = 0, den = 0;
        if (editRate(*track, num, den) && rateNum > 0 && rateDen > 0 && (num != rateNum || den != rateDen)) {
            const double scaled = double(rateNum) * double(duration) * double(den) / (double(rateDen) * double(num));
            if (!(scaled < 9.2e18)) return 0;
            return std::llround(scaled);
        }
        return duration;
    }
    return 0;
}

}  // namespace dravkit::ui::mxf
