#pragma once
// Choosing the quantization_index of every slice so that a frame lands near
// its profile's data rate, no slice over 65535 bytes.

#include <cstdint>
#include <vector>

#include "dravkit/prores/bitstream.h"

namespace dravkit::prores {

// The profile's bytes per frame at a picture size: 0 for an unknown profile
// or an empty picture.
uint64_t targetFrameBytes(Profile profile, int width, int height);

namespace enc {

class SlicePool;

// What rate control sees of a frame being encoded.
class RateSubject {
public:
    virtual ~RateSubject() = default;
    virtual int sliceCount() const = 0;
    // 1..224 when every slice is coded at that index, else 0.
    virtual int fixedQuant() const = 0;
    // The exact coded size of a slice at an index, header and alpha included.
    virtual uint64_t estimateSlice(int slice, int quant) const = 0;
};

struct RateResult {
    std::vector<uint8_t> quant;  // per slice
    std::vector<uint64_t> sliceBytes;  // per slice, at its index
    uint64_t totalBytes = 0;
    int evaluations = 0;
};

constexpr int kMaxQuant = 224;
constexpr uint64_t kMaxSliceBytes = 65535;

void chooseQuant(const RateSubject& frame, uint64_t budget, int start, SlicePool& pool, RateResult& result);

}  // namespace enc

}  // namespace dravkit::prores
