#pragma once
// The window's viewer drawn offscreen on llvmpipe, frame after frame, and
// the window read back.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"

namespace viewertest {

// One window frame: the viewer in (0, 0, viewerWidth, height) of a window
// `width` x `height`, inside the toolkit's panel when one is given.
inline bool drawViewerFrame(quor::QuorApp& app, NVGcontext* vg, cq::gpu::Target* window, int width, int height,
                            float viewerWidth, dravkit::ui::Ui* ui = nullptr, dravkit::ui::Input* input = nullptr) {
    app.update();
    if (!cq::gpu::useTarget(window)) return false;
    cq::gpu::beginFrame(width, height, 0.2f, 0.2f, 0.2f);
    nvgBeginFrame(vg, float(width), float(height), 1);
    if (ui) ui->beginPanel(vg, input, 0);
    app.drawViewer({0, 0, viewerWidth, float(height)});
    if (ui) ui->endPanel();
    nvgEndFrame(vg);
    cq::gpu::endFrame();
    cq::gpu::present();
    return true;
}

// Frames until `done` (at most 1000, 5 ms apart); what `done` last said.
inline bool drawUntil(quor::QuorApp& app, NVGcontext* vg, cq::gpu::Target* window, int width, int height,
                      const std::function<bool()>& done, dravkit::ui::Ui* ui = nullptr,
                      dravkit::ui::Input* input = nullptr) {
    for (int i = 0; i < 1000; ++i) {
        if (!drawViewerFrame(app, vg, window, width, height, float(width), ui, input)) return false;
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The window's pixels, RGB by point (one pixel a point).
struct Pixels {
    int width = 0;
    std::vector<std::uint8_t> rgba;
    std::array<int, 3> at(float x, float y) const {
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};
inline bool readWindow(cq::gpu::Target* window, int width, int height, Pixels& out) {
    out.width = width;
    out.rgba.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    return cq::gpu::readTexturePixels(cq::gpu::targetTexture(window), 0, 0, width, height, cq::gpu::ReadRGBA8,
                                      out.rgba.data(), width * 4);
}

}  // namespace viewertest
