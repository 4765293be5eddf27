#include <gtest/gtest.h>

#include <cmath>

#include "dravkit/sequence/records.h"
#include "quor/automation/named_points.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/timeline/timeline.h"

namespace {

namespace ds = dravkit::sequence;

// Two tracks at 25 fps: T2 (top, with the Auto Cadrell item i7 and clip i5)
// over T1 (clip i1); the view shows frames 700 on at one frame a point.
struct Fixture {
    ds::Sequence sequence;
    quor::Timeline timeline;
    quor::CadrellItems cadrell;
    quor::PointSources sources;

    Fixture() {
        sequence.rate = {25, 1};
        ds::Track top, bottom;
        top.id = "a";
        bottom.id = "b";
        ds::Item cut;
        cut.id = "i7";
        cut.kind = ds::ItemKind::cadrell;
        cut.start = 720;
        cut.duration = 100;
        ds::Item clip;
        clip.id = "i5";
        clip.start = 900;
        clip.duration = 50;
        top.items = {cut, clip};
        ds::Item one;
        one.id = "i1";
        one.duration = 2000;
        bottom.items = {one};
        sequence.tracks = {top, bottom};
        timeline.framesPerPoint = 1;
        timeline.viewStart = 700;
        timeline.lanesX = 152;
        timeline.lanesWidth = 800;
        timeline.rowsTop = 30;
        timeline.rowsHeight = 400;
        timeline.panelTop = 0;
        timeline.rows = {{&sequence.tracks[0], 30, 58}, {&sequence.tracks[1], 90, 58}};
        sources.sequence = &sequence;
        sources.timeline = &timeline;
        sources.cadrell = &cadrell;
        sources.windowWidth = 1280;
    }

    struct Answer {
        bool ok;
        float x, y;
        std::string reason;
    };
    Answer resolve(const std::string& name) const {
        Answer a{false, -1, -1, {}};
        a.ok = quor::resolvePointName(name, sources, a.x, a.y, a.reason);
        return a;
    }
};

TEST(NamedPoints, FormsOverTheDrawnGeometry) {
    Fixture f;
    auto ready = std::make_shared<quor::CadrellResult>();
    ready->state = quor::CadrellResult::kReady;
    ready->songStart = 10;
    ready->songLength = 20;
    ready->clipSongStarts = {10, 11, 12};  // clips of 25, 25 and 200 frames
    f.cadrell.results["i7"] = ready;
    f.sequence.startTimecode = 90000;  // 01:00:00:00
    struct Case {
        const char* name;
        float x, y;
    } cases[] = {
        {"T1@31s", 152 + 75.25f, 90 + 29},
        {"T1@775f", 152 + 75.25f, 90 + 29},
        {"T1@01:00:31:00", 152 + 75.25f, 90 + 29},
        {"T1@31s^0", 152 + 75.25f, 90 + 58 * 0.02f},
        {"T1@31s^1", 152 + 75.25f, 90 + 58 * 0.98f},
        {"T2@31s^0.25", 152 + 75.25f, 30 + 14.5f},
        {"ruler@31s", 152 + 75.25f, 13},
        {"out", 1320, 40},
        {"10,20", 10, 20},
        {"a,b", 0, 0},
        {"cadrellcut:i7:start", 152 + 22, 30 + 58 * 0.75f},
        {"cadrellcut:i7:end", 152 + 118, 30 + 58 * 0.75f},
        {"edit:i5", 152 + 250, 30 + 29},
        {"edit:i5-12", 152 + 238, 30 + 29},
        {"cadrellclip:i7", 152 + 32.5f, 30 + 58 * 0.75f},
        {"cadrellclip:i7:3", 152 + 95, 30 + 58 * 0.75f},  // clamped to the item's end
        {"header:T1", 152 - 76, 90 + 29},
        {"header:T2^0", 152 - 76, 30},
    };
    for (const Case& c : cases) {
        const auto a = f.resolve(c.name);
        ASSERT_TRUE(a.ok) << c.name << ": " << a.reason;
        EXPECT_FLOAT_EQ(a.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(a.y, c.y) << c.name;
    }
}

TEST(NamedPoints, TheCadrellItemsEdgesStayTwoPointsInsideAtAnyZoom) {
    Fixture f;
    for (double fpp : {0.25, 1.0, 4.0}) {
        f.timeline.framesPerPoint = fpp;
        f.timeline.viewStart = 690;
        const auto a = f.resolve("cadrellcut:i7:start");
        ASSERT_TRUE(a.ok) << fpp;
        EXPECT_FLOAT_EQ(a.x, f.timeline.xOfFrame(720) + 2) << fpp;
    }
}

TEST(NamedPoints, Refusals) {
    Fixture f;
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"V1@31s", "no track V1 shown at that time"},
        {"T1@1000s", "no track T1 shown at that time"},  // right of the lanes
        {"T1@31", "a time is 31.5s, 775f or 00:00:31:00: 31"},
        {"T1@xs", "a time is 31.5s, 775f or 00:00:31:00: xs"},
        {"T1@1:2:3", "a time is 31.5s, 775f or 00:00:31:00: 1:2:3"},
        {"T1@00:00:3a:00", "a time is 31.5s, 775f or 00:00:31:00: 00:00:3a:00"},
        {"T1@1e300s", "a time beyond 2^53 frames: 1e300s"},
        {"T1@9999999999999999999f", "a time beyond 2^53 frames: 9999999999999999999f"},
        {"T1@99999999999999999999:00:00:00", "a time beyond 2^53 frames: 99999999999999999999:00:00:00"},
        {"hello", "a point is X,Y, V1@31s, ruler@31s, library:NAME, toolbar:COMMAND or out: hello"},
        {"browser-length:3", "no length 3 shown (0.5, 1, 2)"},
        {"library:Beach@0.25", "no tile Beach in the library's bin shown"},
        {"library:Take@2", "no tile Take@2 in the library's bin shown"},
        {"library:;a;b", "no tile a in the library's bin shown"},
        {"auto:i5:volume@2", "a time in an Automation lane is 12.5s or 300f: 2"},
        {"auto:T1:volume@2s^0.5", "T1's volume has no Automation lane shown at 2s"},
        {"keyframe:i5:scale:3", "keyframe 3 of i5's scale not shown in its Automation lane"},
        {"cadrellcut:i5:start", "no start of a Cadrell item i5 shown"},
        {"cadrellcut:i7:2", "no cut 2|3 of i7 shown"},
        {"cadrellclip:i7:1", "no clip 1 of a Cadrell item i7"},  // its cut not ready
        {"edit:i9", "no item i9 whose end is shown"},
        {"clipfx:i5", "no fx badge of i5 shown (a clip with an effect on, its name bar in view and wide enough)"},
        {"header:V1", "no header of track V1"},
        {"toolbar:tool.hand", "no toolbar button tool.hand"},
        {"topbar:export", "no top bar control export"},
        {"viewer@0.5:0.5", "no viewer drawn"},
        {"clip-scrub@0.5", "no clip view's scrub bar drawn"},
        {"scrollbar:inspector@0.5", "no scroll bar inspector shown (the inspector's: its content taller than its room)"},
        {"feedback-bubble", "no feedback bubble (the native app's window shows it, with its chat)"},
    };
    for (const Case& c : cases) {
        const auto a = f.resolve(c.name);
        EXPECT_FALSE(a.ok) << c.name;
        EXPECT_EQ(a.reason, c.reason) << c.name;
    }
}

