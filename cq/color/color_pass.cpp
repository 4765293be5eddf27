#include "cq/color/color_pass.h"

#include "compat/bgfx/bgfx.h"
#include "compat/nanovg/nanovg.h"
#include "cq/color/grade.h"
#include "cq/color/shaders.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/log.h"
#include "dravkit/ui/lut.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace cq::color {

namespace {

constexpr uint32_t kLutSampling = BGFX_SAMPLER_UVW_CLAMP | BGFX_SAMPLER_POINT;
// A 3D table above this many entries per axis is refused rather than
// allocated (256³ texels are already 256 MiB).
constexpr int32_t kLargest3d = 256;
constexpr int32_t kLargest1d = 16384;

std::vector<float> texels(const std::vector<float>& rgb, size_t count) {
  std::vector<float> out(count * 4, 0.0f);
  for (size_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) out[i * 4 + c] = i * 3 + c < rgb.size() ? rgb[i * 3 + c] : 0.0f;
    out[i * 4 + 3] = 1;
  }
  return out;
}

int32_t texture3d(int32_t n, const std::vector<float>& data) {
  bgfx::TextureHandle h = bgfx::createTexture3D(uint16_t(n), uint16_t(n), uint16_t(n), false,
                                                bgfx::TextureFormat::RGBA32F, kLutSampling,
                                                bgfx::copy(data.data(), uint32_t(data.size() * 4)));
  return bgfx::isValid(h) ? int32_t(h.idx) + 1 : 0;
}

int32_t texture1d(int32_t n, const std::vector<float>& data) {
  bgfx::TextureHandle h = bgfx::createTexture2D(uint16_t(n), 1, false, 1, bgfx::TextureFormat::RGBA32F, kLutSampling,
                                                bgfx::copy(data.data(), uint32_t(data.size() * 4)));
  return bgfx::isValid(h) ? int32_t(h.idx) + 1 : 0;
}

void destroyTexture(int32_t& texture) {
  if (texture) bgfx::destroy(bgfx::TextureHandle{uint16_t(texture - 1)});
  texture = 0;
}

void emptyEntry(ColorPass::LutEntry& e) {
  destroyTexture(e.texture3d);
  destroyTexture(e.texture1d);
  e = ColorPass::LutEntry{};
}

void putRows(float (*rows)[4], const Mat3& m) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) rows[r][c] = float(m[r * 3 + c]);
    rows[r][3] = 0;
  }
}

void bindSampler(uint8_t stage, const char* name, int32_t texture) {
  uint16_t s = cq::gpu::uniform(name, bgfx::UniformType::Sampler, 1);
  bgfx::setTexture(stage, {s}, {uint16_t(texture - 1)});
}

uint16_t buildProgram(const std::string& name, const std::string& defines, bool codes16) {
  const std::string fs = shaders::pipelineFragment(defines, codes16);
  const char* vs = cq::gpu::quadVertexSource();
  const uint32_t vsSize = uint32_t(std::strlen(vs) + 1);
  return cq::gpu::program(name.c_str(), vs, vsSize, vs, vsSize, fs.c_str(), uint32_t(fs.size() + 1), fs.c_str(),
                          uint32_t(fs.size() + 1));
}

