#pragma once
// Decodes one ProRes frame into 16-bit Y'CbCr (and alpha) planes holding 10-
// or 12-bit codes, slices spread over the decoder's own workers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dravkit/prores/bitstream.h"

namespace dravkit::prores {

class SliceWorkers;

struct FrameInfo {
    int width = 0;
    int height = 0;
    int chromaFormat = 2;
    int interlaceMode = 0;
    int alphaChannelType = 0;
    int bitstreamVersion = 0;
    int colorPrimaries = 0;
    int transferCharacteristic = 0;
    int matrixCoefficients = 0;
    int aspectRatio = 0;
    int frameRateCode = 0;
    std::string encoderIdentifier;
    int bitDepth = 10;
    Profile profile = Profile::Unknown;
};

// Rows back to back; cb and cr are (width + 1) / 2 wide in 4:2:2; alpha is
// empty when the frame has none. Interlaced fields are woven into frame lines.
struct PlanarFrame : FrameInfo {
    std::vector<uint16_t> y, cb, cr, alpha;

    int chromaWidth() const { return chromaFormat == 3 ? width : (width + 1) / 2; }
};

class ProResDecoder {
public:
    struct Options {
        int threads = 0;         // 0 or less: the hardware thread count
        int outputBits = 0;      // 10 or 12; else 12 for 4:4:4 and 10 for 4:2:2
        bool fullRange = false;  // clip to 0 .. 2^b - 1 instead of video range
        bool accelerated = false;  // no accelerated transform here: the portable one runs
    };

    explicit ProResDecoder(const Options& options);
    ~ProResDecoder();

    int threadCount() const;

    // Calls job(i) for every i in 0..count-1 on the decoder's workers and the
    // calling thread, for work on a decoded frame (copies out of its planes).
    // Takes turns with decodeFrame; a job must not call back into the decoder.
    void parallelFor(int count, const std::function<void(int)>& job) const;

    // Decodes one frame; `code` is the track's four-character code, used only
    // for out.profile. False with the reason in *error; out may then be partly
    // written. Calls from several threads take turns on the workers.
    bool decodeFrame(const uint8_t* data, size_t size, PlanarFrame& out, std::string* error = nullptr,
                     std::string_view code = {}) const;

    // Reads the frame header only.
    bool probeFrame(const uint8_t* data, size_t size, FrameInfo& info, std::string* error = nullptr,
                    std::string_view code = {}) const;

private:
    Options options_;
    std::unique_ptr<SliceWorkers> workers_;
};

}  // namespace dravkit::prores
