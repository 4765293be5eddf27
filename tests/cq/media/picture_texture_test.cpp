// Picture textures on the GPU layer, headless on Mesa's software
// rasterizer.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "tests/cq/media/vg_fixture.h"
#include "cq/media/picture_texture.h"
#include "cq/media/video_decoder.h"
#include "dravkit/log.h"

using cq::media::GpuFrame;
using cq::media::PictureTexture;

namespace {

using PictureTextureTest = cq::media::testing::VgTest;

// w × h RGBA pixels that differ from picture to picture and pixel to pixel.
std::vector<std::uint8_t> picture(int w, int h, int seed) {
    std::vector<std::uint8_t> px(std::size_t(w) * std::size_t(h) * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i % 4 == 3 ? 255 : (i * 7 + std::size_t(seed) * 41) % 251);
    return px;
}

std::vector<std::uint8_t> readImage(NVGcontext* vg, int image, int w, int h) {
    std::vector<std::uint8_t> px(std::size_t(w) * std::size_t(h) * 4);
    EXPECT_TRUE(cq::gpu::readTexturePixels(cq::gpu::imageTexture(vg, image), 0, 0, w, h, cq::gpu::ReadRGBA8, px.data(),
                                           w * 4));
    return px;
}

int formatOf(NVGcontext* vg, int image) {
    cq::gpu::TextureInfo info;
    return cq::gpu::textureInfo(cq::gpu::imageTexture(vg, image), info) ? info.format : -1;
}

}  // namespace

TEST_F(PictureTextureTest, CpuPicturesTakeTurnsInTwoImagesAndTakeGivesTheLastAway) {
    PictureTexture t(vg);
    const auto a = picture(4, 2, 1), b = picture(4, 2, 2), c = picture(4, 2, 3);
    ASSERT_TRUE(t.upload(a.data(), 4, 2, false));
    EXPECT_EQ(t.current, 0);
    const int first = t.images[0];
    ASSERT_TRUE(t.upload(b.data(), 4, 2, false));
    EXPECT_EQ(t.current, 1);
    ASSERT_TRUE(t.upload(c.data(), 4, 2, false));
    EXPECT_EQ(t.current, 0);
    EXPECT_EQ(t.images[0], first);  // same size: the image is refreshed
    EXPECT_EQ(t.uploads, 3);
    EXPECT_EQ(readImage(vg, t.images[0], 4, 2), c);
    EXPECT_EQ(readImage(vg, t.images[1], 4, 2), b);

    // Taken: the caller owns the image; the next picture makes a new one in
    // slot 0.
    int image = 0, second = -1, w = 0, h = 0;
    ASSERT_TRUE(t.take(image, second, w, h));
    EXPECT_EQ(image, first);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(t.current, -1);
    EXPECT_EQ(t.images[0], 0);
    int untouched = 77;
    EXPECT_FALSE(t.take(untouched, second, w, h));
    EXPECT_EQ(untouched, 77);
    ASSERT_TRUE(t.upload(a.data(), 4, 2, false));
    EXPECT_EQ(t.current, 0);
    EXPECT_NE(t.images[0], 0);
    EXPECT_EQ(readImage(vg, image, 4, 2), c);  // the taken image lives on
    nvgDeleteImage(vg, image);

    // A new size replaces only the slot written.
    const int keep = t.images[0];
    const auto big = picture(6, 3, 4);
    ASSERT_TRUE(t.upload(big.data(), 6, 3, false));
    EXPECT_EQ(t.current, 1);
    EXPECT_EQ(t.images[0], keep);
    EXPECT_EQ(t.sizes[1].width, 6);
    EXPECT_EQ(readImage(vg, t.images[1], 6, 3), big);
    EXPECT_EQ(t.currentWidth, 6);
    EXPECT_EQ(t.currentHeight, 3);

    // 10-bit words replace an 8-bit image of the same size.
    const std::vector<std::uint32_t> words(4 * 2, 0x3FFu << 20);
    ASSERT_TRUE(t.upload(words.data(), 4, 2, true));
    EXPECT_EQ(t.current, 0);
    EXPECT_TRUE(t.wide[0]);
    EXPECT_EQ(formatOf(vg, t.images[0]), cq::gpu::RGB10A2);
    EXPECT_EQ(readImage(vg, t.images[0], 4, 2)[0], 255);  // red

    // Nothing to show: refused, nothing changes.
    EXPECT_FALSE(t.upload(nullptr, 4, 2, false));
    EXPECT_FALSE(t.upload(a.data(), 0, 2, false));
    EXPECT_EQ(t.current, 0);
    EXPECT_EQ(t.uploads, 6);
    EXPECT_GE(t.longestMs, 0);
    EXPECT_GE(t.totalMs, t.longestMs);
}

