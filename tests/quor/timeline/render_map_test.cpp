// The render map: which clips, Auto Cadrell plan clips and app renders give
// entries, where the entries lie as their owners move, when the map rebuilds
// and which frames of each clip wait.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "dravkit/sequence/json.h"
#include "render_map_fixture.h"

namespace rendermaptest {
namespace {

using quor::FrameRange;
using Ranges = std::vector<FrameRange>;

TEST_F(RenderMapTest, OnlyShownVideoClipsAndReadyCutsContribute) {
    use("a@0+100 still@100+50 sound@150+50 snd:off@200+50 | b@0+100 waits@100+100 | cad:c@300+100 | x@0+50");
    item("still").clip.source.path = "/media/still.jpg";
    item("sound").clip.source.path = "/media/sound.wav";
    item("b").enabled = false;
    document.live.tracks[3].enabled = false;
    for (const char* id : {"a", "still", "sound", "off", "b", "waits", "x"}) clipRenders[id] = {};
    // Waiting for a stabilization that has no job yet: neither is listed.
    clipRenders["waits"].waitingForStabilized = true;
    stabilized["/media/waits.mov"] = {quor::StabilizedInput::kBusy, "", -1, true, -1};
    auto decoding = std::make_shared<quor::CadrellResult>();
    decoding->state = quor::CadrellResult::kDecoding;
    decoding->clipSongStarts = {0};
    decoding->assignments = {{}};
    cadrell.results["c"] = decoding;
    planRenders["c"].effects[0] = {};
    rebuild();
    EXPECT_EQ(dump(), "a effects p 0-100 'its effects on a.mov'");
}

TEST_F(RenderMapTest, ClipRendersAndStabilizationsByState) {
    using SI = quor::StabilizedInput;
    struct Case {
        bool hasRender;
        quor::ClipRender render;
        SI stabilization;
        const char* expected;
    };
    quor::ClipRender doneFromStabilized;
    doneFromStabilized.done = doneFromStabilized.stabilized = true;
    quor::ClipRender failed;
    failed.failed = true;
    failed.error = "the plug-in stopped";
    quor::ClipRender rendering;
    rendering.progress = 0.4;
    quor::ClipRender afterStabilization;
    afterStabilization.waitingForStabilized = true;
    const Case cases[] = {
        {true, doneFromStabilized, {SI::kReady, "/cache/a.stab.mov", -1, false, 2},
         "a stabilization d 0-100 'stabilization of a.mov'; "
         "a effects d 0-100 'its effects on a.mov (from its stabilized render)'"},
        {true, failed, {}, "a effects f 0-100 'its effects on a.mov' [the plug-in stopped]"},
        {true, rendering, {}, "a effects r 0-100 'its effects on a.mov'"},
        // Pending sorts before rendering at one start.
        {true, afterStabilization, {SI::kBusy, "", 0.3, false, 7},
         "a effects p 0-100 'its effects on a.mov (after the stabilization)'; "
         "a stabilization r 0-100 'stabilization of a.mov'"},
        {false, {}, {SI::kFailed, "", -1, false, 7}, "a stabilization f 0-100 'stabilization of a.mov'"},
    };
    use("a@0+100");
    jobs[7].outputPath = "/cache/job7.mov";
    for (const Case& c : cases) {
        clipRenders.clear();
        if (c.hasRender) clipRenders["a"] = c.render;
        stabilized["/media/a.mov"] = c.stabilization;
        rebuild();
        std::string withMessages = dump();
        for (const Entry& e : map.entries)
            if (!e.message.empty()) withMessages += " [" + e.message + "]";
        EXPECT_EQ(withMessages, c.expected);
    }
    // The last case: the failed stabilization names its job's file.
    ASSERT_EQ(map.entries.size(), 1u);
    EXPECT_EQ(map.entries[0].path, "/cache/job7.mov");
    EXPECT_EQ(map.entries[0].jobId, 7);

    clipRenders["a"] = afterStabilization;
    stabilized["/media/a.mov"] = {SI::kBusy, "", 0.3, false, 7};
    rebuild();
    EXPECT_EQ(map.entries[0].waitingFor, "its stabilization");
}

TEST_F(RenderMapTest, PlanClipsOfAReadyCutFollowTheirItem) {
    use("cad:c@100+150 | cad:d@0+50");
    auto cut = std::make_shared<quor::CadrellResult>();
    cut->state = quor::CadrellResult::kReady;
    cut->clipSongStarts = {0, 2, 4, 5};
    cut->assignments = {{0, 0, false}, {1, 0, false}, {-1, 0, true}, {1, 0, false}};
    cut->unitsPerSecond = 25;
    cut->pool = {{"/m/v.mov", "v.mov", true}, {"/m/s.jpg", "s.jpg", false}};
    cadrell.results["c"] = cut;
    // Clip 1's source is being stabilized: that holds its other renders back.
    stabilized["/m/v.mov"] = {quor::StabilizedInput::kBusy, "", 0.3, false, 3};
    quor::CadrellPlanRenders& renders = planRenders["c"];
    renders.effects[1].job = 5;
    jobs[5] = {quor::RenderJobCopy::kRunning, 0.5, "/cache/fx5.mov", ""};
    // Done, but not yet a ready source of the pool: nothing to show.
    renders.effects[3] = {6, "Glow", false, "", false, false, false};
    jobs[6].state = quor::RenderJobCopy::kDone;
    renders.proxies[1].job = 8;  // clips with an effects render list no proxy

    auto other = std::make_shared<quor::CadrellResult>();
    other->state = quor::CadrellResult::kReady;
    other->clipSongStarts = {0};
    other->assignments = {{0, 0, false}};
    other->unitsPerSecond = 25;
    other->pool = {{"/m/w.mov", "w.mov", true}};
    cadrell.results["d"] = other;
    planRenders["d"].proxies[0].job = 9;  // unknown to the queue: pending

    rebuild();
    EXPECT_EQ(dump(),
              "d clip 1 proxy p 0-50 'proxy of w.mov'; "
              "c clip 1 stabilization r 100-150 'stabilization of v.mov'; "
              "c clip 2 effects r 150-200 'its effects on s.jpg'");
    EXPECT_EQ(map.entries[2].path, "/cache/fx5.mov");
    EXPECT_EQ(map.entries[2].clipNumber, 2);
    EXPECT_EQ(map.clipsText, "2 clip(s) to render: c (stabilization of v.mov, its effects on s.jpg), d (proxy of w.mov)");

    // Made: 115 of clip 1 (0.3 of 50 frames), 175 of clip 2.
    Ranges waiting;
    map.waitingFramesOf(item("c"), document.live.tracks[0], waiting);
    EXPECT_EQ(waiting, (Ranges{{115, 150}, {175, 200}}));

    item("c").start = 200;
    EXPECT_NE(dump().find("c clip 2 effects r 250-300"), std::string::npos) << dump();
}

TEST_F(RenderMapTest, DamagedTimesAndProgressStayOnTheTimeline) {
    use("cad:c@0+100 | a@0+100");
    document.live.rate = {0, 1};  // read as 25 frames a second
    auto cut = std::make_shared<quor::CadrellResult>();
    cut->state = quor::CadrellResult::kReady;
    cut->clipSongStarts = {0, 1e300};  // clip 1 ends past any frame: it shows nowhere
    cut->assignments = {{0, 0, false}, {0, 0, false}};
    cut->unitsPerSecond = 25;
    cut->pool = {{"/m/v.mov", "v.mov", true}};
    cadrell.results["c"] = cut;
    stabilized["/m/v.mov"] = {quor::StabilizedInput::kBusy, "", 0.5, false, 1};
    spans = {span(0, 100, quor::RenderSpan::kRunning, std::nan(""), "x", "t2")};
    rebuild();
    EXPECT_EQ(dump(), "c clip 2 stabilization r 0-100 'stabilization of v.mov'; t2 transition r 0-100 'x'");
    Ranges waiting;
    map.waitingFramesOf(item("a"), document.live.tracks[1], waiting);
    EXPECT_EQ(waiting, (Ranges{{0, 100}}));
}

TEST_F(RenderMapTest, AppRendersKeepTheirOwnerOrTrack) {
    use("a@0+100 fx:r@50+40");
    quor::RenderSpan transition = span(50, 90, quor::RenderSpan::kPending, -1, "the transition r", "", "r");
    quor::RenderSpan orphan = span(10, 20, quor::RenderSpan::kPending, -1, "the transition gone", "", "gone");
    quor::RenderSpan composite = span(100, 200, quor::RenderSpan::kRunning, 0.2, "Blur on T1's composite", "t1");
    composite.kind = "track composite";
    spans = {transition, orphan, composite};
    rebuild();
    EXPECT_EQ(dump(),
              "r transition p 50-90 'the transition r'; t1 track composite r 100-200 'Blur on T1's composite'");
    EXPECT_EQ(map.entries[0].track, "");
    EXPECT_EQ(map.entries[1].track, "t1");
    item("r").start = 60;
    EXPECT_EQ(dump().substr(0, 33), "r transition p 60-100 'the transi");
    // Its owner deleted, an entry has no span.
    document.live.tracks[0].items.pop_back();
    FrameRange r;
    EXPECT_FALSE(map.spanOf(map.entries[0], document.live, r));

    // Rebuilds find an owner that moved to another place, and drop one deleted.
    ds::Item moved;
    moved.id = "r";
    moved.kind = ds::ItemKind::fxregion;
    moved.start = 300;
    moved.duration = 40;
    document.live.tracks.emplace_back().id = "t2";
    document.live.tracks.back().items = {item("a"), moved};
    document.live.tracks.back().items[0].id = "a2";
    rebuild();
    EXPECT_EQ(dump().substr(0, 34), "r transition p 300-340 'the transi");
    document.live.tracks.back().items.erase(document.live.tracks.back().items.begin());
    rebuild();
    EXPECT_EQ(dump().substr(0, 34), "r transition p 300-340 'the transi");
    document.live.tracks.back().items.pop_back();
    rebuild();
    EXPECT_EQ(dump(), "t1 track composite r 100-200 'Blur on T1's composite'");
}

TEST_F(RenderMapTest, MediaPathsResolveAgainWhenTheFolderOrTheMediaListChanges) {
    // A clip whose stored path is gone and whose relative path lies in the
    // project's folder once the file is there.
    const std::string base = ::testing::TempDir() + "render_map_paths_" + std::to_string(::getpid());
    const std::string one = base + "/one", two = base + "/two";
    std::filesystem::create_directories(one);
    std::filesystem::create_directories(two);
    std::ofstream(two + "/a.mov") << "movie";
    use("a@0+100");
    item("a").clip.source = {"/gone/a.mov", "a.mov"};
    for (const std::string& folder : {one, two})
        stabilized[folder + "/a.mov"] = {quor::StabilizedInput::kFailed, "", -1, false, -1};
    document.filePath = one + "/p.cquor";
    rebuild();
    EXPECT_EQ(dump(), "");

    // An edit alone does not look at the disk again; the media list
    // learning of the file does.
    std::ofstream(one + "/a.mov") << "movie";
    rebuild();
    EXPECT_EQ(dump(), "");
    document.live.media.emplace_back().source = {one + "/a.mov", "a.mov"};
    rebuild();
    EXPECT_EQ(dump(), "a stabilization f 0-100 'stabilization of a.mov'");
    EXPECT_EQ(map.entries[0].ownerLabel, "a");

    // Another folder resolves the same relative path there.
    document.filePath = two + "/p.cquor";
    stabilized[two + "/a.mov"].status = quor::StabilizedInput::kReady;
    rebuild();
    EXPECT_EQ(dump(), "a stabilization d 0-100 'stabilization of a.mov'");
    // Another relative path for the same stored path is resolved on its own.
    item("a").clip.source.relative = "b.mov";
    rebuild();
    EXPECT_EQ(dump(), "");
    std::filesystem::remove_all(base);
}

TEST_F(RenderMapTest, RebuildsAfterAnEditOrAQuarterSecond) {
    use("a@0+100");
    clipRenders["a"] = {};
    rebuild();
    ASSERT_EQ(map.entries.size(), 1u);
    clipRenders.clear();
    const auto refresh = [&] {
        quor::TimelineFrame f = frame();
        map.refresh(f);
    };
    now += 0.2;
    refresh();
    EXPECT_EQ(map.entries.size(), 1u);
    now += 0.06;
    refresh();
    EXPECT_EQ(map.entries.size(), 0u);
    clipRenders["a"] = {};
    now += 0.01;
    ++document.revision;
    refresh();
    EXPECT_EQ(map.entries.size(), 1u);
    // Without the Auto Cadrell items nothing is read.
    clipRenders.clear();
    ++document.revision;
    quor::TimelineFrame f = frame();
    f.cadrellItems = nullptr;
    map.refresh(f);
    EXPECT_EQ(map.entries.size(), 1u);
}

TEST_F(RenderMapTest, WaitingFramesOfEachClip) {
    using S = quor::RenderSpan;
    struct Case {
        quor::RenderSpan span;
        const char* itemId;
        Ranges expected;
    };
    const Case cases[] = {
        {span(100, 200, S::kRunning, 0.5, "x", "t1"), "a", {{150, 200}}},
        {span(100, 200, S::kRunning, -1, "x", "t1"), "a", {{100, 200}}},
        {span(100, 200, S::kPending, -1, "x", "t1"), "b", {}},
        {span(130, 160, S::kPending, -1, "x", "master"), "b", {{130, 160}}},
        {span(130, 160, S::kPending, -1, "x", "master"), "c", {{130, 160}}},
        {span(130, 160, S::kPending, -1, "x", "master"), "s", {}},  // shows no picture
        {span(0, 1000, S::kFailed, -1, "x", "t2"), "b", {{120, 170}}},
        {span(0, 1000, S::kDone, -1, "x", "t2"), "b", {}},
    };
    use("a@100+100 | b@120+50 snd:s@150+50 | c@0+300");
    for (const Case& c : cases) {
        spans = {c.span};
        rebuild();
        Ranges waiting{{1, 2}};
        map.waitingFramesOf(item(c.itemId), *document.live.trackOfItem(c.itemId), waiting);
        EXPECT_EQ(waiting, c.expected) << c.itemId << " under " << c.span.ownerId;
    }
}

TEST(RenderMapRanges, MergeSortsAndJoinsTouchingRanges) {
    struct Case {
        Ranges in, out;
    };
    const Case cases[] = {
        {{}, {}},
        {{{20, 30}, {10, 20}}, {{10, 30}}},
        {{{10, 40}, {15, 20}, {50, 60}}, {{10, 40}, {50, 60}}},
        {{{5, 6}, {0, 4}}, {{0, 4}, {5, 6}}},
    };
    for (Case c : cases) {
        quor::mergeFrameRanges(c.in);
        EXPECT_EQ(c.in, c.out);
    }
}

TEST(RenderMapNames, EffectStacksAndRegionsOverTheClip) {
    dravkit::sequence::Json stack;
    std::string error;
    ASSERT_TRUE(dravkit::sequence::Json::parse(
        R"([{"label":"Glow"},{"enabled":false,"label":"Off"},{"plugin":"com.blur"},{"label":"","plugin":"x"}])", stack,
        error));
    EXPECT_EQ(quor::effectStackNames(stack), "Glow, com.blur");
    dravkit::sequence::Json holder = dravkit::sequence::Json::makeObject();
    holder.set("stack", stack);
    EXPECT_EQ(quor::effectStackNames(holder), "Glow, com.blur");
    EXPECT_EQ(quor::effectStackNames(dravkit::sequence::Json::makeObject()), "");

    dravkit::sequence::Sequence s = edittest::parse("a@0+100 | fx:over@40+20 fx:late@60+40");
    s.tracks[1].items[0].fx.effects = stack;
    s.tracks[1].items[1].fx.effects = stack;
    const std::vector<const dravkit::sequence::Item*> regions = quor::pluginEffectRegions(s);
    ASSERT_EQ(regions.size(), 2u);
    // Only the region over the clip's middle (frame 50) counts.
    EXPECT_EQ(quor::clipEffectsLabel(s.tracks[0].items[0], regions), "Glow, com.blur");
    EXPECT_EQ(quor::clipEffectsLabel(s.tracks[0].items[0], {}), "its effects");
}

}  // namespace
}  // namespace rendermaptest
