// Copy Settings and Paste Settings on a window's timeline: which clips take
// part, what is copied, what a paste changes (one step, clamped values)
// and the scripted paste.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "quor/edit/clipboard.h"
#include "quor/inspector/paste_settings.h"
#include "tests/quor/inspector/fixture.h"

namespace {

using inspectortest::AppTest;
namespace ds = dravkit::sequence;
using quor::ClipSettings;

struct PasteSettingsTest : AppTest {
    std::string path =
        (std::filesystem::temp_directory_path() / ("paste_settings_" + std::to_string(::getpid()) + ".cquor")).string();

    void SetUp() override {
        app->automation = true;  // the automation's pasteboard: no system clipboard in tests
        quor::writeClipSettingsText("", true);
        auto& tracks = app->document.live.tracks;
        while (tracks.size() < 2) {
            ds::Track t;
            t.id = app->document.live.newTrackId();
            tracks.push_back(t);
        }
        // Files ending in ".mov" are movies.
        app->editServices.mediaKind = [](const std::string& p) {
            return p.ends_with(".mov") ? quor::MediaKind::video : quor::MediaKind::audio;
        };
    }
    void TearDown() override { std::filesystem::remove(path); }
    void select(std::initializer_list<std::string> ids) { app->timeline.selection = ids; }
    ds::Item& sound(const std::string& id, std::int64_t start, std::int64_t duration, std::size_t track = 1) {
        ds::Item& item = addClip(id, start, duration, "/media/" + id + ".wav", track);
        item.clip.picture = false;
        return item;
    }
    ClipSettings copyOf(const std::string& id) {
        select({id});
        EXPECT_EQ(app->copySettings("test"), "settings copied from " + item(id).name);
        ClipSettings s;
        std::string origin, reason;
        EXPECT_TRUE(ClipSettings::fromText(quor::readClipSettingsText(true), s, reason)) << reason;
        return s;
    }
    std::string paste(const ClipSettings& s, std::array<bool, 5> choices, std::initializer_list<std::string> ids) {
        select(ids);
        return app->pasteSettings(s, choices, "the automation's pasteboard", "test");
    }
};

constexpr std::array<bool, 5> kAll{true, true, true, true, true};
constexpr std::array<bool, 5> kTransformOnly{true, false, false, false, false};
constexpr std::array<bool, 5> kSoundOnly{false, false, false, true, false};
constexpr std::array<bool, 5> kStabilizationOnly{false, false, false, false, true};

TEST_F(PasteSettingsTest, NothingToActOn) {
    ds::Item& text = addClip("t1", 0, 50);
    text.kind = ds::ItemKind::title;
    select({"t1", "missing"});
    EXPECT_EQ(app->copySettings("test"), "no clip selected");
    EXPECT_EQ(app->status.text, "Copy Settings: select a clip first");
    ClipSettings s;
    s.groups[quor::kSound] = true;
    EXPECT_EQ(paste(s, kAll, {"t1"}), "no clip selected");
    EXPECT_EQ(app->status.text, "Paste Settings: no clip selected");

    addClip("a", 0, 50, "/m/a.mov", 1);
    addClip("b", 60, 50, "/m/b.mov", 1);
    app->document.live.tracks[1].locked = true;
    EXPECT_EQ(paste(s, kAll, {"a", "b"}), "the 2 clips selected are on locked tracks");
    EXPECT_EQ(steps(), 0u);
}

TEST_F(PasteSettingsTest, TargetTexts) {
    const struct {
        quor::PasteTargets t;
        const char* text;
    } cases[] = {
        {{{"a"}, {"a"}, 0, {}, {}, 0}, "onto 1 picture, 1 sound"},
        {{{"a", "b"}, {"a", "s1", "s2"}, 2, {}, {}, 1},
         "onto 2 pictures, 1 sound and 2 paired sounds (Keep pairs); 1 on locked tracks left as they are"},
        {{{}, {"s"}, 0, {}, {}, 0}, "onto 1 sound"},
        {{{}, {}, 0, {}, {}, 1}, "the 1 clip selected are on locked tracks"},
    };
    for (const auto& c : cases) EXPECT_EQ(quor::describePasteTargets(c.t), c.text);
}

TEST_F(PasteSettingsTest, SourceChoiceAndMutedMovie) {
    sound("s", 10, 50).name = "Sound";
    ds::Item& movie = addClip("z", 10, 50, "/m/z.mov", 0);
    movie.name = "Movie";
    movie.clip.sound = false;  // switched off, not split apart
    movie.clip.transform.scale = 2;
    select({"s", "z"});
    EXPECT_EQ(app->copySettings("test"), "settings copied from Movie");
    ClipSettings s;
    std::string origin;
    ASSERT_TRUE(quor::readCopiedSettings(true, s, origin));
    EXPECT_EQ(s.groups, kAll);
    EXPECT_TRUE(s.muted);
    EXPECT_EQ(s.scale, 2);
    EXPECT_EQ(s.stabilization.kind, ds::Json::Null);

    ds::Item& target = addClip("t", 100, 50, "/m/t.mov", 0);
    EXPECT_EQ(paste(s, kSoundOnly, {"t"}), "Sound pasted onto 1 sound");
    EXPECT_FALSE(item("t").clip.sound);
    (void)target;
}

TEST_F(PasteSettingsTest, OpacityKeysFollowTheTargetsSpeed) {
    ds::Item& src = addClip("src", 100, 100, "/m/a.mov");
    src.name = "Src";
    src.clip.in = 10;
    src.clip.keyframes[5] = {{10, 0.0}, {35, 1.0}};  // at 0 s and 1 s (25 fps)
    const ClipSettings keyed = copyOf("src");
    ASSERT_EQ(keyed.opacityKeys, (std::vector<std::pair<double, double>>{{0, 0}, {1, 1}}));

    const struct {
        double speed;
        std::vector<ds::Keyframe> keys;
    } cases[] = {{1, {{20, 0}, {45, 1}}}, {2, {{20, 0}, {70, 1}}}, {0, {{20, 1}}}};
    for (const auto& c : cases) {
        ds::Item& t = addClip("t" + std::to_string(int(c.speed)), 500, 100, "/m/b.mov", 1);
        t.clip.in = 20;
        t.clip.speed = c.speed;
        paste(keyed, kTransformOnly, {t.id});
        const auto& got = item(t.id).clip.keyframes[5];
        ASSERT_EQ(got.size(), c.keys.size()) << c.speed;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].frame, c.keys[i].frame) << c.speed;
            EXPECT_EQ(got[i].value, c.keys[i].value) << c.speed;
        }
    }

    // From a clip without keys the target's keys go.
    ds::Item& plain = addClip("plain", 0, 50, "/m/c.mov");
    plain.name = "Plain";
    paste(copyOf("plain"), kTransformOnly, {"t1"});
    EXPECT_TRUE(item("t1").clip.keyframes[5].empty());

    // A key far past the clip's end lands on its last frame, not past it.
    ClipSettings far = keyed;
    far.opacityKeys = {{1e12, 0.5}};
    paste(far, kTransformOnly, {"t1"});
    ASSERT_EQ(item("t1").clip.keyframes[5].size(), 1u);
    EXPECT_EQ(item("t1").clip.keyframes[5][0].frame, 120);
}

