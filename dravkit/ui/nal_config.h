#pragma once
// H.264 and HEVC pictures as MXF carries them (Annex B byte streams with the
// parameter sets in band) turned into what a QuickTime movie wants: samples
// of length-prefixed NAL units and a decoder configuration record (avcC or
// hvcC) built from the first parameter sets.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dravkit::ui {

enum NalStreamKind : int { NalNone = 0, NalH264 = 1, NalHevc = 2 };

using NalUnits = std::vector<std::pair<const std::uint8_t*, std::size_t>>;

struct ParameterSets {
    std::vector<std::uint8_t> vps, sps, pps;  // whole units with their headers
};

// MSB first; a bit past the end reads 0 and clears `ok`.
struct BitReader {
    std::vector<std::uint8_t> bytes;
    std::size_t bit = 0;
    bool ok = true;
    std::uint64_t readBits(int n);
    std::uint64_t readUe();
};

// The units between start codes, trailing zero bytes dropped.
NalUnits splitAnnexB(const std::uint8_t* bytes, std::size_t length);
NalStreamKind detectNalStreamKind(const std::uint8_t* bytes, std::size_t length);
// Keeps the first parameter set of each type in `sets`; repeats of it are
// left out of the sample. False when the sample is empty.
bool nalSampleFromFrame(NalStreamKind kind, const std::uint8_t* frame, std::size_t length, ParameterSets& sets,
                        std::vector<std::uint8_t>& sample, bool& keyFrame);
// Empty with `message` set when the sets cannot make a record.
std::vector<std::uint8_t> makeDecoderConfig(NalStreamKind kind, const ParameterSets& sets, std::string& message);
const char* sampleEntryType(NalStreamKind kind);
const char* configBoxType(NalStreamKind kind);
std::vector<std::uint8_t> nalToRbsp(const std::uint8_t* bytes, std::size_t length);
void pushU16(std::vector<std::uint8_t>& out, unsigned value);

}  // namespace dravkit::ui
