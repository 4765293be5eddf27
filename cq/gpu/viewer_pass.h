#pragma once
// The viewer's drawing engine: render targets for the compositor's layers,
// the "cq_viewer" program that draws a picture under a transform, and the
// publishing of finished pictures into two double-buffered shared surfaces.

#include <cstdint>
#include <set>
#include <vector>

#include "cq/gpu/surface.h"

struct NVGcontext;

namespace cq::gpu {

class ViewerPass {
 public:
  struct SurfaceSlot {
    IOSurfaceRef surface = nullptr;
    int32_t texture = 0;      // plus one
    int32_t frameBuffer = 0;  // plus one
    int32_t width = 0, height = 0;
    int32_t tag = -1;
    bool halfFloat = true;
  };
  struct Layer {
    SurfaceSlot slots[2];
    int32_t current = -1;
    int32_t shown = -1;
    bool warned = false;
    int64_t published = 0;
  };
  struct TargetRecord {
    int32_t texture = 0;      // plus one
    int32_t frameBuffer = 0;  // plus one
    int32_t image = 0;
    int32_t width = 0, height = 0;
    bool halfFloat = false;
    bool mips = false;
  };

  explicit ViewerPass(NVGcontext* context);
  ~ViewerPass();
  ViewerPass(const ViewerPass&) = delete;
  ViewerPass& operator=(const ViewerPass&) = delete;

  bool program();
  int32_t acquireTarget(int32_t width, int32_t height, bool halfFloat, bool mips);
  int32_t targetImage(int32_t index) const;
  // transform: (a, b, c, d, e, f) takes a target pixel (x, y) to the picture
  // position (a*x + c*y + e, b*x + d*y + f).
  void drawImage(int32_t frameBuffer, int32_t targetWidth, int32_t targetHeight, bool counted, int32_t image,
                 int32_t imageWidth, int32_t imageHeight, const float* transform, float opacity, int32_t blendMode);
  void drawImageCounted(int32_t frameBuffer, int32_t targetWidth, int32_t targetHeight, int32_t image,
                        int32_t imageWidth, int32_t imageHeight, const float* transform, float opacity,
                        int32_t blendMode);
  void drawIntoTarget(int32_t index, int32_t image, int32_t width, int32_t height, const float* transform,
                      float opacity, int32_t blendMode);
  void fillTarget(int32_t index, float red, float green, float blue, float alpha, int32_t blendMode);
  void fillFrameBuffer(int32_t frameBuffer, int32_t width, int32_t height, float red, float green, float blue,
                       float alpha, int32_t blendMode);
  bool publish(int32_t layer, int32_t index, bool halfFloat, int32_t tag);
  bool publishHdr(int32_t layer, int32_t index, int32_t tag);
  bool publishSdr(int32_t layer, int32_t index);
  IOSurfaceRef layerSurface(int32_t layer, int32_t* width, int32_t* height, bool* halfFloat, int32_t* tag) const;
  bool layerInfo(int32_t layer, int32_t* frameBuffer, int32_t* width, int32_t* height, bool* halfFloat,
                 int32_t* tag, int64_t* published) const;
  void markLayerWritten(int32_t layer);
  bool readTarget8(int32_t index, std::vector<uint8_t>& pixels, int32_t* width, int32_t* height);
  bool readTarget16(int32_t index, std::vector<uint16_t>& pixels, int32_t* width, int32_t* height);
  bool readLayer16(int32_t layer, std::vector<uint16_t>& pixels, int32_t* width, int32_t* height, bool* halfFloat,
                   int32_t* tag);
  bool layerLevels(int32_t layer, double* mean, double* peak, int32_t* width, int32_t* height);
  int64_t memoryBytes() const;
  void releaseLayer(int32_t layer);
  void releaseTargetRecord(TargetRecord& record);
  void release();

  // Fields, in order.
  Layer layers[2];
  NVGcontext* context = nullptr;
  std::vector<TargetRecord> targets;
  int32_t targetsUsed = 0;
  bool programTried = false;
  bool disabled = false;
  int32_t programHandle = 0;  // plus one
  int32_t pointDraws = 0;
  int32_t mipDraws = 0;
  std::set<int32_t> uncounted;
  // Bound for solid fills: sampling the target being drawn is a feedback
  // loop, which drops the draw on mip-mapped targets.
  int32_t fillTexture = 0;  // plus one

 private:
  void draw(int32_t frameBuffer, int32_t tw, int32_t th, bool counted, int32_t picture, int32_t pw, int32_t ph,
            const float* transform, float lod, float opacity, const float* solid, int32_t blendMode);
};

// The mip level the pass samples a picture at under a transform: log2 of
// the shrink when it passes 1.01, else -1 (sampled nearest).
float viewerLod(const float* transform);
// The blend state word of a blend mode (0 normal … 5 darken, else none).
uint64_t blendModeState(int32_t blendMode);

}  // namespace cq::gpu
