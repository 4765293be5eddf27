// Items in their rows: colours, labels, boxes, flags and badges, and the
// overlays over the rows, checked by their rules and by drawn pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "../edit/notation.h"
#include "dravkit/log.h"
#include "dravkit/sequence/item_facts.h"
#include "dravkit/ui/theme.h"
#include "panel_fixture.h"
#include "quor/colour/hex_colour.h"
#include "quor/timeline/item_paint.h"
#include "quor/toolbar/tag_colours.h"
#include "tests/picture_check.h"

namespace {

namespace ds = dravkit::sequence;
using dravkit::ui::Rect;

bool same(const NVGcolor& c, int r, int g, int b) {
    return std::lround(c.r * 255) == r && std::lround(c.g * 255) == g && std::lround(c.b * 255) == b;
}

TEST(TagColours, NamesAreExactAndUnknownOnesAreOrange) {
    EXPECT_TRUE(same(quor::tagColourNamed("Blue"), 86, 164, 226));
    EXPECT_TRUE(same(quor::tagColourNamed("blue"), 240, 162, 52));
    EXPECT_TRUE(same(quor::tagColourNamed(""), 240, 162, 52));
    EXPECT_TRUE(same(quor::tagColourNamed("Yellow"), 236, 200, 80));
    EXPECT_TRUE(same(quor::clipColourOf(), 86, 164, 226));
    ASSERT_EQ(quor::tagColours().size(), 8u);
    EXPECT_STREQ(quor::tagColours()[5].name, "Teal");
}

TEST(ItemLabel, FirstRuleWithATextWins) {
    ds::Item clip;
    clip.clip.source.path = "/media/day\\one.mov";
    EXPECT_EQ(quor::itemLabel(clip), "day\\one.mov");  // a backslash is part of the name
    clip.name = "Opening";
    EXPECT_EQ(quor::itemLabel(clip), "Opening");

    ds::Item title;
    title.kind = ds::ItemKind::title;
    title.title.params = ds::Json::makeObject();
    title.title.params.set("text", ds::Json::makeString("two\nlines"));
    EXPECT_EQ(quor::itemLabel(title), "two lines");
    title.title.params = ds::Json();
    EXPECT_EQ(quor::itemLabel(title), "title");

    ds::Item prompt;
    prompt.kind = ds::ItemKind::generate;
    prompt.generate.prompt = "  \n ";
    EXPECT_EQ(quor::itemLabel(prompt), "AI Prompt Clip");

    ds::Item region;
    region.kind = ds::ItemKind::fxregion;
    EXPECT_EQ(quor::itemLabel(region), "no effect");
    ds::Json blur = ds::Json::makeObject();
    blur.set("label", ds::Json::makeString("Blur"));
    ds::Json plugin = ds::Json::makeObject();
    plugin.set("plugin", ds::Json::makeString("com.glow"));
    region.fx.effects = ds::Json::makeObject();
    region.fx.effects.set("stack", ds::Json::makeArray()).push(blur);
    region.fx.effects.find("stack")->push(plugin);
    region.fx.effects.find("stack")->push(ds::Json::makeObject());
    EXPECT_EQ(quor::itemLabel(region), "Blur, com.glow, ?");
    region.fx.transition = "cross";
    EXPECT_EQ(quor::itemLabel(region), "cross");

    ds::Item subtitle;
    subtitle.kind = ds::ItemKind::subtitle;
    subtitle.subtitle.text = "<i>Hello</i>\nthere";
    EXPECT_EQ(quor::itemLabel(subtitle), "Hello there");

    ds::Item motion;
    motion.kind = ds::ItemKind::lottie;
    EXPECT_EQ(quor::itemLabel(motion), "motion graphics");
    ds::Item cadrell;
    cadrell.kind = ds::ItemKind::cadrell;
    EXPECT_EQ(quor::itemLabel(cadrell), "cadrell");
    EXPECT_EQ(quor::cadrellTitle("cadrell"), "Auto Cadrell · cadrell");
    EXPECT_EQ(quor::cadrellTitle("Auto Cadrell party"), "Auto Cadrell party");
}

TEST(ItemColour, KindColoursAndTheGroupsOverThem) {
    const auto& t = dravkit::ui::theme();
    struct Case {
        ds::ItemKind kind;
        const char* path;
        bool picture;
        const char* timeline;
        int slot;
        int code;
    } cases[] = {
        {ds::ItemKind::clip, "a.mov", true, "", 25, 1},    {ds::ItemKind::clip, "a.wav", false, "", 26, 2},
        {ds::ItemKind::clip, "a.png", true, "", 28, 1},    {ds::ItemKind::clip, "", true, "tl2", 34, 1},
        {ds::ItemKind::cadrell, "", true, "", 29, 3},      {ds::ItemKind::title, "", true, "", 32, 0},
        {ds::ItemKind::lottie, "", true, "", 31, 0},       {ds::ItemKind::subtitle, "", true, "", 30, 0},
        {ds::ItemKind::fxregion, "", true, "", 33, 0},
    };
    for (const Case& c : cases) {
        ds::Item item;
        item.kind = c.kind;
        item.clip.source.path = c.path;
        item.clip.picture = c.picture;
        item.clip.timeline = c.timeline;
        const quor::ItemColour colour = quor::itemColour(item, {});
        EXPECT_EQ(std::memcmp(&colour.colour, &t[c.slot], sizeof(NVGcolor)), 0) << c.slot;
        EXPECT_EQ(colour.pictureCode, c.code) << c.slot;
        EXPECT_EQ(colour.cornerRadius, 3);
        EXPECT_TRUE(same(quor::itemColour(item, {nvgRGB(1, 2, 3), true}).colour, 1, 2, 3));
    }
    ds::Item prompt;
    prompt.kind = ds::ItemKind::generate;
    EXPECT_TRUE(same(quor::itemColour(prompt, {}).colour, 92, 84, 186));
}

TEST(ItemBoxes, CutToTheSpanWithInsetsWhereTheEdgesShow) {
    const Rect span{100, 0, 500, 60};
    const quor::ItemBoxes inside = quor::itemBoxes(120, 220, 10, 58, span);
    EXPECT_EQ(inside.raw, (Rect{120, 11, 100, 56}));
    EXPECT_EQ(inside.inset, (Rect{120.5f, 11, 99, 56}));
    EXPECT_EQ(inside.radius, 3);
    const quor::ItemBoxes leftOf = quor::itemBoxes(20, 220, 10, 58, span);
    EXPECT_EQ(leftOf.raw.x, 98);  // two points left of the span
    EXPECT_EQ(leftOf.inset.x, 98);
    EXPECT_EQ(leftOf.inset.w, 121.5f);
    const quor::ItemBoxes thin = quor::itemBoxes(150, 151.2f, 10, 58, span);
    EXPECT_EQ(thin.inset.w, 1);
    EXPECT_EQ(thin.radius, 0.5f);
    EXPECT_EQ(quor::labelBandHeight(20), 14);
    EXPECT_EQ(quor::labelBandHeight(56), 22);
    EXPECT_EQ(quor::labelBandHeight(45), 18);
}

TEST(ItemBoxes, FlagsFitFromTheRight) {
    EXPECT_EQ(quor::flagsShown({0, 0, 46, 20}, 3), 0u);
    EXPECT_EQ(quor::flagsShown({0, 0, 47, 20}, 3), 1u);
    EXPECT_EQ(quor::flagsShown({0, 0, 70, 20}, 9), 3u);
    EXPECT_EQ(quor::flagsShown({0, 0, 500, 20}, 2), 2u);
}

TEST(SoundCarrier, TheClipWhoseSoundPlays) {
    ds::Sequence s = edittest::parse("v@0+10~L w@20+10 x@40+10 | snd:a@0+10~L");
    ds::Item& v = s.tracks[0].items[0];
    EXPECT_EQ(ds::soundCarrierOf(s, v), &v);  // sound on
    v.clip.sound = false;
    EXPECT_EQ(ds::soundCarrierOf(s, v), &s.tracks[1].items[0]);  // its linked sound clip
    ds::Item& w = s.tracks[0].items[1];
    w.clip.sound = false;
    EXPECT_EQ(ds::soundCarrierOf(s, w), &w);
    w.clip.soundApart = true;
    EXPECT_EQ(ds::soundCarrierOf(s, w), nullptr);
    EXPECT_EQ(ds::soundCarrierOf(s, s.tracks[1].items[0]), &s.tracks[1].items[0]);  // no picture
    ds::Item title;
    title.kind = ds::ItemKind::title;
    EXPECT_EQ(ds::soundCarrierOf(s, title), nullptr);
}

TEST(HexColour, ClampedAndRounded) {
    EXPECT_EQ(quor::formatHexColour(nvgRGB(240, 162, 52)), "#F0A234");
    EXPECT_EQ(quor::formatHexColour(nvgRGBAf(-1, 2, 0.5f, 0.3f)), "#00FF80");
}

// --- drawn ------------------------------------------------------------------

struct Pixels {
    std::vector<uint8_t> px;
    int w = 0;
    std::array<int, 3> at(int x, int y) const {
        const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
        return {px[i], px[i + 1], px[i + 2]};
    }
};

// One frame or more of a panel over the whole picture, the same timeline
// drawn each time.
struct Drawn {
    quor::Document document;
    quor::Timeline timeline;
    quor::ToolSettings tools;
    int64_t playhead = -1000;
    std::set<std::string> offline;
    float pointerX = -1, pointerY = -1;
    bool buttonHeld = false;  // a drag under way keeps its mode only while held
    std::function<int(const std::string&, double, bool, int&, int&)> cachedPreview;

