#include "cq/gpu/fx_runner.h"

#include "compat/bgfx/bgfx.h"
#include "cq/color/fx_programs.h"
#include "cq/color/slots.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/size_tally.h"
#include "dravkit/log.h"
#include "quor/app/clock.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

namespace cq::gpu {

namespace {

constexpr int32_t kLargestSide = 16384;
constexpr size_t kCacheEntries = 8;
constexpr uint32_t kSampling = BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP;  // linear filtering

struct CachedTexture {
  uint16_t texture = kInvalidHandle;
  int64_t stamp = 0;
};

struct Slot {
  cq::color::TargetSlot targets[2];
  int32_t last = 1;  // the target drawn last; the next call takes the other
};

// The textures of one run, resolved before anything is drawn.
struct Resolved {
  std::vector<uint16_t> programs, tables, mattes;
};

using dravkit::formatString;

bool sideAllowed(int32_t v) { return v >= 1 && v <= kLargestSide; }

class FxRunner {
 public:
  bool ready(std::string& error);
  bool run(uint16_t input, uint16_t output, int32_t width, int32_t height, const std::vector<quor::FxPass>& passes,
           double time, std::string& error);
  Slot& slot(NVGcontext* vg, int32_t id) { return slots_[{vg, id}]; }
  void dropSlot(NVGcontext* vg, int32_t id);
  void releaseSlots(NVGcontext* vg);
  std::string statsLine() const;
  FxCacheSizes sizes() const { return {tables_.size(), mattes_.size(), pool_.size(), slots_.size()}; }
  bool slotsLogged = false;

 private:
  uint16_t programOf(const quor::FxPass& pass, std::string& error);
  uint16_t tableOf(const quor::FxLut& lut, std::string& error);
  uint16_t matteOf(const quor::FxMatte& matte, std::string& error);
  FrameBuffer* intermediate(int32_t width, int32_t height, uint16_t input, uint16_t source);
  static void trim(std::map<uint64_t, CachedTexture>& cache);

