// compat/bgfx on Mesa's software rasterizer, headless: pictures drawn into
// offscreen targets and read back.
#include "compat/bgfx/bgfx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const char* kVertex = R"(#version 330 core
in vec2 a_position;
in vec2 a_texcoord0;
out vec2 v_uv;
void main() { v_uv = a_texcoord0; gl_Position = vec4(a_position, 0.0, 1.0); }
)";

const char* kSolid = R"(#version 330 core
uniform vec4 u_color;
out vec4 fragColor;
void main() { fragColor = u_color; }
)";

const char* kTextured = R"(#version 330 core
uniform sampler2D s_tex;
in vec2 v_uv;
out vec4 fragColor;
void main() { fragColor = texture(s_tex, v_uv); }
)";

bgfx::ProgramHandle makeProgram(const char* fs) {
  bgfx::ShaderHandle v = bgfx::createShader(bgfx::copy(kVertex, uint32_t(std::strlen(kVertex) + 1)));
  bgfx::ShaderHandle f = bgfx::createShader(bgfx::copy(fs, uint32_t(std::strlen(fs) + 1)));
  return bgfx::createProgram(v, f, true);
}

struct Gpu : ::testing::Environment {
  void SetUp() override {
    bgfx::renderFrame();
    bgfx::Init init;
    init.type = bgfx::RendererType::Direct3D11;
    init.resolution.width = 0;
    init.resolution.height = 0;
    ASSERT_TRUE(bgfx::init(init));
  }
  void TearDown() override { bgfx::shutdown(); }
};
const auto* const kGpu = ::testing::AddGlobalTestEnvironment(new Gpu);

bgfx::VertexLayout quadLayout() {
  bgfx::VertexLayout l;
  l.begin().add(bgfx::Attrib::Position, 2, bgfx::AttribType::Float).add(bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float).end();
  return l;
}

// A rectangle in clip space (y up), texture (0,0) at its top left.
bool setRect(float x0, float y0, float x1, float y1) {
  bgfx::VertexLayout l = quadLayout();
  if (bgfx::getAvailTransientVertexBuffer(6, l) < 6) return false;
  bgfx::TransientVertexBuffer tvb;
  bgfx::allocTransientVertexBuffer(&tvb, 6, l);
  const float v[] = {x0, y1, 0, 0, x1, y1, 1, 0, x1, y0, 1, 1, x0, y1, 0, 0, x1, y0, 1, 1, x0, y0, 0, 1};
  std::memcpy(tvb.data, v, sizeof v);
  bgfx::setVertexBuffer(0, &tvb);
  return true;
}

struct Target {
  bgfx::TextureHandle color;
  bgfx::FrameBufferHandle fb;
  Target(uint16_t w, uint16_t h, bgfx::TextureFormat::Enum f = bgfx::TextureFormat::RGBA8, bool stencil = false) {
    color = bgfx::createTexture2D(w, h, false, 1, f, BGFX_TEXTURE_RT | BGFX_TEXTURE_BLIT_DST);
    bgfx::TextureHandle hs[2] = {color, BGFX_INVALID_HANDLE};
    if (stencil) hs[1] = bgfx::createTexture2D(w, h, false, 1, bgfx::TextureFormat::D24S8, BGFX_TEXTURE_RT_WRITE_ONLY);
    fb = bgfx::createFrameBuffer(stencil ? 2 : 1, hs, true);
  }
  ~Target() { bgfx::destroy(fb); }
};

void openView(bgfx::ViewId id, const Target& t, uint16_t w, uint16_t h, uint16_t clear = 0, uint32_t rgba = 0) {
  bgfx::setViewFrameBuffer(id, t.fb);
  bgfx::setViewRect(id, 0, 0, w, h);
  bgfx::setViewClear(id, clear, rgba, 1.0f, 0);
  bgfx::touch(id);
}

template <typename T>
std::vector<T> readBack(bgfx::TextureHandle tex, uint16_t w, uint16_t h, bgfx::TextureFormat::Enum f, int channels = 4) {
  bgfx::TextureHandle rb =
      bgfx::createTexture2D(w, h, false, 1, f, BGFX_TEXTURE_READ_BACK | BGFX_TEXTURE_BLIT_DST | BGFX_SAMPLER_POINT);
  bgfx::setViewFrameBuffer(200, BGFX_INVALID_HANDLE);
  bgfx::touch(200);
  bgfx::blit(200, rb, 0, 0, tex);
  std::vector<T> out(size_t(w) * h * channels);
  uint32_t ready = bgfx::readTexture(rb, out.data());
  uint32_t n = bgfx::frame();
  EXPECT_GE(n, ready);
  bgfx::destroy(rb);
  bgfx::frame();
  return out;
}

