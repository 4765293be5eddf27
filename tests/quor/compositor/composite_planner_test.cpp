// Composite planning in a window: where the spans of tracks and the master
// fall, what their jobs become from the files in the cache, and the texts
// that tell which frames lack their plug-ins.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cq/ofx/host_stubs.h"
#include "dravkit/sequence/records.h"
#include "quor/compositor/composite_keys.h"
#include "quor/compositor/composite_plan.h"
#include "tests/quor/app/app_test_support.h"
#include "tests/quor/edit/transition_items.h"

namespace quor {
namespace {

namespace ds = dravkit::sequence;
namespace fs = std::filesystem;
using transitiontest::itemAt;
using transitiontest::regionAt;

ds::Json pluginsJson(const std::string& plugin, double amount = 0.5) {
    ds::Json value;
    std::string error;
    const std::string text = R"([{"plugin": ")" + plugin + R"(", "params": {"amount": )" + std::to_string(amount) + "}}]";
    EXPECT_TRUE(ds::Json::parse(text, value, error)) << error;
    return value;
}

ds::Track trackOf(const std::string& id, std::vector<ds::Item> items, bool plugins = false) {
    ds::Track track;
    track.id = id;
    track.items = std::move(items);
    if (plugins) track.effects = pluginsJson("com.example.glow");
    return track;
}

std::string notRunReason(const std::string& plugin) {
    return "a plugin cannot run: " + dravkit::ofxhost::unavailableFor(plugin);
}

struct CompositePlanner : ::testing::Test {
    apptest::FakeClock clock;
    std::unique_ptr<QuorApp> app = apptest::makeApp(clock);

