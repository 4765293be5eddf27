#include "fixture.h"

namespace {

using namespace cmdtest;

TEST(AttachDetach, RefusalsNameTheReason) {
    struct Case {
        const char* name;
        std::function<void(Window&)> setUp;
        const char* result;
    } cases[] = {
        {"empty selection", [](Window&) {}, "Detach Audio: no clip selected"},
        {"locked movie", [](Window& w) { w.track("t1").locked = true; w.select({"i1"}); },
         "Detach Audio: the selected clips (or their sounds) are on locked tracks"},
        {"a hold", [](Window& w) { w.item("i1").clip.speed = 0; w.select({"i1"}); },
         "Detach Audio: i1 is a hold: no sound"},
        {"a still", [](Window& w) { w.item("i1").clip.source.path = "/m/a.png"; w.select({"i1"}); },
         "Detach Audio: i1 is not a movie: no sound of its own"},
        {"a nested timeline", [](Window& w) { w.item("i1").clip.timeline = "tl2"; w.select({"i1"}); },
         "Detach Audio: i1 plays a timeline: its sound is that timeline's tracks'"},
        {"silent, nothing lines up",
         [](Window& w) {
             w.item("i1").clip.sound = false;
             w.add("t2", "i2", 1, 50).clip.picture = false;
             w.select({"i1"});
         },
         "Detach Audio: i1's sound is off (muted) and no sound clip of its file lines up with it (the same start, "
         "length and in-point)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.add("t1", "i1", 0, 50);
        c.setUp(w);
        EXPECT_EQ(w.app->attachDetachLabel(), "");
        EXPECT_EQ(w.app->command("clip.detachAudio", "menu"), c.result);
        EXPECT_EQ(w.status(), c.result);
        EXPECT_EQ(w.steps(), 0u);
    }
}

TEST(AttachDetach, DetachThenAttachRestoresTheSound) {
    Window w;
    Item& movie = w.add("t1", "i1", 10, 50);
    movie.clip.gainDb = -6;
    movie.markers.push_back({0, 0, "a"});
    w.add("t2", "i9", 20, 10, ItemKind::clip, "/m/other.mov");  // the track below is taken
    w.add("t2", "i8", 0, 10, ItemKind::cadrell).cadrell.audioRef = "i1";
    w.select({"i1"});
    EXPECT_EQ(w.app->attachDetachLabel(), "Detach Audio");
    EXPECT_EQ(w.app->attachDetachCommand("menu"), "i1's sound i10 on T2 (made for it), frames 10-60; i8 cuts to i10");
    EXPECT_EQ(w.lastStep(), "Detach Audio");
    EXPECT_EQ(w.status(), "Detached: i1's sound i10 on T2 (made for it), frames 10-60");
    ASSERT_EQ(w.seq().tracks.size(), 3u);
    EXPECT_EQ(w.seq().tracks[1].items.at(0).id, "i10");
    EXPECT_FALSE(w.item("i1").clip.sound);
    EXPECT_TRUE(w.item("i1").clip.soundApart);
    EXPECT_EQ(w.item("i1").clip.gainDb, 0);
    EXPECT_EQ(w.item("i10").clip.gainDb, -6);
    EXPECT_TRUE(w.item("i10").markers.empty());

    // With only the picture selected, the sound clip is found on another track.
    w.item("i10").markers.push_back({0, 0, "a"});
    w.item("i10").markers.push_back({5, 0, "b"});
    EXPECT_EQ(w.app->attachDetachLabel(), "Attach Audio");
    EXPECT_EQ(w.app->attachDetachCommand("menu"), "i1 takes back its sound i10; i8 cuts to i1");
    EXPECT_EQ(w.status(), "Attached: i1 takes back its sound i10");
    EXPECT_EQ(w.seq().findItem("i10"), nullptr);
    EXPECT_TRUE(w.item("i1").clip.sound);
    EXPECT_FALSE(w.item("i1").clip.soundApart);
    EXPECT_EQ(w.item("i1").clip.gainDb, -6);
    EXPECT_EQ(w.item("i1").markers.size(), 2u);  // "a" at 0 is not doubled
    EXPECT_EQ(w.item("i8").cadrell.audioRef, "i1");
    EXPECT_EQ(w.steps(), 2u);
}

TEST(AttachDetach, OverlappingMoviesDoNotShareAFreeTrack) {
    Window w;
    w.seq().tracks.push_back(Track{});
    w.seq().tracks.back().id = "t3";
    w.add("t1", "i1", 0, 50);
    w.add("t2", "i2", 10, 50);
    w.select({"i1", "i2"});
    EXPECT_EQ(w.app->attachDetachCommand("menu"),
              "i1's sound i3 on T1, frames 0-50, i2's sound i4 on T2 (made for it), frames 10-60");
    EXPECT_EQ(w.status(), "Detached the sound of 2 clips");
    EXPECT_EQ(w.seq().tracks.size(), 4u);
    EXPECT_EQ(w.steps(), 1u);
}

TEST(AttachDetach, LinkedPairIsBrokenThenJoined) {
    Window w;
    Item& p = w.add("t1", "i1", 0, 50);
    p.clip.sound = false;
    p.link = "link-1";
    Item& s = w.add("t2", "i2", 0, 50);
    s.clip.picture = false;
    s.link = "link-1";
    w.select({"i1", "i2"});
    const auto targets = w.app->audioTargets();
    EXPECT_EQ(targets.linkedPictures, std::vector<std::string>{"i1"});
    ASSERT_EQ(targets.soundPairs.size(), 1u);
    EXPECT_EQ(w.app->attachDetachCommand("menu"), "1 pair(s) broken: i1 / i2");
    EXPECT_EQ(w.item("i1").link, "");
    EXPECT_EQ(w.item("i2").link, "");
    EXPECT_EQ(w.app->attachDetachCommand("menu"), "i1 takes back its sound i2");
}

TEST(AttachDetach, MutedSoundComesBackMutedAndLockedAreCounted) {
    Window w;
    w.add("t1", "i1", 0, 50).clip.sound = false;
    Item& s = w.add("t2", "i2", 0, 50);
    s.clip.picture = false;
    s.enabled = false;
    w.seq().tracks.push_back(Track{});
    w.seq().tracks.back().id = "t3";
    w.seq().tracks.back().locked = true;
    w.add("t3", "i3", 0, 50);
    w.select({"i1", "i3"});
    EXPECT_EQ(w.app->attachDetachCommand("menu"),
              "i1 takes back its sound i2 (muted); 1 on locked tracks left as they are");
    EXPECT_FALSE(w.item("i1").clip.sound);
}

TEST(Mute, TargetsAndReports) {
    struct Case {
        const char* name;
        std::function<void(Window&)> setUp;
        const char* result;
        const char* label;
    } cases[] = {
        {"detached sound is the target",
         [](Window& w) {
             Item& v = w.item("i1");
             v.clip.sound = false;
             v.clip.soundApart = true;
             v.link = "link-1";
             Item& s = w.add("t2", "i2", 0, 50, ItemKind::clip, "/m/a.wav");
             s.clip.picture = false;
             s.link = "link-1";
             w.select({"i1", "i2"});
         },
         "muted i2 (1 clip(s))", "Mute Clip"},
        {"a switched-off sound is turned on",
         [](Window& w) {
             w.item("i1").clip.sound = false;
             w.select({"i1"});
         },
         "unmuted i1 (1 clip(s))", "Unmute Clip"},
        {"a still is passed over",
         [](Window& w) {
             w.item("i1").clip.sound = false;
             w.item("i1").clip.source.path = "/m/a.png";
             w.select({"i1"});
         },
         "no clip with a sound selected", ""},
        {"locked ones counted",
         [](Window& w) {
             w.add("t2", "i2", 0, 50);
             w.track("t2").locked = true;
             w.select({"i1", "i2"});
         },
         "muted i1 (1 clip(s); 1 on locked tracks left as they are)", "Mute Clip"},
        {"only locked",
         [](Window& w) {
             w.track("t1").locked = true;
             w.select({"i1"});
         },
         "the selected clips' sounds are on locked tracks", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.add("t1", "i1", 0, 50);
        c.setUp(w);
        EXPECT_EQ(w.app->command("clip.mute", "menu"), c.result);
        EXPECT_EQ(w.lastStep(), c.label);
    }
}

TEST(Enable, TogglesEveryKindAlsoOnLockedTracks) {
    Window w;
    w.add("t1", "i1", 0, 50).enabled = false;
    w.add("t2", "i2", 0, 50, ItemKind::title);
    w.track("t2").locked = true;
    for (auto stale : {std::initializer_list<const char*>{}, {"gone"}}) {
        w.select(stale);
        EXPECT_EQ(w.app->toggleClipsOn("menu"), "nothing selected");
    }
    w.select({"i1", "i2"});
    EXPECT_EQ(w.app->command("clip.toggle", "menu"), "2 clip(s) disabled");
    EXPECT_EQ(w.lastStep(), "Disable Clip");
    EXPECT_FALSE(w.item("i2").enabled);
    EXPECT_EQ(w.app->command("mark.or.toggle", "M"), "2 clip(s) enabled");
    EXPECT_TRUE(w.item("i1").enabled);
    EXPECT_EQ(w.steps(), 2u);
}

TEST(SelectInPool, OnlyClipsWithAFile) {
    Window w;
    w.add("t1", "i1", 0, 50);
    w.add("t1", "i2", 50, 50, ItemKind::title);
    EXPECT_EQ(w.app->selectInPool("i2", "menu"), "no file of its own");
    EXPECT_EQ(w.status(), "Select in Pool: no file of its own");
    w.app->editServices.selectInLibrary = [](const std::string& path, std::string& message) {
        message = path + " selected in the library";
        return true;
    };
    apptest::LogTap log("library");
    EXPECT_EQ(w.app->selectInPool("i1", "menu"), "/m/a.mov selected in the library");
    EXPECT_TRUE(w.app->libraryShown);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"shown (Select in Pool)",
                                                     "Select in Pool (menu, i1): /m/a.mov selected in the library"}));
}

}  // namespace
