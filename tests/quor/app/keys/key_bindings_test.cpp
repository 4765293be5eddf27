#include "keys_fixture.h"
#include "quor/app/key_bindings.h"

namespace {

using KeyBindings = keystest::Window;

std::string boundCommand(const std::string& chord) {
    dravkit::ui::KeyEvent key;
    if (!quor::parseKeyChord(chord, key)) return "unreadable";
    const auto row = quor::commandBindingFor(key);
    return row ? row->command : "";
}

TEST(KeyBindingTable, ChordsRunTheirCommands) {
    struct Case {
        const char* chord;
        const char* command;
    } cases[] = {
        {"cmd+shift+m", "export.movie"},
        {"ctrl+cmd+shift+m", "export.movie"},  // Control ignored
        {"opt+shift+cmd+m", "export.selected"},
        {"opt+cmd+n", "track.add.above"},
        {"opt+shift+cmd+n", "track.add.below"},
        {"opt+cmd+a", "track.select"},
        {"cmd+a", ""},  // select all acts directly
        {"opt+shift+cmd+up", "track.up"},
        {"opt+shift+cmd+down", "track.down"},
        {"opt+cmd+g", "track.closeGaps"},
        {"opt+shift+cmd+g", "timeline.closeGaps"},
        {"shift+cmd+n", "timeline.new"},
        {"shift+cmd+e", "clip.extractStill"},
        {"cmd+shift+t", "subtitle.add"},
        {"cmd+shift+w", "view.scope"},
        {"a", "tool.select"},
        {"t", "tool.trim"},
        {"w", "tool.live"},
        {"b", "tool.cut"},
        {"r", "tool.range"},
        {"h", "tool.hand"},
        {"n", "magnet"},
        {"shift+a", ""},
        {"cmd+d", "clip.duration"},
        {"ctrl+d", "clip.duration"},
        {"ctrl+m", "clip.mute"},
        {"ctrl+opt+r", "retime.custom"},
        {"shift+n", "retime.normal"},
        {"shift+h", "retime.hold"},
        {"shift+b", "retime.blade"},
        {"ctrl+shift+s", "clip.detachAudio"},
        {"cmd+shift+l", "pairs"},
        {"ctrl+opt+cmd+shift+l", "pairs"},
        {"g", "tag"},
        {"opt+m", "mark.delete"},
        {"opt+shift+ctrl+m", "mark.delete"},
        {"opt+cmd+i", "view.inspector"},
        {"cmd+i", "import"},
        {"shift+opt+cmd+i", "view.inspector-tall"},
        {"shift+opt+cmd+p", "view.library-tall"},
        {"cmd+p", "library"},
        {"opt+cmd+p", "library"},
        {"opt+cmd+,", "movie.settings"},
        {"ctrl+cmd+=", "vzoom.in"},
        {"ctrl+cmd+shift+-", "vzoom.out"},
        {"cmd+=", ""},  // the timeline's zoom acts directly
        {"m", ""},      // marks or enables, directly
    };
    for (const Case& c : cases) EXPECT_EQ(boundCommand(c.chord), c.command) << c.chord;
}

TEST(KeyBindingTable, ZoomDirectionOfKeys) {
    struct Case {
        int key, character, direction;
    } cases[] = {{334, 0, 1}, {333, 0, -1}, {'=', '+', 1}, {'=', '=', 1}, {'-', '-', -1},
                 {'=', 0, 1}, {'-', 0, -1}, {'0', '0', 0}, {'-', '_', 0}};
    for (const Case& c : cases) {
        dravkit::ui::KeyEvent k;
        k.key = c.key;
        k.character = c.character;
        EXPECT_EQ(quor::zoomDirection(k), c.direction) << c.key << " " << c.character;
    }
}

TEST_F(KeyBindings, ShuttleDoublesUpToFourThenJTurnsBack) {
    press("space");
    ASSERT_TRUE(playing);
    std::vector<std::string> answers;
    for (const char* chord : {"l", "l", "l", "j"}) answers.push_back(press(chord));
    EXPECT_EQ(answers, (std::vector<std::string>{"play +2x: playhead 00:00:00:00", "play +4x: playhead 00:00:00:00",
                                                 "play +4x: playhead 00:00:00:00", "play -1x: playhead 00:00:00:00"}));
    EXPECT_EQ(press("k"), "stop: playhead 00:00:00:00");
    EXPECT_FALSE(playing);
}

TEST_F(KeyBindings, UndoAndRedo) {
    EXPECT_EQ(press("cmd+z"), "nothing to undo");
    EXPECT_EQ(press("cmd+shift+z"), "nothing to redo");
    app->command("track.compound", "test");
    EXPECT_EQ(app->command("key:cmd+z", "test"), "undo Add Compound Track");
    EXPECT_EQ(app->document.live.tracks.size(), 2u);
    EXPECT_EQ(press("cmd+shift+z"), "redo Add Compound Track");
    EXPECT_EQ(app->document.live.tracks.size(), 3u);
}

TEST_F(KeyBindings, PlayheadKeys) {
    addClips();  // edit points 0, 10, 20, 30, 40
    struct Case {
        const char* chord;
        const char* answer;
    } cases[] = {
        {"end", "playhead 00:00:01:15"},
        {"down", "playhead 00:00:01:15 (5 edit points)"},  // the last edit point stays
        {"up", "playhead 00:00:01:05 (5 edit points)"},
        {"up", "playhead 00:00:00:20 (5 edit points)"},
        {"shift+left", "playhead 00:00:00:00"},
        {"right", "playhead 00:00:00:01"},
        {"ctrl+home", "no key of the timeline's is ⌃Home"},  // the timeline's gate: Home is plain only
    };
    for (const Case& c : cases) EXPECT_EQ(press(c.chord), c.answer) << c.chord;
}

TEST_F(KeyBindings, SelectionKeys) {
    addClips();
    EXPECT_EQ(press("cmd+a"), "selection c1, c2, c3");
    EXPECT_EQ(press("cmd+shift+a"), "selection none");

    app->timeline.anchorItem = "c3";
    app->timeline.selection = {"c3"};
    app->views.selectNeighbour = [](int, int) { return false; };
    EXPECT_EQ(press("cmd+right"), "selection c3");
    app->views.selectNeighbour = [this](int across, int) {
        app->timeline.anchorItem = across < 0 ? "c2" : "c3";
        app->timeline.selection = {app->timeline.anchorItem};
        return true;
    };
    EXPECT_EQ(press("cmd+left"), "c2, playhead 00:00:00:10");
}

TEST_F(KeyBindings, EscClearsTheSelectionAndResetsTheTool) {
    addClips();
    app->timeline.selection = {"c1"};
    EXPECT_EQ(press("esc"), "selection none");
    app->command("tool.cut", "test");
    EXPECT_EQ(press("shift+esc"), "selection none; the Select tool");
    app->command("tool.cut", "test");
    app->controls.pointerHeld = true;
    EXPECT_EQ(press("esc"), "selection none");
}

TEST_F(KeyBindings, ZHeldRunsTheZoomToolOnlyWithoutADrag) {
    app->views.pointerOverViewer = [] { return false; };
    EXPECT_EQ(press("z"), "Z held: drag up or down on the timeline to zoom (a click: a step in, Option: out)");
    app->keyUp('Z');
    EXPECT_EQ(app->controls.tool, quor::kToolZoom);

    app->command("tool.select", "test");
    press("z");
    ++zoomCounter;  // a zoom drag
    app->keyUp(-1);
    EXPECT_EQ(app->controls.tool, quor::kToolSelect);
    EXPECT_FALSE(app->controls.zHeld);

    std::string asked;
    app->views.pointerOverViewer = [] { return true; };
    app->views.viewerZoom = [&](int, double zoom, float, float, const std::string& via) {
        return asked = via + " " + std::to_string(zoom);
    };
    EXPECT_EQ(press("z"), "Z over the viewer 0.000000");
    EXPECT_FALSE(app->controls.zHeld);
    EXPECT_EQ(press("opt+shift+z"), "Option+Shift+Z 1.000000");
}

TEST_F(KeyBindings, SpaceOverAZoomedViewerPlaysOnReleaseUnlessDragged) {
    app->views.pointerOverViewer = [] { return true; };
    app->views.viewerZoomedIn = [] { return true; };
    EXPECT_EQ(press("space"), "Space held over the zoomed viewer: a drag moves the picture (let go without one: play)");
    app->keyUp(32);
    EXPECT_TRUE(playing);

    press("space");
    app->controls.spaceDragged = true;
    app->keyUp(32);
    EXPECT_TRUE(playing);  // no replay, so no stop

    press("space");
    app->keyUp(-1);
    EXPECT_TRUE(playing);
    EXPECT_FALSE(app->controls.spaceHeld);
}

TEST_F(KeyBindings, MarksOverALibraryTileFirst) {
    std::vector<std::string> asked;
    app->views.tileMarkKey = [&](int key, const std::string& label) -> std::optional<std::string> {
        asked.push_back(label);
        if (key == 'X') return std::nullopt;  // nothing to clear on the tile
        return "tile " + label;
    };
    app->views.clipViewMark = [&](bool in, bool clear, const std::string& label) {
        asked.push_back(label);
        return std::string(in ? "in" : "out") + (clear ? " cleared" : " set");
    };
    EXPECT_EQ(press("i"), "tile I over its tile");
    EXPECT_EQ(app->status.text, "tile I over its tile");
    EXPECT_EQ(press("opt+x"), "out cleared");
    EXPECT_EQ(asked, (std::vector<std::string>{"I over its tile", "Option+X over its tile", "Option+X", "Option+X"}));
    app->views.tileMarkKey = {};
    EXPECT_EQ(press("o"), "out set");
    EXPECT_EQ(press("opt+i"), "in cleared");
}

TEST_F(KeyBindings, FilePanelsAndTheClipView) {
    EXPECT_EQ(press("cmd+s"), "Save");
    EXPECT_EQ(app->deferredPanel, 2);
    EXPECT_EQ(press("q"), "no clip in the clip view (skim a library tile, or drag across its range strip)");
    app->controls.clipView.source = "beach.mov";
    app->controls.clipView.length = 50;
    EXPECT_EQ(press("q"), "the clip view");
    EXPECT_EQ(press("end"), "source playhead 00:00:01:24");
    EXPECT_EQ(press("shift+left"), "source playhead 00:00:00:24");
    EXPECT_EQ(press("esc"), "selection none");
    EXPECT_FALSE(app->controls.clipView.shown);

    quor::QuorOptions scripted;
    scripted.dumpFrame = "x.png";
    app->options = scripted;
    EXPECT_EQ(press("cmd+o"), "a file panel: not in a scripted run");
}

}  // namespace