// A draw of the solid program over the vertices set before it.
void drawSolid(bgfx::ViewId view, bgfx::ProgramHandle prog, bgfx::UniformHandle color, const float rgba[4]) {
  bgfx::setUniform(color, rgba);
  bgfx::setState(BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A);
  bgfx::submit(view, prog);
}

uint32_t rgbaAt(const std::vector<uint8_t>& px, int w, int x, int y) {
  const uint8_t* p = &px[(size_t(y) * w + x) * 4];
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

TEST(CompatBgfx, StartsHeadlessWithTheCapabilitiesTheLayerChecks) {
  const bgfx::Caps* caps = bgfx::getCaps();
  EXPECT_EQ(caps->rendererType, bgfx::RendererType::OpenGL);
  EXPECT_TRUE(caps->formats[bgfx::TextureFormat::RGBA16F] & BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER);
  EXPECT_TRUE(caps->formats[bgfx::TextureFormat::D24S8] & BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER);
  EXPECT_TRUE(caps->supported & BGFX_CAPS_SWAP_CHAIN);
  EXPECT_EQ(caps->vendorId, BGFX_PCI_ID_SOFTWARE_RASTERIZER);  // the tests run on llvmpipe
  EXPECT_FALSE(caps->originBottomLeft);
  EXPECT_NE(bgfx::getInternalData()->context, nullptr);
  // Headless: no window can get a swap chain.
  EXPECT_FALSE(bgfx::isValid(bgfx::createFrameBuffer(reinterpret_cast<void*>(uintptr_t(1)), 8, 8)));
}

TEST(CompatBgfx, TexturesRefuseWhatTheDeviceCannotMake) {
  EXPECT_FALSE(bgfx::isValid(bgfx::createTexture2D(0, 4, false, 1, bgfx::TextureFormat::RGBA8)));
  EXPECT_FALSE(bgfx::isValid(bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::BC1)));
  bgfx::TextureHandle t = bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8);
  EXPECT_TRUE(bgfx::isValid(t));
  bgfx::destroy(t);
  bgfx::frame();
}

TEST(CompatBgfx, ClearAndReadBackKeepRowZeroAtTheTop) {
  Target t(4, 3);
  openView(1, t, 4, 3, BGFX_CLEAR_COLOR, 0xff8000ff);
  // Only the top row gets a second colour through a smaller view.
  bgfx::setViewFrameBuffer(2, t.fb);
  bgfx::setViewRect(2, 0, 0, 4, 1);
  bgfx::setViewClear(2, BGFX_CLEAR_COLOR, 0x0000ffff);
  bgfx::touch(2);
  auto px = readBack<uint8_t>(t.color, 4, 3, bgfx::TextureFormat::RGBA8);
  EXPECT_EQ(rgbaAt(px, 4, 0, 0), 0x0000ffffu);
  EXPECT_EQ(rgbaAt(px, 4, 3, 0), 0x0000ffffu);
  EXPECT_EQ(rgbaAt(px, 4, 0, 1), 0xff8000ffu);
  EXPECT_EQ(rgbaAt(px, 4, 3, 2), 0xff8000ffu);
  bgfx::setViewClear(1, 0);
  bgfx::setViewClear(2, 0);
}

