#include "dravkit/host.h"
#include "dravkit/ui/menu.h"
#include "keys_fixture.h"

namespace {

namespace ds = dravkit::sequence;
using Keys = keystest::TimelineKeys;

TEST_F(Keys, TrackSwitchesAndTheDestination) {
    struct Case {
        const char* notation;
        const char* destination;
        const char* chord;
        const char* answer;
        const char* after;
        const char* label;  // empty: no step
    } cases[] = {
        {"a@0+1 | b@0+1 | c@0+1", "", "alt+f4", "no such track", "a@0+1 | b@0+1 | c@0+1", ""},
        {"a@0+1 | locked b@0+1 | c@0+1 | d@0+1", "", "alt+shift+9", "lock off", "a@0+1 | b@0+1 | c@0+1 | d@0+1",
         "Unlock All"},
        {"a@0+1 | b@0+1", "", "alt+shift+9", "lock on", "locked a@0+1 | locked b@0+1", "Lock All"},
        {"a@0+1 | b@0+1 | c@0+1", "", "alt+f1", "follow off", "a@0+1 | b@0+1 | nofollow c@0+1",
         "Stop Following T1"},
        {"nofollow a@0+1 | b@0+1", "", "alt+cmd+f2", "follow on", "a@0+1 | b@0+1", "Follow T2"},
        {"a@0+1 | b@0+1 | c@0+1", "t1", "alt+cmd+up", "destination T3", "", ""},  // the top stays
        {"a@0+1 | b@0+1 | c@0+1", "", "shift+cmd+up", "destination T2", "", ""},   // from the last track
        {"a@0+1 | b@0+1 | c@0+1", "t2", "shift+cmd+down", "destination T1", "", ""},
        {"a@0+1 | b@0+1 | c@0+1", "t3", "alt+cmd+down", "destination T1", "", ""},
        {"", "", "shift+cmd+down", "no track", "", ""},
    };
    for (const Case& c : cases) {
        use(c.notation);
        app->timeline.currentTrack = c.destination;
        const std::size_t before = steps();
        EXPECT_EQ(press(c.chord), c.answer) << c.notation << " " << c.chord;
        if (*c.label) {
            EXPECT_EQ(text(), c.after) << c.chord;
            EXPECT_EQ(lastLabel(), c.label) << c.chord;
        } else {
            EXPECT_EQ(steps(), before) << c.chord;
        }
    }
}

TEST_F(Keys, ThePlayheadGoesWhereThereIsSomethingToEdit) {
    struct Case {
        const char* notation;
        std::int64_t playhead;
        const char* chord;
        const char* answer;
        std::int64_t to;
    } cases[] = {
        {"a@0+10 b@10+10 c@30+10", 0, "alt+cmd+'", "the gap at 00:00:00:20", 20},  // a and b touch
        {"a@0+10 b@10+10 c@30+10", 25, "alt+cmd+'", "no gap", 25},                  // c's end is the sequence's
        {"a@0+10 b@10+10 c@30+10", 35, "alt+cmd+;", "the gap at 00:00:00:20", 20},
        {"nofollow a@0+10 b@30+10 | c@0+40", 35, "alt+cmd+;", "no gap", 35},
        {"a@5+1", 5, "'", "the last frame of a", 5},
        {"a@5+10 | snd:s@0+40", 7, ";", "the first frame of a", 5},
        {"snd:s@0+40", 7, ";", "no clip at the playhead", 7},
    };
    for (const Case& c : cases) {
        use(c.notation, {}, c.playhead);
        EXPECT_EQ(press(c.chord), c.answer) << c.notation << " " << c.chord;
        EXPECT_EQ(app->playhead, c.to) << c.chord;
    }

    // A mark at the playhead is skipped both ways; an item's mark counts from its start.
    use("a@0+40 b@40+10", {}, 10);
    const auto markAt = [](std::int64_t frame) {
        ds::Marker mark;
        mark.frame = frame;
        return mark;
    };
    app->document.live.markers = {markAt(10), markAt(30)};
    app->document.live.tracks[0].items[1].markers = {markAt(5)};
    EXPECT_EQ(press("shift+up"), "no mark there");
    EXPECT_EQ(press("shift+down"), "the mark at 00:00:01:05");
    EXPECT_EQ(press("shift+down"), "the mark at 00:00:01:20");
    EXPECT_EQ(press("shift+down"), "no mark there");
    EXPECT_EQ(app->playhead, 45);

    // Keys of a selected clip outside its trimmed span are skipped.
    use("a@10+20 b@40+10", {"a"}, 10);
    ds::Item& a = *app->document.live.findItem("a");
    a.clip.keyframes[1] = {{5, 1}, {30, 2}};  // timeline frames 15 and 40
    EXPECT_EQ(press("shift+'"), "the next keyframe: a Scale at 00:00:00:15");
    EXPECT_EQ(press("shift+'"), "no keyframe after the playhead");
}

TEST_F(Keys, PlayingAroundAPlace) {
    use("a@0+200", {}, 10);
    EXPECT_EQ(press("/"), "play 00:00:00:00 to 00:00:02:10");  // from 0, not -40
    EXPECT_EQ(app->playhead, 0);
    app->markIn = 50;
    EXPECT_EQ(press("alt+/"), "no In and Out");
    EXPECT_EQ(press("shift+space"), "no Out");
    EXPECT_EQ(press("alt+space"), "play around the In");
    EXPECT_EQ(app->playhead, 0);  // 50 less the two-second lead, kept at 0
    app->markOut = 120;
    EXPECT_EQ(press("alt+/"), "play 00:00:02:00 to 00:00:04:20");
    EXPECT_EQ(played, (std::vector<std::string>{"1 /", "1 Option+Space", "1 Option+/"}));

    played.clear();
    playing = true;
    app->controls.speed = 2;
    for (const char* speed : {"play 0.5x", "play 0.25x", "play 0.125x", "play 0.125x"})
        EXPECT_EQ(press("shift+k"), speed);
    EXPECT_EQ(press("shift+j"), "play -8x");
}

TEST_F(Keys, SelectingByThePlayhead) {
    // a ends at the playhead and b starts there; s lies across it on a sound track.
    struct Case {
        const char* chord;
        std::set<std::string> selected;
    } cases[] = {
        {"[", {"a"}},       {"]", {"b"}},          {"cmd+y", {"a"}},       {"alt+y", {"b", "s"}},
        {"alt+cmd+y", {"a", "s"}}, {"shift+v", {"b", "s"}},
    };
    for (const Case& c : cases) {
        use("a@0+10 b@10+10 | snd:s@0+30", {"x"}, 10);
        press(c.chord);
        EXPECT_EQ(app->timeline.selection, c.selected) << c.chord;
    }

    use("a@0+10 b@10+10 | locked c@0+5", {"b"}, 10);
    EXPECT_EQ(app->selectAround(false, false, true, "toolbar"),
              "Select Everything Before the Playhead (toolbar): 1 item(s) up to 00:00:00:10 on every unlocked track, "
              "added to the selection (2 now); 1 locked track(s) left out");
    EXPECT_EQ(app->selectAround(true, true, false, "test"),
              "Select Everything After the Playhead: no destination track (a track's header clicked first)");

    use("a@0+10 b@100+50 c@120+50 d@200+10 | e@0+300", {"b"});
    app->timeline.anchorItem = "b";
    EXPECT_EQ(press("shift+cmd+right"),
              "3 item(s) selected, 2 added: from b (selected) to the end of T2; playhead 00:00:08:00 (the start of d)");
    EXPECT_EQ(app->timeline.anchorItem, "b");
    EXPECT_EQ(press("alt+shift+cmd+left"),
              "5 item(s) selected, 2 added: from b (selected) back to the start of every track; playhead 00:00:00:00 "
              "(the start of a)");
    use("a@0+10", {}, 50);
    EXPECT_EQ(press("shift+cmd+left"), "no clip selected or under the playhead");
}

TEST_F(Keys, RoutingAndTheVideoWindow) {
    use("a@0+10", {}, 5);
    apptest::LogTap keys("keys");
    EXPECT_EQ(press("cmd+y"), "1 clip(s) before the playhead");
    app->controls.focusedField = 4;
    EXPECT_EQ(press("cmd+y"), "the text field's");
    ASSERT_EQ(keys.lines().size(), 2u);
    EXPECT_EQ(keys.lines()[0], "Ctrl+Y (cmd+y): to the timeline: 1 clip(s) before the playhead");
    EXPECT_EQ(keys.lines()[1], "Ctrl+Y (cmd+y): to the main window's field: the text field's");

    EXPECT_EQ(app->videoWindowKey(chord("j")),
              "not the timeline's: a field of the sequence's window is being typed in");
    app->controls.focusedField = 0;
    const std::string refused = app->videoWindowKey(chord("alt+j"));
    EXPECT_EQ(refused.rfind("not one of its keys (", 0), 0u) << refused;

    dravkit::ui::KeyEvent left = chord("left");
    app->playhead = 5;
    app->videoWindowKey(left);
    left.repeat = true;
    app->videoWindowKey(left);
    app->videoWindowKey(left);
    EXPECT_EQ(app->playhead, 2);  // every repeat reached the timeline
    std::size_t logged = 0;
    for (const std::string& line : keys.lines()) logged += line.find("(the Video Window)") != std::string::npos;
    EXPECT_EQ(logged, 3u);  // J, Option+J and the first Left

    // A chord the timeline lacks names the menu bar's item that has it.
    const dravkit::PlatformHooks saved = dravkit::platformHooks();
    dravkit::PlatformHooks hooks = saved;
    hooks.menuBarEntries = [] { return std::vector<dravkit::ui::MenuBarEntry>{{"Edit>Find", "⌘F", "find", {}, false, false}}; };
    dravkit::setPlatformHooks(hooks);
    EXPECT_EQ(app->notTimelineKeyText(chord("cmd+f")), "no key of the timeline's is ⌘F (the menu bar's Edit>Find is)");
    EXPECT_EQ(app->notTimelineKeyText(chord("f")), "no key of the timeline's is F");
    dravkit::setPlatformHooks(saved);
}

}  // namespace

