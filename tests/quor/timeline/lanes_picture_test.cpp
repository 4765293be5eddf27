// Track, clip and master lanes drawn headless (tall, short, collapsed and
// locked, with a selected and a hovered keyframe) against a reference picture.
#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "quor/timeline/automation_lanes.h"
#include "tests/picture_check.h"

namespace {

namespace ds = dravkit::sequence;
using quor::AnimChannel;
using quor::FxOwner;
constexpr int kW = 560, kH = 420;

TEST(LanesPicture, LanesDrawAsTheReference) {
    quor::Document document;
    document.live = edittest::parse("a@10+120 b@160+80 | locked c@0+200");
    ds::Sequence& s = document.live;
    s.tracks[0].keyframes["opacity"] = {{20, 0.2}, {60, 0.9}, {100, 0.5}, {200, 0.7}};
    s.tracks[0].items[0].clip.keyframes[5] = {{0, 1}, {40, 0.3}, {110, 0.6}};
    s.tracks[1].keyframes["volumeDb"] = {{30, -12}, {150, 0}};
    s.master.keyframes["pan"] = {{0, -0.5}, {120, 0.5}};
    quor::setLaneHeightEntry(s.tracks[0].extra, quor::kLanesMember, {ds::AnimParam::gainDb, "out", "opacity"}, 90);
    quor::setLaneHeightEntry(s.tracks[0].items[0].extra, quor::kLanesMember, {ds::AnimParam::opacity, "", ""}, 30);
    quor::setLaneCollapsedEntry(s.tracks[1].extra, quor::kLanesMember, {ds::AnimParam::gainDb, "out", "volumeDb"}, true);
    // A second, taller lane on the locked track.
    s.tracks[1].keyframes["pan"] = {{40, 0.3}, {90, -0.3}};

    quor::Timeline timeline;
    quor::ToolSettings tools;
    int64_t playhead = 60;
    timeline.framesPerPoint = 0.8;
    timeline.fitPending = false;
    timeline.currentTrack = "t1";
    timeline.keySelection = {{FxOwner::track, "t1"}, {ds::AnimParam::gainDb, "out", "opacity"}, {1}};
    timeline.hoveredKey = {{FxOwner::clip, "a"}, {ds::AnimParam::opacity, "", ""}, 1};
    const dravkit::ui::Rect panel{0, -20, float(kW), float(kH) + 20};
    {
        dravkit::ui::Ui ui;
        dravkit::ui::Input input;
        quor::TimelineFrame f;
        f.ui = &ui;
        f.document = &document;
        f.tools = &tools;
        f.playhead = &playhead;
        ui.beginPanel(nullptr, &input, 0);
        timeline.draw(f, panel);
        ui.endPanel();
    }
    ASSERT_EQ(timeline.lanes.size(), 5u);
    const auto hovered = timeline.hoveredKey;
    const auto px = picturetest::drawnOffscreen(kW, kH, [&](NVGcontext* vg) {
        paneltest::PaintFrame paint(vg, document, tools, playhead);
        paint.ui.setFont("sans");
        timeline.hoveredKey = hovered;
        timeline.drawLaneContents(paint.frame, s, panel, {timeline.lanesX, 0, timeline.lanesWidth, float(kH)});
    });
    if (px.empty()) return;
    if (!picturetest::writeReferenceInstead(px, kW, kH, "timeline/lanes.png"))
        picturetest::expectMatchesReference(px, kW, kH, "timeline/lanes.png");
}

}  // namespace