// The constants of one setup's program, from the values its uniforms carry.
std::string setupDefines(const float* in, const float* curves, const float* tone, const float* grade,
                         const float* balance, const float* modes, const float (*mats)[4], const GradeUniforms& gu) {
  // Curves whose code 0 is linear 0, so that decoding, clamping below at 0
  // and encoding again is a clamp of the code.
  auto plain = [](int k) { return k == Gamma24 || k == SRGB || k == Linear || k == Gamma26; };
  bool identityMats = true;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 3; ++c) identityMats = identityMats && mats[r][c] == (r % 3 == c ? 1.0f : 0.0f);
  const bool core = plain(int(in[0])) && in[0] == curves[0] && in[0] == curves[1] && in[1] == 1 && in[2] == 1 &&
                    in[3] == 0 && curves[3] == 1 && identityMats && grade[0] == 1 && balance[0] == 1 &&
                    balance[1] == 1 && balance[2] == 1 && balance[3] >= 1 && !(tone[2] > 0) && grade[2] == 1.0f &&
                    modes[2] == 0 && gu.flags[0] == 0 && gu.flags[1] == 0 && gu.flags[2] == 0;
  auto b = [](bool v) { return v ? "true" : "false"; };
  char text[512];
  std::snprintf(text, sizeof text,
                "#define CQ_SPECIAL 1\n#define IN_KIND %d\n#define WK_KIND %d\n#define OUT_KIND %d\n"
                "#define DISP_KIND %d\n#define LUT_MODE %d\n#define DISPLAY_ON %s\n#define DISPLAY_HDR %s\n"
                "#define TONE_ON %s\n#define CONTRAST_ON %s\n#define SAT_ON %s\n#define WHEELS_ON %s\n"
                "#define DENSITY_ON %s\n#define POWER_ON %s\n#define CORE_IDENTITY %d\n",
                int(in[0]), int(curves[0]), int(curves[1]), int(curves[2]), int(modes[2]), b(modes[0] > 0.5f),
                b(modes[1] > 0.5f), b(tone[2] > 0), b(grade[2] != 1.0f), b(gu.flags[0] > 0.5f), b(gu.flags[1] > 0.5f),
                b(gu.flags[2] > 0.5f), b(gu.flags[3] > 0.5f), core ? 1 : 0);
  return text;
}

}  // namespace

int32_t ColorPass::setupProgram(const std::string& defines, bool codes16, int32_t general) {
  // One program per setup, named by its constants; a setup whose program
  // cannot be built is drawn by the general one.
  uint64_t h = 0xcbf29ce484222325ull;
  for (char ch : defines) h = (h ^ uint8_t(ch)) * 0x100000001b3ull;
  char name[64];
  std::snprintf(name, sizeof name, "%s:%016llx", codes16 ? program16Name_ : "cq_color_pipeline",
                static_cast<unsigned long long>(h));
  uint16_t p = buildProgram(name, defines, codes16);
  return p == cq::gpu::kInvalidHandle ? general : int32_t(p) + 1;
}

bool ColorPass::ensureProgram() {
  if (programFailed_) return false;
  if (program_) return true;
  uint16_t p = buildProgram("cq_color_pipeline", "", false);
  if (p == cq::gpu::kInvalidHandle) {
    programFailed_ = failed_ = true;
    error_ = "the colour management's shader cannot be made (bgfx)";
    return false;
  }
  program_ = int32_t(p) + 1;
  return true;
}

bool ColorPass::ensureDummies() {
  if (!dummy3d_) dummy3d_ = texture3d(1, texels({}, 1));
  if (!dummy1d_) dummy1d_ = texture1d(1, texels({}, 1));
  return dummy3d_ && dummy1d_;
}

void ColorPass::logOnce() {
  if (logged_) return;
  logged_ = true;
  dravkit::logMessage("color", "the colour pass: %s",
                      "its GPU time is not measured on Linux (bgfx has no timer queries for a pass)");
}

int ColorPass::lutSlot(const dravkit::ui::Lut& lut) {
  // Keyed by content as well as name: an edited LUT or another of the same
  // name gets tables of its own.
  const std::string key = lut.name + "#" + lut.contentKey();
  for (int i = 0; i < 4; ++i)
    if (luts_[i].stamp && luts_[i].key == key) {
      luts_[i].stamp = ++useCounter_;
      return i;
    }
  int victim = -1;
  for (int i = 0; i < 4 && victim < 0; ++i)
    if (!luts_[i].stamp) victim = i;
  if (victim < 0) {
    victim = 0;
    for (int i = 1; i < 4; ++i)
      if (luts_[i].stamp < luts_[victim].stamp) victim = i;
  }
  LutEntry& e = luts_[victim];
  emptyEntry(e);
  bool ok = true;
  if (lut.has3d()) {
    const int32_t n = lut.size3d;
    if (n <= kLargest3d) e.texture3d = texture3d(n, texels(lut.entries3d, size_t(n) * n * n));
    ok = e.texture3d != 0;
    if (ok) e.bytes += int64_t(n) * n * n * 16;
  }
  if (ok && lut.has1d()) {
    const int32_t n = lut.size1d;
    if (n <= kLargest1d) e.texture1d = texture1d(n, texels(lut.entries1d, size_t(n)));
    ok = e.texture1d != 0;
    if (ok) e.bytes += int64_t(n) * 16;
  }
  if (!ok) {
    emptyEntry(e);
    return -1;
  }
  e.key = key;
  e.stamp = ++useCounter_;
  return victim;
}