    Pixels draw(int w, int h, int frames = 1) {
        Pixels p;
        p.w = w;
        p.px = picturetest::drawnOffscreen(w, h, [&](NVGcontext* vg) {
            for (int i = 0; i < frames; ++i) {
                paneltest::PaintFrame paint(vg, document, tools, playhead);
                paint.input.pointerX = pointerX;
                paint.input.pointerY = pointerY;
                paint.input.leftDown = buttonHeld;
                paint.frame.offlineFiles = &offline;
                paint.frame.cachedPreview = cachedPreview;
                paint.frame.scripted = true;
                timeline.draw(paint.frame, {0, 0, float(w), float(h)});
            }
        });
        return p;
    }
};

// One row at y 30..88 (its items 31..87); 1 frame per point from x 152.
constexpr int kRowMid = 45;

TEST(ItemsDrawn, TenNarrowItemsInOnePointDrawOneStripInTheFirstColour) {
    Drawn d;
    d.document.live = edittest::parse("snd:a@0+1 b@1+1 c@2+1 d@3+1 e@4+1 f@5+1 g@6+1 h@7+1 i@8+1 j@9+1 k@9990+10");
    d.timeline.framesPerPoint = 10;  // ten items in the first point
    d.timeline.fitPending = false;
    const Pixels p = d.draw(400, 120);
    ASSERT_FALSE(p.px.empty());
    EXPECT_EQ(p.at(152, kRowMid), (std::array<int, 3>{51, 135, 153}));  // the sound clip's colour
    EXPECT_NE(p.at(153, kRowMid), (std::array<int, 3>{92, 114, 142}));  // no second strip
}

// Items may overlap: one that starts long before the view and reaches into
// it is drawn, and so is one that an edit made reach further, past the items
// before it.
TEST(ItemsDrawn, ItemsReachingIntoTheViewFromBeforeItAreDrawnAfterEveryEdit) {
    Drawn d;
    d.document.live = edittest::parse("a@0+1000 b@10+10 c@30+10 d@60+10");
    d.timeline.framesPerPoint = 1;
    d.timeline.fitPending = false;
    d.timeline.viewStart = 500;
    const std::array<int, 3> band{92, 114, 142};  // a clip's label band
    Pixels p = d.draw(400, 120);
    ASSERT_FALSE(p.px.empty());
    EXPECT_EQ(p.at(252, 80), band);  // a, 500 frames into it

    d.document.commitStep("Longer", [](ds::Sequence& s) { s.tracks[0].items[3].duration = 2000; });
    d.timeline.viewStart = 1500;
    p = d.draw(400, 120);
    EXPECT_EQ(p.at(252, 80), band);  // d, now past a's end
    EXPECT_EQ(d.timeline.liveEndFrame, 2060);
}

TEST(ItemsDrawn, MutedTracksDimOnlyPicturelessItemsAndOfflineRedWinsOverGroups) {
    Drawn d;
    d.document.live = edittest::parse("v@0+100 snd:s@200+100 w@400+100");
    d.document.live.tracks[0].mute = true;
    auto& items = d.document.live.tracks[0].items;
    items[0].clip.source.path = "/m/v.mov";
    items[2].clip.source.path = "/m/gone.mov";
    items[2].group = "sg1";
    ds::SourceGroup group;
    group.id = "sg1";
    group.name = "Blue ones";
    group.color = "Blue";
    d.document.live.sourceGroups.push_back(group);
    d.offline.insert("/m/gone.mov");
    d.timeline.framesPerPoint = 2;
    d.timeline.fitPending = false;
    const Pixels p = d.draw(600, 120);
    ASSERT_FALSE(p.px.empty());
    // Label bands (22 points at the row's bottom): the video clip keeps its
    // colour, the sound clip is mixed 60 % toward (15,17,20), the offline one red.
    EXPECT_EQ(p.at(154, 80), (std::array<int, 3>{92, 114, 142}));
    const std::array<int, 3> dimmed{29, 64, 73};
    const std::array<int, 3> sound = p.at(254, 80);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(sound[c], dimmed[c], 2);
    EXPECT_EQ(p.at(354, 80), (std::array<int, 3>{152, 40, 46}));
    EXPECT_EQ(p.at(354, 50), (std::array<int, 3>{92, 22, 27}));  // its body
}

TEST(ItemsDrawn, OfflineClipsAskForTheirLastKnownPictures) {
    Drawn d;
    d.document.live = edittest::parse("v@0+100/50 w@200+100");
    d.document.live.tracks[0].items[0].clip.source.path = "/m/gone.mov";
    d.document.live.tracks[0].items[1].clip.source.path = "/m/here.mov";
    d.offline.insert("/m/gone.mov");
    std::vector<std::pair<std::string, double>> asked;
    d.cachedPreview = [&](const std::string& path, double seconds, bool, int&, int&) {
        asked.emplace_back(path, seconds);
        return 0;  // not ready yet
    };
    d.timeline.framesPerPoint = 1;
    d.timeline.fitPending = false;
    d.draw(500, 120);
    // The picture area is 34 points high: tiles of 34 points, the first one's
    // middle 17 frames after the in-point (2 s at 25 fps).
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().first, "/m/gone.mov");
    EXPECT_NEAR(asked.front().second, 2 + 17 / 25.0, 1e-9);
    for (const auto& a : asked) EXPECT_EQ(a.first, "/m/gone.mov");
    EXPECT_TRUE(d.timeline.picturePendingBefore);
}

