// Pictures back from the GPU: rectangles of textures in the format the
// caller asks for, and the last drawn window frame.
#include "cq/gpu/state.h"

#include "dravkit/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cq::gpu {

namespace {

constexpr size_t kReadBackCache = 6;
constexpr int kReadBackSubmits = 8;
constexpr int kScreenShotSubmits = 4;

float halfToFloat(uint16_t h) {
  int sign = h >> 15, exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
  float v;
  if (exponent == 0)
    v = std::ldexp(float(mantissa), -24);
  else if (exponent == 31)
    v = mantissa ? NAN : INFINITY;
  else
    v = std::ldexp(float(mantissa | 0x400), exponent - 25);
  return sign ? -v : v;
}

uint16_t floatToHalf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  uint16_t sign = uint16_t((bits >> 16) & 0x8000);
  uint32_t exponent = (bits >> 23) & 0xff;
  uint32_t mantissa = bits & 0x7fffff;
  if (exponent <= 112) return sign;              // below 2^-14: a signed zero
  if (exponent >= 143) return sign | 0x7c00;     // 65536 and more, infinities, NaN
  exponent -= 112;
  if (mantissa >= 0x7ff000) {
    mantissa = 0;
    ++exponent;
    if (exponent >= 31) return sign | 0x7c00;
    return uint16_t(sign | exponent << 10);
  }
  return uint16_t(sign | exponent << 10 | ((mantissa + 0x1000) >> 13));
}

uint8_t unitToByte(float v) {
  if (std::isnan(v)) return 0;
  return uint8_t(std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

uint16_t unitToShort(float v) {
  if (std::isnan(v)) return 0;
  return uint16_t(std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
}

void decode(const uint8_t* p, int32_t format, float out[4]) {
  switch (format) {
    case RGBA8:
      for (int c = 0; c < 4; ++c) out[c] = p[c] / 255.0f;
      break;
    case BGRA8:
      out[0] = p[2] / 255.0f, out[1] = p[1] / 255.0f, out[2] = p[0] / 255.0f, out[3] = p[3] / 255.0f;
      break;
    case RGBA16F:
      for (int c = 0; c < 4; ++c) {
        uint16_t h;
        std::memcpy(&h, p + 2 * c, 2);
        out[c] = halfToFloat(h);
      }
      break;
    case RGBA16:
      for (int c = 0; c < 4; ++c) {
        uint16_t v;
        std::memcpy(&v, p + 2 * c, 2);
        out[c] = v / 65535.0f;
      }
      break;
    case RGB10A2: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      out[0] = (v & 0x3ff) / 1023.0f, out[1] = ((v >> 10) & 0x3ff) / 1023.0f, out[2] = ((v >> 20) & 0x3ff) / 1023.0f;
      out[3] = (v >> 30) / 3.0f;
      break;
    }
    case R8:
      out[0] = out[1] = out[2] = p[0] / 255.0f, out[3] = 1;
      break;
    case RGBA32F: std::memcpy(out, p, 16); break;
    default: out[0] = out[1] = out[2] = 0, out[3] = 1;
  }
}

int32_t readBytes(int32_t dstFormat) {
  switch (dstFormat) {
    case ReadRGBA8:
    case ReadBGRA8: return 4;
    case ReadRGBA16:
    case ReadRGBA16F: return 8;
    case ReadRGBA32F: return 16;
    default: return 0;
  }
}

// Rows that go over unchanged: the destination has the source's layout.
bool sameLayout(int32_t src, int32_t dst) {
  return (src == RGBA8 && dst == ReadRGBA8) || (src == BGRA8 && dst == ReadBGRA8) ||
         (src == RGBA16 && dst == ReadRGBA16) || (src == RGBA16F && dst == ReadRGBA16F) ||
         (src == RGBA32F && dst == ReadRGBA32F);
}

void convertPixel(const uint8_t* s, int32_t src, uint8_t* d, int32_t dst) {
  if (dst == ReadRGBA8 && src == BGRA8) {
    d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
    return;
  }
  if (dst == ReadBGRA8 && src == RGBA8) {
    d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
    return;
  }
  float v[4];
  decode(s, src, v);
  switch (dst) {
    case ReadRGBA8:
      for (int c = 0; c < 4; ++c) d[c] = unitToByte(v[c]);
      break;
    case ReadBGRA8:
      d[0] = toByte(v[2]), d[1] = toByte(v[1]), d[2] = toByte(v[0]), d[3] = toByte(v[3]);
      break;
    case ReadRGBA16:
      for (int c = 0; c < 4; ++c) {
        uint16_t x = unitToShort(v[c]);
        std::memcpy(d + 2 * c, &x, 2);
      }
      break;
    case ReadRGBA32F: std::memcpy(d, v, 16); break;
    case ReadRGBA16F:
      for (int c = 0; c < 4; ++c) {
        uint16_t x = floatToHalf(v[c]);
        std::memcpy(d + 2 * c, &x, 2);
      }
      break;
    default: break;
  }
}

uint16_t readBackTexture(int32_t w, int32_t h, int32_t format) {
  Registry& r = registry();
  auto key = std::make_tuple(w, h, format);
  auto it = r.readBacks.find(key);
  if (it != r.readBacks.end()) return it->second;
  if (r.readBacks.size() >= kReadBackCache) {
    bgfx::destroy(bgfx::TextureHandle{r.readBacks.begin()->second});
    r.readBacks.erase(r.readBacks.begin());
  }
  bgfx::TextureHandle t = bgfx::createTexture2D(
      uint16_t(w), uint16_t(h), false, 1, bgfx::TextureFormat::Enum(bgfxFormat(format)),
      BGFX_TEXTURE_READ_BACK | BGFX_TEXTURE_BLIT_DST | BGFX_SAMPLER_POINT | BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP);
  if (!bgfx::isValid(t)) return kInvalidHandle;
  r.readBacks[key] = t.idx;
  return t.idx;
}

}  // namespace

bool readTexturePixels(int32_t texture, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dstFormat, void* dst,
                       int32_t dstPitch) {
  TextureInfo info;
  if (!dst || w < 1 || h < 1 || !state().running || !textureInfo(texture, info)) return false;
  if (x < 0 || y < 0 || int64_t(x) + w > info.width || int64_t(y) + h > info.height) return false;
  uint16_t rb = readBackTexture(info.width, info.height, info.format);
  if (rb == kInvalidHandle) return false;
  uint16_t view = viewOn(int32_t(info.frameBuffer), 0, 0, info.width, info.height);
  bgfx::touch(view);
  bgfx::blit(view, {rb}, 0, 0, {uint16_t(texture - 1)}, 0, 0, uint16_t(info.width), uint16_t(info.height));
  int32_t bpp = bytesPerPixel(info.format);
  // The whole texture in its own layout goes straight into the caller's memory.
  bool direct = x == 0 && y == 0 && w == info.width && h == info.height && sameLayout(info.format, dstFormat) &&
                dstPitch == w * bpp;
  static std::vector<uint8_t>* buffer = new std::vector<uint8_t>();
  if (!direct) buffer->resize(size_t(info.width) * info.height * bpp);
  uint32_t ready = bgfx::readTexture({rb}, direct ? dst : buffer->data());
  bool arrived = false;
  for (int i = 0; i < kReadBackSubmits && !arrived; ++i) arrived = submitFrame() >= ready;
  if (!arrived) {
    // Whatever the buffer holds is not the picture: say so rather than hand it out.
    dravkit::logError("gpu: the read-back of a %dx%d texture did not arrive in %d frames (%s)", info.width,
                      info.height, kReadBackSubmits, state().deviceLine.c_str());
    return false;
  }
  uint8_t* out = static_cast<uint8_t*>(dst);
  int32_t outBytes = readBytes(dstFormat);
  if (outBytes == 0 || direct) return true;
  size_t srcRow = size_t(info.width) * bpp;
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* s = buffer->data() + size_t(y + j) * srcRow + size_t(x) * bpp;
    uint8_t* d = out + size_t(j) * dstPitch;
    if (sameLayout(info.format, dstFormat)) {
      std::memcpy(d, s, size_t(w) * bpp);
      continue;
    }
    for (int32_t i = 0; i < w; ++i) convertPixel(s + size_t(i) * bpp, info.format, d + size_t(i) * outBytes, dstFormat);
  }
  return true;
}

