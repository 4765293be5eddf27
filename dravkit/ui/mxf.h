#pragma once
// MXF files read by the editor's own reader: what a file holds (pattern,
// wrapping, picture coding, size, rate, duration, colour labels, sound,
// start timecode) and, in a full read, where every picture frame and sound
// element lies. Frames are located, never decoded; only packet headers,
// header metadata, index segments and the first frame's first bytes are read.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dravkit/ui/nal_config.h"

namespace dravkit::ui {

struct MxfInfo {
    std::string operationalPattern;  // "OPAtom", "OP1a", ... or empty
    std::string wrapping;            // "clip-wrapped" or "frame-wrapped"
    std::string proResCode;          // "apch" and the like, or empty
    std::string codingName;
    bool arriRaw = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rateNum = 0;
    std::int32_t rateDen = 1;
    std::int64_t frames = 0;
    std::int64_t indexDuration = -1;  // -1: no index segment gave one
    std::string durationSource;
    std::uint32_t componentDepth = 0;
    std::string transferLabel, primariesLabel;  // 32 hex digits or empty
    std::string logCurve, gamut, transfer;
    bool namedCoding = false;
    bool cutShort = false;  // the footer lies past the end of the file
    std::int32_t soundTracks = 0;
    std::int32_t soundChannels = 0;
    std::int32_t soundSampleRate = 0;
    std::int32_t soundBits = 0;
    std::string error;  // why the file cannot be played
    std::int64_t timecodeStart = -1;
    std::int32_t timecodeBase = 0;
    bool timecodeDrop = false;
    std::int32_t timecodeRateNum = 0;
    std::int32_t timecodeRateDen = 1;
    std::string timecodeSource;
};

using MxfExtent = std::pair<std::int64_t, std::int64_t>;  // offset, length

// Everything a full read finds; the rewrap uses all of it.
struct MxfRecord {
    MxfInfo info;
    std::vector<MxfExtent> pictureFrames;              // file order
    std::map<int, std::vector<MxfExtent>> soundElements;  // by element number
    std::int32_t pictureElement = -1;                  // key bytes 13..15 of the first picture element
    std::map<std::int64_t, int> temporalOffsets;       // by index position
    std::map<std::int64_t, std::int64_t> streamOffsets;
    std::int64_t editUnitByteCount = 0;
    std::int32_t channelCount = 1;
    std::int32_t blockAlign = 0;
    NalStreamKind streamKind = NalNone;
};

enum MxfReadMode : int { MxfFullRead = 0, MxfHeaderProbe = 1 };

// True when the file was read and has a picture descriptor; `record` must be
// fresh. `progress` (may be empty) hears 0..1 as the walk goes.
bool readMxf(const std::string& path, MxfRecord& record, int mode,
             const std::function<void(double)>& progress = {});
bool probeMxfHeader(const std::string& path, MxfInfo& info);
// The full read; a file's error is logged once per process.
bool readMxfFrames(const std::string& path, MxfInfo& info);
// The full read of an H.264 or HEVC file; `info` holds an earlier probe's coding name.
bool readMxfNalStream(const std::string& path, MxfInfo& info);
std::string mxfNotReadMessage(const std::string& path, const MxfInfo& info);
bool isMxfPath(const std::string& path);

}  // namespace dravkit::ui