    void setTimeline(ds::Sequence timeline) {
        app->document.live = std::move(timeline);
        ++app->document.revision;
        app->planComposites();
    }
    // The spans planned for an owner, "first-end" with " " between.
    std::string spansOf(const std::string& owner) const {
        std::string out;
        for (const auto& [key, job] : app->compositeJobs)
            if (job.owner == owner && job.frame < 0)
                out += (out.empty() ? "" : " ") + std::to_string(job.start) + "-" + std::to_string(job.end);
        return out;
    }
};

TEST_F(CompositePlanner, MasterSpansFollowCutsOfAtLeastASecond) {
    struct Case {
        std::vector<ds::Item> items;
        const char* spans;
    };
    const Case cases[] = {
        {{itemAt("a", 0, 600)}, "0-250 250-500 500-600"},
        {{itemAt("a", 0, 10), itemAt("b", 10, 30), itemAt("c", 40, 572)}, "0-40 290-540 40-290 540-612"},
        {{itemAt("a", 0, 100), itemAt("b", 100, 12)}, "0-112"},
        {{itemAt("a", 0, 1)}, "0-1"},
    };
    for (const Case& c : cases) {
        ds::Sequence timeline;
        timeline.master.effects = pluginsJson("com.example.glow");
        timeline.tracks = {trackOf("t1", c.items)};
        setTimeline(timeline);
        EXPECT_EQ(spansOf("master"), c.spans);  // in key order
    }
}

TEST_F(CompositePlanner, PluginsThatCannotRunAreNotRunAndWarnedOnce) {
    apptest::LogTap errors("error");
    ds::Sequence timeline;
    timeline.master.effects = pluginsJson("com.example.glow");
    timeline.tracks = {trackOf("t1", {itemAt("a", 0, 100)}, true), trackOf("t2", {}, false)};
    setTimeline(timeline);
    const std::string reason = notRunReason("com.example.glow");
    for (const auto& [key, job] : app->compositeJobs) {
        EXPECT_EQ(job.state, 0) << key;
        EXPECT_EQ(job.reason, reason) << key;
    }
    EXPECT_EQ(app->compositeSpansText(""), "On its composite: 0 of 2 spans rendered · not run on 2 (" + reason + ")");

    // Planned again alike: no warning again.
    ++app->document.revision;
    app->planComposites();
    const std::string text = dravkit::ofxhost::unavailableFor("com.example.glow");
    EXPECT_EQ(errors.lines(), (std::vector<std::string>{
                                  "fx: the timeline's plugins: " + text + ": the timeline plays without them",
                                  "fx: T2's plugins: " + text + ": the track plays without them"}));
    EXPECT_EQ(app->lastPlannedText, "T2: 0-100 live; the timeline: 0-100 live");
    // Another plug-in on the same owner warns once more.
    timeline.master.effects = pluginsJson("com.example.grain");
    setTimeline(timeline);
    EXPECT_EQ(errors.lines().size(), 3u);
    // No plug-ins: nothing planned, the old jobs dropped.
    setTimeline(ds::Sequence{});
    EXPECT_TRUE(app->compositeJobs.empty());
    EXPECT_EQ(app->compositeSpansText(""), "");
}

TEST_F(CompositePlanner, TrackSpansJoinOnlyAcrossPictureTransitions) {
    struct Case {
        std::vector<ds::Item> above;
        std::vector<ds::Item> clips;
        const char* spans;
    };
    const Case cases[] = {
        {{}, {itemAt("a", 0, 100), itemAt("b", 100, 100)}, "0-100 100-200"},
        {{regionAt("x", 90, 20, "dissolve")}, {itemAt("a", 0, 100), itemAt("b", 100, 100)}, "0-200"},
        {{regionAt("x", 90, 20, "dissolve", R"({"scope": "sound"})")},
         {itemAt("a", 0, 100), itemAt("b", 100, 100)},
         "0-100 100-200"},
        {{}, {itemAt("a", 0, 100), itemAt("b", 120, 80)}, "0-100 120-200"},
    };
    for (const Case& c : cases) {
        ds::Sequence timeline;
        timeline.tracks = {trackOf("tx", c.above), trackOf("t1", c.clips, true)};
        setTimeline(timeline);
        EXPECT_EQ(spansOf("t1"), c.spans);
    }
}

TEST_F(CompositePlanner, SpanKeysFollowWhatTheirPicturesShow) {
    app->compositePluginText = [](const cadrell::EffectStack&) { return std::string(); };
    ds::Sequence base;
    base.master.effects = pluginsJson("com.example.glow");
    base.tracks = {trackOf("t2", {itemAt("a", 0, 100), itemAt("b", 100, 100)}, true),
                   trackOf("t1", {itemAt("c", 0, 250)})};
    struct Case {
        const char* edit;
        std::function<void(ds::Sequence&)> change;
        const char* changedKeys;
    };
    const Case cases[] = {
        {"rename a clip", [](ds::Sequence& s) { s.tracks[0].items[0].name = "Intro"; }, ""},
        {"mute and lock a track", [](ds::Sequence& s) { s.tracks[1].mute = s.tracks[1].locked = true; }, ""},
        {"b's in-point", [](ds::Sequence& s) { s.tracks[0].items[1].clip.in = 5; },
         "master#0 master#100 master#200 t2#100"},  // the master's touch within a frame, a track's overlap
        {"t2's plug-in value", [](ds::Sequence& s) { s.tracks[0].effects = pluginsJson("com.example.glow", 0.7); },
         "master#0 master#100 master#200"},
        {"t1 off", [](ds::Sequence& s) { s.tracks[1].enabled = false; },
         "master#0 master#100 master#200 t2#0 t2#100"},  // and t2 loses its alpha
    };
    setTimeline(base);
    std::map<std::string, std::uint64_t> before;
    for (const auto& [key, job] : app->compositeJobs) {
        EXPECT_EQ(job.state, 2) << key;
        before[key] = job.inputsKey;
    }
    ASSERT_EQ(before.size(), 5u);
    for (const Case& c : cases) {
        ds::Sequence timeline = base;
        c.change(timeline);
        setTimeline(timeline);
        std::string changed;
        for (const auto& [key, job] : app->compositeJobs)
            if (before.count(key) && job.inputsKey != before.at(key)) changed += (changed.empty() ? "" : " ") + key;
        EXPECT_EQ(changed, c.changedKeys) << c.edit;
    }
}

TEST_F(CompositePlanner, TrackKeepsAlphaOnlyOverAPictureBelow) {
    ds::Sequence timeline;
    timeline.tracks = {trackOf("t2", {itemAt("a", 0, 100), itemAt("b", 200, 100)}, true),
                       trackOf("t1", {itemAt("c", 0, 150)}, true)};
    setTimeline(timeline);
    EXPECT_TRUE(app->compositeJobs.at("t2#0").alpha);
    EXPECT_FALSE(app->compositeJobs.at("t2#200").alpha);
    EXPECT_FALSE(app->compositeJobs.at("t1#0").alpha);
}

TEST_F(CompositePlanner, NestedTimelinePlannedOnceWhereItShows) {
    ds::Sequence inner;
    inner.name = "Intro";
    inner.master.effects = pluginsJson("com.example.glow");
    inner.tracks = {trackOf("t1", {itemAt("a", 0, 600)}, true)};
    ds::Sequence open;
    ds::Item first = itemAt("n1", 0, 100), second = itemAt("n2", 100, 50);
    first.clip.timeline = second.clip.timeline = "tl2";
    second.clip.in = 300;
    open.tracks = {trackOf("t1", {first, second})};
    ds::Project project;
    project.timelines = {{"tl1", open}, {"tl2", inner}};
    project.open = "tl1";
    app->document.load(std::move(project));
    ++app->document.revision;
    app->planComposites();

    EXPECT_EQ(spansOf("tl2/master"), "0-250 250-500");  // 500-600 shows nowhere
    const QuorApp::CompositeJob& later = app->compositeJobs.at("tl2/master#250");
    EXPECT_EQ(later.nestedStart, 100);
    EXPECT_EQ(later.nestedEnd, 150);
    EXPECT_TRUE(later.alpha);
    EXPECT_EQ(QuorApp::compositeJobLabel(later), "Intro");
    EXPECT_EQ(QuorApp::compositeJobLabel(app->compositeJobs.at("tl2/t1#0")), "track Intro T1");

    EXPECT_EQ(app->nestedViewerFrames(120), (std::vector<std::pair<std::string, std::int64_t>>{{"tl2", 320}}));

    // A frame is tested at every nested frame it shows.
    app->compositeJobs.at("tl2/master#250").state = 2;
    app->rebuildCompositeSpans();
    EXPECT_TRUE(app->frameWithoutPlugins(120, false, false));
    EXPECT_FALSE(app->frameWithoutPlugins(50, false, false));

    app->document.live.tracks[0].items.pop_back();
    ++app->document.revision;
    app->planComposites();
    EXPECT_EQ(spansOf("tl2/master"), "0-250");
}

// The job update against files in a cache folder of the test's own.
struct CompositeJobUpdate : CompositePlanner {
    fs::path folder = fs::temp_directory_path() / ("composite-jobs-" + std::to_string(::getpid()));
    cadrell::EffectStack glow = activePlugins(pluginsJson("com.example.glow", 0.5));
    cadrell::EffectStack brighter = activePlugins(pluginsJson("com.example.glow", 0.9));
    QuorApp::CompositePlanContext plan;