bool readWindowPixels(int32_t w, int32_t h, uint8_t* buffer) {
  State& s = state();
  if (!s.running) {
    s.pixelsError = "the GPU device is not running: " + s.lastError;
    return false;
  }
  if (!buffer || w < 1 || h < 1) {
    s.pixelsError = "no picture of " + std::to_string(w) + "x" + std::to_string(h) + " px asked";
    return false;
  }
  s.pixelsLabel.clear();
  Target* t = s.currentTarget ? s.currentTarget : s.lastTarget;
  if (!t) {
    s.pixelsError = "no window frame has been drawn yet";
    return false;
  }
  if (t == s.currentTarget && !s.targetViewOpened) nextView();
  std::string size = std::to_string(t->width) + "x" + std::to_string(t->height);
  if (t->isOffscreen) {
    if (!readTexturePixels(targetTexture(t), 0, 0, std::min(t->width, w), std::min(t->height, h), ReadRGBA8, buffer,
                           w * 4)) {
      s.pixelsError = "the offscreen frame buffer " + size + " could not be read back (bgfx::readTexture on " +
                      s.deviceLine + ")";
      return false;
    }
    s.pixelsError.clear();
    s.pixelsLabel = "offscreen frame buffer " + size;
    return true;
  }
  Callback& cb = s.callback;
  cb.delivered = false;
  bgfx::requestScreenShot({t->frameBuffer}, "cq-window");
  for (int i = 0; !cb.delivered; ++i) {
    if (i == kScreenShotSubmits) {
      s.pixelsError = "bgfx delivered no screenshot of the window's swap chain in 4 frames (" + s.deviceLine + ")";
      return false;
    }
    submitFrame();
  }
  uint32_t rows = std::min(cb.height, uint32_t(h)), cols = std::min(cb.width, uint32_t(w));
  for (uint32_t n = 0; n < rows; ++n) {
    const uint8_t* src = cb.pixels.data() + size_t(cb.upsideDown ? cb.height - 1 - n : n) * cb.pitch;
    uint8_t* dst = buffer + size_t(n) * w * 4;
    for (uint32_t i = 0; i < cols; ++i, src += 4, dst += 4) {
      dst[0] = cb.bgra ? src[2] : src[0];
      dst[1] = src[1];
      dst[2] = cb.bgra ? src[0] : src[2];
      dst[3] = 255;
    }
  }
  std::string captured = std::to_string(cb.width) + "x" + std::to_string(cb.height);
  s.pixelsError = cb.width < uint32_t(w) || cb.height < uint32_t(h) ? "the window's swap chain only " + captured + " px" : "";
  s.pixelsLabel = "window's swap chain " + captured;
  return true;
}

const std::string& pixelsError() { return state().pixelsError; }
const std::string& pixelsLabel() { return state().pixelsLabel; }

}  // namespace cq::gpu
