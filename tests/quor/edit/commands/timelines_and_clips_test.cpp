#include "fixture.h"

namespace {

using namespace cmdtest;

TEST(DuplicateTimeline, NamesFormatsAndOneStep) {
    struct Case {
        const char* command;
        const char* result;
        int width, height;
    } cases[] = {
        {"timeline.duplicate",
         "Duplicate Timeline: \"Untitled Timeline copy\" (tl2), a copy of \"Untitled Timeline\" (tl1), 1920x1080, "
         "opened",
         1920, 1080},
        {"timeline.duplicate=1920x1080",
         "Duplicate Timeline: \"Untitled Timeline copy\" (tl2), a copy of \"Untitled Timeline\" (tl1), 1920x1080, "
         "opened",
         1920, 1080},
        {"timeline.duplicate=1080x1920",
         "Duplicate Timeline: \"Untitled Timeline 9:16\" (tl2), a copy of \"Untitled Timeline\" (tl1), 1080x1920 "
         "(from 1920x1080, as a format change makes it), opened",
         1080, 1920},
        {"timeline.duplicate=1280x720",
         "Duplicate Timeline: \"Untitled Timeline 1280x720\" (tl2), a copy of \"Untitled Timeline\" (tl1), 1280x720 "
         "(from 1920x1080, as a format change makes it), opened",
         1280, 720},
        {"timeline.duplicate=8x20000",
         "Duplicate Timeline: \"Untitled Timeline 16x16384\" (tl2), a copy of \"Untitled Timeline\" (tl1), 16x16384 "
         "(from 1920x1080, as a format change makes it), opened",
         16, 16384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Window w;
        EXPECT_EQ(w.app->command(c.command, "menu"), c.result);
        EXPECT_EQ(w.app->document.openId, "tl2");
        EXPECT_EQ(w.seq().width, c.width);
        EXPECT_EQ(w.seq().height, c.height);
        EXPECT_EQ(w.steps(), 1u);
        ASSERT_TRUE(w.app->undo("test"));
        EXPECT_EQ(w.app->document.openId, "tl1");
        EXPECT_EQ(w.seq().width, 1920);
        EXPECT_EQ(w.app->document.timelines.size(), 1u);
    }
}

TEST(DuplicateTimeline, RefusesWhatItCannotRead) {
    Window w;
    EXPECT_EQ(w.app->command("timeline.duplicate=wide", "menu"), "timeline.duplicate=WxH: a format, 1080x1920");
    EXPECT_EQ(w.app->duplicateTimelineCommand("Other", "", 0, 0, "MCP duplicate_timeline"), "no timeline Other");
    EXPECT_EQ(w.app->duplicateTimelineCommand("Untitled Timeline", "  Mine ", 0, 0, "MCP duplicate_timeline"),
              "Duplicate Timeline: \"Mine\" (tl2), a copy of \"Untitled Timeline\" (tl1), 1920x1080, opened");
    EXPECT_EQ(w.status(), "Mine");
    EXPECT_EQ(w.steps(), 1u);
}

TEST(NewClips, SpanPlaceAndReport) {
    struct Case {
        const char* name;
        std::function<void(Window&)> setUp;
        const char* command;
        const char* result;
    } cases[] = {
        {"text from the playhead", [](Window& w) { w.app->frame.playhead = 100; }, "clip.add.text",
         "Text Clip i1 on T2 (the destination), 00:00:04:00-00:00:09:00 (frames 100-225, 5.00 s), from the playhead; "
         "its text \"Title\" (template text)"},
        {"prompt over two selected clips",
         [](Window& w) {
             w.add("t2", "i1", 10, 50);
             w.add("t2", "i2", 60, 140);
             w.select({"i1", "i2"});
         },
         "clip.add.prompt",
         "AI Prompt Clip i3 on T2 (the destination, above T1's clips), 00:00:00:10-00:00:08:00 (frames 10-200, 7.60 s), over the "
         "selected i1, i2; its prompt empty (google-gemini, gemini-omni-1.1-flash: text to video)"},
        {"music gives no span",
         [](Window& w) {
             w.add("t2", "i1", 10, 50, ItemKind::clip, "/m/song.wav").clip.picture = false;
             w.select({"i1"});
         },
         "clip.add.text",
         "Text Clip i2 on T2 (the destination), 00:00:00:00-00:00:05:00 (frames 0-125, 5.00 s), from the playhead "
         "(the selected i1: music, no span of its own); its text \"Title\" (template text)"},
        {"a title gives no span",
         [](Window& w) {
             w.add("t2", "i1", 10, 50, ItemKind::title);
             w.select({"i1"});
         },
         "clip.add.text",
         "Text Clip i2 on T2 (the destination), 00:00:00:00-00:00:05:00 (frames 0-125, 5.00 s), from the playhead; "
         "its text \"Title\" (template text)"},
        {"no track at all", [](Window& w) { w.seq().tracks.clear(); }, "clip.add.text",
         "Text Clip i1 on T1 (made for it: no track), 00:00:00:00-00:00:05:00 (frames 0-125, 5.00 s), from the "
         "playhead; its text \"Title\" (template text)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.app->editServices.destinationTrack = [] { return std::string("t1"); };
        c.setUp(w);
        EXPECT_EQ(w.app->command(c.command, "menu"), c.result);
        EXPECT_EQ(w.steps(), 1u);
        ASSERT_EQ(w.app->timeline.selection.size(), 1u);
        EXPECT_EQ(w.app->timeline.anchorItem, *w.app->timeline.selection.begin());
    }
}

TEST(NewClips, FieldsOfEachKind) {
    Window w;
    w.app->addClipOf(ItemKind::generate, {}, "menu", false);
    const Item& prompt = w.item("i1");
    EXPECT_EQ(prompt.kind, ItemKind::generate);
    EXPECT_EQ(prompt.generate.provider, "google-gemini");
    EXPECT_EQ(prompt.generate.model, "gemini-omni-1.1-flash");
    EXPECT_EQ(prompt.generate.params.compact(), "{\"duration\":8}");
    EXPECT_EQ(w.lastStep(), "Add AI Prompt Clip");

    w.add("t2", "i7", 500, 10, ItemKind::lottie).name = "Composition 1";
    w.add("t2", "i8", 600, 10, ItemKind::lottie).name = "Composition 3";
    std::string opened;
    w.app->editServices.openMotionEditor = [&](const std::string& id, const std::string&) { opened = id; };
    const std::string report = w.app->addClipBySpec("composition", "--add-clip composition");
    EXPECT_NE(report.find("the animation Composition 2, new: 1920x1080 at 25 fps, 125 frames (5.00 s), no layers"),
              std::string::npos)
        << report;
    EXPECT_EQ(opened, "i9");
    EXPECT_EQ(w.item("i9").name, "Composition 2");
    EXPECT_EQ(w.lastStep(), "New Motion Graphics Clip");
}

TEST(NewClips, RefusalsMakeNoStep) {
    Window w;
    for (const char* text : {"motion", "motion:"}) {
        EXPECT_EQ(w.app->addClipBySpec(text, "--add-clip motion"), "Add Motion Graphics Clip: no animation file");
        EXPECT_EQ(w.statusKind(), 1);
    }
    w.app->editServices.readAnimationFile = [](const std::string& path) {
        return quor::AnimationRead{false, {}, path + " is not an animation file"};
    };
    EXPECT_EQ(w.app->addClipBySpec("motion:/x/../y.json", "--add-clip"),
              "Add Motion Graphics Clip: /y.json is not an animation file");
    EXPECT_EQ(w.steps(), 0u);
}

TEST(NewClips, LockedTracksGetANewOne) {
    Window w;
    w.track("t1").locked = w.track("t2").locked = true;
    w.app->editServices.destinationTrack = [] { return std::string("t2"); };
    EXPECT_EQ(w.app->addClipBySpec("text:anything", "--add-clip text:anything"),
              "Text Clip i1 on T2 (made for it: the destination T1 is locked), 00:00:00:00-00:00:05:00 (frames 0-125, "
              "5.00 s), from the playhead; its text \"Title\" (template text)");
    EXPECT_EQ(w.seq().tracks.size(), 3u);
}

TEST(CadrellItem, CutToAndExplode) {
    Window w;
    w.add("t1", "i1", 0, 100, ItemKind::cadrell).cadrell.audioRef = "i2";
    w.add("t2", "i2", 0, 100, ItemKind::clip, "/m/song.wav").clip.picture = false;
    w.add("t2", "i3", 200, 50);  // t2's sound lies outside the item too, but i2 is under it
    EXPECT_EQ(w.app->cutCadrellTo("t2", "menu"), "no Auto Cadrell selected");
    w.select({"i1", "i2"});
    EXPECT_TRUE(w.app->cutToMenu().empty());
    w.select({"i1"});
    const auto menu = w.app->cutToMenu();
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].label, "T1 \xC2\xB7 i2");
    EXPECT_TRUE(menu[0].checked);
    EXPECT_EQ(menu[1].command, "cadrell.cutto=t2");
    EXPECT_TRUE(menu[1].separatorBefore);
    EXPECT_EQ(w.app->command("cadrell.cutto=i2", "menu"), "i1 cuts to i2 already");
    EXPECT_EQ(w.app->command("cadrell.cutto=i9", "menu"), "nothing to cut i1 to: i9");
    EXPECT_EQ(w.app->command("cadrell.cutto=t2", "menu"), "i1 cuts to t2");
    EXPECT_EQ(w.lastStep(), "Cut i1 to t2");
    EXPECT_EQ(w.item("i1").cadrell.audioRef, "t2");
    EXPECT_EQ(w.steps(), 1u);

    EXPECT_FALSE(w.app->canExplodeCadrell());
    EXPECT_EQ(w.app->command("clip.explode", "menu"), "Explode Cadrell: i1's clips have no sources yet");
    w.app->editServices.explode = [](const std::string&) { return true; };
    EXPECT_EQ(w.app->command("clip.explode", "menu"), "Explode Cadrell: i1");
}

}  // namespace
