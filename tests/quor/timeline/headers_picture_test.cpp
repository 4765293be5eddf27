// Track headers drawn on the GPU: current, soloed, muted, locked, off and
// renamed tracks, with and without sound and effects, meters with their
// hold lines and red mark, and the borders at rest and lit.
#include <gtest/gtest.h>

#include "../edit/notation.h"
#include "panel_fixture.h"
#include "quor/audio/peak_slots.h"
#include "tests/picture_check.h"

namespace {

namespace ds = dravkit::sequence;

TEST(TrackHeadersPicture, MatchesTheReference) {
    constexpr int kW = 420, kH = 360;
    quor::Document document;
    document.live = edittest::parse("a@0+250 | snd:b@50+100 | title:c@0+50 | title:d@0+10 | e@0+90");
    ds::Sequence& s = document.live;
    s.tracks[0].name = "Dialogue with a long name";
    s.tracks[0].solo = true;
    s.tracks[0].nativeEffects.push_back({"u1", "blur.soft", true, {}, {}});
    s.tracks[1].mute = true;
    s.tracks[1].locked = true;
    s.tracks[2].name = "Titles";
    s.tracks[2].nativeEffects.push_back({"u2", "blur.soft", true, {}, {}});
    s.tracks[3].enabled = false;
    s.tracks[4].height = 40;
    s.tracks[4].name = "Short";
    quor::Timeline timeline;
    timeline.currentTrack = "t1";
    timeline.renameTrackId = "t3";
    timeline.renaming = true;
    quor::ToolSettings tools;
    quor::PeakSlots slots;
    int64_t playhead = 5000;
    double now = 1.0;
    const std::vector<uint8_t> px = picturetest::drawnOffscreen(kW, kH, [&](NVGcontext* vg) {
        paneltest::PaintFrame paint(vg, document, tools, playhead);
        paint.frame.meters = &slots;
        paint.frame.playing = true;
        paint.frame.clock = [&] { return now; };
        paint.input.pointerX = 60;
        paint.input.pointerY = 249;  // the grip under the second row
        // A full-scale sample, then a quieter quarter second: the levels
        // fall below their hold lines and the red mark stays.
        slots.raise(0, 1.0f, 0.5f);
        slots.raise(4, 0.2f, 0.1f);
        timeline.draw(paint.frame, {0, 0, float(kW), float(kH)});
        now = 1.25;
        slots.raise(0, 0.05f, 0.02f);
        slots.raise(4, 0.1f, 0.05f);
        timeline.draw(paint.frame, {0, 0, float(kW), float(kH)});
    });
    ASSERT_FALSE(px.empty());
    if (picturetest::writeReferenceInstead(px, kW, kH, "timeline/headers.png")) GTEST_SKIP() << "wrote";
    picturetest::expectMatchesReference(px, kW, kH, "timeline/headers.png");
}

}  // namespace
