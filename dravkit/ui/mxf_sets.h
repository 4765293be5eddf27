#pragma once
// The MXF reader's inner pieces, shared by the reader, its timecode search
// and the tests: KLV headers, local sets and the structural metadata kept
// from a partition.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dravkit/ui/mxf.h"

namespace dravkit::ui::mxf {

struct KlvHeader {
    std::uint8_t key[16] = {};
    std::int64_t offset = 0;       // of the packet
    std::int64_t valueOffset = 0;
    std::int64_t length = 0;
};

// False past the end, for a bad BER length or a value that ends past the file.
bool readKlvHeader(int fd, std::int64_t fileSize, std::int64_t offset, KlvHeader& header);

using LocalSet = std::map<std::uint16_t, std::vector<std::uint8_t>>;
LocalSet parseLocalSet(const std::uint8_t* bytes, std::size_t length);
std::int64_t localSetInteger(const LocalSet& set, std::uint16_t tag, std::int64_t fallback);
bool readRational(const LocalSet& set, std::uint16_t tag, std::int32_t& num, std::int32_t& den);
std::string hexLower(const std::uint8_t* bytes, std::size_t length);
std::string localSetUlHex(const LocalSet& set, std::uint16_t tag);
std::vector<std::string> strongRefArray(const LocalSet& set, std::uint16_t tag);

struct MxfPackageSets {
    LocalSet material;
    std::map<std::string, LocalSet> tracks;   // sequences, tracks, the material package
    std::map<std::string, LocalSet> sources;  // source clips, timecode components, source packages
};
// Set kinds are key byte 14 of a header metadata set.
void storeStructuralSet(int kind, const LocalSet& set, MxfPackageSets& sets);
const LocalSet* findSet(const MxfPackageSets& sets, const std::string& uid);

struct MxfTimecode {
    std::int64_t start = -1;
    std::int64_t base = 0;
    std::int64_t rateNum = 0, rateDen = 1;
    bool drop = false;
};
bool packageTimecode(const LocalSet& package, const MxfPackageSets& sets, MxfTimecode& out);
const LocalSet* trackSourceClip(const LocalSet& track, const MxfPackageSets& sets);
const LocalSet* packageByUid(const MxfPackageSets& sets, const std::vector<std::uint8_t>& uid);
const LocalSet* trackById(const LocalSet& package, std::int64_t trackId, const MxfPackageSets& sets);
void storeTimecode(const MxfTimecode& tc, std::int64_t offset, const std::string& source, MxfInfo& info);
bool mxfTimecodeTrack(const MxfPackageSets& sets, const std::string& prefix, MxfInfo& info);
std::int64_t materialPackageDuration(const MxfPackageSets& sets, std::int32_t rateNum, std::int32_t rateDen);

}  // namespace dravkit::ui::mxf
