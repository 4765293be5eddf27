// Edits of several clips as one undo step, and a clip's media file and length.
#include <filesystem>
#include <fstream>

#include "dravkit/ui/ui.h"

#include "tests/quor/inspector/fixture.h"

namespace inspectortest {
namespace {

namespace fs = std::filesystem;

auto setOpacity(double v) {
    return [v](ds::Item& item) {
        if (item.clip.opacity == v) return false;
        item.clip.opacity = v;
        return true;
    };
}

TEST_F(AppTest, EditClipsMakesOneLabelledStepOnlyWhenAClipChanges) {
    addClip("i1", 0, 10);
    addClip("i2", 10, 10);
    struct Case {
        std::vector<std::string> ids;
        double opacity;
        const char* label;  // null: no step
    } cases[] = {
        {{}, 0.5, nullptr},
        {{"i8", "i9"}, 0.5, nullptr},
        {{"i1", "i9", "i2"}, 0.5, "Change Opacity (3 clips)"},  // an id of no item still counts
        {{"i1", "i2"}, 0.5, nullptr},                             // nothing changes
        {{"i2"}, 0.25, "Change Opacity"},
    };
    for (const Case& c : cases) {
        const std::size_t before = steps();
        const std::uint64_t changes = app->document.changeCounter;
        app->editClips(c.ids, "Change Opacity", setOpacity(c.opacity), false);
        EXPECT_EQ(steps(), before + (c.label ? 1 : 0)) << c.opacity;
        EXPECT_EQ(app->document.changeCounter != changes, c.label != nullptr);
        if (c.label) {
            EXPECT_EQ(lastLabel(), c.label);
        }
    }
    EXPECT_EQ(item("i1").clip.opacity, 0.5);
    EXPECT_EQ(item("i2").clip.opacity, 0.25);

    // An edit that changes nothing leaves the redo list as it was.
    ASSERT_TRUE(app->undo("test"));
    app->editClips({"i1", "i2"}, "Change Opacity", setOpacity(0.5), false);
    EXPECT_EQ(app->document.redoSteps.size(), 1u);
}

TEST_F(AppTest, ADragJoinsItsFirstStepAndTheNextPressMakesANewOne) {
    addClip("i1", 0, 10);
    dravkit::ui::Ui ui;
    app->ui = &ui;
    auto change = [&](const std::string& control, double v) {
        app->beginInspectorPage();
        app->editClips({"i1"}, "Change Opacity", setOpacity(v), app->sameControl(control));
    };
    const std::size_t before = steps();
    change("clip.tf.opacity", 0.9);  // the press: nothing was held before
    ui.activeId = 7;
    change("clip.tf.opacity", 0.8);
    change("clip.tf.opacity", 0.7);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(item("i1").clip.opacity, 0.7);
    ui.activeId = 0;  // released
    change("clip.tf.opacity", 0.6);
    EXPECT_EQ(steps(), before + 2);
    // Undo takes the whole first drag back in one.
    ASSERT_TRUE(app->undo("test"));
    ASSERT_TRUE(app->undo("test"));
    EXPECT_EQ(item("i1").clip.opacity, 1.0);
    app->ui = nullptr;
}

TEST_F(AppTest, MediaPathFindsMovedMediaThroughTheRelativePath) {
    const fs::path root = fs::temp_directory_path() / ("inspector_media_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "A" / "media");
    std::ofstream(root / "A" / "media" / "x.mov") << "x";
    std::ofstream(root / "A" / "other.mov") << "y";
    ds::Item& clip = addClip("i1", 0, 10, (root / "A" / "media" / "x.mov").string());
    clip.clip.source.relative = "media/x.mov";
    app->document.filePath = (root / "A" / "p.cquor").string();
    EXPECT_EQ(app->itemMediaPath(item("i1")), (root / "A" / "media" / "x.mov").string());

    fs::rename(root / "A", root / "B");
    app->document.filePath = (root / "B" / "p.cquor").string();
    EXPECT_EQ(app->itemMediaPath(item("i1")), (root / "B" / "media" / "x.mov").string());
    // An unsaved document made from another project resolves from that file's folder.
    app->document.filePath.clear();
    app->document.sourcePath = (root / "B" / "sub" / ".." / "from.cquor").string();
    EXPECT_EQ(app->itemMediaPath(item("i1")), (root / "B" / "media" / "x.mov").string());
    // Missing everywhere: the stored path as it is.
    item("i1").clip.source.relative = "media/gone.mov";
    EXPECT_EQ(app->itemMediaPath(item("i1")), (root / "A" / "media" / "x.mov").string());
    // A stored path that exists wins over the relative one.
    item("i1").clip.source = {(root / "B" / "media" / "x.mov").string(), "../A/other.mov"};
    EXPECT_EQ(app->itemMediaPath(item("i1")), (root / "B" / "media" / "x.mov").string());
    fs::remove_all(root);
}

TEST_F(AppTest, MediaFramesInTheOpenTimelinesRate) {
    ds::Sequence nested;
    nested.rate = {25, 1};
    nested.tracks.resize(1);
    nested.tracks[0].items.resize(1);
    nested.tracks[0].items[0].duration = 250;
    app->document.timelines.push_back({"tl9", nested});
    nested.rate = {0, 1};
    app->document.timelines.push_back({"tl8", nested});
    app->services.mediaDuration = [](const std::string& path, double& seconds) {
        if (path == "song.wav") return seconds = 2.5, true;
        if (path == "half.mov") return seconds = 0.0625, true;  // 2.5 frames at 40 fps
        if (path == "zero.mov") return seconds = 0, true;
        if (path == "huge.mov") return seconds = 1e300, true;
        return false;
    };
    addClip("n", 0, 10).clip.timeline = "tl9";
    addClip("gone", 0, 10).clip.timeline = "tl7";
    addClip("stopped", 0, 10).clip.timeline = "tl8";
    addClip("s", 0, 10, "song.wav");
    addClip("h", 0, 10, "half.mov");
    addClip("z", 0, 10, "zero.mov");
    addClip("u", 0, 10, "unknown.mov");
    addClip("big", 0, 10, "huge.mov");
    struct Case {
        const char* id;
        ds::Rate rate;
        std::int64_t frames;
    } cases[] = {{"n", {50, 1}, 500}, {"gone", {50, 1}, -1}, {"stopped", {50, 1}, -1}, {"s", {24, 1}, 60},
                 {"s", {24, 0}, 62},  // 25 fps when the rate has no denominator: 62.5 to even
                 {"h", {40, 1}, 2},   {"z", {25, 1}, -1}, {"u", {25, 1}, -1},
                 {"big", {25, 1}, -1}};  // past what a frame count holds
    for (const Case& c : cases) {
        app->document.live.rate = c.rate;
        EXPECT_EQ(app->itemMediaFrames(item(c.id)), c.frames) << c.id << " at " << c.rate.num << "/" << c.rate.den;
    }
}

}  // namespace
}  // namespace inspectortest
