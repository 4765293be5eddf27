#include "cq/color/grade.h"

#include "compat/bgfx/bgfx.h"
#include "compat/nanovg/nanovg.h"
#include "cq/color/shaders.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cq::color {

namespace {

void putMatrix(float (*rows)[4], const Mat3& m) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) rows[r][c] = float(m[r * 3 + c]);
    rows[r][3] = 0;
  }
}

void put3(float* out, double a, double b, double c, double w = 0) {
  out[0] = float(a);
  out[1] = float(b);
  out[2] = float(c);
  out[3] = float(w);
}

const Mat3 kOkLms{0.8189330101, 0.3618667424, -0.1288597137, 0.0329845436, 0.9293118715,
                  0.0361456387, 0.0482003018, 0.2643662691, 0.633851707};

}  // namespace

std::array<double, 3> whiteBalanceGains(const dravkit::ui::ColorGrade& grade, const std::array<double, 3>& w) {
  double o = std::clamp(grade.temperature, -100.0, 100.0) / 100 * 0.25;
  double t = 1 - std::clamp(grade.tint, -100.0, 100.0) / 100 * 0.2;
  double s = w[1] * t + w[0] * (1 + o) + w[2] * (1 - o);
  return {(1 + o) / s, t / s, (1 - o) / s};
}

Mat3 densityMatrix(const dravkit::ui::ColorDensity& density) {
  auto d = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -1.0, 1.0); };
  const double g = d(density.global), red = d(density.red), cyan = d(density.cyan), green = d(density.green),
               magenta = d(density.magenta), blue = d(density.blue), yellow = d(density.yellow);
  const double v = density.templateOn ? 0.2 : 0.4;
  const double mix = std::isnan(density.mix) ? 0.0 : std::clamp(density.mix, 0.0, 1.0);
  const Mat3 G{1 + 0.3 * g, -0.3 * g, -0.3 * g, -0.3 * g, 1 + 0.3 * g, -0.3 * g, -0.3 * g, -0.3 * g, 1 + 0.3 * g};
  const Mat3 BY{1 + 0.2 * blue, 0, -0.2 * blue, 0, 1 + 0.2 * blue, -0.2 * blue, -0.2 * yellow, -0.2 * yellow,
                1 + v * yellow};
  const Mat3 GM{1 + 0.2 * green, -0.2 * green, 0, -0.2 * magenta, 1 + v * magenta, -0.2 * magenta, 0, -0.2 * green,
                1 + 0.2 * green};
  const Mat3 RC{1 + v * cyan, -0.2 * cyan, -0.2 * cyan, -0.2 * red, 1 + 0.2 * red, 0, -0.2 * red, 0, 1 + 0.2 * red};
  Mat3 m = multiply(multiply(multiply(G, BY), GM), RC);
  const Mat3 id = identity();
  for (int i = 0; i < 9; ++i) m[i] = mix * m[i] + (1 - mix) * id[i];
  return m;
}

GradeUniforms gradeUniformValues(const dravkit::ui::ColorGrade& input, Space working, Space output) {
  const dravkit::ui::ColorGrade g = input.clamped();
  GradeUniforms u;
  for (int m = 0; m < 6; ++m) putMatrix(&u.mats[m * 3], identity());
  const bool satOn = g.saturation != 1 || g.vibrance != 0;
  put3(u.range, 0, 1, 0);
  put3(u.luminance, 0.2126, 0.7152, 0.0722);
  if (satOn) {
    const Mat3 x = toXyzD65(working);
    const Mat3 lms = multiply(kOkLms, x);
    putMatrix(&u.mats[0], lms);
    putMatrix(&u.mats[3], inverse(lms));
    putMatrix(&u.mats[6], gamutMatrix(working, output));
    put3(u.luminance, x[3], x[4], x[5]);
    PictureColour out;
    out.input = output;
    put3(u.range, toLinear(out, 0.00392156862745098), toLinear(out, 0.996078431372549), 0);
  }
  const bool wheelsOn = !g.wheelsNeutral();
  bool powerOn = false;
  for (int c = 0; c < 3; ++c) {
    if (wheelsOn) {
      u.lift[c] = float(g.liftRgb[c] + g.lift);
      u.gain[c] = float(g.gainRgb[c] * g.gain);
      u.power[c] = float(1 / (g.gammaRgb[c] * g.gamma));
      u.offset[c] = float(g.offsetRgb[c] + g.offset);
      powerOn = powerOn || g.gammaRgb[c] * g.gamma != 1;
    } else {
      u.gain[c] = 1;
      u.power[c] = 1;
    }
  }
  const bool densityOn = !g.density.isNeutral();
  if (densityOn) {
    const Space limit = g.density.limit == 1 ? 9 : 0;
    putMatrix(&u.mats[9], gamutMatrix(working, limit));
    putMatrix(&u.mats[12], densityMatrix(g.density));
    putMatrix(&u.mats[15], gamutMatrix(limit, working));
    const Mat3 lx = toXyzD65(limit);
    put3(u.densityLuma, lx[3], lx[4], lx[5]);
  }
  put3(u.flags, satOn, wheelsOn, densityOn, powerOn);
  put3(u.params, g.saturation, g.vibrance, densityOn && g.density.limit != 2 ? 1 : 0);
  return u;
}

