// The reveal of an owner's effects: which section, the scroll over the
// following frames, and its end.
#include "quor/inspector/timeline_settings.h"
#include "tests/quor/inspector/panel_fixture.h"

namespace inspectortest {
namespace {

ds::Json effectList(const char* key, const char* value) {
    ds::Json entry = ds::Json::makeObject();
    entry.set(key, ds::Json::makeString(value));
    ds::Json list = ds::Json::makeArray();
    list.push(entry);
    return list;
}

struct Reveal : PanelTest {
    quor::FxOwner owner;
    float reportedAt = 0;  // the title's offset under the page's top
    void SetUp() override {
        PanelTest::SetUp();
        // The AUDIO EFFECTS editor reports its title where it draws.
        app->inspectorPages.audioFx = [this](const quor::FxOwner& o, const std::string&, float, float top, float) {
            app->reportFxTitle(1, o, top + 10);
            return 300.f;
        };
    }
    std::vector<std::string> revealLines(apptest::LogTap& log) {
        std::vector<std::string> out;
        for (const std::string& l : log.lines())
            if (l.find("reveal") != std::string::npos) out.push_back(l);
        return out;
    }
};

TEST_F(Reveal, ATrackWithAudioEffectsOnlyScrollsToAudioEffects) {
    ds::Track& t = app->document.live.tracks.at(1);
    t.audioEffects = effectList("kind", "gain");
    panel.h = 200;  // the title starts under the room's bottom
    apptest::LogTap log("inspector");
    app->timeline.currentTrack = t.id;
    app->revealFx(quor::FxOwner{quor::FxOwner::track, t.id}, "track header's");
    EXPECT_TRUE(app->fxReveal.audio);
    EXPECT_EQ(quor::inspectorPrefs().block, "track");
    EXPECT_TRUE(app->wantsFrames());  // the window draws on while it scrolls
    int frames = 0;
    while (app->fxReveal.pending && frames < 20) frame(), ++frames;
    EXPECT_LE(frames, 12);
    const auto lines = revealLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("revealed AUDIO EFFECTS for " + trackLabel() + " (from the track header's FX badge)", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find("(at its top)"), std::string::npos) << lines[0];
    EXPECT_GE(app->inspector.revealFrames, 1);
}

TEST_F(Reveal, TheSectionFollowsWhatTheOwnerCarries) {
    ds::Track& t = app->document.live.tracks.at(0);
    addClip("s1", 0, 20, "/media/a.wav").clip.picture = false;
    addClip("m1", 30, 20, "/media/b.mov");
    for (ds::Item* i : {&item("s1"), &item("m1")}) {
        i->clip.audioEffects = effectList("kind", "gain");
        i->clip.effects = effectList("plugin", "blur");
    }
    t.audioEffects = effectList("kind", "gain");
    t.effects = effectList("plugin", "blur");
    struct Case {
        quor::FxOwner owner;
        bool audio, both;
        std::string title, clipView;
    } cases[] = {
        {{quor::FxOwner::clip, "s1"}, true, false, "s1 a.wav", "sound"},
        {{quor::FxOwner::clip, "m1"}, false, false, "m1 b.mov", "video"},
        {{quor::FxOwner::track, t.id}, false, true, app->document.live.trackLabel(t), "video"},
    };
    for (const Case& c : cases) {
        app->revealFx(c.owner, "item's");
        EXPECT_TRUE(app->fxReveal.pending);
        EXPECT_EQ(app->fxReveal.audio, c.audio) << c.title;
        EXPECT_EQ(app->fxReveal.both, c.both) << c.title;
        EXPECT_EQ(app->fxReveal.ownerTitle, c.title);
        EXPECT_EQ(quor::inspectorPrefs().clipView, c.clipView) << c.title;
    }
    // Owners that start nothing.
    app->fxReveal = quor::FxReveal();
    app->revealFx({quor::FxOwner::clip, "gone"}, "item's");
    app->revealFx({quor::FxOwner::master, ""}, "item's");
    EXPECT_FALSE(app->fxReveal.pending);
}

TEST_F(Reveal, ATitleAtTheTopEndsInOneFrame) {
    apptest::LogTap log("inspector");
    const quor::FxOwner track{quor::FxOwner::track, app->document.live.tracks.at(1).id};
    app->document.live.tracks.at(1).audioEffects = effectList("kind", "gain");
    app->revealFx(track, "track header's");
    const Rect room{0, 20, 320, 400};
    app->inspector.contentHeight = 100;  // all of it in the room: no scroll
    app->setInspectorRoom(room);
    app->reportFxTitle(0, track, 24);  // a VIDEO EFFECTS title: not the one asked for
    app->reportFxTitle(1, track, 24);
    app->stepReveal();
    EXPECT_FALSE(app->fxReveal.pending);
    EXPECT_EQ(revealLines(log), (std::vector<std::string>{
                                    "revealed AUDIO EFFECTS for " + trackLabel() +
                                    " (from the track header's FX badge): AUDIO EFFECTS's title at y 24, the "
                                    "inspector's room y 20-420 (at its top); its scroll 0 -> 0 pt (at most 0), 1 "
                                    "frame"}));
}

TEST_F(Reveal, ASectionNeverDrawnIsNotRevealedAfter12Frames) {
    app->inspectorPages.audioFx = nullptr;
    const std::string id = app->document.live.tracks.at(1).id;
    app->document.live.tracks.at(1).audioEffects = effectList("kind", "gain");
    app->inspector.scroll = 0;
    apptest::LogTap log("inspector");
    app->revealFx({quor::FxOwner::track, id}, "track header's");
    for (int i = 0; i < 11; ++i) frame();
    EXPECT_TRUE(app->fxReveal.pending);
    frame();
    EXPECT_FALSE(app->fxReveal.pending);
    EXPECT_EQ(revealLines(log), (std::vector<std::string>{
                                    "AUDIO EFFECTS of " + trackLabel() +
                                    " not revealed (from the track header's FX badge): not drawn in 12 frames of the "
                                    "inspector"}));
}

}  // namespace
}  // namespace inspectortest