    CompositeJobUpdate() {
        fs::remove_all(folder);
        fs::create_directories(folder);
        plan.planned = &planned;
        plan.folder = folder.string();
    }
    ~CompositeJobUpdate() override { fs::remove_all(folder); }
    std::set<std::string> planned;

    std::string compositeFile(std::uint64_t key) const {
        return (folder / ("composite-t5-t2-" + keyText(key) + ".mov")).string();
    }
    std::string madeFile(std::uint64_t key, const cadrell::EffectStack& plugins) const {
        return (folder / ("composite-t5-t2-" + keyText(key) + "-" +
                          keyText(keyHash(kCompositeKeySeed, pluginKeyText(plugins))) + ".mov"))
            .string();
    }
    static void touch(const std::string& path) { std::ofstream(path) << "movie"; }
    QuorApp::CompositeJob& update(std::uint64_t key, const cadrell::EffectStack& plugins, std::string reason = {}) {
        app->planCompositeJob("t5/t2", "Intro T2", "T2", 0, 250, key, plugins, reason, true, 0, 250, plan);
        return app->compositeJobs.at("t5/t2#0");
    }
};

TEST_F(CompositeJobUpdate, NewSpanTakesItsStateFromTheCache) {
    struct Case {
        bool composite, made, madeIsFolder;
        int state;
        double progress;
    };
    const Case cases[] = {
        {false, false, false, 2, -1},
        {true, false, false, 3, -1},
        {true, true, false, 4, 1},
        {false, true, false, 4, 1},
        {true, true, true, 3, -1},  // only a regular file is a made composite
    };
    std::uint64_t key = 100;
    for (const Case& c : cases) {
        ++key;
        if (c.composite) touch(compositeFile(key));
        if (c.made) c.madeIsFolder ? void(fs::create_directory(madeFile(key, glow))) : touch(madeFile(key, glow));
        app->compositeJobs.clear();
        const QuorApp::CompositeJob& job = update(key, glow);
        EXPECT_EQ(job.state, c.state) << key;
        EXPECT_EQ(job.progress, c.progress) << key;
        EXPECT_EQ(job.finishedFile, c.state == 4 ? madeFile(key, glow) : "") << key;
        EXPECT_EQ(job.compositeFile, compositeFile(key));
        EXPECT_EQ(planned, std::set<std::string>{"t5/t2#0"});
    }
    // A cache folder that cannot be read holds nothing: the span renders.
    touch((folder / "a-file").string());
    plan.folder = (folder / "a-file" / "effects").string();
    app->compositeJobs.clear();
    EXPECT_EQ(update(key, glow).state, 2);
}

TEST_F(CompositeJobUpdate, PluginEditKeepsTheCompositeAndUndoFindsTheMadeFile) {
    touch(compositeFile(7));
    touch(madeFile(7, glow));
    EXPECT_EQ(update(7, glow).state, 4);

    QuorApp::CompositeJob& job = update(7, brighter);
    EXPECT_EQ(job.state, 3);
    EXPECT_EQ(job.progress, -1);
    EXPECT_EQ(job.inputsKey, 7u);
    EXPECT_EQ(job.compositeFile, compositeFile(7));
    EXPECT_EQ(job.finishedFile, "");

    EXPECT_EQ(update(7, glow).state, 4);
    EXPECT_EQ(job.finishedFile, madeFile(7, glow));

    // A waiting job stays waiting through a plug-in edit.
    job.state = 1;
    EXPECT_EQ(update(7, brighter).state, 1);
    // Unchanged in every way: left exactly as it is.
    job.state = 5;
    EXPECT_EQ(update(7, brighter).state, 5);
}

TEST_F(CompositeJobUpdate, InputsChangeStopsTheCompositeBeingWritten) {
    apptest::LogTap render("render");
    update(7, glow);
    app->renderingCompositeKey = "t5/t2#0";
    const QuorApp::CompositeJob& job = update(8, glow);
    EXPECT_EQ(job.state, 2);
    EXPECT_EQ(job.compositeFile, compositeFile(8));
    EXPECT_EQ(app->renderingCompositeKey, "");
    EXPECT_EQ(render.lines(), std::vector<std::string>{"composite t5/t2#0 stopped (its inputs changed): written again after"});
}

TEST_F(CompositeJobUpdate, NotRunUntilThePluginsCanRun) {
    apptest::LogTap render("render");
    EXPECT_EQ(update(7, glow, "a plugin cannot run: x").state, 0);
    EXPECT_EQ(update(7, glow, "a plugin cannot run: x").inputsKey, 0u);
    EXPECT_EQ(render.lines().size(), 1u);  // logged once per reason
    // Able to run again with the same key: rendered afresh.
    EXPECT_EQ(update(7, glow).state, 2);
}

TEST_F(CompositePlanner, SpanMapAndItsTexts) {
    auto job = [this](const std::string& key, const std::string& owner, const std::string& name, std::int64_t frame,
                      int state) -> QuorApp::CompositeJob& {
        QuorApp::CompositeJob& j = app->compositeJobs[key];
        j.owner = owner;
        j.name = name;
        j.start = 0;
        j.end = 3;
        j.frame = frame;
        j.state = state;
        j.inputsKey = 40;
        j.effectNames = owner == "master" ? "Glow" : "Grain";
        return j;
    };
    job("master#0", "master", "the timeline", -1, 5);
    job("t2#0", "t2", "T2", -1, 2);
    job("t2@1", "t2", "T2", 1, 4).inputsKey = keyHash(40, "1");
    app->compositeJobs.at("t2@1").finishedFile = "/cache/viewer.mov";
    app->rebuildCompositeSpans();
    ASSERT_EQ(app->compositeSpans.at("t2").size(), 1u);
    EXPECT_EQ(app->compositeSpans.at("t2")[0].viewerFrame, 1);

    // A failed span lacks its plug-ins in an export.
    EXPECT_EQ(app->compositeRenderStatus(0, 10, true, false),
              "3 frames without the plugins of the timeline, track T2 (Glow, Grain): their renders are not made yet");
    EXPECT_EQ(app->compositeRenderStatus(0, 10, false, false),
              "3 frame(s) with plugins on a composite not rendered yet (T2, the timeline): exported without them "
              "(--render-wait waits for them)");
    // The made viewer's frame counts for a still, not for a movie.
    app->compositeJobs.at("master#0").state = 4;
    app->rebuildCompositeSpans();
    EXPECT_FALSE(app->frameWithoutPlugins(1, true, false));
    EXPECT_TRUE(app->frameWithoutPlugins(1, false, false));
    EXPECT_TRUE(app->frameWithoutPlugins(2, true, false));
    EXPECT_FALSE(app->compositesSettled());
    app->compositeJobs.at("t2#0").state = 4;
    app->plannedChangeCount = app->document.revision;
    EXPECT_TRUE(app->compositesSettled());
    EXPECT_EQ(app->compositeSpansText(""), "On its composite: 2 of 2 spans rendered");
    // Jobs in state 0 have no span: their frames play live.
    app->compositeJobs.at("t2#0").state = 0;
    app->compositeJobs.at("master#0").state = 0;
    app->rebuildCompositeSpans();
    EXPECT_TRUE(app->compositeSpans.empty());
    EXPECT_EQ(app->compositeRenderStatus(0, 10, true, false), "");
}

TEST_F(CompositePlanner, GoneSpanStopsItsCompositeAndIsDropped) {
    apptest::LogTap render("render");
    ds::Sequence timeline;
    timeline.tracks = {trackOf("t1", {itemAt("a", 0, 100), itemAt("b", 200, 100)}, true)};
    setTimeline(timeline);
    app->renderingCompositeKey = "t1#200";
    // A viewer's frame made from a span whose plug-ins do not run goes too.
    QuorApp::CompositeJob& viewer = app->compositeJobs["t1@10"];
    viewer.owner = "t1";
    viewer.frame = 10;
    viewer.inputsKey = keyHash(app->compositeJobs.at("t1#0").inputsKey, "10");
    timeline.tracks[0].items.pop_back();
    setTimeline(timeline);
    EXPECT_EQ(spansOf("t1"), "0-100");
    EXPECT_EQ(app->compositeJobs.count("t1@10"), 0u);
    EXPECT_EQ(app->renderingCompositeKey, "");
    bool stopped = false;
    for (const std::string& line : render.lines()) stopped = stopped || line == "composite t1#200 stopped (its span is gone): written again after";
    EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace quor
