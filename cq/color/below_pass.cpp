#include "cq/color/below_pass.h"

#include "compat/bgfx/bgfx.h"
#include "compat/nanovg/nanovg.h"
#include "cq/color/shaders.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/size_tally.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cq::color {

namespace {

constexpr int32_t kLargestSide = 16384;
constexpr size_t kLoggedClips = 64;

// Near-singular matrices count as singular here.
Mat3 invert(const Mat3& m) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  return std::abs(det) <= 1e-12 ? Mat3{} : inverse(m);
}

void putRows(float (*rows)[4], const Mat3& m) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) rows[r][c] = float(m[r * 3 + c]);
    rows[r][3] = 0;
  }
}

void send(const char* name, const float* value, uint16_t count = 1) {
  bgfx::setUniform({cq::gpu::uniform(name, bgfx::UniformType::Vec4, count)}, value, count);
}

bool plainColour(const PictureColour& pc) {
  auto rec709 = [](Space s) { return std::strcmp(spaceKey(s), "rec709") == 0; };
  return rec709(pc.input) && rec709(pc.working) && rec709(pc.output) && !pc.lut && pc.lutGamut < 0;
}

bool sdrKey(Space s) { return std::strcmp(spaceKey(s), "rec709") == 0 || std::strcmp(spaceKey(s), "srgb") == 0; }

}  // namespace

BelowPass& belowPass() {
  static BelowPass* pass = new BelowPass();
  return *pass;
}

BelowPass::Surface* BelowPass::surfaceFor(NVGcontext* vg, int32_t slot, int32_t width, int32_t height) {
  auto key = std::make_pair(vg, slot);
  auto it = surfaces_.find(key);
  if (it != surfaces_.end() && (it->second.width != width || it->second.height != height)) {
    IOSurfaceRelease(it->second.surface);
    surfaces_.erase(it);
    it = surfaces_.end();
  }
  if (it != surfaces_.end()) return &it->second;
  Surface s;
  s.surface = cq::gpu::newSurface(width, height, cq::gpu::kFormatRGhA);
  if (s.surface) {
    s.frameBuffer = cq::gpu::surfaceFrameBuffer(s.surface, false);
    s.texture = cq::gpu::surfaceTexture(s.surface);
  }
  if (!s.surface || !s.frameBuffer || !s.texture) {
    if (s.surface) IOSurfaceRelease(s.surface);
    if (!noSurfaceLogged_) {
      noSurfaceLogged_ = true;
      dravkit::logMessage("motion", "picture below: no %dx%d surface: grey cards instead", width, height);
    }
    return nullptr;
  }
  s.width = width;
  s.height = height;
  return &(surfaces_[key] = s);
}