  bool ready_ = false, logged_ = false;
  uint16_t vertex_ = kInvalidHandle;
  uint16_t fx_ = kInvalidHandle, fxMore_ = kInvalidHandle, fxSize_ = kInvalidHandle, fxTime_ = kInvalidHandle;
  uint16_t sInput_ = kInvalidHandle, sSource_ = kInvalidHandle, sLut_ = kInvalidHandle, sMatte_ = kInvalidHandle;
  std::map<std::string, uint16_t> programs_;  // kInvalidHandle: unknown or not made, for good
  std::map<uint64_t, CachedTexture> tables_, mattes_;
  std::vector<FrameBuffer> pool_;
  std::map<std::pair<NVGcontext*, int32_t>, Slot> slots_;
  int64_t useCounter_ = 0;
  int64_t stacks_ = 0, passesRun_ = 0;
  double totalMs_ = 0;
  SizeTally sizesUsed_;
};

FxRunner& runner() {
  static FxRunner* r = new FxRunner();
  return *r;
}

bool FxRunner::ready(std::string& error) {
  if (ready_) return true;
  if (!ensureRunning()) {
    error = "bgfx cannot run: " + lastError();
    return false;
  }
  const char* vs = quadVertexSource();
  bgfx::ShaderHandle v = bgfx::createShader(bgfx::copy(vs, uint32_t(std::strlen(vs) + 1)));
  if (!bgfx::isValid(v)) {
    error = "the effects' vertex shader not made";
    return false;
  }
  vertex_ = v.idx;
  fx_ = uniform("u_fx", bgfx::UniformType::Vec4, 4);
  fxMore_ = uniform("u_fxMore", bgfx::UniformType::Vec4, 4);
  fxSize_ = uniform("u_fxSize", bgfx::UniformType::Vec4, 1);
  fxTime_ = uniform("u_fxTime", bgfx::UniformType::Vec4, 1);
  sInput_ = uniform("s_input", bgfx::UniformType::Sampler, 1);
  sSource_ = uniform("s_source", bgfx::UniformType::Sampler, 1);
  sLut_ = uniform("s_lut", bgfx::UniformType::Sampler, 1);
  sMatte_ = uniform("s_matte", bgfx::UniformType::Sampler, 1);
  ready_ = true;
  if (!logged_) {
    logged_ = true;
    dravkit::logMessage("fx", "native effects' passes on bgfx (%s): %d program(s) in this build",
                        describeDevice().c_str(), int(cq::color::fxProgramCount()));
  }
  return true;
}

uint16_t FxRunner::programOf(const quor::FxPass& pass, std::string& error) {
  auto it = programs_.find(pass.program);
  uint16_t handle = kInvalidHandle;
  if (pass.mesh) {
    handle = pass.mesh->program();
  } else if (it != programs_.end()) {
    handle = it->second;
  } else {
    if (const char* fs = cq::color::fxFragment(pass.program)) {
      bgfx::ShaderHandle f = bgfx::createShader(bgfx::copy(fs, uint32_t(std::strlen(fs) + 1)));
      if (bgfx::isValid(f)) {
        handle = bgfx::createProgram({vertex_}, f, false).idx;
        bgfx::destroy(f);
      }
    }
    programs_[pass.program] = handle;
  }
  if (handle == kInvalidHandle)
    error = "no effect program \"" + pass.program + "\" in this build (core/shaders/fx_" + pass.program + ".sc)";
  return handle;
}

uint16_t FxRunner::tableOf(const quor::FxLut& lut, std::string& error) {
  auto it = tables_.find(lut.hash);
  if (it != tables_.end()) {
    it->second.stamp = ++useCounter_;
    return it->second.texture;
  }
  if (lut.width < 1 || lut.width > 4096 || lut.height < 1 || lut.height > 64 ||
      lut.texels.size() != size_t(lut.width) * size_t(lut.height) * 4) {
    error = formatString("a pass's table of %dx%d with %zu numbers", lut.width, lut.height, lut.texels.size());
    return kInvalidHandle;
  }
  bgfx::TextureHandle t =
      bgfx::createTexture2D(uint16_t(lut.width), uint16_t(lut.height), false, 1, bgfx::TextureFormat::RGBA16F,
                            kSampling, bgfx::copy(lut.texels.data(), uint32_t(lut.texels.size() * 2)));
  if (!bgfx::isValid(t)) {
    error = "a pass's table's texture not made";
    return kInvalidHandle;
  }
  tables_[lut.hash] = {t.idx, ++useCounter_};
  return t.idx;
}

uint16_t FxRunner::matteOf(const quor::FxMatte& given, std::string& error) {
  auto it = mattes_.find(given.key);
  if (it != mattes_.end()) {
    it->second.stamp = ++useCounter_;
    return it->second.texture;
  }
  const quor::FxMatte* matte = &given;
  std::shared_ptr<const quor::FxMatte> fetched;
  if (given.bytes.empty() && given.source) {
    fetched = given.source->matte();
    if (!fetched) {
      error = "a pass's matte is no longer in the cache";
      return kInvalidHandle;
    }
    matte = fetched.get();
  }
  if (matte->width < 1 || matte->width > 8192 || matte->height < 1 || matte->height > 8192 ||
      matte->bytes.size() != size_t(matte->width) * size_t(matte->height)) {
    error = formatString("a pass's matte of %dx%d with %zu bytes", matte->width, matte->height, matte->bytes.size());
    return kInvalidHandle;
  }
  bgfx::TextureHandle t =
      bgfx::createTexture2D(uint16_t(matte->width), uint16_t(matte->height), false, 1, bgfx::TextureFormat::R8,
                            kSampling, bgfx::copy(matte->bytes.data(), uint32_t(matte->bytes.size())));
  if (!bgfx::isValid(t)) {
    error = "a pass's matte's texture not made";
    return kInvalidHandle;
  }
  // Kept under the key the pass gave, so the next run finds it without a fetch.
  mattes_[given.key] = {t.idx, ++useCounter_};
  return t.idx;
}

FrameBuffer* FxRunner::intermediate(int32_t width, int32_t height, uint16_t input, uint16_t source) {
  if (!pool_.empty() && (pool_.front().width != width || pool_.front().height != height)) {
    for (FrameBuffer& fb : pool_) fb.release();
    pool_.clear();
  }
  for (FrameBuffer& fb : pool_)
    if (fb.color != input && fb.color != source) return &fb;
  FrameBuffer fb;
  if (!fb.create(width, height, RGBA16F, false, false)) return nullptr;
  pool_.push_back(fb);
  return &pool_.back();
}

void FxRunner::trim(std::map<uint64_t, CachedTexture>& cache) {
  while (cache.size() > kCacheEntries) {
    auto oldest = std::min_element(cache.begin(), cache.end(),
                                   [](const auto& a, const auto& b) { return a.second.stamp < b.second.stamp; });
    bgfx::destroy(bgfx::TextureHandle{oldest->second.texture});
    cache.erase(oldest);
  }
}

bool FxRunner::run(uint16_t input, uint16_t output, int32_t width, int32_t height,
                   const std::vector<quor::FxPass>& given, double time, std::string& error) {
  static const std::vector<quor::FxPass> kCopy{quor::FxPass{"copy"}};
  const std::vector<quor::FxPass>& passes = given.empty() ? kCopy : given;
  // Everything a pass needs is found first: a run that cannot draw every
  // pass draws none.
  Resolved r;
  for (const quor::FxPass& p : passes) {
    r.programs.push_back(programOf(p, error));
    if (r.programs.back() == kInvalidHandle) return false;
  }
  for (const quor::FxPass& p : passes) {
    r.tables.push_back(p.lut ? tableOf(*p.lut, error) : kInvalidHandle);
    if (p.lut && r.tables.back() == kInvalidHandle) return false;
  }
  for (const quor::FxPass& p : passes) {
    r.mattes.push_back(p.matte ? matteOf(*p.matte, error) : kInvalidHandle);
    if (p.matte && r.mattes.back() == kInvalidHandle) return false;
  }
  const double start = quor::nowMs();
  const float size[4] = {float(width), float(height), 1.0f / float(width), 1.0f / float(height)};
  const float timeValue[4] = {float(time), 0, 0, 0};
  uint16_t current = input, source = input;
  for (size_t i = 0; i < passes.size(); ++i) {
    const quor::FxPass& p = passes[i];
    const bool last = i + 1 == passes.size();
    if (p.newSource) source = current;
    uint16_t targetFb = output, targetTexture = kInvalidHandle;
    if (!last) {
      FrameBuffer* fb = intermediate(width, height, current, source);
      if (!fb) {
        error = formatString("no %dx%d intermediate target on the GPU", width, height);
        if (i > 0) present();
        return false;
      }
      targetFb = fb->frameBuffer;
      targetTexture = fb->color;
    }
    const uint16_t view = openRawView(targetFb, width, height, p.mesh != nullptr);
    const bool room = p.mesh ? p.mesh->setBuffers() : setQuad(0, 0, 1, 1);
    if (!room) {
      error = "bgfx's frame has no room for a pass";
      // The view's clear is read when the frame is submitted: taken back, the
      // target keeps what it held.
      bgfx::setViewClear(view, BGFX_CLEAR_NONE);
      bgfx::discard(BGFX_DISCARD_ALL);
      present();
      return false;
    }
    bgfx::setUniform({fx_}, p.fx.data(), 4);
    bgfx::setUniform({fxMore_}, p.fxMore.data(), 4);
    bgfx::setUniform({fxSize_}, size);
    bgfx::setUniform({fxTime_}, timeValue);
    bgfx::setTexture(0, {sInput_}, {current}, kSampling);
    bgfx::setTexture(1, {sSource_}, {source}, kSampling);
    if (r.tables[i] != kInvalidHandle) bgfx::setTexture(2, {sLut_}, {r.tables[i]}, kSampling);
    if (r.mattes[i] != kInvalidHandle) bgfx::setTexture(3, {sMatte_}, {r.mattes[i]}, kSampling);
    uint64_t state = BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A;
    if (p.mesh) state |= BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ONE, BGFX_STATE_BLEND_INV_SRC_ALPHA);
    bgfx::setState(state);
    bgfx::submit(view, {r.programs[i]}, 0, BGFX_DISCARD_ALL);
    current = targetTexture;
  }
  trim(tables_);
  trim(mattes_);
  ++stacks_;
  passesRun_ += int64_t(passes.size());
  totalMs_ += quor::nowMs() - start;
  sizesUsed_.add(width, height);
  return true;
}

void FxRunner::dropSlot(NVGcontext* vg, int32_t id) {
  auto it = slots_.find({vg, id});
  if (it == slots_.end()) return;
  for (auto& t : it->second.targets) t.release(vg);
  slots_.erase(it);
}

void FxRunner::releaseSlots(NVGcontext* vg) {
  for (auto it = slots_.begin(); it != slots_.end();) {
    if (it->first.first == vg) {
      for (auto& t : it->second.targets) t.release(vg);
      it = slots_.erase(it);
    } else {
      ++it;
    }
  }
}

std::string FxRunner::statsLine() const {
  if (stacks_ == 0) return "no effect stacks run";
  return formatString("%lld effect stack(s) (%lld passes) on %s: %.2f ms to submit, mean (no wait: bgfx's views in order)",
                static_cast<long long>(stacks_), static_cast<long long>(passesRun_), sizesUsed_.list().c_str(),
                totalMs_ / double(stacks_));
}

}  // namespace