TEST(CompatBgfx, ReadBacksTakeThePixelsAtTheirBlitsPlaceInTheFrame) {
  Target t(2, 2);
  bgfx::TextureHandle whole =
      bgfx::createTexture2D(2, 2, false, 1, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_READ_BACK | BGFX_TEXTURE_BLIT_DST);
  bgfx::TextureHandle part =
      bgfx::createTexture2D(2, 2, false, 1, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_READ_BACK | BGFX_TEXTURE_BLIT_DST);
  const uint8_t grey[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  bgfx::updateTexture2D(part, 0, 0, 0, 0, 2, 2, bgfx::copy(grey, sizeof grey));
  openView(1, t, 2, 2, BGFX_CLEAR_COLOR, 0xff0000ff);
  bgfx::blit(2, whole, 0, 0, t.color);
  bgfx::blit(2, part, 1, 1, t.color, 0, 0, 1, 1);
  bgfx::touch(2);
  openView(3, t, 2, 2, BGFX_CLEAR_COLOR, 0x0000ffff);  // drawn after the blits
  std::vector<uint8_t> a(16), b(16);
  uint32_t ready = bgfx::readTexture(whole, a.data());
  bgfx::readTexture(part, b.data());
  EXPECT_GE(bgfx::frame(), ready);
  EXPECT_EQ(rgbaAt(a, 2, 1, 1), 0xff0000ffu);
  EXPECT_EQ(rgbaAt(b, 2, 1, 1), 0xff0000ffu);
  EXPECT_EQ(rgbaAt(b, 2, 0, 0), 0x09090909u);
  bgfx::setViewClear(1, 0);
  bgfx::setViewClear(3, 0);
  bgfx::destroy(whole);
  bgfx::destroy(part);
}

TEST(CompatBgfx, SubmitDrawsAProgramWithATransientBufferAndUniforms) {
  bgfx::ProgramHandle prog = makeProgram(kSolid);
  ASSERT_TRUE(bgfx::isValid(prog));
  bgfx::UniformHandle color = bgfx::createUniform("u_color", bgfx::UniformType::Vec4);
  Target t(8, 8);
  openView(1, t, 8, 8, BGFX_CLEAR_COLOR, 0x000000ff);
  // Clip y = +1 is the top of the target: the upper half is drawn.
  ASSERT_TRUE(setRect(-1, 0, 1, 1));
  const float green[4] = {0, 1, 0, 1};
  drawSolid(1, prog, color, green);
  // A second draw into the lower left quarter with a new uniform value; each draw keeps its own.
  ASSERT_TRUE(setRect(-1, -1, 0, 0));
  const float red[4] = {1, 0, 0, 1};
  drawSolid(1, prog, color, red);
  // An indexed draw: four vertices after two padding ones, indices counted from the buffer's start.
  bgfx::VertexLayout l = quadLayout();
  bgfx::TransientVertexBuffer tvb;
  bgfx::TransientIndexBuffer tib;
  bgfx::allocTransientVertexBuffer(&tvb, 6, l);
  bgfx::allocTransientIndexBuffer(&tib, 6);
  const float v[] = {9, 9, 0, 0, 9, 9, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0, 0, -1, 0, 0};
  std::memcpy(tvb.data, v, sizeof v);
  const uint16_t idx[] = {2, 3, 4, 2, 4, 5};
  std::memcpy(tib.data, idx, sizeof idx);
  const float blue[4] = {0, 0, 1, 1};
  bgfx::setUniform(color, blue);
  bgfx::setVertexBuffer(0, &tvb);
  bgfx::setIndexBuffer(&tib, 0, 6);
  bgfx::setState(BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A);
  bgfx::submit(1, prog);
  auto px = readBack<uint8_t>(t.color, 8, 8, bgfx::TextureFormat::RGBA8);
  EXPECT_EQ(rgbaAt(px, 8, 6, 6), 0x0000ffffu);
  EXPECT_EQ(rgbaAt(px, 8, 1, 1), 0x00ff00ffu);
  EXPECT_EQ(rgbaAt(px, 8, 6, 3), 0x00ff00ffu);
  EXPECT_EQ(rgbaAt(px, 8, 1, 6), 0xff0000ffu);
  bgfx::setViewClear(1, 0);
  bgfx::destroy(prog);
}

TEST(CompatBgfx, ViewsReplayInViewOrderAndDrawsInSubmissionOrder) {
  bgfx::ProgramHandle prog = makeProgram(kSolid);
  bgfx::UniformHandle color = bgfx::createUniform("u_color", bgfx::UniformType::Vec4);
  Target t(2, 2);
  // Submitted first, but view 3 comes after view 1.
  bgfx::setViewFrameBuffer(3, t.fb);
  bgfx::setViewRect(3, 0, 0, 2, 2);
  bgfx::setViewClear(3, 0);
  const float blue[4] = {0, 0, 1, 1}, white[4] = {1, 1, 1, 1};
  setRect(-1, -1, 1, 1);
  drawSolid(3, prog, color, blue);
  openView(1, t, 2, 2, BGFX_CLEAR_COLOR, 0xff0000ff);
  setRect(-1, -1, 1, 1);
  drawSolid(1, prog, color, white);
  auto px = readBack<uint8_t>(t.color, 2, 2, bgfx::TextureFormat::RGBA8);
  EXPECT_EQ(rgbaAt(px, 2, 0, 0), 0x0000ffffu);
  bgfx::setViewClear(1, 0);
  bgfx::destroy(prog);
}

TEST(CompatBgfx, TexturesSampleWithRowZeroAtTheTop) {
  bgfx::ProgramHandle prog = makeProgram(kTextured);
  bgfx::UniformHandle sampler = bgfx::createUniform("s_tex", bgfx::UniformType::Sampler);
  // 2 x 2 BGRA8 picture given with a padded row pitch.
  const uint8_t bgra[] = {0, 0, 255, 255, 0, 255, 0, 255, 9, 9,  // row 0: red, green, padding
                          255, 0, 0, 255, 255, 255, 255, 255, 9, 9};
  bgfx::TextureHandle tex = bgfx::createTexture2D(2, 2, false, 1, bgfx::TextureFormat::BGRA8, BGFX_SAMPLER_POINT);
  bgfx::updateTexture2D(tex, 0, 0, 0, 0, 2, 2, bgfx::copy(bgra, sizeof bgra), 10);
  Target t(4, 4);
  openView(1, t, 4, 4, BGFX_CLEAR_COLOR, 0);
  setRect(-1, -1, 1, 1);
  bgfx::setTexture(0, sampler, tex);
  bgfx::setState(BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A);
  bgfx::submit(1, prog);
  auto px = readBack<uint8_t>(t.color, 4, 4, bgfx::TextureFormat::RGBA8);
  EXPECT_EQ(rgbaAt(px, 4, 0, 0), 0xff0000ffu);
  EXPECT_EQ(rgbaAt(px, 4, 3, 0), 0x00ff00ffu);
  EXPECT_EQ(rgbaAt(px, 4, 0, 3), 0x0000ffffu);
  EXPECT_EQ(rgbaAt(px, 4, 3, 3), 0xffffffffu);
  // Read back as BGRA8 the bytes come in that order.
  Target b(1, 1, bgfx::TextureFormat::BGRA8);
  openView(1, b, 1, 1, BGFX_CLEAR_COLOR, 0x11223344);
  auto bpx = readBack<uint8_t>(b.color, 1, 1, bgfx::TextureFormat::BGRA8);
  EXPECT_EQ(rgbaAt(bpx, 1, 0, 0), 0x33221144u);
  bgfx::setViewClear(1, 0);
  bgfx::destroy(tex);
  bgfx::destroy(prog);
}

TEST(CompatBgfx, AUniformNameIsSharedUntilItsLastCreatorDestroysIt) {
  bgfx::UniformHandle first = bgfx::createUniform("s_shared", bgfx::UniformType::Sampler);
  bgfx::UniformHandle second = bgfx::createUniform("s_shared", bgfx::UniformType::Sampler);
  EXPECT_EQ(first.idx, second.idx);
  bgfx::destroy(first);
  // The other creator's handle still names the sampler, not a newcomer.
  bgfx::UniformHandle matrix = bgfx::createUniform("u_sharedMat", bgfx::UniformType::Mat3);
  EXPECT_NE(matrix.idx, second.idx);
  const uint8_t white[] = {255, 255, 255, 255};
  bgfx::TextureHandle tex = bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8, BGFX_SAMPLER_POINT,
                                                  bgfx::copy(white, sizeof white));
  bgfx::setTexture(0, second, tex);
  // A stage is one word: a uniform that is not a sampler does not take it.
  bgfx::setTexture(1, matrix, tex);
  bgfx::discard();
  bgfx::destroy(second);
  bgfx::destroy(matrix);
  bgfx::destroy(tex);
  bgfx::UniformHandle again = bgfx::createUniform("s_shared", bgfx::UniformType::Vec4);
  EXPECT_TRUE(bgfx::isValid(again));
  bgfx::destroy(again);
}

