// Audio-effect targets by their text, and the scripted add and set steps
// read back from the open timeline, the undo list and the log.
#include <mutex>

#include "dravkit/log.h"
#include "quor/anim/audio_fx.h"
#include "tests/quor/inspector/fixture.h"

namespace {

using inspectortest::AppTest;
using quor::AudioFxTarget;
namespace ds = dravkit::sequence;

// Every line logged while it lives, as "tag: text".
struct AllLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    AllLines() {
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(std::string(tag) + ": " + text);
        });
    }
    ~AllLines() { dravkit::setLogListener(nullptr); }
    std::string last() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines.empty() ? "" : lines.back();
    }
    bool has(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

struct AudioFxSteps : AppTest {
    AllLines log;
    ds::Sequence& seq() { return app->document.live; }
    void SetUp() override {
        auto& tracks = seq().tracks;
        while (tracks.size() < 2) {
            ds::Track t;
            t.id = seq().newTrackId();
            tracks.push_back(t);
        }
        tracks[0].name = "Dialogue";
        tracks[1].name = "sg2";  // a track's name never names it
        ds::SourceGroup music;
        music.id = "sg2";
        music.name = "master";  // reached by its id only
        ds::SourceGroup band;
        band.id = "sg3";
        band.name = "Band";
        seq().sourceGroups = {music, band};
        addClip("i5", 50, 100).name = "Voice";
        ds::Item& title = addClip("i6", 0, 50);
        title.kind = ds::ItemKind::title;
        ds::Item& silent = addClip("i7", 200, 50);
        silent.clip.sound = false;
    }
    ds::Json& masterChain() { return seq().master.audioEffects; }
};

TEST_F(AudioFxSteps, TargetTexts) {
    const std::string top = seq().tracks[0].id, second = seq().tracks[1].id;
    struct Case {
        std::string text;
        int kind;  // -1: refused
        std::string idOrError, label;
    };
    const std::vector<Case> cases = {
        {"master", AudioFxTarget::master, "", "the master"},
        {top, AudioFxTarget::track, top, "T2"},
        {"T1", AudioFxTarget::track, second, "T1"},
        {"Dialogue", -1, "no clip, track, group or master Dialogue", ""},
        {"sg2", AudioFxTarget::group, "sg2", "master"},
        {"Band", AudioFxTarget::group, "sg3", "Band"},
        {"i5", AudioFxTarget::clip, "i5", "i5 Voice"},
        {"Voice", -1, "no clip, track, group or master Voice", ""},
        {"i6", -1, "no clip, track, group or master i6", ""},
        {"i7", -1, "i7 plays no sound", ""},
        {"", -1, "no clip, track, group or master ", ""},
    };
    for (const Case& c : cases) {
        AudioFxTarget t;
        std::string error;
        const bool ok = quor::audioFxTargetOf(*app, c.text, t, error);
        EXPECT_EQ(ok, c.kind >= 0) << c.text;
        if (!ok) {
            EXPECT_EQ(error, c.idOrError) << c.text;
            continue;
        }
        EXPECT_EQ(t.kind, c.kind) << c.text;
        EXPECT_EQ(t.id, c.idOrError) << c.text;
        EXPECT_EQ(t.label, c.label) << c.text;
        EXPECT_NE(quor::audioFxTargetItem(*app, t), nullptr) << c.text;
    }
    // A deleted owner has no chain.
    EXPECT_EQ(quor::audioFxTargetItem(*app, AudioFxTarget{AudioFxTarget::group, "gone", ""}), nullptr);
    EXPECT_EQ(quor::audioFxTargetItem(*app, AudioFxTarget{AudioFxTarget::clip, "i6", ""}), nullptr);
}

TEST_F(AudioFxSteps, SetMakesOneStepAndSaysWhetherItChanged) {
    ASSERT_TRUE(app->scriptedCallees.audioFx);  // the scripted run's slot
    ASSERT_TRUE(app->scriptedCallees.audioFx("master:limiter", true));
    EXPECT_EQ(lastLabel(), "Add Limiter");
    EXPECT_EQ(app->audioFxMenu.lastPalette.entryId, "a1");  // the added effect's palette
    const std::size_t before = steps();
    ASSERT_TRUE(app->runAudioFx("master:a1:ceiling=-2", false));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastLabel(), "Change ceiling");
    EXPECT_EQ(quor::audioFxFixedValue(*quor::audioFxById(masterChain(), "a1"), "ceiling", 0), -2);
    EXPECT_NE(log.last().find("master:a1:ceiling=-2: set (the master's sound:"), std::string::npos) << log.last();
    ASSERT_TRUE(app->runAudioFx("master:a1:ceiling=-2", false));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_NE(log.last().find(": as it was (the master's sound:"), std::string::npos) << log.last();

    ASSERT_TRUE(app->runAudioFx("master:a1:on=0", false));
    EXPECT_EQ(lastLabel(), "Switch Off");
    EXPECT_FALSE(quor::audioFxEnabled(*quor::audioFxById(masterChain(), "a1")));
    ASSERT_TRUE(app->runAudioFx("master:a1:on=1", false));
    EXPECT_EQ(lastLabel(), "Switch On");
    // A unit kept from another system switches and takes values alike.
    quor::addAudioUnitFx(masterChain(), "aufx/dcmp/appl", "Compressor", "Maker");
    const std::string unit = quor::audioFxIdOf(masterChain().elements.back(), 1);
    ASSERT_TRUE(app->runAudioFx("master:" + unit + ":on=0", false));
    EXPECT_EQ(lastLabel(), "Switch Off");
    EXPECT_FALSE(quor::audioFxEnabled(masterChain().elements.back()));
    ASSERT_TRUE(app->runAudioFx("master:" + unit + ":1234=0.5", false));
    EXPECT_EQ(masterChain().elements.back().findPath("params", "1234")->number, 0.5);
    // A negative time sets the fixed value.
    ASSERT_TRUE(app->runAudioFx("master:a1:ceiling=-3@-1", false));
    EXPECT_EQ(lastLabel(), "Change ceiling");
    app->undo("the test");
    EXPECT_EQ(quor::audioFxFixedValue(*quor::audioFxById(masterChain(), "a1"), "ceiling", 0), -2);
}