TEST(ItemsDrawn, HoverLightensTheBorderOnlyAtRest) {
    Drawn d;
    d.document.live = edittest::parse("v@0+200");
    d.timeline.framesPerPoint = 1;
    d.timeline.fitPending = false;
    d.pointerX = 250, d.pointerY = 50;
    const Pixels hovered = d.draw(500, 120);
    d.timeline.dragMode = 3;  // a marquee: no hover
    d.timeline.dragFrom = d.timeline.dragTo = {0, 0};
    const Pixels dragging = d.draw(500, 120);
    ASSERT_FALSE(hovered.px.empty());
    ASSERT_FALSE(dragging.px.empty());
    // The top border's row of pixels, in the middle of the item.
    const std::array<int, 3> lit = hovered.at(250, 31), plain = dragging.at(250, 31);
    EXPECT_GT(lit[0], plain[0] + 40);
    EXPECT_GT(lit[2], plain[2] + 30);
}

TEST(ItemsDrawn, PendingBadgeOnlyForAPendingPromptAboveSeventyPoints) {
    const auto badgeShown = [](const char* status, int64_t duration) {
        Drawn d;
        d.document.live = edittest::parse("title:p@0+10");
        ds::Item& item = d.document.live.tracks[0].items[0];
        item.kind = ds::ItemKind::generate;
        item.duration = duration;
        item.generate.prompt = "a cat";
        item.extra = ds::Json::makeObject();
        item.extra.set("status", ds::Json::makeString(status));
        d.timeline.framesPerPoint = 1;
        d.timeline.fitPending = false;
        const Pixels p = d.draw(400, 120);
        // The badge's yellow (240,192,70) near the band's right end.
        for (int x = 152; x < 152 + int(duration); ++x)
            if (p.at(x, 78) == std::array<int, 3>{240, 192, 70}) return true;
        return false;
    };
    EXPECT_TRUE(badgeShown("pending", 120));
    EXPECT_FALSE(badgeShown("pending", 70));
    EXPECT_FALSE(badgeShown("Pending", 120));
}