int applyFx(NVGcontext* vg, int32_t slotId, int32_t inputTexture, int32_t width, int32_t height,
            const std::vector<quor::FxPass>& passes, double time, std::string& error) {
  if (!vg || inputTexture <= 0 || !sideAllowed(width) || !sideAllowed(height)) {
    error = "applyFx: no picture";
    return 0;
  }
  FxRunner& fx = runner();
  if (!fx.ready(error)) return 0;
  Slot& slot = fx.slot(vg, slotId);
  cq::color::TargetSlot* targets = slot.targets;
  if (targets[0].width != width || targets[0].height != height || !targets[0].frameBuffer ||
      !targets[1].frameBuffer) {
    for (int i = 0; i < 2; ++i) targets[i].release(vg);
    if (!targets[0].ensure(vg, width, height, true, false) || !targets[1].ensure(vg, width, height, true, false)) {
      fx.dropSlot(vg, slotId);
      error = formatString("applyFx: no %dx%d targets on the GPU", width, height);
      return 0;
    }
    if (!fx.slotsLogged) {
      fx.slotsLogged = true;
      dravkit::logMessage("fx", "applyFx: the picture's texture read as it is (one API, no copy), the result in a "
                                "slot's half floats");
    }
  }
  const int32_t index = 1 - slot.last;
  slot.last = index;
  const cq::color::TargetSlot& target = targets[index];
  if (!fx.run(uint16_t(inputTexture - 1), uint16_t(target.frameBuffer - 1), width, height, passes, time, error))
    return 0;
  return target.image;
}

