#pragma once
// The picture below a Motion Graphics clip: the composite under the clip
// (or, before there is one, the viewer's picture or the movie's frame)
// turned back from the timeline's colours into the clip's own and drawn
// into a half-float surface that the clip's picture-below layers sample.
// UI thread only.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cq/color/space.h"
#include "cq/gpu/size_tally.h"
#include "cq/gpu/surface.h"

struct NVGcontext;

namespace cq::color {

class ColorPass;

// A composite as the compositor holds it: its texture (plus one) and size.
struct BelowComposite {
  int32_t texture = 0;
  int32_t width = 0, height = 0;
};

// What the compositor tells the pass about the frame it is drawing.
struct BelowScene {
  struct ViewerPicture {
    int image = 0;
    int32_t width = 0, height = 0;
    bool valid = false;
  };
  struct MovieFrame {
    int32_t frameBuffer = 0;  // plus one
    int32_t width = 0, height = 0;
  };

  NVGcontext* vg = nullptr;
  bool allowsPictureBelow = false;
  const ColorPass* colorPass = nullptr;  // none: pictures are not colour-managed
  std::vector<BelowComposite> nests;     // the nests being drawn, the innermost last
  BelowComposite working, master;
  bool masterInHand = false;  // the master's composite is the one being drawn into
  ViewerPicture viewer[2];
  int32_t viewerCurrent = -1;
  MovieFrame movieFrame;
  // The composite in hand.
  bool keepAlpha = false;
  bool workingComposite = false;
  Space workingBackground = 0;
  bool heldInWorkingSpace = false;
  bool namedBackground = false;
  Space backgroundSpace = 0;
  bool displayCodes = false;
};

// The Motion Graphics clip that asks for the picture below it.
struct BelowClip {
  std::string name;
  std::string logKey;       // identifies the clip in the log (at most 200 characters)
  int32_t belowLayers = 0;  // layers of its composition that use the picture below
  PictureColour colour;
};

struct BelowPicture {
  IOSurfaceRef surface = nullptr;  // the pass's own: retain it to keep it
  int32_t width = 0, height = 0;
  int64_t stamp = 0;
  bool pastOne = false;  // values above 1 are kept in the half floats
};

class BelowPass {
 public:
  bool draw(const BelowScene& scene, const BelowClip& clip, int32_t slot, BelowPicture& out);
  // Releases the surfaces of the context whose slot is `firstSlot` or above.
  void release(NVGcontext* vg, int32_t firstSlot);
  std::string statsLine() const;

 private:
  struct Surface {
    IOSurfaceRef surface = nullptr;
    int32_t frameBuffer = 0, texture = 0;  // plus one
    int32_t width = 0, height = 0;
  };
  Surface* surfaceFor(NVGcontext* vg, int32_t slot, int32_t width, int32_t height);

  uint16_t program_ = 0xffff;
  bool tried_ = false, failed_ = false;
  bool noSurfaceLogged_ = false;
  std::map<std::pair<NVGcontext*, int32_t>, Surface> surfaces_;
  int64_t made_ = 0;
  cq::gpu::SizeTally sizes_;
  std::set<std::string> logged_;
};

// The process's pass, made on first use.
BelowPass& belowPass();

}  // namespace cq::color
