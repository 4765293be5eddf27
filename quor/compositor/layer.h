#pragma once
// One layer of a timeline frame, bottom first: which picture to show (a media
// frame, a rendered movie, a Motion Graphics composition, a solid colour or a
// placeholder), how to place it, its colour work and effect passes, and the
// track and nest looks it belongs to. Over a range of frames the same record
// is a segment: the stretch of one clip's media the range needs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cq/color/space.h"
#include "dravkit/ui/color_grade.h"

namespace cadrell {
class MediaPool;
struct MediaSource;
struct FreshFrame;
}  // namespace cadrell

namespace dravkit::sequence {
struct ClipPart;
}

namespace quor::motion {
struct Composition;
}

namespace quor {

struct RenderTiming;

// A native-effect GPU pass, made by the effects framework; the compositor only
// carries passes from there to the pass runner.
struct FxPass;
using FxPassList = std::vector<std::shared_ptr<const FxPass>>;

struct FrameRef {
    std::int32_t source = -1;
    std::int64_t value = 0;      // the time is value / timescale seconds
    std::int32_t timescale = 0;  // 0 for a still
    std::uint8_t colourWork = 0;
    std::int32_t flags = 0;

    bool operator==(const FrameRef&) const = default;
};

// A rectangle in points (or pixels where said).
struct FrameRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool sized() const { return w > 0 && h > 0; }
};

// The placement block shared by layers, nests and bus looks.
struct PictureLook {
    std::int32_t fitMode = 0;  // 0 fit or cover, 1 width, 2 height, 3 native size
    double scale = 1;
    double offsetX = 0, offsetY = 0;  // percent
    double rotation = 0;              // degrees
    bool flipH = false, flipV = false;
    double desqueeze = 1;
    double skipHeadSec = -1;
    bool ownGrade = false;
    dravkit::ui::ColorGrade lookGrade;

    bool identityTransform() const;
};

// The immutable look of a track or the master at a frame; none when neutral.
struct BusLook : PictureLook {
    std::string id;     // the track's id; empty for the master
    std::string label;  // "T3" or "the master"
    float opacity = 1;
    std::int32_t blend = 0;
    dravkit::ui::ColorGrade grade;
    FxPassList passes;
    float referenceWidth = 0;
};

using BusLookPtr = std::shared_ptr<const BusLook>;

// The shared look of one compound clip.
struct NestLook : PictureLook {
    std::string id;  // the enclosing nest's id, ">" and the item id
    std::string label;
    std::int32_t width = 0, height = 0;
    bool cover = false;
    float opacity = 1;
    std::int32_t blend = 0;
    dravkit::ui::ColorGrade grade;
    BusLookPtr masterLook;
    BusLookPtr trackBus;
    std::shared_ptr<const NestLook> parent;
    std::string trackKey;

    // The size of this nest's picture in `frame` (its x and y kept; offsets
    // and rotation do not move it); the reference width serves fit mode 3.
    FrameRect frameRect(const FrameRect& frame, float referenceWidth) const;
};

using NestLookPtr = std::shared_ptr<const NestLook>;

struct Layer : PictureLook {
    std::string label;
    std::int32_t hasAlpha = 0;
    std::string trackKey;
    const cadrell::MediaPool* pool = nullptr;
    std::int32_t source = -1;
    std::int32_t width = 0, height = 0;
    std::int32_t nominalWidth = 0, nominalHeight = 0;
    double frameDuration = 0;
    std::string mediaName;
    bool still = false;
    std::string mediaPath;
    std::string openPath;
    std::string proxyPath;
    bool hasProxy = false;
    FrameRef frameRef;
    FrameRef proxyFrameRef;
    FrameRef firstFrameRef;
    std::string warning;
    std::string badge;
    // A remark for scripted runs' automation line (how the layer was made); empty: none.
    std::string note;
    bool cover = true;
    std::string caption;
    double zoom = 1;
    double panX = 0, panY = 0;
    double maxZoom = 1;
    dravkit::ui::ColorGrade grade;
    cq::color::PictureColour colour;
    bool hdrStill = false;
    cq::color::PictureColour stillColour;
    float opacity = 1;
    FxPassList fxPasses;
    double fxTime = 0;
    float fxWidth = 0;
    double mediaStart = 0;
    double timelineStart = 0;
    double mediaDuration = 0;
    double mediaTime = 0;
    double speed = 1;
    bool reversed = false;
    std::string speedText;
    std::string key;
    std::string waitsForComposite;
    std::int32_t renderState = 0;  // 0 none, 1 pending, 2 shown, 3 failed
    double renderProgress = -1;
    double changedAt = 0;
    std::shared_ptr<const cadrell::FreshFrame> freshFrame;
    std::string freshText;
    double viewerArrivedAt = 0;
    bool previousRender = false;
    std::int32_t renderFrames = 0;
    bool solid = false;
    bool placeholder = false;
    bool cachedPreview = false;
    bool denied = false;
    float solidColour[4] = {0, 0, 0, 1};
    std::int32_t blend = 0;
    BusLookPtr bus;
    NestLookPtr nest;
    bool motion = false;
    std::shared_ptr<const motion::Composition> composition;
    double compositionTime = 0;
    std::string compositionKey;
    double compositionStep = 1;

    // An opaque picture that hides the whole W x H frame.
    bool coversFrame(std::int32_t frameWidth, std::int32_t frameHeight) const;
    // Shows pool source `index`, a made effects render laid out by `timing`,
    // in place of the clip's media (whose first frame is at `clipMediaStart`
    // source seconds); its frames are already in the working space.
    void showRender(std::int32_t index, const cadrell::MediaSource& render, const RenderTiming& timing,
                    double clipMediaStart);
};

// Media time t in a render: from its start, kept within 0..lastTime.
double renderTimeOf(const RenderTiming& render, double lastTime, double t);

// Drops the layers under the topmost one that covers the frame; the number
// dropped.
std::size_t dropCoveredLayers(std::vector<Layer>& layers, std::int32_t frameWidth, std::int32_t frameHeight);

// The look a rendered composite still needs: the same without grade and
// passes; none when what is left is neutral.
BusLookPtr lookWithoutEffects(const BusLookPtr& look);

// A clip's fit mode, transform and pixel aspect, through `clipLookOf`
// ("cover", "fit" and unknown fit words are mode 0; the builder sets `cover`).
PictureLook pictureLookOf(const dravkit::sequence::ClipPart& clip);

}  // namespace quor