TEST(OverlaysDrawn, PlayheadOnePointLeftOfTheTimeAreaIsDrawnTwoIsNot) {
    for (const auto& [start, drawn] : {std::pair{1.0, true}, std::pair{2.0, false}}) {
        Drawn d;
        d.document.live = edittest::parse("v@0+1000");
        d.timeline.framesPerPoint = 1;
        d.timeline.viewStart = start;  // the playhead at frame 0 lies `start` points left
        d.timeline.fitPending = false;
        d.playhead = 0;
        const Pixels p = d.draw(400, 120);
        ASSERT_FALSE(p.px.empty());
        const int x = int(152 - start);
        EXPECT_EQ(p.at(x, 100) == (std::array<int, 3>{255, 255, 255}), drawn) << start;
    }
}

std::vector<std::string> drawLines(std::uint64_t since) {
    std::vector<std::string> out;
    const std::size_t count = std::size_t(dravkit::logCount() - since);
    if (count == 0) return out;  // 0 would ask for every line held
    for (const dravkit::LogEntry& e : dravkit::logLinesSince(count))
        if (e.tag == "draw") out.push_back(e.text);
    return out;
}

TEST(OverlaysDrawn, BordersAndGroupFillsAreLoggedOncePerChange) {
    Drawn d;
    d.document.live = edittest::parse("a@0+100 b@200+100 title:t@400+100 | c@0+100 tl@200+100");
    auto& top = d.document.live.tracks[0].items;
    top[0].clip.source.path = "/m/a.mov";
    top[0].group = "sg1";
    top[1].clip.source.path = "/m/b.mov";
    top[2].group = "sg1";
    auto& low = d.document.live.tracks[1].items;
    low[0].clip.source.path = "/m/a.mov";
    low[1].clip.timeline = "/m/a.mov";  // a compound clip is never listed by its source
    ds::SourceGroup group;
    group.id = "sg1";
    group.name = "Hero";
    group.color = "Cyan";
    d.document.live.sourceGroups.push_back(group);
    d.timeline.setSelection({"a"}, "a");
    d.timeline.framesPerPoint = 1;
    d.timeline.fitPending = false;

    const std::uint64_t before = dravkit::logCount();
    d.draw(800, 160, 3);
    std::vector<std::string> lines = drawLines(before);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "the groups' fills (2 item(s) in a group): a (a.mov, T2) group Hero's Cyan #28A6BE; t (title, T2) "
              "group Hero's Cyan #28A6BE; c (a.mov, T1) its kind's #5C728E");
    EXPECT_EQ(lines[1], "the selected items' borders (a; 1 drawn): #F0A234 (the accent #F0A234)");

    d.document.live.sourceGroups[0].name = "Lead";
    d.timeline.setSelection({"a", "b"}, "a");
    const std::uint64_t middle = dravkit::logCount();
    d.draw(800, 160, 2);
    lines = drawLines(middle);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("group Lead's Cyan"), std::string::npos);
    EXPECT_EQ(lines[1], "the selected items' borders (a,b; 2 drawn): #F0A234 (the accent #F0A234)");

    d.document.live.sourceGroups.clear();
    const std::uint64_t after = dravkit::logCount();
    d.draw(800, 160, 2);
    lines = drawLines(after);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "the groups' fills (0 item(s) in a group): no item in a group");
}