TEST(CompatBgfx, StencilThenCoverAndBlendWords) {
  bgfx::ProgramHandle prog = makeProgram(kSolid);
  bgfx::UniformHandle color = bgfx::createUniform("u_color", bgfx::UniformType::Vec4);
  Target t(4, 4, bgfx::TextureFormat::RGBA8, true);
  openView(1, t, 4, 4, BGFX_CLEAR_COLOR | BGFX_CLEAR_STENCIL, 0x000000ff);
  const float white[4] = {1, 1, 1, 1};
  // Stencil only over the left half, nothing written.
  setRect(-1, -1, 0, 1);
  bgfx::setUniform(color, white);
  bgfx::setState(0);
  bgfx::setStencil(BGFX_STENCIL_TEST_ALWAYS | BGFX_STENCIL_FUNC_RMASK(0xff) | BGFX_STENCIL_OP_FAIL_S_KEEP |
                       BGFX_STENCIL_OP_FAIL_Z_KEEP | BGFX_STENCIL_OP_PASS_Z_INCR,
                   BGFX_STENCIL_TEST_ALWAYS | BGFX_STENCIL_FUNC_RMASK(0xff) | BGFX_STENCIL_OP_FAIL_S_KEEP |
                       BGFX_STENCIL_OP_FAIL_Z_KEEP | BGFX_STENCIL_OP_PASS_Z_DECR);
  bgfx::submit(1, prog);
  // Cover the whole target where the stencil is not 0, premultiplied half white over black.
  setRect(-1, -1, 1, 1);
  const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  bgfx::setUniform(color, half);
  bgfx::setState(BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A | UINT64_C(0x6262000));
  bgfx::setStencil(BGFX_STENCIL_TEST_NOTEQUAL | BGFX_STENCIL_FUNC_RMASK(0xff) | BGFX_STENCIL_OP_FAIL_S_ZERO |
                       BGFX_STENCIL_OP_FAIL_Z_ZERO | BGFX_STENCIL_OP_PASS_Z_ZERO,
                   0x0000ff00);
  bgfx::submit(1, prog);
  auto px = readBack<uint8_t>(t.color, 4, 4, bgfx::TextureFormat::RGBA8);
  uint32_t left = rgbaAt(px, 4, 0, 2), right = rgbaAt(px, 4, 3, 2);
  EXPECT_NEAR(int(left >> 24), 128, 1);
  EXPECT_EQ(left & 0xff, 0xffu);  // 0.5 + 1 * (1 - 0.5)
  EXPECT_EQ(right, 0x000000ffu);
  bgfx::setViewClear(1, 0);
  bgfx::destroy(prog);
}

