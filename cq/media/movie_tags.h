#pragma once
// What the movie and still writers share: the colour tags of the output
// colour spaces, HDR10 static metadata, reasons copied into callers'
// buffers, a case-blind suffix test and file deletion.

#include <cstdint>
#include <string>

namespace cq::media {

// A colour space as ITU-T H.273 code points (FFmpeg's AVCOL_* values are
// the same numbers).
struct ColourTags {
    std::int32_t colour = 0;  // 0 Rec. 709, 1 sRGB, 2 P3-D65, 3 Rec. 2020, 4 PQ, 5 HLG
    std::int32_t primaries = 1;
    std::int32_t transfer = 1;
    std::int32_t matrix = 1;
    const char* name = "Rec. 709";
};

// Any id outside 0..5 answers Rec. 709's row, with the id 0.
ColourTags colourTags(std::int32_t colour);

// SMPTE ST 2086 units: chromaticities in 0.00002, luminances in
// 0.0001 cd/m²; light levels in cd/m².
struct Hdr10Metadata {
    std::uint16_t redX = 0, redY = 0;
    std::uint16_t greenX = 0, greenY = 0;
    std::uint16_t blueX = 0, blueY = 0;
    std::uint16_t whiteX = 0, whiteY = 0;
    std::uint32_t maxMasteringLuminance = 0;
    std::uint32_t minMasteringLuminance = 0;
    std::uint16_t maxContentLightLevel = 0;
    std::uint16_t maxFrameAverageLightLevel = 0;
};

// A P3-D65 mastering display of 0.0001 to 1000 cd/m²; both light levels
// clamped to 0..65535.
Hdr10Metadata defaultHdr10Metadata(long long maxCll, long long maxFall);

// Nothing for a null buffer or a size of 0 or less; else as much of the
// text as fits with its terminating zero.
void copyToBuffer(const std::string& text, char* buffer, long long size);

// Only A to Z are folded; every other byte compares unchanged.
bool endsWithNoCase(const std::string& text, const std::string& suffix);

// Removes the file; nothing for an empty path, failures ignored.
void deleteFileAt(const std::string& path);

// True when code is not an FFmpeg failure (0 or above); else error becomes
// text + " (" + hresultText(code) + ")".
bool checkResult(int code, const std::string& text, std::string& error);

}  // namespace cq::media
