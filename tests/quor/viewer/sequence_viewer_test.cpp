// The sequence viewer's rules: the fitted picture, what it says it shows,
// the offline placeholder's layer, the effects badge, the caption and the
// caption row's layout, and the trim preview's tiles.
#include <gtest/gtest.h>

#include "cadrell/render_spec.h"
#include "dravkit/beats/beat_records.h"
#include "dravkit/sequence/records.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/compositor/layer.h"
#include "quor/viewer/sequence_viewer.h"

namespace quor {
namespace {

namespace ds = dravkit::sequence;
using dravkit::ui::Rect;

Layer layer(const std::string& label, float opacity = 1) {
    Layer l;
    l.label = label;
    l.mediaName = label + ".mov";
    l.mediaPath = "/m/" + l.mediaName;
    l.opacity = opacity;
    return l;
}

TEST(SequenceViewer, FitsTheFrameCentredOnWholePoints) {
    struct Case {
        Rect room;
        std::int32_t w, h;
        Rect want;
    } cases[] = {
        {{0, 0, 1000, 300}, 1920, 1080, {233, 0, 533, 300}},    // height-limited
        {{10, 20, 400, 400}, 1920, 1080, {10, 108, 400, 225}},  // width-limited
        {{0, 0, 320, 400}, 640, 0, {0, 110, 320, 180}},        // no height: 16:9
        {{0, 0, 320, 0}, 1920, 1080, {160, 0, 0, 0}},          // a room of no height
    };
    for (const Case& c : cases) {
        const Rect r = fitPicture(c.room, c.w, c.h);
        EXPECT_FLOAT_EQ(r.x, c.want.x);
        EXPECT_FLOAT_EQ(r.y, c.want.y);
        EXPECT_FLOAT_EQ(r.w, c.want.w);
        EXPECT_FLOAT_EQ(r.h, c.want.h);
    }
}

TEST(SequenceViewer, DescribesTheLayersBottomFirst) {
    EXPECT_EQ(describeLayers({}), "black (no picture at the playhead)");
    Layer bottom = layer("V1");
    bottom.mediaTime = 1.5;
    Layer top = layer("V2", 0.5f);
    top.mediaTime = 0.04;
    top.zoom = 1.25;
    top.panX = 0.1;
    Layer title = layer("T1");
    title.motion = true;
    title.caption = "Title";
    EXPECT_EQ(describeLayers({bottom, top, title}),
              "V1: V1.mov at 1.500 s, V2: V2.mov at 0.040 s (opacity 0.50) (Ken Burns x1.2500, pan +0.1000 +0.0000), "
              "T1: T1.mov (Title)");
}

TEST(SequenceViewer, OfflinePlaceholderGoesToTheLayerSeenThroughTheOnesAbove) {
    Layer offline = layer("V1");
    offline.placeholder = true;
    Layer see = layer("V2", 0.5f);
    Layer opaque = layer("V3");
    struct Case {
        std::vector<Layer> layers;
        const char* want;  // null: none
    } cases[] = {
        {{offline}, "V1"},
        {{offline, see}, "V1"},
        {{offline, opaque}, nullptr},
        {{opaque, see}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        const Layer* got = placeholderLayer(c.layers);
        if (!c.want) EXPECT_EQ(got, nullptr);
        else {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->label, c.want);
        }
    }
}

TEST(SequenceViewer, EffectsBadgeTexts) {
    const auto withState = [](int state, double progress, bool fresh) {
        Layer l = layer("V1");
        l.renderState = state;
        l.renderProgress = progress;
        if (fresh) l.freshFrame = std::make_shared<const cadrell::FreshFrame>();
        return l;
    };
    struct Case {
        std::vector<Layer> layers;
        SpanRender span;
        bool playing;
        const char* text;
    } cases[] = {
        {{withState(1, 0.456, false)}, {}, false, "EFFECTS RENDERING 46%"},
        {{withState(1, -1, false)}, {}, false, "EFFECTS NOT RENDERED"},
        {{withState(1, 0.2, false), withState(3, -1, false)}, {}, false, "EFFECTS FAILED"},
        {{withState(1, 0.5, true)}, {}, false, "EFFECTS ON THIS FRAME · THE CLIP 50%"},
        {{withState(1, -1, true)}, {}, false, "EFFECTS ON THIS FRAME"},
        {{withState(1, 0.5, true)}, {}, true, "EFFECTS RENDERING 50%"},  // playing: not made for this frame
        {{layer("V1")}, {true, false, true, 0.25}, false, "EFFECTS ON THIS FRAME · THE SPAN 25%"},
        {{layer("V1")}, {}, false, ""},
        {{}, {true, true, false, 0.5}, false, ""},  // nothing to badge without layers
    };
    for (const Case& c : cases) EXPECT_EQ(effectsBadge(c.layers, c.span, c.playing).text, c.text) << c.text;
    EXPECT_EQ(joinStageTag({"", "PROXY", "", "NOT RENDERED"}), "PROXY · NOT RENDERED");
}

TEST(SequenceViewer, CaptionNamesTheFirstPictureUnderThePlayhead) {
    ds::Sequence s;
    ds::Track video;
    video.id = "v1";
    ds::Item off;
    off.enabled = false;
    off.start = 0;
    off.duration = 100;
    off.name = "hidden";
    off.kind = ds::ItemKind::title;
    ds::Item cad = off;
    cad.enabled = true;
    cad.kind = ds::ItemKind::cadrell;
    cad.name = "Beach";
    video.items = {off, cad};
    s.tracks = {video};
    const std::string title = s.trackTitle(s.tracks[0]);
    CadrellItems items;
    EXPECT_EQ(captionAt(s, 10, items), title + "  Auto Cadrell · Beach");
    EXPECT_EQ(captionAt(s, 100, items), "no video at the playhead");
    s.tracks[0].items[1].name = "Auto Cadrell 2";
    s.tracks[0].items[1].id = "cad";
    // With its cut made: the plan's clips begin at these song times; the item
    // (4 s at 25 fps from song time 3) covers clips 2 to 4.
    auto result = std::make_shared<CadrellResult>();
    result->state = CadrellResult::kReady;
    result->songStart = 3;
    result->clipSongStarts = {0, 2, 4, 6, 8};
    items.results["cad"] = result;
    EXPECT_EQ(captionAt(s, 60, items), title + "  Auto Cadrell 2  —  clip 3 (2 of 3)");  // song time 5.4
    EXPECT_EQ(captionAt(s, 0, items), title + "  Auto Cadrell 2  —  clip 2 (1 of 3)");
}

TEST(SequenceViewer, DownbeatLightsForLessThan80MsAfterADownbeat) {
    const std::vector<double> downbeats{1.0, 3.0};
    struct Case {
        double t;
        bool lit;
    } cases[] = {{0.99, false}, {1.0, true}, {1.079, true}, {1.08, false}, {2.5, false}, {3.05, true}};
    for (const Case& c : cases) EXPECT_EQ(downbeatLit(downbeats, c.t), c.lit) << c.t;

    ds::Sequence s;
    ds::Track t;
    ds::Item item;
    item.id = "cad";
    item.kind = ds::ItemKind::cadrell;
    item.start = 100;
    item.duration = 100;
    t.items = {item};
    s.tracks = {t};
    CadrellItems items;
    EXPECT_EQ(downbeatLight(s, 150, items), 0);  // no result: no light
    auto result = std::make_shared<CadrellResult>();
    result->state = CadrellResult::kReady;
    result->songStart = 2;
    auto beats = std::make_shared<dravkit::TrackBeatResult>();
    beats->downbeats = {4.0};
    result->beatTrack = beats;
    items.results["cad"] = result;
    EXPECT_EQ(downbeatLight(s, 150, items), 2);  // song time 4.0
    EXPECT_EQ(downbeatLight(s, 153, items), 1);  // 4.12
    EXPECT_EQ(downbeatLight(s, 99, items), 0);   // before the item
}

// The caption row with a 7-pt-a-letter caption.
CaptionRowInput row(float fittedWidth, float roomWidth, const std::string& caption, float counter) {
    CaptionRowInput in;
    in.room = {0, 0, roomWidth, 300};
    in.fitted = {(roomWidth - fittedWidth) / 2, 0, fittedWidth, 200};
    in.visible = in.fitted;
    in.timecodeWidth = 80;
    in.reservedWidth = 110;
    in.counterWidth = counter;
    in.caption = caption;
    in.captionWidth = 7 * float(caption.size());
    in.width = [](const std::string& t) { return 7 * float(t.size()); };
    in.elide = [](const std::string& t, float w) { return t.substr(0, std::size_t(w / 7) - 1) + "…"; };
    return in;
}

TEST(SequenceViewer, CaptionRowFitsItsPartsAndLogsTheLayout) {
    // Room for all: the row is the picture's width, the caption whole.
    const CaptionRow wide = captionRowLayout(row(800, 900, "V1  clip", 90));
    EXPECT_FLOAT_EQ(wide.x, 50);
    EXPECT_FLOAT_EQ(wide.w, 800);
    EXPECT_FLOAT_EQ(wide.y, 213);
    EXPECT_EQ(wide.counterState, 1);
    EXPECT_EQ(wide.captionShown, "V1  clip");
    EXPECT_EQ(wide.line,
              "the caption row x 50-850 (the picture's 50-850, the room's 0-900) at y 213: the timecode x 82-162; the "
              "fps counter x 176-266; the caption x 794-850");

    // A narrow picture widens the row within the room; the long caption is cut
    // and the counter left out for want of room.
    const std::string longCaption(60, 'x');
    const CaptionRow cut = captionRowLayout(row(200, 420, longCaption, 250));
    EXPECT_FLOAT_EQ(cut.x, 0);
    EXPECT_FLOAT_EQ(cut.w, 420);
    EXPECT_EQ(cut.counterState, 2);
    EXPECT_TRUE(cut.cut);
    EXPECT_NE(cut.line.find("the fps counter not drawn (no room); "), std::string::npos) << cut.line;
    EXPECT_NE(cut.line.find(" (cut short)"), std::string::npos) << cut.line;

    // No room at all for the caption; no counter while stopped.
    const CaptionRow none = captionRowLayout(row(100, 100, longCaption, 0));
    EXPECT_EQ(none.captionShown, "");
    EXPECT_NE(none.line.find("no fps counter (none: stopped, or just started); the caption not drawn (no room)"),
              std::string::npos)
        << none.line;
}

TEST(SequenceViewer, TrimTilesTakeOneRowUpToTwoAndTwoRowsForThreeOrFour) {
    const Rect r{0, 0, 840, 500};
    for (std::size_t n : {1u, 2u, 3u, 4u}) {
        const std::vector<Rect> tiles = trimTileRects(r, n, 1920, 1080);
        ASSERT_EQ(tiles.size(), n);
        const float rowHeight = n < 3 ? 476 : 234;
        for (std::size_t k = 0; k < n; ++k) {
            const float column = 400, x0 = 16 + float(k % 2) * (column + 8);
            const float y0 = 12 + float(k / 2) * (rowHeight + 8);
            EXPECT_GE(tiles[k].x, x0) << n << ":" << k;
            EXPECT_LE(tiles[k].right(), x0 + column) << n << ":" << k;
            EXPECT_GE(tiles[k].y, y0) << n << ":" << k;
            EXPECT_LE(tiles[k].bottom(), y0 + rowHeight - 18) << n << ":" << k;  // the label's band stays free
        }
    }
    EXPECT_LT(trimTileRects(r, 3, 1920, 1080)[0].h, trimTileRects(r, 2, 1920, 1080)[0].h);
    EXPECT_TRUE(trimTileRects(r, 0, 1920, 1080).empty());
}

// The automation line: notes bottom first, a keyed track's output once however many layers it holds.
TEST(SequenceViewer, AutomationLineNamesNotesAndKeyedTrackOutputsOnce) {
    ds::Sequence seq;
    ds::Track keyed, still;
    keyed.id = "k";
    keyed.keyframes["opacity"] = {{0, 0.5}};
    still.id = "s";
    seq.tracks = {keyed, still};
    const auto look = [](const std::string& id, const std::string& label, float opacity) {
        auto b = std::make_shared<BusLook>();
        b->id = id;
        b->label = label;
        b->opacity = opacity;
        return b;
    };
    std::vector<Layer> layers = {layer("T2 a"), layer("T1 b"), layer("T1 c")};
    EXPECT_EQ(automationLine(layers, seq), "");
    layers[0].bus = look("s", "T2", 0.8f);  // a look without keyed opacity
    layers[1].bus = layers[2].bus = look("k", "T1", 0.5f);
    layers[2].note = "held at its last frame";
    layers.push_back(layer("T9 gone"));
    layers.back().bus = look("gone", "T9", 0.1f);  // a track no longer in the sequence
    EXPECT_EQ(automationLine(layers, seq), "T1's output opacity 0.500; T1 c held at its last frame");
}

}  // namespace
}  // namespace quor
