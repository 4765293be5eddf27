#pragma once
// The window's cache of clip pictures: pool frames converted and graded as
// the viewer shows their clip, and drawings of text, Motion Graphics and AI
// Prompt compositions. Images live on the window's nanovg context, at most
// 24 MiB beyond what the current frame uses; a frame makes at most three
// graded pictures and one composition picture, so scrolling never stalls.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cq/color/space.h"
#include "dravkit/ui/color_grade.h"

struct NVGcontext;

namespace dravkit::sequence {
struct Item;
}

namespace cq::color {
class ColorPass;
class GradePass;
}  // namespace cq::color

namespace quor {

struct TimelineFrame;

struct ThumbnailImage {
    std::int32_t image = 0;  // 0: none
    std::int32_t width = 0, height = 0;
};

struct ThumbnailKey {
    const void* pool = nullptr;
    std::int32_t source = 0;
    std::int64_t time = 0;
    std::int32_t timescale = 0;
    std::uint8_t flag = 0;
    std::int32_t width = 0, height = 0;
    std::uint64_t colour = 0;

    // -1, 0 or 1, field by field in declaration order.
    static int compare(const ThumbnailKey& a, const ThumbnailKey& b);
    bool operator<(const ThumbnailKey& other) const { return compare(*this, other) < 0; }
};

struct ThumbnailEntry {
    ThumbnailImage image;
    std::uint64_t lastUse = 0;
};

// How a source's pictures are shown: its picture colour and its clip's grade.
struct ThumbnailColour {
    cq::color::PictureColour picture;
    dravkit::ui::ColorGrade grade;
    bool differsFromAsShot = false;  // the conversion is not plain and the source moves
    std::uint64_t hash = 0;

    // No input space, LUT or working and output spaces to convert through.
    static bool plainConversion(const cq::color::PictureColour& picture);
    bool isAsShot() const { return grade.isNeutral(); }
    // Equal for settings that convert a picture alike; a LUT counts by its content.
    static std::uint64_t hashOf(const cq::color::PictureColour& picture, const dravkit::ui::ColorGrade& grade);
};

// What a composition picture is drawn from; filled by the Motion Graphics,
// title and AI Prompt clips' makers.
struct ClipComposition {
    std::shared_ptr<const void> composition;  // none: the clip has no composition
    bool animated = false;
    double frame = 0;
    std::string key;   // identifies the composition and its parameters
    std::string name;  // shown in the log
    std::int32_t width = 0, height = 0;
};

// Window slots that the Motion Graphics, title and AI Prompt clips fill;
// while empty their clips show flat colours.
struct CompositionSlots {
    // The clip's composition laid out from its start frame at a picture size.
    std::function<ClipComposition(const dravkit::sequence::Item& item, std::int64_t start, double fps,
                                  std::int32_t width, std::int32_t height)>
        clipComposition;
    // An AI prompt clip's placeholder card with its status and detail texts.
    std::function<ClipComposition(const dravkit::sequence::Item& item, std::int64_t start, double fps,
                                  std::int32_t width, std::int32_t height, const std::string& status,
                                  const std::string& detail)>
        promptPlaceholder;
    // The composition frame shown at a timeline frame.
    std::function<double(const dravkit::sequence::Item& item, const ClipComposition& composition,
                         std::int64_t frame, double fps)>
        clipFrameAt;
};

// The GPU work of the cache, replaceable by tests. Empty slots get the
// nanovg, colour-pass and GPU-layer implementations.
struct ThumbnailGpu {
    std::function<int(NVGcontext*, int width, int height)> createImage;
    std::function<void(NVGcontext*, int image)> deleteImage;
    // The pass's output image for a picture (0 when the pass failed).
    std::function<int(NVGcontext*, int image, int width, int height, const ThumbnailColour& colour)> convert;
    // Copies {x, y, image width, image height} of the source image into the image at (0, 0).
    std::function<bool(NVGcontext*, int source, int x, int y, const ThumbnailImage& image)> copy;
    // Draws a composition at 128 x 128 and gives its image, or 0 with the error text.
    std::function<int(NVGcontext*, const ClipComposition&, std::string& error)> drawComposition;
    // Lets the passes go on a context that is about to be left.
    std::function<void(NVGcontext*)> releasePasses;
};

class ThumbnailCache {
public:
    static constexpr std::uint64_t kBudgetBytes = 24ull << 20;
    static constexpr std::size_t kFreeImages = 16;
    static constexpr int kGradedPerFrame = 3;
    static constexpr int kPicturesPerFrame = 1;

    ThumbnailCache();
    ~ThumbnailCache();  // deletes every image on its own context
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    // Once per window frame, before any panel draws.
    void beginFrame();
    // The picture to draw: the cached or newly made graded image, the pool's
    // own image when no conversion is needed or it failed, or 0 when this
    // frame's budget is spent (draw a placeholder and ask for another frame).
    int graded(NVGcontext* vg, const void* pool, std::int32_t source, std::int64_t time, std::int32_t timescale,
               std::uint8_t flag, const ThumbnailImage& texture, const ThumbnailColour& colour);
    // A composition's picture, cropped to its aspect; 0 when none (yet).
    int compositionPicture(NVGcontext* vg, bool playing, const ClipComposition& source, std::int32_t& width,
                           std::int32_t& height);
    std::string describe() const;
    ThumbnailImage takeImage(NVGcontext* vg, int width, int height);
    void trim(NVGcontext* vg);
    void clear();

    static const void* compositionMarker();
    // 128 wide or high, the other side by the aspect, at least 1.
    static std::pair<std::int32_t, std::int32_t> pictureSize(std::int32_t width, std::int32_t height);

    ThumbnailGpu gpu;
    CompositionSlots compositions;
    std::map<ThumbnailKey, ThumbnailEntry> entries;
    std::vector<ThumbnailImage> freeImages;
    std::uint64_t bytes = 0;
    std::uint64_t useCounter = 0, frameStartUse = 0;
    int madeThisFrame = 0, picturesThisFrame = 0;
    std::int64_t madeCount = 0, letGoCount = 0, picturesDrawn = 0;
    double makeMilliseconds = 0, pictureMilliseconds = 0;
    bool rendererDown = false;
    NVGcontext* context = nullptr;
    std::set<std::pair<std::int32_t, std::uint64_t>> loggedColours;

private:
    void useContext(NVGcontext* vg);
    void dropImage(const ThumbnailImage& image);
    std::unique_ptr<cq::color::ColorPass> colourPass_;
    std::unique_ptr<cq::color::GradePass> gradePass_;
};

}  // namespace quor