TEST(NamedPoints, TheRulerWithoutTracks) {
    Fixture f;
    f.sequence.tracks.clear();
    f.timeline.rows.clear();
    const auto a = f.resolve("ruler@31s");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.reason, "the frame is not shown");
}

TEST(NamedPoints, RectanglesAsLastDrawn) {
    Fixture f;
    f.sources.viewerPicture = {100, 50, 400, 200};
    f.sources.clipViewPicture = {600, 50, 200, 100};
    f.sources.feedbackBubble = {1200, 700, 18, 18};
    f.sources.clipScrub = {600, 160, 200, 10};
    struct Case {
        const char* name;
        bool clipView;
        float x, y;
    } cases[] = {
        {"viewer", false, 300, 150},
        {"viewer@0.25:2", false, 200, 250},
        {"viewer@1", true, 800, 100},
        {"clip-scrub@0.5", true, 700, 165},
        {"clip-scrub@-3", true, 600, 165},
        {"feedback-bubble", false, 1209, 709},
    };
    for (const Case& c : cases) {
        f.sources.clipViewShown = c.clipView;
        const auto a = f.resolve(c.name);
        ASSERT_TRUE(a.ok) << c.name << ": " << a.reason;
        EXPECT_FLOAT_EQ(a.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(a.y, c.y) << c.name;
    }
    f.sources.clipViewShown = false;
    EXPECT_FALSE(f.resolve("clip-scrub@0.5").ok);
}

TEST(NamedPoints, SlotsAnswerWithTheirOwnReason) {
    Fixture f;
    f.sources.toolbar = [](const std::string& name, float& x, float& y, std::string& reason) {
        if (name != "tool.blade") {
            reason = "no toolbar button " + name;
            return false;
        }
        x = 5;
        y = 6;
        return true;
    };
    f.sources.inspectorScrollBar = [](double fraction, float& x, float& y) {
        x = 1;
        y = float(fraction);
        return true;
    };
    auto a = f.resolve("toolbar:tool.blade");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.x, 5);
    a = f.resolve("scrollbar:inspector");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.y, -1);  // the thumb's middle
    a = f.resolve("scrollbar:library@0.5");
    EXPECT_FALSE(a.ok);
}

}  // namespace