TEST_F(PictureTextureTest, AGpuFrameShownTwiceIsOpenedOnceAndKeptTwoSubmits) {
    const auto pixels = picture(8, 4, 5);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);

    PictureTexture t(vg);
    // A 10-bit picture first: the GPU frame replaces its image.
    const std::vector<std::uint32_t> words(8 * 4, 0);
    ASSERT_TRUE(t.upload(words.data(), 8, 4, true));
    ASSERT_TRUE(t.upload(words.data(), 8, 4, true));

    auto frame = std::make_shared<GpuFrame>();
    frame->sharedHandle = name;
    frame->width = 8;
    frame->height = 4;
    ASSERT_TRUE(t.uploadGpu(frame));
    const std::int32_t texture = frame->texture;
    ASSERT_NE(texture, 0);
    EXPECT_EQ(frame->textureKeeper.use_count(), 1);  // a keeper without an object
    ASSERT_TRUE(t.uploadGpu(frame));
    EXPECT_EQ(frame->texture, texture);  // opened once
    EXPECT_EQ(t.current, 1);
    EXPECT_FALSE(t.wide[0]);
    EXPECT_FALSE(t.wide[1]);
    EXPECT_EQ(formatOf(vg, t.images[0]), cq::gpu::RGBA8);
    // Held by the GPU layer for each picture until two frames have gone.
    EXPECT_EQ(frame.use_count(), 3);
    cq::gpu::submitFrame();
    EXPECT_EQ(frame.use_count(), 3);
    cq::gpu::submitFrame();
    EXPECT_EQ(frame.use_count(), 1);

    EXPECT_EQ(readImage(vg, t.images[0], 8, 4), pixels);
    EXPECT_EQ(readImage(vg, t.images[1], 8, 4), pixels);

    // The last holder lets go: the texture over it is released at the next
    // tick; the maker's texture stays.
    frame.reset();
    cq::gpu::TextureInfo info;
    EXPECT_TRUE(cq::gpu::textureInfo(texture, info));
    cq::gpu::runPendingWork();
    EXPECT_FALSE(cq::gpu::textureInfo(texture, info));
    cq::gpu::submitFrame();
    EXPECT_TRUE(glIsTexture(name));
    glDeleteTextures(1, &name);
}

TEST_F(PictureTextureTest, AFrameThatCannotBeOpenedIsLoggedOnceInTheProcess) {
    std::vector<std::string> lines;
    dravkit::setLogListener([&lines](const char* tag, const std::string& text, bool) {
        if (std::string(tag) == "media") lines.push_back(text);
    });
    PictureTexture t(vg);
    auto bogus = std::make_shared<GpuFrame>();
    bogus->sharedHandle = 0xFFFFFF0;
    bogus->width = 8;
    bogus->height = 4;
    EXPECT_FALSE(t.uploadGpu(bogus));
    EXPECT_EQ(bogus->texture, 0);
    EXPECT_FALSE(t.uploadGpu(bogus));  // tried again, quietly
    auto noSize = std::make_shared<GpuFrame>();
    noSize->sharedHandle = 1;
    EXPECT_FALSE(t.uploadGpu(noSize));
    EXPECT_FALSE(t.uploadGpu(nullptr));
    dravkit::setLogListener({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "zero-copy: the shared frame could not be opened by bgfx (no GL texture 0x0FFFFFF0 on the device)");
    EXPECT_EQ(t.current, -1);
    EXPECT_EQ(t.uploads, 0);
}
