// The Paste Settings panel drawn headless, its rows, buttons and keys
// driven through the toolkit.
#include <gtest/gtest.h>

#include "dravkit/ui/theme.h"
#include "quor/edit/clipboard.h"
#include "tests/quor/inspector/panel_fixture.h"

namespace {

using inspectortest::PanelTest;
using dravkit::ui::Rect;
namespace ds = dravkit::sequence;

struct PastePanelTest : PanelTest {
    Rect window{0, 0, 800, 600};

    void SetUp() override {
        PanelTest::SetUp();
        app->automation = true;
        quor::writeClipSettingsText("", true);
        quor::setPasteSettingsTicks({true, true, true, true, true}, true);
        app->editServices.mediaKind = [](const std::string& p) {
            return p.ends_with(".mov") ? quor::MediaKind::video : quor::MediaKind::audio;
        };
        ds::Item& src = addClip("src", 0, 50, "/m/src.mov");
        src.name = "Src";
        src.clip.gainDb = -6;
        src.clip.transform.rotationDeg = 30;
        addClip("t", 100, 50, "/m/t.mov");
    }
    void draw() { h.frame([&] { app->drawPasteSettings(window); }); }
    void click(const std::string& name) {
        const Rect r = rect(name);
        h.press(r.x + r.w / 2, r.y + r.h / 2);
        draw();
        h.release();
        draw();
    }
    void copyFrom(const std::string& id) {
        app->timeline.selection = {id};
        app->copySettings("test");
    }
    void openOn(const std::string& id) {
        app->timeline.selection = {id};
        ASSERT_EQ(app->openPasteSettings("test"), "the Paste Settings panel");
        draw();
    }
    std::string key(const char* chord) { return app->command(std::string("key:") + chord, "test"); }
};

TEST_F(PastePanelTest, WidthFollowsTheWindow) {
    copyFrom("src");
    openOn("t");
    const struct {
        float window, panel;
    } cases[] = {{200, 240}, {1000, 400}, {300, 276}};
    for (const auto& c : cases) {
        window = Rect{0, 0, c.window, 600};
        draw();
        const Rect row = rect("paste.sound");
        EXPECT_EQ(row.w, c.panel - 20) << c.window;
        EXPECT_EQ(rect("paste.paste").x - (row.x - 10), c.panel - 104) << c.window;
    }
}

TEST_F(PastePanelTest, RowsNotCopiedCannotBeTicked) {
    ds::Item& s = addClip("s", 200, 50, "/m/tone.wav", 1);
    s.clip.picture = false;
    copyFrom("s");
    openOn("t");
    EXPECT_EQ(app->pastePanel.settings.groups, (std::array<bool, 5>{false, false, false, true, false}));
    click("paste.transform");
    EXPECT_TRUE(app->pastePanel.ticks[0]);  // untouched: the row is disabled
    click("paste.sound");
    EXPECT_FALSE(app->pastePanel.ticks[3]);
    EXPECT_EQ(key("return"), "no group ticked");
    EXPECT_EQ(app->status.text, "Paste Settings: tick a group first");
    EXPECT_TRUE(app->controls.pasteSettingsOpen);
    EXPECT_EQ(steps(), 0u);
}

TEST_F(PastePanelTest, NoSelectionKeepsThePanelOpen) {
    copyFrom("src");
    openOn("t");
    app->timeline.selection.clear();
    draw();
    const NVGcolor warning = dravkit::ui::theme()[24];
    bool warned = false;
    for (const auto& d : h.rec.drawn) warned = warned || (d.kind == 't' && uitest::sameColor(d.color, warning));
    EXPECT_TRUE(warned);
    click("paste.paste");  // disabled
    EXPECT_TRUE(app->controls.pasteSettingsOpen);
    EXPECT_EQ(key("return"), "no clip selected");
    EXPECT_EQ(app->status.text, "Paste Settings: no clip selected");
    EXPECT_TRUE(app->controls.pasteSettingsOpen);
    EXPECT_EQ(steps(), 0u);
}

TEST_F(PastePanelTest, TicksRememberedOnlyAfterAPaste) {
    copyFrom("src");
    openOn("t");
    click("paste.transform");
    click("paste.cancel");
    EXPECT_FALSE(app->controls.pasteSettingsOpen);
    EXPECT_EQ(quor::pasteSettingsTicks(true), (quor::PasteTicks{true, true, true, true, true}));

    openOn("t");
    EXPECT_TRUE(app->pastePanel.ticks[0]);
    click("paste.transform");
    click("paste.paste");
    EXPECT_FALSE(app->controls.pasteSettingsOpen);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(lastLabel(), "Paste Settings");
    EXPECT_EQ(item("t").clip.gainDb, -6);
    EXPECT_EQ(item("t").clip.transform.rotationDeg, 0);  // Transform was unticked
    EXPECT_EQ(quor::pasteSettingsTicks(true), (quor::PasteTicks{false, true, true, true, true}));

    openOn("t");
    EXPECT_FALSE(app->pastePanel.ticks[0]);
    EXPECT_EQ(key("escape"), "Paste Settings cancelled");
}

}  // namespace