// --- reference pictures -----------------------------------------------------

void expectPicture(const Pixels& p, int w, int h, const char* name) {
    ASSERT_FALSE(p.px.empty());
    if (picturetest::writeReferenceInstead(p.px, w, h, name)) GTEST_SKIP() << "wrote";
    picturetest::expectMatchesReference(p.px, w, h, name);
}

// One item of every kind, a group, flags and markers, an offline clip, a
// disabled and a muted track, selected and narrower-than-a-point items.
TEST(ItemsPicture, EveryKindMatchesTheReference) {
    constexpr int kW = 900, kH = 330;
    Drawn d;
    d.document.live = edittest::parse(
        "a@0+120 b@130+60 c@200+60 cad:k@270+150 | title:t@0+90 lottie@100+70 sub:s@180+70 tr:x@260+60 "
        "fx:y@330+40 title:g@380+60 | v@0+80 snd:m@90+90 w@190+60 z@260+1 | d@0+100 off@110+100 n1@220+0 "
        "n2@220+1");
    auto& t0 = d.document.live.tracks[0].items;
    t0[0].clip.source.path = "/m/holiday.mov";
    t0[0].flags = {"Red", "Blue", "Green"};
    t0[0].markers.resize(2);
    t0[0].markers[0].frame = 10;
    t0[0].markers[1].frame = 500;  // beyond the clip: not drawn
    t0[0].clip.speed = 2;
    t0[1].clip.source.path = "/m/still.png";
    t0[1].group = "sg1";
    t0[2].clip.timeline = "tl2";
    t0[3].name = "Auto Cadrell party";
    auto& t1 = d.document.live.tracks[1].items;
    t1[0].title.params = ds::Json::makeObject();
    t1[0].title.params.set("text", ds::Json::makeString("Hello\nworld"));
    t1[1].kind = ds::ItemKind::lottie;
    t1[1].lottie.file.path = "/m/spin.json";
    t1[2].subtitle.text = "<b>Hi</b>";
    t1[5].kind = ds::ItemKind::generate;
    t1[5].generate.prompt = "a red fox";
    t1[5].group = "sg1";
    d.document.live.tracks[2].mute = true;
    auto& t2 = d.document.live.tracks[2].items;
    t2[0].clip.source.path = "/m/video.mov";
    t2[1].clip.source.path = "/m/music.wav";
    t2[2].clip.source.path = "/m/quiet.mov";
    t2[2].clip.sound = false;
    t2[2].enabled = false;
    d.document.live.tracks[3].enabled = false;
    auto& t3 = d.document.live.tracks[3].items;
    t3[1].clip.source.path = "/m/lost.mov";
    t3[1].group = "sg1";
    d.offline.insert("/m/lost.mov");
    ds::SourceGroup group;
    group.id = "sg1";
    group.name = "Friends";
    d.document.live.sourceGroups.push_back(group);
    d.timeline.setSelection({"a", "z", "y"}, "a");
    d.timeline.framesPerPoint = 0.6;
    d.timeline.fitPending = false;
    d.pointerX = 152 + 290 / 0.6f, d.pointerY = 100;
    expectPicture(d.draw(kW, kH), kW, kH, "timeline/items.png");
}