bool runFx(IOSurfaceRef input, IOSurfaceRef output, const std::vector<quor::FxPass>& passes, double time,
           std::string& error) {
  FxRunner& fx = runner();
  if (!fx.ready(error)) return false;
  if (!input || !output || input == output) {
    error = "runFx: two IOSurfaces, not the same one";
    return false;
  }
  int32_t w = 0, h = 0, ow = 0, oh = 0;
  surfaceSize(input, &w, &h);
  surfaceSize(output, &ow, &oh);
  if (w != ow || h != oh || !sideAllowed(w) || !sideAllowed(h)) {
    error = "runFx: the pictures' sizes differ";
    return false;
  }
  const int32_t texture = surfaceTexture(input);
  const int32_t frameBuffer = surfaceFrameBuffer(output, false);
  if (!texture || !frameBuffer) {
    error = formatString("runFx: no %dx%d surfaces on the GPU", w, h);
    return false;
  }
  if (!fx.run(uint16_t(texture - 1), uint16_t(frameBuffer - 1), w, h, passes, time, error)) return false;
  markSurfaceWritten(output);
  return true;
}

void releaseFxSlots(NVGcontext* vg) { runner().releaseSlots(vg); }

std::string fxStatsLine() { return runner().statsLine(); }

FxCacheSizes fxCacheSizes() { return runner().sizes(); }

}  // namespace cq::gpu
