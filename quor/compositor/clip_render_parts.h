#pragma once
// The arithmetic shared by the clip and plan-clip effects renders: which
// range of a source is rendered, at what size, which frame of it the viewer
// wants, and which plug-ins of a stack run.

#include <cstdint>

#include <string>

#include "cadrell/effect_stack.h"
#include "cadrell/render_spec.h"
#include "cq/color/space.h"
#include "quor/cadrell/clip_render_records.h"

namespace quor {

// The file a render is made from: the clip's source, or its stabilized
// render with the range's offset in it.
struct RenderInput {
    std::string path;
    double offset = 0;
    double fileLength = 0;
    std::int32_t pixelsW = 0, pixelsH = 0;  // the pixels the render order counts
    bool stabilized = false;

    // A ready stabilized render (state 2) replaces the source.
    void useStabilized(const StabilizedRender& s) {
        if (s.state != 2) return;
        path = s.path;
        offset = s.start;
        fileLength = s.length;
        stabilized = true;
        if (s.width > 0) {
            pixelsW = s.width;
            pixelsH = s.height;
        }
    }
};

// A range of a source cut to whole frames of num / den seconds.
struct RenderRange {
    double start = 0, length = 0;
    std::int64_t frameNum = 1, frameDen = 25;
    double frameSeconds() const { return double(frameNum) / double(frameDen); }
};

// A still renders 0-0 at 1/25; a video from the frame holding `from` to the
// one ending at or after from + length, cut at the file's end when known.
RenderRange renderRangeOf(bool still, std::int64_t frameNum, std::int64_t frameDen, double from, double length,
                          double fileDuration);

// The frame of a range of `length` seconds starting at `start` that holds
// media time t, kept inside the range.
std::int32_t rangeFrameOf(double start, double length, double frameSeconds, double t);
inline std::int32_t rangeFrameOf(const RenderRange& range, double t) {
    return rangeFrameOf(range.start, range.length, range.frameSeconds(), t);
}

// The longer side of a w x h picture fitted in a tw x th timeline.
std::int32_t renderSideOf(std::int32_t w, std::int32_t h, std::int32_t tw, std::int32_t th);

// One stack, not off, of the enabled entries of each given stack that is not
// off, in order.
cadrell::EffectStack combineStacks(const cadrell::EffectStack* a, const cadrell::EffectStack* b = nullptr,
                                   const cadrell::EffectStack* c = nullptr);
inline cadrell::EffectStack activeEntriesOf(const cadrell::EffectStack& s) { return combineStacks(&s); }

// How a render reads its source's frames: the input part of `colour`.
cadrell::ColorInput renderColourInput(const cq::color::PictureColour& colour);

// A frame rate as a fraction: the standard rate within 0.01, else whole frames.
void rationalRateOf(double fps, std::int64_t& num, std::int64_t& den);

}  // namespace quor
