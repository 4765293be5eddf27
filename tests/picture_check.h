#pragma once
// Pictures the tests draw, compared with reference pictures under
// tests/data. CQ_WRITE_REFERENCE=1 writes the reference instead (look at it
// before committing it).

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"

namespace picturetest {

inline std::string referencePath(const std::string& name) {
    const char* data = std::getenv("CQ_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/" + name;
}

inline bool readPng(const std::string& path, std::vector<uint8_t>& px, int& w, int& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    w = int(image.width), h = int(image.height);
    px.assign(PNG_IMAGE_SIZE(image), 0);
    return png_image_finish_read(&image, nullptr, px.data(), 0, nullptr) != 0;
}

// One frame drawn by `draw` through a vector context with the face "sans"
// into an offscreen target of w x h pixels, read back as RGBA rows; empty
// when the GPU or the target could not be had.
inline std::vector<uint8_t> drawnOffscreen(int w, int h, const std::function<void(NVGcontext*)>& draw) {
    std::vector<uint8_t> px;
    if (!cq::gpu::ensureRunning()) {
        ADD_FAILURE() << cq::gpu::lastError();
        return px;
    }
    NVGcontext* vg = cq::gpu::createVgContext();
    cq::gpu::Target* target = vg ? cq::gpu::offscreenFrameBuffer(w, h) : nullptr;
    if (target && nvgCreateFont(vg, "sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") >= 0 &&
        cq::gpu::useTarget(target)) {
        cq::gpu::beginFrame(w, h, 0, 0, 0);
        nvgBeginFrame(vg, float(w), float(h), 1);
        draw(vg);
        nvgEndFrame(vg);
        cq::gpu::endFrame();
        cq::gpu::present();
        px.assign(size_t(w) * size_t(h) * 4, 0);
        if (!cq::gpu::readTexturePixels(cq::gpu::targetTexture(target), 0, 0, w, h, cq::gpu::ReadRGBA8, px.data(),
                                        w * 4))
            px.clear();
    }
    EXPECT_FALSE(px.empty()) << "no picture drawn";
    if (target) cq::gpu::releaseTarget(target);
    if (vg) cq::gpu::deleteVgContext(vg);
    return px;
}

// True when the reference was written instead of compared.
inline bool writeReferenceInstead(const std::vector<uint8_t>& px, int w, int h, const std::string& name) {
    if (!std::getenv("CQ_WRITE_REFERENCE")) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = unsigned(w), image.height = unsigned(h), image.format = PNG_FORMAT_RGBA;
    EXPECT_TRUE(png_image_write_to_file(&image, referencePath(name).c_str(), 0, px.data(), 0, nullptr));
    return true;
}

// Small differences of rasterisation are allowed, changed drawing is not.
inline void expectMatchesReference(const std::vector<uint8_t>& px, int w, int h, const std::string& name) {
    std::vector<uint8_t> ref;
    int rw = 0, rh = 0;
    ASSERT_TRUE(readPng(referencePath(name), ref, rw, rh)) << referencePath(name);
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    ASSERT_EQ(ref.size(), px.size());
    size_t off = 0;
    double total = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) {
            const int d = std::abs(int(px[i + c]) - int(ref[i + c]));
            worst = std::max(worst, d);
            total += d;
        }
        off += worst > 24;
    }
    EXPECT_LE(off, px.size() / 4 / 200) << "pixels that differ";
    EXPECT_LT(total / double(px.size()), 1.0) << "mean difference";
}

}  // namespace picturetest