TEST_F(PasteSettingsTest, SoundAndTransformValuesAreClamped) {
    ClipSettings s;
    s.groups = kAll;
    s.groups[quor::kStabilization] = false;
    s.fadeInSec = 3;
    s.fadeOutSec = 1e300;
    s.gainDb = 30;
    s.pan = -2;
    s.scale = 0;
    s.desqueeze = -1;
    s.x = 1e9;
    addClip("c", 0, 50, "/m/c.mov");
    EXPECT_EQ(paste(s, kAll, {"c"}), "Transform, Color, FX, Sound pasted onto 1 picture and 1 sound");
    const ds::ClipPart& c = item("c").clip;
    EXPECT_EQ(c.fadeIn, 50);
    EXPECT_EQ(c.fadeOut, 50);
    EXPECT_EQ(c.gainDb, 24);
    EXPECT_EQ(c.pan, -1);
    EXPECT_EQ(c.transform.scale, 0.25);
    EXPECT_EQ(c.transform.x, 100);
    EXPECT_GT(c.desqueeze, 0);
}

TEST_F(PasteSettingsTest, OneStepSavedThenNothingChanges) {
    ds::Item& src = addClip("src", 0, 50, "/m/a.mov");
    src.name = "Src";
    src.clip.gainDb = -6;
    src.clip.transform.rotationDeg = 45;
    src.clip.fadeIn = 25;
    const ClipSettings s = copyOf("src");
    addClip("a", 100, 50, "/m/b.mov");
    sound("s", 100, 50);
    item("a").link = item("s").link = "L1";
    app->controls.keepPairs = true;
    select({"a"});
    EXPECT_EQ(paste(s, kAll, {"a"}), "Transform, Color, FX, Sound, Stabilization pasted onto 1 picture and 2 sounds");
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(lastLabel(), "Paste Settings");
    const ds::Sequence saved = savedAt(path);
    EXPECT_EQ(saved.findItem("a")->clip.transform.rotationDeg, 45);
    EXPECT_EQ(saved.findItem("s")->clip.gainDb, -6);
    EXPECT_EQ(saved.findItem("s")->clip.fadeIn, 25);

    EXPECT_EQ(paste(s, kAll, {"a"}), "nothing changes");
    EXPECT_EQ(app->status.text, "Paste Settings: the clips have these settings already");
    EXPECT_EQ(steps(), 1u);
}

