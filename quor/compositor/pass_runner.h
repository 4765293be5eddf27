#pragma once
// The pass runner: draws one frame's layers on the GPU, bottom first. Each
// picture is reduced, colour-managed or graded, given its native effects and
// placed; nests and track buses get targets of their own; a linear composite
// is converted to the output space at the end. Runners chain so that one walk
// over the layers fills several outputs. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cq/color/color_pass.h"
#include "cq/color/grade.h"
#include "cq/gpu/gpu.h"
#include "quor/compositor/layer.h"

struct NVGcontext;

namespace cq::gpu {
class ViewerPass;
}


namespace quor {

// One GPU render target of a composite; handles are plus one.
struct CompositeTarget {
    std::int32_t frameBuffer = 0;
    std::int32_t texture = 0;
    int image = 0;  // premultiplied nanovg image over the texture, not owning it
    std::int32_t width = 0, height = 0;
    bool halfFloat = false;
    bool mipmapped = false;

    // Remakes the target when its size or format differ, then opens a pass on
    // it cleared to (c, c, c, 1) for c >= 0, else to transparent black.
    bool prepare(NVGcontext* vg, std::int32_t width, std::int32_t height, bool halfFloat, bool mipmapped,
                 float clear);
    void release(NVGcontext* vg);
    std::int64_t bytes() const;
};

// The targets one runner uses for one frame.
struct TargetSet {
    CompositeTarget working, bus, lookInput;
    cq::color::ColorPass colourPassA, colourPassB;
    cq::color::GradePass gradePass;
    std::vector<std::unique_ptr<TargetSet>> nestSets;  // one per nesting depth

    TargetSet() = default;
    TargetSet(const TargetSet&) = delete;
    TargetSet& operator=(const TargetSet&) = delete;

    TargetSet& nestSet(std::size_t depth);
    void release(NVGcontext* vg);
    std::int64_t gpuBytes() const;
};

struct FrameSpec {
    FrameRect frameRect, viewRect;
    std::int32_t pixelWidth = 0, pixelHeight = 0;
    cq::color::PictureColour colour;
    BusLookPtr masterLook;
    double time = 0;
    bool forceLinear = false;
    bool transparent = false;
    std::function<void(std::int32_t width, std::int32_t height)> flushHook;
    bool presentSixteenBit = false;
};

// Where a picture lands: its centre and drawn size in drawing units.
struct Placement {
    double x = 0, y = 0, w = 0, h = 0;
};

// The placement of a width x height picture whose source is sourceWidth x
// sourceHeight in `rect`; S is output pixels per unit (0: no snapping).
Placement placePicture(const Layer& layer, std::int32_t width, std::int32_t height, std::int32_t sourceWidth,
                       std::int32_t sourceHeight, const FrameRect& rect, std::int32_t referenceWidth, double S);
// The size a picture is reduced to for a largest side (0: none).
void reducedSize(std::int32_t width, std::int32_t height, std::int32_t limit, std::int32_t& outWidth,
                 std::int32_t& outHeight);
// The target size of a nest shown in `rect` at S output pixels per unit.
void nestTargetSize(const NestLook& nest, const FrameRect& rect, double S, std::int32_t referenceWidth,
                    std::int32_t& outWidth, std::int32_t& outHeight);
bool plainColour(const cq::color::PictureColour& colour);

class PassRunner {
public:
    static constexpr std::int32_t kPassesLent = 4;

    bool begin(const FrameSpec& frame);
    void drawPicture(int image, std::int32_t width, std::int32_t height, const FrameRect& rect, const Layer& layer,
                     std::int32_t referenceWidth);
    void drawColour(const FrameRect& rect, const Layer& layer);
    void end();
    void copyCompositeTo(std::int32_t frameBuffer, std::int32_t width, std::int32_t height, bool standardRange,
                         bool halfFloat, bool asIs, cq::gpu::ViewerPass* pass);

    bool beginFlush(CompositeTarget* target);
    void endFlush(std::int32_t blendMode);

    void syncNesting(const Layer& layer);
    bool needsMips(const BusLook& look) const;

    PassRunner* next = nullptr;
    NVGcontext* nvg = nullptr;
    TargetSet* targets = nullptr;
    FrameRect frameRect, viewRect;
    std::int32_t pixelWidth = 0, pixelHeight = 0;
    cq::color::PictureColour colour;
    BusLookPtr masterLook;
    double time = 0;
    bool forceLinear = false, transparent = false, presentSixteenBit = false;
    std::function<void(std::int32_t, std::int32_t)> flushHook;
    bool active = false;
    bool linear = false;
    CompositeTarget* baseTarget = nullptr;
    CompositeTarget* currentTarget = nullptr;
    BusLookPtr frameBus;
    std::int32_t referenceWidth = 0;
    bool presentedDirectly = false;
    bool viewportChanged = false;
    cq::color::GradePass* gradePasses = nullptr;
    std::int32_t gradePassCount = 0, gradePassesUsed = 0;
    cq::color::ColorPass* colourPasses = nullptr;
    std::int32_t colourPassCount = 0, colourPassesUsed = 0;
    bool gradeLimitLogged = false, colourLogged = false, fxLogged = false;
    std::int32_t fxSlotBase = 0, fxSlotsUsed = 0;
    bool sdrDisplay = true, hdrDisplay = false;
    std::int32_t hdrColourSpace = 0;
    bool keepWorkingSpace = false;
    bool colourLayerSpaceSet = false;
    std::int32_t colourLayerSpace = 0;
    std::int32_t maxPictureSide = 0;
    float pixelsPerUnit = 0;
    cq::gpu::ViewerPass* viewerPass = nullptr;
    std::int32_t viewerTarget = -1;
    bool clearViewRect = false;
    // The size the last picture was placed at, after its passes.
    std::int32_t lastPictureWidth = 0, lastPictureHeight = 0;

private:
    struct NestEntry {
        NestLookPtr look;
        TargetSet* set = nullptr;
        CompositeTarget* current = nullptr;
        BusLookPtr bus;
        FrameRect rect;
        std::int32_t referenceWidth = 0;
    };

    int runNativeFx(int image, std::int32_t width, std::int32_t height, const FxPassList& passes, double time,
                    float referenceWidth, const std::string& label);
    void place(int image, std::int32_t width, std::int32_t height, std::int32_t sourceWidth,
               std::int32_t sourceHeight, const FrameRect& rect, const Layer& layer, std::int32_t referenceWidth);
    void openNests(const Layer& layer);
    void popNest();
    void openBus(const BusLookPtr& look);
    void closeBus();
    void closeNestBus(NestEntry& entry);
    void matchNestBus(NestEntry& entry, const BusLookPtr& look);
    void drawLook(CompositeTarget& target, const BusLook& look, bool final);
    void drawNest(CompositeTarget& target, const NestLook& nest);
    int gradeForLook(CompositeTarget& target, const dravkit::ui::ColorGrade& grade, std::int32_t slot, bool mips);
    void dropFrame();
    FrameRect shownRect() const { return viewRect.sized() ? viewRect : frameRect; }
    cq::color::PictureColour outputSettings() const;
    bool viewerOutput() const;
    bool targetHalf() const { return linear || hdrDisplay; }

    std::vector<NestEntry> nestStack_;
    cq::gpu::Pass savedView_{};
    bool viewSaved_ = false;
    bool begun_ = false;  // begin answered true: the chain repeats calls on it
};

}  // namespace quor
