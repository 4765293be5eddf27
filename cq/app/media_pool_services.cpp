#include "cq/app/media_pool_services.h"

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/vg_context.h"
#include "quor/app/memory_watchdog.h"

namespace cq::app {

cadrell::MediaPool::Services mediaPoolServices(NVGcontext* vg) {
    cadrell::MediaPool::Services s;
    // Empty decoder slots: the pool answers "no decoder yet". No gyro summary
    // is read: it stays zero.
    s.makeImage = [vg](int32_t width, int32_t height, const uint8_t* pixels, bool mipmaps) {
        const int flags = NVG_IMAGE_PREMULTIPLIED | (mipmaps ? NVG_IMAGE_GENERATE_MIPMAPS : 0);
        return int32_t(cq::gpu::createImage(vg, width, height, pixels, false, flags, false));
    };
    s.deleteImage = [vg](int32_t image) { nvgDeleteImage(vg, image); };
    s.held = [] { return quor::memoryWatchdog().held.load(); };
    return s;
}

}  // namespace cq::app