TEST_F(PasteSettingsTest, StabilizationEntries) {
    ClipSettings on;
    on.groups[quor::kStabilization] = true;
    std::string error;
    ASSERT_TRUE(ds::Json::parse("{\"on\":true,\"smoothness\":0.4}", on.stabilization, error));
    addClip("a", 0, 50, "/m/same.mov");
    addClip("b", 60, 50, "/m/same.mov");
    addClip("w", 0, 50, "/m/tone.wav", 1).clip.picture = false;
    paste(on, kStabilizationOnly, {"a", "b", "w"});
    auto& entries = app->document.live.stabilization;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].source.path, "/m/same.mov");
    EXPECT_TRUE(entries[0].settings.equals(on.stabilization));

    ClipSettings off = on;
    off.stabilization = ds::Json();
    paste(off, kStabilizationOnly, {"a"});
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(steps(), 2u);
}

TEST_F(PasteSettingsTest, ScriptedPasteChoosesGroups) {
    ds::Item& src = addClip("src", 0, 50, "/m/a.mov");
    src.name = "Src";
    src.clip.gainDb = -6;
    src.clip.inputSpace = "none";
    src.clip.transform.rotationDeg = 30;
    copyOf("src");
    addClip("t", 100, 50, "/m/b.mov");
    select({});
    EXPECT_FALSE(app->menuPasteSettings());  // Paste Settings is off with nothing selected
    app->progress.errorFlag = false;
    select({"t"});
    EXPECT_TRUE(app->menuPasteSettings());  // no choices: the panel
    EXPECT_TRUE(app->controls.pasteSettingsOpen);
    app->closePasteSettings(false, "test");
    app->options.menuChoose = {"color, Sound", ""};
    EXPECT_TRUE(app->menuPasteSettings());
    EXPECT_FALSE(app->controls.pasteSettingsOpen);
    EXPECT_EQ(item("t").clip.gainDb, -6);
    EXPECT_EQ(item("t").clip.inputSpace, "none");
    EXPECT_EQ(item("t").clip.transform.rotationDeg, 0);
    EXPECT_FALSE(app->progress.errorFlag);

    app->options.menuChoose = {"Tint"};
    EXPECT_FALSE(app->menuPasteSettings());
    EXPECT_TRUE(app->progress.errorFlag);
}

TEST_F(PasteSettingsTest, CommandState) {
    addClip("a", 0, 50, "/m/a.mov");
    select({});
    EXPECT_FALSE(app->commandEnabled("key:alt+cmd+c"));
    select({"a"});
    EXPECT_TRUE(app->commandEnabled("key:alt+cmd+c"));
    app->copySettings("test");
    EXPECT_TRUE(app->commandEnabled("key:alt+cmd+v"));
    // The keys reach the commands.
    ds::Item& b = addClip("b", 100, 50, "/m/b.mov");
    b.clip.gainDb = 3;
    select({"b"});
    EXPECT_EQ(app->command("key:alt+cmd+v", "test"), "the Paste Settings panel");
    EXPECT_TRUE(app->controls.pasteSettingsOpen);
    EXPECT_EQ(app->command("key:delete", "test"), "the Paste Settings panel is open (Return: Paste, Esc: Cancel)");
    EXPECT_TRUE(app->document.live.findItem("b"));
    EXPECT_EQ(app->command("key:escape", "test"), "Paste Settings cancelled");
    EXPECT_FALSE(app->controls.pasteSettingsOpen);
}

}  // namespace