// A crowded project fitted to the panel: items of a few points, items under
// a point, flags, markers, groups and a selection, as the fast paths of a
// zoomed-out view must draw them.
TEST(ItemsPicture, CrowdedFitViewMatchesTheReference) {
    constexpr int kW = 760, kH = 420;
    Drawn d;
    ds::Sequence& s = d.document.live;
    s.tracks.clear();
    for (int t = 0; t < 7; ++t) {
        ds::Track track;
        track.id = "t" + std::to_string(t + 1);
        int64_t at = 0;
        for (int i = 0; i < 160; ++i) {
            ds::Item item;
            item.id = "i" + std::to_string(t * 1000 + i);
            item.start = at;
            item.duration = t == 5 ? 1 + i % 4 : 6 + (i * 7 + t) % 15;  // one track under a point
            at += item.duration + (i % 9 == 0 ? 7 : 0);
            if (t % 3 == 2) {
                item.kind = ds::ItemKind::title;
            } else {
                item.clip.source.path = "/m/shot_" + std::to_string(i % 5) + (t % 3 == 1 ? ".wav" : ".mov");
                item.clip.picture = t % 3 != 1;
            }
            if (i % 7 == 0) item.flags = {"Red", "Blue"};
            if (i % 5 == 0) item.markers.resize(1);
            if (i % 11 == 0) item.group = "sg1";
            if (i % 13 == 0) item.enabled = false;
            track.items.push_back(std::move(item));
        }
        s.tracks.push_back(std::move(track));
    }
    ds::SourceGroup group;
    group.id = "sg1";
    group.name = "Group 1";
    s.sourceGroups.push_back(group);
    d.timeline.setSelection({"i3", "i1004", "i2010"}, "i3");
    d.pointerX = 400, d.pointerY = 120;
    expectPicture(d.draw(kW, kH), kW, kH, "timeline/crowded_fit.png");
}

