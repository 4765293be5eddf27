#include "cq/ofx/host_stubs.h"
#include "dravkit/log.h"
#include "dravkit/ofxhost/refusal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace dravkit::ofxhost;

namespace {
const std::string kNotHosted = "OFX plugins are not hosted on Linux yet (they come after parity, in the site's copy)";
}

TEST(OfxHost, EveryCallAnswersWithTheReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Before start declares it, the "not available" sentence; an empty reason
    // is stored as its own sentence, and the first reason stays.
    EXPECT_EXIT(
        {
            bool ok = unavailableText().find("not available on Linux") != std::string::npos && !refusalReason();
            setRefusalReason("");
            ok = ok && unavailableText() == "this process hosts no plugin";
            declareUnavailable();
            ok = ok && unavailableText() == "this process hosts no plugin";
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");

    declareUnavailable();
    declareUnavailable();
    int declared = 0;
    for (const auto& e : dravkit::logLinesSince(0))
        if (e.tag == "ofx" && e.text == kNotHosted + ": no plugin is looked for, loaded or run") ++declared;
    EXPECT_EQ(declared, 1);
    EXPECT_EQ(unavailableFor("com.example.Blur"), "com.example.Blur: " + kNotHosted);

    std::string error;
    EXPECT_FALSE(scan("/tmp/cache", error));
    EXPECT_EQ(error, kNotHosted);
    PluginDescription d;
    EXPECT_EQ(createInstance(d, 64, 64, error), nullptr);
    EXPECT_EQ(sourceImage(nullptr, 64, 64, error), nullptr);
    EXPECT_FALSE(render(nullptr, RenderRequest{}, error));
    error.clear();
    EXPECT_FALSE(renderAt(nullptr, 1.0, error));
    EXPECT_EQ(error, kNotHosted);
    EXPECT_FALSE(setParameter(nullptr, "radius", "3", nullptr));
    EXPECT_TRUE(plugins().empty());
    EXPECT_TRUE(catalogue().empty());
    int timeouts = 5, failures = 5;
    EXPECT_TRUE(processes(timeouts, failures).empty());
    EXPECT_EQ(timeouts + failures, 0);
    EXPECT_TRUE(parameterValues(nullptr).empty());
    EXPECT_EQ(lastRenderSeconds(nullptr), -1.0);
    Instance instance;
    instance.plugin = "com.example.Glow";
    EXPECT_EQ(instancePlugin(&instance), "com.example.Glow");
    EXPECT_TRUE(dravkit::audioUnitEffects().empty());
}

TEST(OfxHost, RenderDescriptions) {
    struct Case { int metal, openCL, cuda, openGL; bool gpu; const char* depth; const char* want; };
    const Case cases[] = {
        {1, 2, 2, 0, false, "OfxBitDepthFloat", "GPU only (OpenCL, CUDA): not served here (no Metal device)"},
        {0, 0, 0, 1, false, "OfxBitDepthFloat", "offers OpenGL (renders on the CPU here: only Metal is served)"},
        {1, 1, 0, 0, false, "OfxBitDepthByte", "offers Metal, OpenCL (renders on the CPU here: Metal with 8-bit images is not served)"},
        {0, 0, 0, 0, false, "OfxBitDepthFloat", "CPU"},
        {2, 0, 0, 0, true, "OfxBitDepthFloat", "GPU (Metal)"},
    };
    for (const Case& c : cases) {
        PluginDescription d;
        d.metal = c.metal;
        d.openCL = c.openCL;
        d.cuda = c.cuda;
        d.openGL = c.openGL;
        d.rendersOnGpu = c.gpu;
        d.pixelDepth = c.depth;
        EXPECT_EQ(renderDescription(d), c.want);
    }
}

TEST(OfxHost, PixelConversions) {
    // Float values to each integer form.
    struct Case { float v; std::uint32_t b8, b16, b10; };
    const Case cases[] = {{1.0f, 255, 65535, 1023}, {2.0f, 255, 65535, 1023}, {0.5f, 128, 32768, 512},
                          {-0.1f, 0, 0, 0},        {NAN, 0, 0, 0},           {0.0f, 0, 0, 0}};
    for (const Case& c : cases) {
        const float px[4] = {c.v, c.v, c.v, c.v};
        std::uint8_t b8[4];
        toRgba8(px, 1, 1, b8, 4, false);
        std::uint64_t w16;
        toRgba16(px, 1, 1, reinterpret_cast<std::uint8_t*>(&w16), 8, false);
        std::uint32_t w10;
        toRgb10(px, 1, 1, reinterpret_cast<std::uint8_t*>(&w10), 4);
        EXPECT_EQ(b8[0], c.b8) << c.v;
        EXPECT_EQ(b8[3], c.b8) << c.v;
        EXPECT_EQ(w16 & 0xFFFF, c.b16) << c.v;
        EXPECT_EQ(w16 >> 48, c.b16) << c.v;
        EXPECT_EQ(w10, 3u << 30 | c.b10 << 20 | c.b10 << 10 | c.b10) << c.v;
    }

    // Two rows with a padded stride: to floats and back keeps rows and order.
    const std::uint8_t rgba[2][12] = {{10, 20, 30, 40, 50, 60, 70, 80, 0, 0, 0, 0},
                                      {90, 100, 110, 120, 130, 140, 150, 160, 0, 0, 0, 0}};
    FloatImage image;
    image.fromRgba8(&rgba[0][0], 2, 2, 12);
    ASSERT_EQ(image.pixels.size(), 16u);
    EXPECT_FLOAT_EQ(image.pixels[0], 90 / 255.0f); // the bottom row comes first
    std::uint8_t back[2][12] = {};
    image.toRgba8(&back[0][0], 12);
    EXPECT_EQ(std::memcmp(back[0], rgba[0], 8), 0);
    EXPECT_EQ(std::memcmp(back[1], rgba[1], 8), 0);

    // BGRA and 16-bit ARGB sources; opaque ignores the alpha read.
    const std::uint8_t bgra[4] = {30, 20, 10, 0};
    float f[4];
    fromBgra8(bgra, 1, 1, 4, f, true);
    EXPECT_FLOAT_EQ(f[0], 10 / 255.0f);
    EXPECT_FLOAT_EQ(f[2], 30 / 255.0f);
    EXPECT_FLOAT_EQ(f[3], 1.0f);
    const std::uint8_t argb16[8] = {0x80, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x12, 0x34};
    fromArgb16(argb16, 1, 1, 8, f, false);
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_FLOAT_EQ(f[1], 0.0f);
    EXPECT_FLOAT_EQ(f[2], 0x1234 / 65535.0f);
    EXPECT_FLOAT_EQ(f[3], 0x8000 / 65535.0f);
    std::uint8_t out[4];
    toBgra8(f, 1, 1, out, 4, true);
    EXPECT_EQ(out[0], 18);  // blue 0x1234/65535*255 = 18.2
    EXPECT_EQ(out[2], 255); // red
    EXPECT_EQ(out[3], 255); // opaque
}
