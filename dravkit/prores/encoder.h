#pragma once
// Encodes pictures given as 16-bit planes (or packed RGBA) into ProRes frames
// of a fixed profile and size, near the profile's data rate.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dravkit/prores/bitstream.h"

namespace dravkit::prores {

struct PlanarInput {
    const uint16_t* y = nullptr;
    const uint16_t* cb = nullptr;
    const uint16_t* cr = nullptr;
    const uint16_t* alpha = nullptr;  // may be null without alpha
    int yStride = 0, cbStride = 0, crStride = 0, alphaStride = 0;  // in samples
    int depth = 10;  // 8..16, all planes
};

struct EncodeStats {
    int minQuant = 0;
    int maxQuant = 0;
    double meanQuant = 0;
    uint64_t frameBytes = 0;
    uint64_t alphaBytes = 0;
    uint64_t targetBytes = 0;
    int evaluations = 0;
};

namespace enc {
struct FrameContext;
class SlicePool;
}  // namespace enc

class ProResEncoder {
public:
    struct Settings {
        Profile profile = Profile::Hq;
        int width = 0, height = 0;
        int interlaceMode = 0;
        int alphaBits = 0;  // 0, 8 or 16
        int colorPrimaries = 0, transferCharacteristic = 0, matrixCoefficients = 0;
        int log2SliceMbs = 3;
        int threads = 0;  // 0 or less: the hardware thread count
        bool accelerated = false;  // no accelerated transform here: the portable one runs
        double rateScale = 1.0;
        int quantizationIndex = 0;  // 0: rate control; 1..224 for every slice
        std::array<char, 4> encoderIdentifier{{'p', 'm', 'c', 'l'}};
    };

    explicit ProResEncoder(const Settings& settings);
    ~ProResEncoder();
    ProResEncoder(const ProResEncoder&) = delete;
    ProResEncoder& operator=(const ProResEncoder&) = delete;

    bool validate(std::string* error = nullptr) const;

    // On success out holds exactly one frame; on failure out and the index the
    // next frame's search starts from are left as they were.
    bool encodeFrame(const PlanarInput& input, std::vector<uint8_t>& out, EncodeStats* stats = nullptr,
                     std::string* error = nullptr);

    // Packed pixels: 0 bytes B, G, R, A; 1 16-bit R, G, B, A; 2 half-float
    // R, G, B, A; 3 10-bit R, G, B with 2-bit A in one 32-bit word.
    bool encodePacked(const void* pixels, int rowBytes, int format, std::vector<uint8_t>& out,
                      EncodeStats* stats = nullptr, std::string* error = nullptr);

    struct State;

private:
    void buildState();
    bool encodeChecked(const PlanarInput& input, std::vector<uint8_t>& out, EncodeStats* stats, std::string* error);
    void convertInto(const void* pixels, int rowBytes, int format);

    Settings settings_;
    std::unique_ptr<enc::SlicePool> pool_;
    std::unique_ptr<State> state_;
    int previousMaxQuant_ = 4;
};

}  // namespace dravkit::prores