// A makeable and a refused drop, the cut hover, a centre edit point, a range
// selection, a marquee and the playhead.
TEST(OverlaysPicture, MatchesTheReference) {
    constexpr int kW = 700, kH = 330;
    Drawn d;
    d.document.live = edittest::parse("a@0+200~L b@200+200 | c@0+200~L | d@0+300 | e@0+300");
    d.timeline.framesPerPoint = 1;
    d.timeline.fitPending = false;
    quor::DragState drop;
    drop.canDrop = true;
    drop.trackId = "t1";
    drop.frame = 420;
    drop.length = 60;
    drop.insert = true;
    drop.name = "beach.mov";
    d.timeline.drop = drop;
    d.tools.tool = 5;
    d.timeline.cutHoverItem = "a";
    d.timeline.cutHoverFrame = 120;
    d.timeline.editPoint = quor::Timeline::EditPoint{"a", "b", 200, 2};
    d.timeline.rangeSelection = quor::Timeline::RangeSelection{{"t3"}, 50, 250};
    d.timeline.dragMode = 3;
    d.buttonHeld = true;
    d.timeline.dragFrom = {600, 300};
    d.timeline.dragTo = {480, 250};
    d.playhead = 330;
    const Pixels made = d.draw(kW, kH);
    expectPicture(made, kW, kH, "timeline/overlays.png");

    drop.canDrop = false;
    drop.reason = "the track is locked";
    drop.trackId = "t4";
    drop.insert = false;
    drop.length = 0;
    d.timeline.drop = drop;
    d.timeline.dragMode = 0;
    expectPicture(d.draw(kW, kH), kW, kH, "timeline/overlays_refused.png");
}

}  // namespace