bool ColorPass::draw(int32_t frameBuffer, int32_t width, int32_t height, int32_t program, int32_t source,
                     const PictureColour& pc, const dravkit::ui::ColorGrade& input, bool display, int lut) {
  const dravkit::ui::ColorGrade g = input.clamped();
  const Space gamut = pc.lutGamut >= 0 ? pc.lutGamut : pc.input;
  float mats[9][4];
  putRows(&mats[0], gamutMatrix(gamut, pc.working));
  putRows(&mats[3], gamutMatrix(pc.working, pc.output));
  putRows(&mats[6], gamutMatrix(pc.output, 1));
  const auto [scale, offset] = codeScale(pc);
  const float in[4] = {float(curveOf(pc.input)), float(hdrScale(pc.input)), float(scale), float(offset)};
  const float curves[4] = {float(curveOf(pc.working)), float(curveOf(pc.output)), float(displayCurve(pc.output)),
                           float(1 / hdrScale(pc.output))};
  const ToneCurve t = toneCurveFor(pc);
  const float tone[4] = {float(t.knee), float(t.k), float(t.peak), float(t.inputMax)};
  const float gradeValues[4] = {float(std::exp2(g.exposure)), float(g.saturation), float(g.contrast / 100 + 1),
                                float(middleGreyCode(pc.working))};
  const auto weights = lumaWeights(pc.working);
  const auto gains = whiteBalanceGains(g, weights);
  const float balance[4] = {float(gains[0]), float(gains[1]), float(gains[2]), float(linearCeiling(pc.working))};
  const float luma[4] = {float(weights[0]), float(weights[1]), float(weights[2]), 0};
  const dravkit::ui::Lut* table = lut >= 0 ? pc.lut.get() : nullptr;
  const int mode = table ? (table->has1d() ? 1 : 0) + (table->has3d() ? 2 : 0) : 0;
  const float modes[4] = {display ? 1.0f : 0.0f, display && hdrScale(pc.output) != 1 ? 1.0f : 0.0f, float(mode), 0};
  float lut3Min[4] = {0, 0, 0, 2}, lut3Scale[4] = {1, 1, 1, 0}, lut1Min[4] = {0, 0, 0, 2}, lut1Scale[4] = {1, 1, 1, 0};
  auto domain = [](float* mn, float* sc, const float* lo, const float* hi, int32_t n) {
    for (int c = 0; c < 3; ++c) {
      mn[c] = lo[c];
      sc[c] = hi[c] != lo[c] ? 1 / (hi[c] - lo[c]) : 0.0f;  // a flat domain reads the first entry
    }
    mn[3] = float(n < 3 ? 2 : n);
  };
  if (mode & 2) domain(lut3Min, lut3Scale, table->min3d, table->max3d, table->size3d);
  if (mode & 1) domain(lut1Min, lut1Scale, table->min1d, table->max1d, table->size1d);
  sendVec4("u_cpIn", in);
  sendVec4("u_cpCurves", curves);
  sendVec4("u_cpTone", tone);
  sendVec4("u_cpGrade", gradeValues);
  sendVec4("u_cpBalance", balance);
  sendVec4("u_cpLuma", luma);
  sendVec4("u_cpMode", modes);
  sendVec4("u_cpLut3Min", lut3Min);
  sendVec4("u_cpLut3Scale", lut3Scale);
  sendVec4("u_cpLut1Min", lut1Min);
  sendVec4("u_cpLut1Scale", lut1Scale);
  sendVec4("u_cpMats", &mats[0][0], 9);
  const GradeUniforms gu = gradeUniformValues(g, pc.working, pc.output);
  sendGradeUniforms(gu);
  if (specialise_)
    program = setupProgram(setupDefines(in, curves, tone, gradeValues, balance, modes, mats, gu), program == program16_, program);
  const LutEntry* e = lut >= 0 ? &luts_[lut] : nullptr;
  bindSampler(1, "s_lut3", e && e->texture3d ? e->texture3d : dummy3d_);
  bindSampler(2, "s_lut1", e && e->texture1d ? e->texture1d : dummy1d_);
  return submitPass(frameBuffer, width, height, program, source);
}

