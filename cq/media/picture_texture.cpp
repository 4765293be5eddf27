#include "cq/media/picture_texture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "cq/media/video_decoder.h"
#include "dravkit/log.h"

namespace cq::media {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Opened as a texture of the GPU layer the first time the frame is shown;
// the texture's release is queued when the frame's last holder lets go.
bool openFrame(GpuFrame& frame) {
    if (frame.texture != 0) return true;
    std::string error;
    const std::int32_t texture = gpu::openSharedTexture(frame.sharedHandle, frame.width, frame.height, error);
    if (texture == 0) {
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
            dravkit::logMessage("media", "zero-copy: the shared frame could not be opened by bgfx (%s)", error.c_str());
        return false;
    }
    frame.texture = texture;
    frame.textureKeeper = std::shared_ptr<void>(nullptr, [texture](void*) { gpu::releaseTextureLater(texture); });
    return true;
}

}  // namespace

PictureTexture::~PictureTexture() {
    dropImage(0);
    dropImage(1);
}

void PictureTexture::dropImage(int slot) {
    if (images[slot] != 0 && vg) nvgDeleteImage(vg, images[slot]);
    images[slot] = 0;
    sizes[slot] = {};
    wide[slot] = false;
}

void PictureTexture::written(int slot, int width, int height, double ms) {
    ++uploads;
    current = slot;
    currentWidth = width;
    currentHeight = height;
    totalMs += ms;
    longestMs = std::max(longestMs, ms);
}

bool PictureTexture::upload(const void* pixels, int width, int height, bool isWide) {
    if (!vg || !pixels || width < 1 || height < 1) return false;
    const Clock::time_point started = Clock::now();
    const int slot = nextSlot();
    if (images[slot] != 0 && (sizes[slot].width != width || sizes[slot].height != height || wide[slot] != isWide))
        dropImage(slot);
    if (images[slot] != 0) {
        gpu::updateImage(vg, images[slot], width, height, pixels, isWide, false);
    } else {
        images[slot] = gpu::createImage(vg, width, height, pixels, isWide, NVG_IMAGE_PREMULTIPLIED, false);
        if (images[slot] == 0) return false;
        sizes[slot] = {width, height};
        wide[slot] = isWide;
    }
    written(slot, width, height, msSince(started));
    return true;
}

bool PictureTexture::uploadGpu(const std::shared_ptr<GpuFrame>& frame) {
    if (!vg || !frame || frame->width <= 0 || frame->height <= 0) return false;
    const Clock::time_point started = Clock::now();
    if (!openFrame(*frame)) return false;
    const int w = frame->width, h = frame->height;
    const int slot = nextSlot();
    if (images[slot] != 0 && (sizes[slot].width != w || sizes[slot].height != h || wide[slot])) dropImage(slot);
    if (images[slot] == 0) {
        images[slot] = nvgCreateImageRGBA(vg, w, h, NVG_IMAGE_PREMULTIPLIED, nullptr);
        if (images[slot] == 0) return false;
        sizes[slot] = {w, h};
        wide[slot] = false;
    }
    const std::int32_t target = gpu::imageTexture(vg, images[slot]);
    if (target == 0 || !gpu::copyTexture(frame->texture, 0, 0, target, 0, 0, w, h)) return false;
    // The copy runs when the frame is submitted: until two more frames
    // have gone, the decoder's pool must not hand this texture out again.
    gpu::releaseLater(frame);
    written(slot, w, h, msSince(started));
    return true;
}

bool PictureTexture::take(int& image, int& second, int& width, int& height) {
    if (current == -1 || images[current] == 0) return false;
    image = images[current];
    second = 0;
    width = currentWidth;
    height = currentHeight;
    images[current] = 0;
    sizes[current] = {};
    wide[current] = false;
    current = -1;
    return true;
}

}  // namespace cq::media