void sendVec4(const char* name, const float* values, uint16_t count) {
  uint16_t h = cq::gpu::uniform(name, bgfx::UniformType::Vec4, count);
  if (h != cq::gpu::kInvalidHandle) bgfx::setUniform({h}, values, count);
}

void sendGradeUniforms(const GradeUniforms& u) {
  sendVec4("u_gradeFlags", u.flags);
  sendVec4("u_gradeParams", u.params);
  sendVec4("u_gradeRange", u.range);
  sendVec4("u_gradeLuminance", u.luminance);
  sendVec4("u_gradeLift", u.lift);
  sendVec4("u_gradeGain", u.gain);
  sendVec4("u_gradePower", u.power);
  sendVec4("u_gradeOffset", u.offset);
  sendVec4("u_gradeDensityLuma", u.densityLuma);
  sendVec4("u_gradeMats", &u.mats[0][0], 18);
}

int GradePass::render(NVGcontext* vg, int image, int32_t width, int32_t height, int32_t largestWidth,
                      int32_t largestHeight, const dravkit::ui::ColorGrade& grade, int32_t slot, bool mips) {
  if (!vg || !image || width < 1 || height < 1 || slot < 0 || slot > 1) return 0;
  const int32_t source = cq::gpu::imageTexture(vg, image);
  if (!source) return 0;
  if (programFailed_) return 0;
  if (!program_) {
    const std::string fs = shaders::graderFragment("");
    const char* vs = cq::gpu::quadVertexSource();
    const uint32_t vsSize = uint32_t(std::char_traits<char>::length(vs) + 1);
    uint16_t p = cq::gpu::program("cq_color_grader", vs, vsSize, vs, vsSize, fs.c_str(), uint32_t(fs.size() + 1),
                                  fs.c_str(), uint32_t(fs.size() + 1));
    if (p == cq::gpu::kInvalidHandle) {
      programFailed_ = failed_ = true;
      error_ = "the grading shader cannot be made (bgfx)";
      return 0;
    }
    program_ = int32_t(p) + 1;
  }
  int32_t w, h;
  targetSize(width, height, largestWidth, largestHeight, w, h);
  TargetSlot& s = slots_[slot];
  if (!s.ensure(vg, w, h, false, mips)) {
    failed_ = true;
    error_ = "the grading target cannot be made";
    return 0;
  }
  const dravkit::ui::ColorGrade g = grade.clamped();
  const auto gains = whiteBalanceGains(g, {0.2126, 0.7152, 0.0722});
  const float params[4] = {float(std::exp2(g.exposure)), float(g.contrast / 100 + 1), float(g.saturation), 0};
  const float balance[4] = {float(gains[0]), float(gains[1]), float(gains[2]), 0};
  sendVec4("u_cgParams", params);
  sendVec4("u_cgBalance", balance);
  const GradeUniforms values = gradeUniformValues(g, 1, 1);
  sendGradeUniforms(values);
  if (!submitPass(s.frameBuffer, w, h, specialise_ ? stagesProgram(values) : program_, source)) return 0;
  return s.image;
}

// A software rasterizer runs both sides of every branch, so the saturation
// stage's gamut search costs every grade unless the stages a grade does not
// use are compiled away. A combination whose program cannot be built is
// drawn by the general one.
int32_t GradePass::stagesProgram(const GradeUniforms& values) {
  const bool sat = values.flags[0] > 0.5f, wheels = values.flags[1] > 0.5f, density = values.flags[2] > 0.5f,
             power = values.flags[3] > 0.5f;
  const int index = int(sat) | int(wheels) << 1 | int(density) << 2 | int(power) << 3;
  int32_t& program = stagePrograms_[index];
  if (!program) {
    auto b = [](bool v) { return v ? "true" : "false"; };
    char defines[160], name[40];
    std::snprintf(defines, sizeof defines,
                  "#define CQ_SPECIAL 1\n#define SAT_ON %s\n#define WHEELS_ON %s\n#define DENSITY_ON %s\n"
                  "#define POWER_ON %s\n",
                  b(sat), b(wheels), b(density), b(power));
    std::snprintf(name, sizeof name, "cq_color_grader:%x", index);
    const std::string fs = shaders::graderFragment(defines);
    const char* vs = cq::gpu::quadVertexSource();
    const uint32_t vsSize = uint32_t(std::char_traits<char>::length(vs) + 1);
    const uint16_t p = cq::gpu::program(name, vs, vsSize, vs, vsSize, fs.c_str(), uint32_t(fs.size() + 1), fs.c_str(),
                                        uint32_t(fs.size() + 1));
    program = p == cq::gpu::kInvalidHandle ? -1 : int32_t(p) + 1;
  }
  return program > 0 ? program : program_;
}

int64_t GradePass::gpuBytes() const { return slots_[0].bytes() + slots_[1].bytes(); }

void GradePass::release(NVGcontext* vg) {
  for (TargetSlot& s : slots_) s.release(vg);
  program_ = 0;
  for (int32_t& p : stagePrograms_) p = 0;
  programFailed_ = false;
  failed_ = false;
  error_.clear();
}

}  // namespace cq::color
