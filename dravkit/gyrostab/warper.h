#pragma once
// The gyro stabilizer's GPU warper: it resamples each decoded frame into
// the stabilized frame on the GPU. Between frames it keeps its GPU objects
// in one record of its own, which is given back on the UI thread when the
// warper goes. Any thread may make or destroy a warper.

#include <cstdint>
#include <memory>
#include <string>

#include "dravkit/gyrostab/gpu_services.h"

namespace dravkit::gyrostab::detail {

class Warper {
public:
    struct Impl;

    Warper();
    ~Warper();
    Warper(const Warper&) = delete;
    Warper& operator=(const Warper&) = delete;

    Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

// The GPU objects the warp makes and keeps between frames. The release that
// destroying the warper posts holds them itself: when it runs late (after its
// wait ended) it still finds them, while the record is already gone.
struct WarperObjects {
    int32_t sourceTexture = 0;  // plus one; BGRA8, the picture to warp
    int32_t meshTexture = 0;    // plus one; RG32F, the warp grid
    GpuTarget output;           // BGRA8, no stencil
};

struct Warper::Impl {
    uint16_t program = 0xffff;  // "cq_gyrowarp", owned by the program cache
    std::string deviceLine;
    std::shared_ptr<WarperObjects> objects = std::make_shared<WarperObjects>();
    int32_t sourceWidth = 0, sourceHeight = 0;
    int32_t meshWidth = 0, meshHeight = 0;

    Impl() = default;
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

}  // namespace dravkit::gyrostab::detail
