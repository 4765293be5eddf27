// Copy, Cut and Paste as commands of a window: undo steps, the pasteboard,
// and items pasted into another project.
#include <gtest/gtest.h>

#include "../../app/app_test_support.h"
#include "../notation.h"
#include "quor/edit/clipboard.h"
#include "quor/app/quor_app.h"

namespace {

namespace ds = dravkit::sequence;

std::unique_ptr<quor::QuorApp> window(apptest::FakeClock& clock, const std::string& tracks) {
    quor::QuorOptions hidden;
    hidden.hideWindow = true;  // the automation's pasteboard: no system clipboard in tests
    auto app = apptest::makeApp(clock, hidden);
    app->document.live.tracks = edittest::parse(tracks).tracks;
    return app;
}

std::string live(const quor::QuorApp& app) { return edittest::dump(app.document.live); }

// Adds a timeline beside the open one, straight into the project.
ds::Sequence& addTimeline(quor::Document& doc, const std::string& id, const std::string& name, const char* tracks) {
    ds::Sequence s = edittest::parse(tracks);
    s.name = name;
    doc.timelines.push_back({id, std::move(s)});
    return doc.timelines.back().sequence;
}

TEST(CopyAndCut, EachCutIsOneUndoStepAndTheCopyStays) {
    struct Case {
        bool ripple;
        const char* after;
        const char* label;
        const char* answer;
    } cases[] = {
        {false, "a@0+10 c@20+10 | e@40+5", "Cut", "1 item(s) cut"},
        {true, "a@0+10 c@10+10 | e@30+5", "Ripple Cut", "1 item(s) ripple-cut"},
    };
    for (const Case& c : cases) {
        apptest::FakeClock clock;
        auto app = window(clock, "a@0+10 b@10+10 c@20+10 | e@40+5");
        const std::string before = app->document.snapshot();
        app->timeline.selection = {"b"};
        EXPECT_EQ(app->copySelection(true, c.ripple, "Cmd+X"), c.answer);
        EXPECT_EQ(live(*app), c.after);
        ASSERT_EQ(app->document.undoSteps.size(), 1u);
        EXPECT_EQ(app->document.lastStepLabel(), c.label);
        EXPECT_TRUE(app->timeline.selection.empty());
        ASSERT_TRUE(app->undo("test"));
        EXPECT_EQ(app->document.snapshot(), before);

        quor::CopiedClips copy;
        std::string source;
        ASSERT_TRUE(quor::readClips(true, copy, source));
        ASSERT_EQ(copy.items.size(), 1u);
        EXPECT_EQ(copy.items[0].second.id, "b");
        EXPECT_EQ(copy.items[0].second.start, 0);
    }
}

TEST(CopyAndCut, NothingSelectedAndARefusedCut) {
    apptest::FakeClock clock;
    auto app = window(clock, "locked a@0+10 | b@0+10");
    EXPECT_EQ(app->copySelection(false, false, "Cmd+C"), "nothing selected");
    const std::string before = app->document.snapshot();
    app->timeline.selection = {"a", "b"};
    EXPECT_EQ(app->copySelection(true, false, "Cmd+X"), "T2 is locked");
    EXPECT_EQ(app->document.snapshot(), before);
    EXPECT_TRUE(app->document.undoSteps.empty());
    EXPECT_EQ(app->timeline.selection.size(), 2u);
    // The copy was made all the same; pasting it onto the locked track is refused and taken back.
    quor::CopiedClips copy;
    std::string source;
    ASSERT_TRUE(quor::readClips(true, copy, source));
    EXPECT_EQ(copy.items.size(), 2u);
    EXPECT_EQ(app->pasteClipboard(false, 100, "", "Cmd+V"), "T2 is locked");
    EXPECT_EQ(app->document.snapshot(), before);
    EXPECT_TRUE(app->document.undoSteps.empty());
}

TEST(CopyItems, RanksRelativeStartsPlayedTimelinesFilesAndGroups) {
    apptest::FakeClock clock;
    auto app = window(clock, "x@0+5 | | | | a@100+10 b@250+20");
    quor::Document& doc = app->document;
    ds::Sequence& inner = addTimeline(doc, "tl2", "Inner", "deep@0+5 lib@5+5");
    inner.tracks[0].items[0].clip.timeline = "tl3";
    inner.tracks[0].items[1].clip.source.path = "/nowhere/only-inside.mov";
    addTimeline(doc, "tl3", "Deepest", "z@0+5");
    ds::Item& a = doc.live.tracks[4].items[0];
    a.clip.timeline = "tl2";
    ds::Item& b = doc.live.tracks[4].items[1];
    b.clip.timeline = "tl2";
    b.group = "sg9";  // no such group: copied without one
    doc.live.tracks[0].items[0].clip.timeline = "tl1";
    ds::MediaEntry entry;
    entry.source.path = "/nowhere/only-inside.mov";
    doc.live.media.push_back(entry);
    entry.source.path = "/nowhere/unused.mov";
    doc.live.media.push_back(entry);

    const quor::CopiedClips copy = quor::copyItems(doc, {"a", "b", "x"}, app->windowId);
    EXPECT_EQ(copy.owner, app->windowId);
    EXPECT_EQ(copy.trackRanks.timelineId, "tl1");
    EXPECT_EQ(copy.trackRanks.ranks, (std::map<std::string, std::int32_t>{{"t1", 5}, {"t5", 1}}));
    ASSERT_EQ(copy.items.size(), 3u);
    EXPECT_EQ(copy.items[1].second.start, 100);
    EXPECT_EQ(copy.items[2].second.start, 250);
    EXPECT_EQ(copy.items[0].second.start, 0);
    ASSERT_EQ(copy.timelines.size(), 2u) << "the open timeline never travels; tl2 once";
    EXPECT_EQ(copy.timelines[0].first, "tl2");
    EXPECT_EQ(copy.timelines[1].first, "tl3");
    ASSERT_EQ(copy.media.size(), 1u);
    EXPECT_EQ(copy.media[0].source.path, "/nowhere/only-inside.mov");
    EXPECT_TRUE(copy.sourceGroups.empty());
}

TEST(Paste, WithinTheWindowOntoItsOwnTracks) {
    apptest::FakeClock clock;
    auto app = window(clock, "a@0+100 | v@0+250~L s@300+10 | w@0+250~L x@1000+50");
    app->document.live.startTimecode = 90000;  // one hour at 25 fps
    app->timeline.selection = {"v", "w"};
    EXPECT_EQ(app->copySelection(false, false, "Cmd+C"), "2 item(s) copied");

    EXPECT_EQ(app->pasteClipboard(false, 1000, "", "Cmd+V"), "2 item(s) pasted at 01:00:40:00");
    EXPECT_EQ(live(*app), "a@0+100 | v@0+250~L s@300+10 i1@1000+250~link-1 | w@0+250~L i2@1000+250~link-1");
    EXPECT_EQ(app->playhead, 1250);
    EXPECT_EQ(app->timeline.selection, (std::set<std::string>{"i1", "i2"}));
    EXPECT_EQ(app->timeline.anchorItem, "i1");
    EXPECT_EQ(app->document.lastStepLabel(), "Paste");

    // Paste and Push moves what follows on the pasted and the Follow tracks.
    EXPECT_EQ(app->pasteClipboard(true, 0, "", "Shift+Cmd+V"),
              "2 item(s) pasted, the rest pushed later, at 01:00:00:00");
    EXPECT_EQ(live(*app),
              "a@250+100 | i3@0+250~link-2 v@250+250~L s@550+10 i1@1250+250~link-1 | "
              "i4@0+250~link-2 w@250+250~L i2@1250+250~link-1");
    EXPECT_EQ(app->document.lastStepLabel(), "Paste and Push");
    EXPECT_EQ(app->document.undoSteps.size(), 2u);
}

TEST(Paste, NestingAndUnmappedTracks) {
    apptest::FakeClock clock;
    auto app = window(clock, "a@0+10 | n@0+10");
    addTimeline(app->document, "tl2", "Intro", "z@0+50");
    app->document.live.tracks[1].items[0].clip.timeline = "tl2";
    app->timeline.selection = {"n"};
    app->copySelection(false, false, "Cmd+C");
    ASSERT_TRUE(app->document.openTimeline("tl2"));
    const std::string before = app->document.snapshot();
    EXPECT_EQ(app->pasteClipboard(false, 0, "", "Cmd+V"), "not pasted: Intro cannot contain itself");
    EXPECT_EQ(app->status.text, "Intro cannot contain itself");
    EXPECT_EQ(app->document.snapshot(), before);

    ASSERT_TRUE(app->document.openTimeline("tl1"));
    EXPECT_EQ(app->pasteClipboard(false, 0, "t9", "MCP paste"), "0 item(s) pasted at 00:00:00:00");
}

TEST(Paste, FromAnotherProjectBringsTimelinesFilesAndGroupsAtTheTargetRate) {
    apptest::FakeClock clock;
    auto theirs = window(clock, "a@100+50 | n@100+50");
    {
        quor::Document& doc = theirs->document;
        addTimeline(doc, "tl2", "Intro", "z@0+5");
        doc.live.tracks[1].items[0].clip.timeline = "tl2";
        ds::Item& a = doc.live.tracks[0].items[0];
        a.clip.source.path = "/nowhere/a.mov";
        a.group = "sg1";
        ds::MediaEntry entry;
        entry.source.path = "/nowhere/a.mov";
        doc.live.media.push_back(entry);
        ds::SourceGroup cams;
        cams.id = "sg1";
        cams.name = "Cams";
        doc.live.sourceGroups.push_back(cams);
        cams.id = "sg2";
        cams.name = "Mics";
        doc.live.sourceGroups.push_back(cams);
        doc.live.tracks[1].items[0].group = "sg2";
    }
    theirs->timeline.selection = {"a", "n"};
    theirs->copySelection(false, false, "Cmd+C");

    auto ours = window(clock, "k@0+10 | ");
    quor::Document& doc = ours->document;
    doc.live.rate = {50, 1};
    addTimeline(doc, "tl2", "Intro", "q@0+5");
    ds::SourceGroup same;
    same.id = "sg4";
    same.name = "Cams";
    doc.live.sourceGroups.push_back(same);
    const std::string before = doc.snapshot();

    apptest::LogTap log("edit");
    EXPECT_EQ(ours->pasteClipboard(false, 10, "", "Cmd+V"), "2 item(s) pasted at 00:00:00:10");
    EXPECT_EQ(live(*ours), "k@0+10 i2@10+100 | i3@10+100");
    const ds::Item* a = doc.live.findItem("i2");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->group, "sg4");
    EXPECT_EQ(a->clip.source.path, "/nowhere/a.mov");
    EXPECT_EQ(doc.live.findItem("i3")->clip.timeline, "tl3");
    EXPECT_EQ(doc.timelineName("tl3"), "Intro 2");
    ASSERT_EQ(doc.live.media.size(), 1u);
    ASSERT_EQ(doc.live.sourceGroups.size(), 2u);
    EXPECT_EQ(doc.live.sourceGroups[1].id, "sg5");
    EXPECT_EQ(doc.live.sourceGroups[1].name, "Mics");
    EXPECT_EQ(doc.live.findItem("i3")->group, "sg5");
    EXPECT_EQ(ours->status.text, "2 item(s) pasted from Untitled");
    EXPECT_EQ(doc.undoSteps.size(), 1u);
    bool summary = false;
    for (const std::string& line : log.lines())
        summary = summary ||
                  line == "Paste (Ctrl+V, this app's copy): from another project, \"Untitled\": 2 item(s) at 50.000 fps "
                          "from 25.000 (their seconds kept); 1 timeline(s) added (\"Intro 2\" (tl3, 1 item(s))); "
                          "the library: 1 file(s) added (0 of theirs kept as this project has them), 1 group(s) "
                          "added (1 the same as this project's), 0 stabilized source(s) added";
    EXPECT_TRUE(summary) << testing::PrintToString(log.lines());

