#include <gtest/gtest.h>

#include <algorithm>

#include "docwin_support.h"

namespace {

using namespace docwin;

TEST(UndoRedo, ReportTheStepCounts) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    apptest::LogTap log("undo");
    EXPECT_FALSE(app->undo("test"));
    EXPECT_FALSE(app->redo("test"));
    EXPECT_TRUE(log.lines().empty());

    addClip(*app, "Add One", "c1");
    addClip(*app, "Add Two", "c2");
    app->playhead = 9;
    ASSERT_TRUE(app->undo("a key"));
    EXPECT_EQ(app->status.text, "Undo Add Two");
    ASSERT_TRUE(app->redo("a key"));
    EXPECT_EQ(app->status.text, "Redo Add Two");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"undo Add Two (a key): 1 step(s) back, 1 forward",
                                                      "redo Add Two (a key): 2 step(s) back, 0 forward"}));
    EXPECT_EQ(app->playhead, 9);  // the same timeline: the view stays
}

TEST(UndoRedo, FollowUpsRideInTheEditsStep) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    quor::Sequence s = sequenceOf("Main", {clip("a", 0, 10), clip("b", 10, 10)});
    s.tracks.front().compound = true;
    loadTimelines(*app, {{"tl1", std::move(s)}});
    apptest::LogTap log("edit");

    app->document.commitStep("Delete", [](quor::Sequence& seq) {
        auto& items = seq.tracks.front().items;
        items.erase(items.begin());
    });
    EXPECT_EQ(app->document.live.findItem("b")->start, 0);  // closed up
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "the compound track(s) closed up"), lines.end());
    ASSERT_TRUE(app->undo("test"));
    EXPECT_EQ(app->document.live.findItem("b")->start, 10);
    EXPECT_NE(app->document.live.findItem("a"), nullptr);
}

TEST(ViewState, StoredAndRestored) {
    struct Case {
        const char* name;
        const char* stored;  // the state object as the file holds it
        std::int64_t playhead;
        double pendingZoom;
        double height;
        const char* exportName;
    };
    const Case cases[] = {
        {"never shown", "null", 0, -1, 1, ""},
        {"zoom above one", R"({"zoom":1.7,"playhead":12})", 12, 1, 1, ""},
        {"zoom below zero", R"({"zoom":-0.2,"playhead":12.6})", 13, 0, 1, ""},
        {"not numbers", R"({"zoom":"x","playhead":"y","vzoom":true})", 0, -1, 1, ""},
        {"tracks' height", R"({"vzoom":9})", 0, -1, 4, ""},
        {"near one", R"({"vzoom":1.004})", 0, -1, 1, ""},
        {"export", R"({"exportMovie":{"name":"cut","folder":7}})", 0, -1, 1, "cut"},
    };
    for (const Case& c : cases) {
        apptest::FakeClock clock;
        auto app = apptest::makeApp(clock);
        app->docwin.exportMovieName = "left over";
        std::string error;
        ASSERT_TRUE(ds::Json::parse(c.stored, app->document.live.state, error)) << c.name;
        app->restoreViewState("test");
        EXPECT_EQ(app->playhead, c.playhead) << c.name;
        EXPECT_EQ(app->docwin.pendingZoom, c.pendingZoom) << c.name;
        EXPECT_EQ(app->docwin.trackHeightScale, c.height) << c.name;
        EXPECT_EQ(app->docwin.exportMovieName, c.exportName) << c.name;
        EXPECT_EQ(app->docwin.exportMovieFolder, "") << c.name;
    }
}

TEST(ViewState, StoreRoundsAndKeepsWhatItDoesNotWrite) {
    struct Case {
        double height;
        const char* written;
    };
    const Case cases[] = {
        {1.00004, R"({"exportMovie":{"name":"old","folder":"/o"},"zoom":0.1235,"playhead":4})"},
        {1.00006, R"({"vzoom":1.0001,"exportMovie":{"name":"old","folder":"/o"},"zoom":0.1235,"playhead":4})"},
    };
    for (const Case& c : cases) {
        apptest::FakeClock clock;
        auto app = apptest::makeApp(clock);
        app->services.zoomFraction = [] { return 0.12346; };
        std::string error;
        ASSERT_TRUE(ds::Json::parse(R"({"vzoom":2,"exportMovie":{"name":"old","folder":"/o"}})",
                                    app->document.live.state, error));
        app->playhead = 4;
        app->docwin.trackHeightScale = c.height;
        app->storeViewState();
        // Existing keys keep their places; a removed one goes.
        EXPECT_EQ(app->document.live.state.compact(), c.written) << c.height;
    }
}

TEST(ViewState, AStoreAndRestoreChangeNothing) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    app->playhead = 250;
    app->docwin.pendingZoom = 0.75;
    app->docwin.trackHeightScale = 0.5;
    app->docwin.exportMovieName = "m";
    app->docwin.exportMovieFolder = "/f";
    app->storeViewState();
    app->restoreViewState("test");
    EXPECT_EQ(app->playhead, 250);
    EXPECT_EQ(app->docwin.pendingZoom, 0.75);
    EXPECT_EQ(app->docwin.trackHeightScale, 0.5);
    EXPECT_EQ(app->docwin.exportMovieName, "m");
    EXPECT_EQ(app->docwin.exportMovieFolder, "/f");
}

}  // namespace
