#include "dravkit/host.h"
#include "dravkit/ui/menu.h"
#include "keys_fixture.h"
#include "quor/app/window_commands.h"

namespace {

using TrackCommands = keystest::Window;

TEST_F(TrackCommands, TheTrackActionsRefusalsNameTheTrack) {
    // Nothing selected: the destination track, the top one here.
    app->views.destinationTrack = [] { return std::string("t1"); };
    EXPECT_EQ(app->command("track.up", "Option+Shift+Cmd+Up"), "T2 is the top track");
    EXPECT_EQ(calls.back(), "track t1 6 Option+Shift+Cmd+Up; T2, the destination (no track selected: T1)");
    EXPECT_EQ(app->command("track.select", "test"), "T2: no clip on it");
    app->timeline.currentTrack = "t1";
    EXPECT_EQ(app->command("track.down", "test"), "done");
    EXPECT_EQ(calls.back(), "track t1 7 test; T2, the destination (the selected track)");
}

TEST_F(TrackCommands, TheSelectionChoosesTheTrack) {
    addClips();
    app->timeline.selection = {"c2"};
    app->timeline.anchorItem = "c2";
    app->command("track.lock", "test");
    EXPECT_EQ(calls.back(), "track t2 58 test; T1, the selected clips' track (c2's)");
    app->timeline.anchorItem = "gone";
    app->command("track.height=large", "test");
    EXPECT_EQ(calls.back(), "track t2 63 test; T1, the selected clips' track (the topmost holding one, c2's)");

    app->views.destinationTrack = {};
    app->timeline.selection.clear();
    EXPECT_EQ(app->command("track.remove", "test"), "no track");
    EXPECT_EQ(app->command("track.closeGap", "test"), "no track");
}

TEST_F(TrackCommands, CompoundTrackGoesAboveTheSelectedTrackAsOneStep) {
    EXPECT_EQ(app->command("track.compound", "test"), "T3 added: a compound track");
    const auto& tracks = app->document.live.tracks;
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_TRUE(tracks.front().compound);  // no selected track: at the top
    EXPECT_EQ(app->document.lastStepLabel(), "Add Compound Track");

    app->timeline.currentTrack = "t2";
    app->command("track.compound", "test");
    EXPECT_TRUE(app->document.live.tracks[2].compound);
    EXPECT_EQ(app->document.live.tracks[3].id, "t2");
}

TEST_F(TrackCommands, TagsMarksAndRetime) {
    struct Case {
        const char* name;
        const char* answer;
    } cases[] = {
        {"tag.color=Mauve", "no colour Mauve"},
        {"tag.color=Teal", "tag colour Teal"},
        {"tag.color=teal", "no colour teal"},
        {"mark.color=Red", "marks are blue"},
        {"mark.color", "marks are blue"},
        {"tag.color", "the tag colours"},
        {"retime.normal", "retimed"},
        {"clip.saveTemplate", "Save as Template: no Motion Graphics clip selected"},
        {"timeline.start", "the Start Timecode panel"},
        {"template.save", "the Save as Template dialog"},
        {"clip.add.motion", "Add Motion Graphics Clip"},
    };
    for (const Case& c : cases) EXPECT_EQ(app->command(c.name, "test"), c.answer) << c.name;
    EXPECT_EQ(app->controls.tagColour, "Teal");
    EXPECT_EQ(app->deferredPanel, 11);
    EXPECT_EQ(quor::trackCommandAction("track.height=small"), 61);
    EXPECT_EQ(quor::trackCommandAction("track.height=tiny"), 0);
}

TEST_F(TrackCommands, TagColoursPopupOffersEveryColour) {
    dravkit::ui::Menu shown;
    float atX = 0;
    dravkit::PlatformHooks hooks;
    hooks.contextMenu = [&](const dravkit::ui::Menu& menu, float x, float) {
        shown = menu;
        atX = x;
        return true;
    };
    dravkit::setPlatformHooks(hooks);
    EXPECT_EQ(app->command("tag.color", "test", 0, 40, 50), "the tag colours");
    dravkit::setPlatformHooks({});
    EXPECT_EQ(shown.title, "tag colours");
    ASSERT_EQ(shown.items.size(), 8u);
    EXPECT_EQ(shown.items[6].label, "Green");
    EXPECT_EQ(shown.items[6].id, 706);
    EXPECT_TRUE(shown.items[6].checked);  // a new window's colour
    EXPECT_FALSE(shown.items[0].checked);
    EXPECT_EQ(atX, 40);
}

}  // namespace
