#pragma once
// The Motion Graphics renderer's process-wide GPU record and its picture
// slots. The record holds GPU-layer types (frame buffers, bgfx handles), so
// it lives with the GPU layer although the renderer's namespace is quor.

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "compat/bgfx/bgfx.h"
#include "cq/gpu/gpu.h"

struct NVGcontext;

namespace quor {

class MotionRenderer {
 public:
  struct PictureSlot {
    NVGcontext* context = nullptr;
    int32_t slot = 0;
    cq::gpu::FrameBuffer targets[2];
    uint16_t targetHandles[2] = {0xffff, 0xffff};
    int32_t currentTarget = 0;
    int32_t images[2] = {0, 0};
    int32_t resultImage = 0;
    int32_t width = 0, height = 0;
    int64_t lastUse = 0;
    std::string resultKey;
    bool aheadWaiting = false;
    bool aheadOff = false;
    std::string aheadKey;
    std::string lastRequestKey;
    double lastRequestTime = 0, step = 0, lastRequestClock = 0;
  };

  struct LayerPicture {
    uint16_t frameBuffer = 0xffff;
    uint16_t color = 0xffff;
    int32_t width = 0, height = 0;
    bool inUse = false;
    int64_t lastUse = 0;
    bool halfFloat = false;
    bool withStencil = false;
  };

  struct Statistics {
    int64_t draws = 0, pictures = 0, flushes = 0;
    double drawMs = 0, flushMs = 0;
    double maxDrawMs = 0, maxFlushMs = 0;
    std::map<std::string, double> byKind;  // at most 16 entries
  };

  static MotionRenderer& instance();

  // The slot of a key, made empty the first time the key is asked for.
  PictureSlot& pictureSlot(NVGcontext* context, int32_t slot);
  // Gives a slot's GPU objects back before the slot is dropped.
  void releaseSlot(PictureSlot& slot);
  // Destroys every texture of the map that was made, and empties it.
  void clearTextures();
  // When the drawing context's flush finds bgfx's buffers full: submits the
  // frame and goes on in a new view on the same picture.
  static uint16_t outOfRoom(void* user);

  // Fields, in order.
  bool tried = false;
  bool running = false;
  std::string error;
  NVGcontext* context = nullptr;
  uint16_t layerVertexShader = 0xffff, layerProgram = 0xffff, uViewSize = 0xffff, uLayer = 0xffff,
           sContent = 0xffff, sMask = 0xffff, sMatte = 0xffff, sBackdrop = 0xffff, uFx = 0xffff, uOps = 0xffff,
           uLevels = 0xffff, uShadow = 0xffff, sShadow = 0xffff, uWarp = 0xffff, uClips = 0xffff,
           placeholder = 0xffff;
  std::map<uint64_t, uint16_t> textures;
  bgfx::VertexLayout layout;
  uint16_t outOfRoomFrameBuffer = 0xffff;
  int32_t outOfRoomWidth = 0, outOfRoomHeight = 0;
  std::map<std::pair<NVGcontext*, int32_t>, PictureSlot> slots;
  int64_t useCounter = 0;
  std::deque<LayerPicture> layerPictures;
  std::map<std::string, int32_t> caches[3];  // the renderer's own caches
  Statistics statistics;
  std::set<std::pair<int32_t, int32_t>> pictureSizes;
  std::string targetFormat;

 private:
  MotionRenderer() = default;
};

}  // namespace quor
