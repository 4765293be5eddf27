// The blend words of every mode drawn for real: a premultiplied colour over a
// premultiplied background on the software rasterizer, read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "compat/bgfx/bgfx.h"
#include "quor/anim/blend_modes.h"

namespace {

const char* kVertex = R"(#version 330 core
in vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); }
)";

const char* kSolid = R"(#version 330 core
uniform vec4 u_color;
out vec4 fragColor;
void main() { fragColor = u_color; }
)";

class BlendOnGpu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bgfx::renderFrame();
        bgfx::Init init;
        init.resolution.width = 0;
        init.resolution.height = 0;
        started = bgfx::init(init);
    }
    static void TearDownTestSuite() {
        if (started) bgfx::shutdown();
    }
    static inline bool started = false;
};

// One pixel cleared to the background, then the source drawn with the word.
std::vector<uint8_t> drawOver(uint32_t background, const float source[4], uint64_t blendWord) {
    bgfx::ShaderHandle v = bgfx::createShader(bgfx::copy(kVertex, uint32_t(std::strlen(kVertex) + 1)));
    bgfx::ShaderHandle f = bgfx::createShader(bgfx::copy(kSolid, uint32_t(std::strlen(kSolid) + 1)));
    bgfx::ProgramHandle program = bgfx::createProgram(v, f, true);
    bgfx::UniformHandle colour = bgfx::createUniform("u_color", bgfx::UniformType::Vec4);
    bgfx::TextureHandle target =
        bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_RT | BGFX_TEXTURE_BLIT_DST);
    bgfx::FrameBufferHandle fb = bgfx::createFrameBuffer(1, &target, true);
    bgfx::setViewFrameBuffer(1, fb);
    bgfx::setViewRect(1, 0, 0, 1, 1);
    bgfx::setViewClear(1, BGFX_CLEAR_COLOR, background, 1.0f, 0);
    bgfx::touch(1);

    bgfx::VertexLayout layout;
    layout.begin().add(bgfx::Attrib::Position, 2, bgfx::AttribType::Float).end();
    bgfx::TransientVertexBuffer tvb;
    bgfx::allocTransientVertexBuffer(&tvb, 3, layout);
    const float tri[] = {-1, -1, 3, -1, -1, 3};
    std::memcpy(tvb.data, tri, sizeof tri);
    bgfx::setVertexBuffer(0, &tvb);
    bgfx::setUniform(colour, source);
    bgfx::setState(BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A | blendWord);
    bgfx::submit(1, program);

    bgfx::TextureHandle rb = bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8,
                                                   BGFX_TEXTURE_READ_BACK | BGFX_TEXTURE_BLIT_DST);
    bgfx::setViewFrameBuffer(200, BGFX_INVALID_HANDLE);
    bgfx::touch(200);
    bgfx::blit(200, rb, 0, 0, target);
    std::vector<uint8_t> px(4);
    bgfx::readTexture(rb, px.data());
    bgfx::frame();
    bgfx::destroy(rb);
    bgfx::destroy(fb);
    bgfx::destroy(colour);
    bgfx::destroy(program);
    bgfx::setViewClear(1, 0);
    bgfx::frame();
    return px;
}

TEST_F(BlendOnGpu, EveryModeComposesPremultipliedPictures) {
    ASSERT_TRUE(started);
    const float source[4] = {0.6f, 0.2f, 0.4f, 0.5f};
    const uint32_t background = 0x33cc6699;  // 0.2, 0.8, 0.4, 0.6
    struct Case {
        int mode;
        float r, g, b, a;
    } cases[] = {
        {quor::blendNormal, 0.7f, 0.6f, 0.6f, 0.8f},
        {quor::blendAdd, 0.8f, 1.0f, 0.8f, 0.8f},
        {quor::blendScreen, 0.68f, 0.84f, 0.64f, 0.8f},
        {quor::blendMultiply, 0.22f, 0.56f, 0.36f, 0.8f},
        {quor::blendLighten, 0.6f, 0.8f, 0.4f, 0.6f},  // the larger colour and alpha
        {quor::blendDarken, 0.2f, 0.2f, 0.4f, 0.6f},   // the smaller colour, the larger alpha
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> px = drawOver(background, source, quor::blendStateOf(c.mode));
        const float expected[4] = {c.r, c.g, c.b, c.a};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(px[k], std::lround(expected[k] * 255), 2) << quor::blendModeName(c.mode) << " channel " << k;
    }
}

}  // namespace