TEST_F(AudioFxSteps, KeysOnAClipAreMediaFramesInsideItsSpan) {
    ASSERT_TRUE(app->runAudioFx("i5:gain", true));
    item("i5").clip.in = 1000;
    // 25 fps: 2.4 s is frame 60, the clip's media frame 1010.
    ASSERT_TRUE(app->runAudioFx("i5:a1:gain=3@2.4", false));
    EXPECT_EQ(lastLabel(), "gain Keyframe");
    const ds::Json* entry = quor::audioFxById(item("i5").clip.audioEffects, "a1");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(quor::audioFxHasKeyAt(*entry, "gain", item("i5").sourceFrameAt(60)));
    for (const char* off : {"i5:a1:gain=3@1.96", "i5:a1:gain=3@6"}) {  // frame 49, and the end (150)
        EXPECT_FALSE(app->runAudioFx(off, false)) << off;
        EXPECT_TRUE(log.has(std::string(off) + ": ")) << off;
        EXPECT_NE(log.last().find(" s is off i5 Voice"), std::string::npos) << log.last();
    }
}

TEST_F(AudioFxSteps, RefusalsFailTheStepAndChangeNothing) {
    ASSERT_TRUE(app->runAudioFx("master:limiter", true));
    const std::size_t before = steps();
    const std::string snapshot = masterChain().compact();
    struct Case {
        std::string text;
        bool add;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"master", true, "--audio-fx-add master: expects TARGET:"},
        {"nobody:gain", true, "--audio-fx-add nobody:gain: no clip, track, group or master nobody"},
        {"i7:gain", true, "i7 plays no sound"},
        {"master:au:aufx/dcmp/appl", true, "no Audio Unit effect aufx/dcmp/appl on this PC"},
        {"master:limiter/loud", true, "kinds eq, compressor, limiter"},
        {"master:wobble", true, "; presets eq/flat, eq/voice"},
        {"master:a1=ceiling:-2", false, "expects TARGET:ID:PARAM=VALUE[@SECONDS]"},
        {"master:a1:ceiling", false, "expects TARGET:ID:PARAM=VALUE[@SECONDS]"},
        {"master:a1:ceiling=abc", false, "expects TARGET:ID:PARAM=VALUE[@SECONDS]"},
        {"master:a1:ceiling=nan", false, "expects TARGET:ID:PARAM=VALUE[@SECONDS]"},
        {"master:a1:ceiling=0x10", false, "expects TARGET:ID:PARAM=VALUE[@SECONDS]"},
        {"master:a1:ceiling=-2@1e300", false, "expects TARGET:ID:PARAM=VALUE[@SECONDS]"},
        {"master:a1:ceiling=-2@soon", false, "expects TARGET:ID:PARAM=VALUE[@SECONDS]"},
        {"master:a9:ceiling=-2", false, "no effect of ours a9 on the master with a parameter ceiling (a1 Limiter"},
        {"master:a1:wobble=1", false, "no effect of ours a1 on the master with a parameter wobble"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(app->runAudioFx(c.text, c.add)) << c.text;
        EXPECT_EQ(log.last().rfind("error: ", 0), 0u) << log.last();
        EXPECT_NE(log.last().find(c.error), std::string::npos) << c.text << " logged " << log.last();
    }
    // Every kind and every preset are listed.
    for (const auto& p : dravkit::audiofx::presets())
        EXPECT_TRUE(log.has(p.effectId + "/" + p.key)) << p.key;
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(masterChain().compact(), snapshot);
}

TEST_F(AudioFxSteps, ADragIsOneStep) {
    ASSERT_TRUE(app->runAudioFx("master:limiter", true));
    const std::size_t before = steps();
    const AudioFxTarget master = quor::audioFxTargetFor(*app, AudioFxTarget::master, "");
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(app->editAudioFx(master, "Change ceiling", [&](ds::Json& chain) {
            return quor::setAudioFxFixedValue(chain, "a1", "ceiling", -2.0 - i);
        }, i > 0));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_FALSE(app->editAudioFx(master, "Nothing", [](ds::Json&) { return false; }, false));
    app->undo("the test");
    EXPECT_EQ(quor::audioFxFixedValue(*quor::audioFxById(masterChain(), "a1"), "ceiling", 0), -1);  // as before the drag

    // Tracks, groups and clips take the same edit through their own pages.
    for (const std::string& text : {std::string("T1"), std::string("sg3"), std::string("i5")}) {
        const std::size_t n = steps();
        EXPECT_TRUE(app->runAudioFx(text + ":compressor/vocal", true)) << text;
        EXPECT_EQ(steps(), n + 1) << text;
        AudioFxTarget t;
        std::string error;
        ASSERT_TRUE(quor::audioFxTargetOf(*app, text, t, error));
        EXPECT_NE(quor::audioFxSummary(*quor::audioFxTargetItem(*app, t)).find("Compressor"), std::string::npos);
    }
}

}  // namespace