TEST(CompatBgfx, HalfFloatTargetsKeepValuesOutsideZeroToOne) {
  bgfx::ProgramHandle prog = makeProgram(kSolid);
  bgfx::UniformHandle color = bgfx::createUniform("u_color", bgfx::UniformType::Vec4);
  Target t(2, 1, bgfx::TextureFormat::RGBA16F);
  openView(1, t, 2, 1, BGFX_CLEAR_COLOR, 0);
  setRect(-1, -1, 1, 1);
  const float hdr[4] = {1.5f, -0.25f, 4.0f, 1.0f};
  drawSolid(1, prog, color, hdr);
  auto px = readBack<uint16_t>(t.color, 2, 1, bgfx::TextureFormat::RGBA16F);
  EXPECT_EQ(px[0], 0x3e00);  // 1.5
  EXPECT_EQ(px[1], 0xb400);  // -0.25
  EXPECT_EQ(px[2], 0x4400);  // 4
  EXPECT_EQ(px[3], 0x3c00);  // 1
  bgfx::setViewClear(1, 0);
  bgfx::destroy(prog);
}

TEST(CompatBgfx, MipMappedTargetsGetTheirLevelsAfterTheyAreDrawn) {
  Target src(4, 4);
  bgfx::TextureHandle mipped = bgfx::createTexture2D(4, 4, true, 1, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_RT);
  bgfx::FrameBufferHandle fb = bgfx::createFrameBuffer(1, &mipped, true);
  bgfx::setViewFrameBuffer(1, fb);
  bgfx::setViewRect(1, 0, 0, 4, 4);
  bgfx::setViewClear(1, BGFX_CLEAR_COLOR, 0x408020ff);
  bgfx::touch(1);
  bgfx::frame();
  // The 1 x 1 level holds the colour too.
  bgfx::TextureHandle rb = bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_READ_BACK);
  (void)rb;
  std::vector<uint8_t> level(4 * 1);
  uint32_t ready = bgfx::readTexture(mipped, level.data(), 2);
  EXPECT_GE(bgfx::frame(), ready);
  EXPECT_EQ(rgbaAt(level, 1, 0, 0), 0x408020ffu);
  bgfx::setViewClear(1, 0);
  bgfx::destroy(rb);
  bgfx::destroy(fb);
  bgfx::frame();
}

}  // namespace