namespace {

TEST_F(Keys, AutoCadrellKeysFindTheirItem) {
    std::vector<std::string> sent;
    app->editServices.cadrellSet = [&sent](const std::string& id, const std::string& key, const std::string& value,
                                           const std::string& why, bool) {
        sent.push_back(id + " " + key + " " + value + " (" + why + ")");
        return std::string();
    };
    struct Case {
        const char* notation;
        std::set<std::string> selection;
        const char* destination;
        const char* chord;
        const char* answer;
        const char* sent;  // empty: nothing sent
    } cases[] = {
        // A selected item away from the playhead wins over one at the playhead.
        {"cad:k1@0+50 cad:k2@100+50", {"k2"}, "", "cmd+k",
         "Cmd+K: k2, the selected Auto Cadrell, is not at the playhead", ""},
        {"cad:k1@0+50 | cad:k2@0+50", {}, "t2", "alt+cmd+k", "k2 force-cut-playhead frame", "k2 force-cut-playhead frame (Option+Cmd+K)"},
        {"cad:k1@0+50 | cad:k2@0+50", {}, "", "shift+cmd+k", "k1 suppress-toggle ", "k1 suppress-toggle  (Shift+Cmd+K)"},
        {"locked cad:k1@0+50", {"k1"}, "", "cmd+k", "Cmd+K: k1 (the selected one) is on T1, locked", ""},
        {"a@0+50", {}, "", "cmd+k", "Cmd+K: no Auto Cadrell at the playhead", ""},
        // Cmd+B forces a cut only on a selected item; else it cuts at the playhead.
        {"cad:k1@0+50", {"k1"}, "", "cmd+b", "k1 force-cut-playhead beat", "k1 force-cut-playhead beat (Cmd+B)"},
        {"cad:k1@0+50", {}, "", "cmd+b", "1 item(s) cut at 00:00:00:10", ""},
    };
    for (const Case& c : cases) {
        use(c.notation, c.selection, 10);
        app->timeline.currentTrack = c.destination;
        sent.clear();
        EXPECT_EQ(press(c.chord), c.answer) << c.notation << " " << c.chord;
        EXPECT_EQ(sent.empty() ? std::string() : sent.back(), c.sent) << c.chord;
    }

    // The selected clips of a selected item: Delete Ripples is taken as off.
    use("cad:k1@0+50", {"k1"}, 10);
    app->timeline.cadrellClipItem = "k1";
    app->timeline.cadrellClips = {0, 1, 2, 4};
    sent.clear();
    for (const char* chord : {"backspace", "shift+backspace", "cmd+g", "cmd+shift+g"}) press(chord);
    EXPECT_EQ(sent, (std::vector<std::string>{"k1 blank 1-3,5 (Delete)", "k1 ripple-delete 1-3,5 (Shift+Delete)",
                                              "k1 group 1-3,5 (Cmd+G)", "k1 ungroup 1-3,5 (Cmd+Shift+G)"}));
}

}  // namespace
