#pragma once
// What the viewer's picture is made from: the frame engine that decodes the
// clips ahead while playing, the pictures decoded at the viewer's size, the
// media pool's pictures, and the pure sizing rules of the frame producer.
// The compositor reaches each source through slots, so that tests drive it
// with stand-ins and the window fills them with the real objects.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dravkit/ui/clip_frames.h"
#include "quor/compositor/layer.h"
#include "quor/compositor/pass_runner.h"

struct NVGcontext;

namespace cadrell {
class MediaPool;
struct MediaSource;
}  // namespace cadrell

namespace quor {

class VideoWindowWorker;

struct EngineSettings {
    std::int32_t maxSide = 1280;
    double aheadSeconds = 1.5;
    double budgetMb = 256;
    bool flag = true;
    std::function<void()> onFrame;
};

// The frame engine as the compositor drives it.
class EngineAccess {
public:
    virtual ~EngineAccess() = default;
    // A reader of one clip segment; none when the engine cannot take it.
    virtual std::unique_ptr<dravkit::ui::ClipFrames> clip(std::int32_t id, const std::string& path, double mediaIn,
                                                         double seekStart, double duration, double timelineStart,
                                                         bool ownColour, double speed, bool proxy) = 0;
    virtual void setPlayhead(double seconds) = 0;
    virtual void setMaxSide(std::int32_t pixels) = 0;
    virtual double aheadSeconds() const = 0;
    virtual std::string statsText() const { return {}; }
};

// The platform's frame engine, its pictures made on `vg`.
std::function<std::unique_ptr<EngineAccess>(const EngineSettings&)> frameEngineOn(NVGcontext* vg);

struct PictureImage {
    int image = 0;
    std::int32_t width = 0, height = 0;
    bool usable() const { return image != 0 && width >= 1 && height >= 1; }
};

// Where layer pictures come from besides the engine. Empty slots find nothing.
struct PictureSources {
    // The viewer-size decode worker (its request asks for the picture when missing).
    std::function<std::optional<PictureImage>(const std::string& path, std::int64_t value, std::int32_t scale,
                                              std::int32_t size, bool colourWork)>
        request;
    std::function<bool(const std::string& path, std::int64_t value, std::int32_t scale, std::int32_t size,
                       bool colourWork)>
        failed;
    std::function<std::optional<PictureImage>(const std::string& path, std::int64_t value, std::int32_t scale,
                                              bool colourWork)>
        largest;
    // The nearest decoded frame of the movie: its distance in seconds and its frame value.
    std::function<std::optional<PictureImage>(const std::string& path, std::int64_t value, std::int32_t scale,
                                              bool colourWork, double& distance, std::int64_t& itsValue)>
        nearest;
    std::function<bool(const std::string& path, bool colourWork, std::int32_t size, std::int32_t& width,
                       std::int32_t& height)>
        decodedSize;
    // True while the worker has decodes under way or waiting.
    std::function<bool()> busy;
    // Once an app frame: takes in finished decodes.
    std::function<bool()> collect;

    // The media pool of a layer.
    std::function<void(const cadrell::MediaPool*, const FrameRef&, bool full, bool thumbnail, double priority)>
        poolRequest;
    std::function<std::optional<PictureImage>(const cadrell::MediaPool*, const FrameRef&)> poolFull;
    std::function<std::optional<PictureImage>(const cadrell::MediaPool*, const FrameRef&)> poolThumb;
    std::function<bool(const cadrell::MediaPool*, const FrameRef&)> poolUnusable;
    std::function<const cadrell::MediaSource*(const cadrell::MediaPool*, std::int32_t source)> poolSource;

    // A Motion Graphics layer drawn into its slot at width x height, over the picture below when given.
    std::function<PictureImage(const Layer&, std::int32_t slot, std::int32_t width, std::int32_t height,
                               int below)>
        motionPicture;
    // The composition has a layer that reads the picture below it.
    std::function<bool(const motion::Composition&)> readsBelow;
    // The picture composited so far under a layer (0: none).
    std::function<int(std::int32_t width, std::int32_t height)> pictureBelow;

    // The statistics texts of the viewer decode worker and of the Motion
    // Graphics renderer.
    std::function<std::string()> decoderStats;
    std::function<std::string()> motionStats;

    std::function<void(int image)> deleteImage;
    // A picture of the pixels, or the same picture's pixels updated in place (`image` not 0).
    std::function<int(int image, std::int32_t width, std::int32_t height, const std::uint8_t* rgba)> imageFromPixels;
};

// The worker's slots filled from the viewer's decode worker.
void useViewerWorker(PictureSources& sources, VideoWindowWorker* worker);
// The pool slots filled from the layers' media pools.
void usePools(PictureSources& sources);

// A picture kept to stand in for a track.
struct HeldPicture {
    int image = 0;
    std::int32_t width = 0, height = 0;
    Layer layer;
    double heldAt = 0;
};

// The largest side the engine decodes: the widest moving picture shown (else
// the default width) at Preview Quality, within 320..3840.
std::int32_t engineSide(std::int32_t largestDecodeWidth, std::int32_t defaultWidth, float previewQuality);

// How large a layer's picture is decoded to be drawn in `rect` (0: no size).
std::int32_t decodeSize(const Layer& layer, const FrameRect& rect, std::int32_t referenceWidth,
                        float pixelsPerPoint);

// What the frame producer makes of a frame rectangle and the viewer's view.
struct ViewPlan {
    bool viewAlone = false;     // only the visible view is made
    bool wholeForLook = false;  // the whole frame, made for an output's own look
    FrameRect view;             // the view that counted (zero when none)
    FrameRect made;             // the rectangle made
    double scale = 0;           // pixels per point of what is made
    std::int32_t width = 0, height = 0;
    double madeScale = 0;                      // before the output copy's width
    std::int32_t madeWidth = 0, madeHeight = 0;
    bool mips = false;  // made wider for the output copy
    std::string viewText;
};

// `lookMoves`: the master look, a bus look or a composition needs the whole
// picture. `outputWidth`: the output copy's width when it is wanted, else 0.
ViewPlan planView(const FrameRect& frame, const FrameRect& view, float pixelsPerPoint, bool lookMoves,
                  std::int32_t outputWidth, std::int32_t sequenceWidth);

// The view of a zoomed-in viewer when it shows less than the whole frame.
bool viewCounts(const FrameRect& frame, const FrameRect& view);


}  // namespace quor