    ASSERT_TRUE(ours->undo("test"));
    EXPECT_EQ(doc.snapshot(), before);
}

TEST(Paste, AnAutoCadrellItemStaysInItsProject) {
    apptest::FakeClock clock;
    auto theirs = window(clock, "cad:c@0+10");
    theirs->document.live.tracks[0].items[0].name = "Trip";
    theirs->timeline.selection = {"c"};
    theirs->copySelection(false, false, "Cmd+C");
    auto ours = window(clock, "k@0+10");
    const std::string before = ours->document.snapshot();
    const std::string why =
        "an Auto Cadrell (Trip) is not pasted into another project: its pool, its song and its plan are its own "
        "project's (File \xE2\x96\xB8 Import Project... brings its timeline)";
    EXPECT_EQ(ours->pasteClipboard(false, 0, "", "Cmd+V"), "not pasted: " + why);
    EXPECT_EQ(ours->status.text, "Not pasted: " + why);
    EXPECT_EQ(ours->status.kind, 1);
    EXPECT_EQ(ours->document.snapshot(), before);
}

// Run in a process of its own: the own copy of earlier tests would be pasted instead.
TEST(PasteDeathTest, UnreadableClipsAreRefusedInSoManyWords) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            apptest::FakeClock clock;
            auto app = window(clock, "k@0+10");
            quor::writeClipsText("{\"format\":\"com.pm.cadrell.clips\",\"version\":2,\"clips\":\"\"}", true);
            const std::string before = app->document.snapshot();
            const std::string answer = app->pasteClipboard(false, 0, "", "Cmd+V");
            const bool ok = answer ==
                                "not pasted: the pasteboard's clips cannot be read (not our clips "
                                "(com.pm.cadrell.clips, version 1))" &&
                            app->status.kind == 1 && app->document.snapshot() == before;
            quor::writeClipsText("", true);
            const bool empty = app->pasteClipboard(false, 0, "", "Cmd+V") == "nothing to paste" &&
                               app->status.text ==
                                   "Nothing to paste: select clips and copy them first (Edit \xE2\x96\xB8 Copy)";
            std::exit(ok && empty ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