bool BelowPass::draw(const BelowScene& scene, const BelowClip& clip, int32_t slot, BelowPicture& out) {
  if (clip.belowLayers < 1 || !scene.allowsPictureBelow) return false;
  if (!tried_) {
    tried_ = true;
    const char* vs = cq::gpu::quadVertexSource();
    const uint32_t vsSize = uint32_t(std::strlen(vs) + 1);
    const std::string& fs = shaders::belowFragment();
    program_ = cq::gpu::program("cq_below", vs, vsSize, vs, vsSize, fs.c_str(), uint32_t(fs.size() + 1), fs.c_str(),
                                uint32_t(fs.size() + 1));
    failed_ = program_ == cq::gpu::kInvalidHandle;
    if (failed_)
      dravkit::logMessage("motion", "picture below: its pass cannot be made here (bgfx): the clips' kPictureBelow "
                                    "layers drawn as grey cards");
  }
  if (failed_) return false;

  int32_t texture = 0, width = 0, height = 0;
  const char* what = nullptr;
  const BelowComposite& inHand = scene.masterInHand ? scene.master : scene.working;
  if (!scene.nests.empty() && scene.nests.back().texture) {
    const BelowComposite& n = scene.nests.back();
    texture = n.texture, width = n.width, height = n.height, what = "its nest's composite";
  } else if (inHand.texture) {
    texture = inHand.texture, width = inHand.width, height = inHand.height;
    what = scene.masterInHand ? "the master's composite" : "the frame's working composite";
  } else if (scene.viewerCurrent >= 0 && scene.viewerCurrent < 2 && scene.viewer[scene.viewerCurrent].valid &&
             (texture = cq::gpu::imageTexture(scene.vg, scene.viewer[scene.viewerCurrent].image))) {
    width = scene.viewer[scene.viewerCurrent].width, height = scene.viewer[scene.viewerCurrent].height;
    what = "the viewer's picture";
  } else if (scene.movieFrame.frameBuffer && (texture = cq::gpu::frameBufferTexture(scene.movieFrame.frameBuffer))) {
    width = scene.movieFrame.width, height = scene.movieFrame.height, what = "the movie's frame";
  } else {
    return false;
  }
  if (width < 1 || width > kLargestSide || height < 1 || height > kLargestSide) return false;
  Surface* s = surfaceFor(scene.vg, slot, width, height);
  if (!s) return false;

  const PictureColour& pc = clip.colour;
  const bool managed = scene.colorPass && !plainColour(pc);
  // The composite's encoding: the timeline's output, or its working space
  // for a working composite (never display codes there).
  const bool inWorking = scene.workingComposite || scene.heldInWorkingSpace;
  const Space encoding = inWorking ? pc.working : pc.output;
  const bool displayCodes = scene.displayCodes && !inWorking;
  const bool hdr = displayCodes && hdrScale(encoding) != 1;
  float background = 0;
  if (scene.keepAlpha)
    background = -1;
  else if (scene.workingComposite)
    background = float(fromLinear(scene.workingBackground, 0));
  else if (scene.namedBackground)
    background = float(fromLinear(scene.backgroundSpace, 0));
  const Space gamut = pc.lutGamut >= 0 ? pc.lutGamut : pc.input;
  const float modes[4] = {managed ? 1.0f : 0.0f, displayCodes ? 1.0f : 0.0f, hdr ? 1.0f : 0.0f, background};
  const float curves[4] = {float(displayCurve(encoding)), float(curveOf(encoding)), float(curveOf(pc.input)), 0};
  const float gains[4] = {float(1 / hdrScale(encoding)), float(hdrScale(pc.input)), 0, 0};
  float mats[6][4];
  putRows(&mats[0], invert(gamutMatrix(encoding, 1)));
  putRows(&mats[3], invert(multiply(gamutMatrix(pc.working, encoding), gamutMatrix(gamut, pc.working))));

  const uint16_t view = cq::gpu::openView(s->frameBuffer, width, height, false);
  if (!cq::gpu::setQuad(0, 0, 1, 1)) return false;
  send("u_bwModes", modes);
  send("u_bwCurves", curves);
  send("u_bwGains", gains);
  send("u_bwMats", &mats[0][0], 6);
  bgfx::setTexture(0, {cq::gpu::uniform("s_source", bgfx::UniformType::Sampler, 1)}, {uint16_t(texture - 1)});
  bgfx::setState(BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A);
  bgfx::submit(view, {program_}, 0, BGFX_DISCARD_ALL);
  cq::gpu::markSurfaceWritten(s->surface);

  ++made_;
  sizes_.add(width, height);
  out.surface = s->surface;
  out.width = width;
  out.height = height;
  out.stamp = made_;
  out.pastOne = managed && (scene.workingComposite || scene.namedBackground || !sdrKey(pc.working) ||
                            !sdrKey(pc.output));

  const std::string key = clip.logKey.substr(0, 200);
  if (logged_.size() < kLoggedClips && logged_.insert(key).second) {
    const std::string conversion = managed ? std::string("its ") + spaceKey(encoding) +
                                                 (displayCodes ? " as the display shows it" : "") +
                                                 " codes made the clip's sRGB ones"
                                           : "its codes as they are";
    dravkit::logMessage("motion",
                        "picture below: used by %d layer(s) of %s: %s under it, %dx%d, %s (%s) into a surface of "
                        "half floats each frame it is drawn",
                        clip.belowLayers, clip.name.c_str(), what, width, height, conversion.c_str(),
                        out.pastOne ? "past 0-1 kept: its layers' pictures in half floats" : "within 0-1");
  }
  return true;
}

void BelowPass::release(NVGcontext* vg, int32_t firstSlot) {
  for (auto it = surfaces_.begin(); it != surfaces_.end();) {
    if (it->first.first == vg && it->first.second >= firstSlot) {
      IOSurfaceRelease(it->second.surface);
      it = surfaces_.erase(it);
    } else {
      ++it;
    }
  }
}

std::string BelowPass::statsLine() const {
  if (made_ == 0) return "";
  return dravkit::formatString("picture below: %lld made (%s), %s", static_cast<long long>(made_), sizes_.list().c_str(),
                               "its GPU time is not measured on Linux (bgfx has no timer queries for a pass)");
}

}  // namespace cq::color
