#include "cq/app/media_pool_services.h"

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/vg_context.h"
#include "cq/image/still_reader.h"
#include "cq/media/media_probe.h"
#include "cq/media/movie_still.h"
#include "quor/app/memory_watchdog.h"

namespace cq::app {
namespace {

void takePicture(dravkit::ui::Picture& from, cadrell::DecodedPicture& to) {
    to.width = from.width;
    to.height = from.height;
    to.pixels = std::move(from.pixels);
}

}  // namespace

cadrell::MediaPool::Services mediaPoolServices(NVGcontext* vg) {
    cadrell::MediaPool::Services s;
    // Stills through the still reader, movies through the media probe and
    // the frame at a time; no gyro summary is read, so it stays zero.
    s.probeMovie = dravkit::ui::probeMovie;
    s.decodeStill = [](const std::string& path, int32_t size, cadrell::DecodedPicture& picture,
                       cadrell::DecodedPicture* thumb, int32_t thumbSize, quor::StillInfo& facts, std::string& error) {
        dravkit::ui::Picture full, small;
        if (!dravkit::ui::readStill(path, size, full, thumb ? &small : nullptr, thumbSize, &facts, error)) return false;
        takePicture(full, picture);
        if (thumb) takePicture(small, *thumb);
        return true;
    };
    s.decodeFrameAt = [](const std::string& path, int64_t time, int32_t timescale, int32_t size,
                         cadrell::DecodedPicture& picture, cadrell::DecodedPicture* thumb, int32_t thumbSize,
                         std::string& error, bool ownColour) {
        // A second picture is always asked for: with one, the first comes
        // as 8-bit RGBA even from a 10-bit movie.
        dravkit::ui::Picture full, small;
        if (!dravkit::ui::movieStill(path, time, timescale, size, full, &small, thumb ? thumbSize : 2, nullptr, error,
                                     ownColour))
            return false;
        takePicture(full, picture);
        if (thumb) takePicture(small, *thumb);
        return true;
    };
    s.makeImage = [vg](int32_t width, int32_t height, const uint8_t* pixels, bool mipmaps) {
        const int flags = NVG_IMAGE_PREMULTIPLIED | (mipmaps ? NVG_IMAGE_GENERATE_MIPMAPS : 0);
        return int32_t(cq::gpu::createImage(vg, width, height, pixels, false, flags, false));
    };
    s.deleteImage = [vg](int32_t image) { nvgDeleteImage(vg, image); };
    s.held = [] { return quor::memoryWatchdog().held.load(); };
    return s;
}

}  // namespace cq::app