int ColorPass::render(NVGcontext* vg, int image, int32_t width, int32_t height, int32_t largestWidth,
                      int32_t largestHeight, const PictureColour& colour, const dravkit::ui::ColorGrade& grade,
                      int32_t slot, bool display, bool halfFloat, bool mips) {
  if (!vg || !image || width < 1 || height < 1 || slot < 0 || slot > 1) return 0;
  const int32_t source = cq::gpu::imageTexture(vg, image);
  if (!source || !ensureProgram()) return 0;
  logOnce();
  int lut = -1;
  if (colour.lut && (colour.lut->has1d() || colour.lut->has3d())) {
    lut = lutSlot(*colour.lut);
    if (lut < 0) {
      failed_ = true;
      error_ = "the input LUT's tables cannot be uploaded";
      return 0;
    }
  }
  int32_t w, h;
  targetSize(width, height, largestWidth, largestHeight, w, h);
  TargetSlot& s = slots_[slot];
  if (!ensureDummies() || !s.ensure(vg, w, h, halfFloat, mips)) {
    failed_ = true;
    error_ = "the colour management's target cannot be made";
    return 0;
  }
  if (!draw(s.frameBuffer, w, h, program_, source, colour, grade, display, lut)) return 0;
  return s.image;
}

bool ColorPass::renderInto(NVGcontext* vg, int32_t frameBuffer, int image, int32_t width, int32_t height,
                           const PictureColour& colour, const dravkit::ui::ColorGrade& grade, bool display,
                           bool codes16) {
  if (!vg || !frameBuffer || !image || width <= 0 || height <= 0) return false;
  const int32_t source = cq::gpu::imageTexture(vg, image);
  // The 8-bit program is made here too: a pass used only through this call
  // (export, present) must still draw.
  if (!source || !ensureProgram()) return false;
  int32_t program = program_;
  if (codes16) {
    if (program16Failed_) return false;
    if (!program16_) {
      uint16_t p = buildProgram(program16Name_, "", true);
      if (p == cq::gpu::kInvalidHandle) {
        program16Failed_ = true;
        dravkit::logMessage("color", "the colour pass's 16-bit codes do not build here: the frame drawn as before");
        return false;
      }
      program16_ = int32_t(p) + 1;
    }
    program = program16_;
  }
  logOnce();
  int lut = -1;
  if (colour.lut && (colour.lut->has1d() || colour.lut->has3d())) {
    lut = lutSlot(*colour.lut);
    if (lut < 0) return false;
  }
  if (!ensureDummies()) return false;
  return draw(frameBuffer, width, height, program, source, colour, grade, display, lut);
}

int64_t ColorPass::gpuBytes() const {
  int64_t total = slots_[0].bytes() + slots_[1].bytes();
  for (const LutEntry& e : luts_) total += e.bytes;
  return total;
}

void ColorPass::releaseTargets(NVGcontext* vg) {
  for (TargetSlot& s : slots_) s.release(vg);
}

void ColorPass::release(NVGcontext* vg) {
  releaseTargets(vg);
  for (LutEntry& e : luts_) emptyEntry(e);
  destroyTexture(dummy3d_);
  destroyTexture(dummy1d_);
  useCounter_ = 0;
  program_ = program16_ = 0;
  programFailed_ = program16Failed_ = false;
  failed_ = false;
  error_.clear();
  logged_ = false;
}

}  // namespace cq::color
