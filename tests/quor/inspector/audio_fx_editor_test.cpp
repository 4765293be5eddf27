// The AUDIO EFFECTS section drawn headless, and its add menu with the
// Recent list, the row replacement and the palette of an added effect.
#include "dravkit/ui/menu.h"
#include "quor/anim/audio_fx.h"
#include "tests/quor/inspector/panel_fixture.h"

namespace inspectortest {
namespace {

using quor::AudioFxTarget;

struct AudioFxEditor : PanelTest {
    AudioFxTarget master;
    std::vector<dravkit::ui::Menu> shown;
    void SetUp() override {
        PanelTest::SetUp();
        quor::audioFxRecent().clear();
        master = quor::audioFxTargetFor(*app, AudioFxTarget::master, "");
        app->openPopupMenu = [this](const dravkit::ui::Menu& menu, float, float) { shown.push_back(menu); };
    }
    void TearDown() override {
        quor::audioFxRecent().clear();
        PanelTest::TearDown();
    }
    ds::Json& chain() { return app->document.live.master.audioEffects; }
    float draw(const AudioFxTarget& target) {
        float height = -1;
        h.frame([&] { height = app->drawAudioFxEditor(10, 100, 300, target); });
        return height;
    }
    // The menu item's id whose label is `label` (after any indent).
    int idOf(const dravkit::ui::Menu& menu, const std::string& label) {
        for (const auto& item : menu.items)
            if (item.label == label || item.label == "    " + label) return item.id;
        return 0;
    }
    void add(const std::string& name) {
        // Through the window's menu dispatcher, as a chosen popup item.
        const dravkit::ui::Menu menu = app->buildAudioFxMenu(master);
        app->menuItemChosen(idOf(menu, name));
        EXPECT_EQ(lastLabel(), "Add " + name);
    }
    std::vector<std::string> recentLabels(const dravkit::ui::Menu& menu) {
        std::vector<std::string> labels;
        for (const auto& item : menu.items)
            if (item.label.rfind("    ", 0) == 0) labels.push_back(item.label);
        return labels;
    }
};

ds::Json entry(const std::string& key, const std::string& value, const std::string& id) {
    ds::Json e = ds::Json::makeObject();
    e.set(key, ds::Json::makeString(value));
    e.set("id", ds::Json::makeString(id));
    return e;
}

TEST_F(AudioFxEditor, HeightFollowsEntriesAndNotes) {
    struct Case {
        std::vector<ds::Json> entries;
        float height;
    };
    const std::vector<Case> cases = {
        {{}, 64},
        {{entry("fx", "limiter", "a1")}, 64 + 26},
        {{entry("fx", "limiter", "a1"), entry("fx", "gate", "a2")}, 64 + 52},
        {{entry("fx", "wobble", "a1")}, 64 + 26 + 18},
        {{entry("au", "aufx/dcmp/appl", "a1"), entry("fx", "gain", "a2")}, 64 + 52 + 18},
    };
    for (const Case& c : cases) {
        chain() = ds::Json::makeArray();
        for (const ds::Json& e : c.entries) chain().push(e);
        EXPECT_FLOAT_EQ(draw(master), c.height) << chain().compact();
    }
    // An owner that is gone draws nothing.
    EXPECT_EQ(draw(AudioFxTarget{AudioFxTarget::group, "gone", "gone"}), 0);
}

TEST_F(AudioFxEditor, DrawnAtItsGeometryWithNotes) {
    chain() = ds::Json::makeArray();
    chain().push(entry("fx", "limiter", "a1"));
    chain().push(entry("fx", "wobble", "a2"));
    chain().push(entry("au", "aufx/dcmp/appl", "a3"));
    draw(master);
    EXPECT_EQ(rect("afx.master.title").y, 100);
    const Rect a1 = rect("afx.master.a1"), a2 = rect("afx.master.a2"), a3 = rect("afx.master.a3");
    EXPECT_EQ(a1.x, 16);
    EXPECT_EQ(a1.w, 288);
    EXPECT_EQ(a1.y, 130);
    EXPECT_EQ(a2.y, 130 + 26);
    EXPECT_EQ(a3.y, 130 + 26 + 26 + 18);
    EXPECT_EQ(rect("afx.master.add").y, a3.y + 24 + 18 + 2 + 2);
    // The red of a unit that did not load and the dim grey of the unknown entry.
    bool red = false, grey = false;
    for (const uitest::Drawn& d : h.rec.drawn) {
        if (d.kind != 't') continue;
        red = red || uitest::sameColor(d.color, nvgRGB(255, 96, 96));
        grey = grey || uitest::sameColor(d.color, nvgRGB(92, 97, 106));
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(grey);

    // The unknown entry stays as it is when another is added.
    const std::string unknown = chain().elements[1].compact();
    add("Gate");
    ASSERT_EQ(chain().elements.size(), 4u);
    EXPECT_EQ(chain().elements[1].compact(), unknown);
}

TEST_F(AudioFxEditor, RecentListsTheLastThreeAboveTheCatalogue) {
    for (const char* name : {"Compressor", "Parametric EQ", "Compressor", "Gate", "Limiter"}) add(name);
    EXPECT_EQ(quor::audioFxRecent(), "limiter\ngate\ncompressor");
    const dravkit::ui::Menu menu = app->buildAudioFxMenu(master);
    EXPECT_EQ(menu.title, "add audio effect (the master)");
    ASSERT_GE(menu.items.size(), 5u);
    EXPECT_EQ(menu.items[0].label, "Recent");
    EXPECT_FALSE(menu.items[0].enabled);
    EXPECT_EQ(recentLabels(menu), (std::vector<std::string>{"    Limiter", "    Gate", "    Compressor"}));
    EXPECT_TRUE(menu.items[4].separator);
    EXPECT_EQ(menu.items[5].label, dravkit::audiofx::effects().front().name);
    EXPECT_EQ(menu.items.back().label, "Audio Units");
    EXPECT_FALSE(menu.items.back().enabled);

    // Ids run from 3500 over the choices; outside them nothing is done.
    const int n = int(app->audioFxMenu.choices.size());
    EXPECT_EQ(n, 3 + int(dravkit::audiofx::effects().size()));
    const std::size_t before = steps();
    EXPECT_FALSE(app->audioFxMenuChosen(3499));
    EXPECT_FALSE(app->audioFxMenuChosen(3500 + n));
    EXPECT_EQ(steps(), before);

    // Each add opens the added effect's palette and tells where it went.
    EXPECT_EQ(app->audioFxMenu.lastPalette.entryId, "a5");
    EXPECT_EQ(app->audioFxMenu.lastPalette.title, "Limiter");
    EXPECT_EQ(app->status.text, "Limiter added to the master's sound");
    EXPECT_EQ(lastLabel(), "Add Limiter");
}

TEST_F(AudioFxEditor, ARowsReplacementLeavesRecentAlone) {
    add("Gate");
    add("Limiter");
    const std::string recent = quor::audioFxRecent();
    const dravkit::ui::Menu menu = app->buildAudioFxMenu(master);
    app->audioFxMenu.replace = true;
    app->audioFxMenu.replaced = {master, "a1", 0, "Gate"};
    ASSERT_TRUE(app->audioFxMenuChosen(idOf(menu, "Reverb")));
    EXPECT_FALSE(app->audioFxMenu.replace);
    EXPECT_EQ(quor::audioFxRecent(), recent);
    ASSERT_EQ(chain().elements.size(), 2u);
    EXPECT_EQ(quor::audioFxTitle(chain().elements[0]), "Reverb");
    EXPECT_EQ(quor::audioFxTitle(chain().elements[1]), "Limiter");
    // A row that is gone is refused in the status line.
    app->audioFxMenu.replace = true;
    app->audioFxMenu.replaced = {master, "a9", 3, "Echo"};
    EXPECT_TRUE(app->audioFxMenuChosen(idOf(menu, "Gate")));
    EXPECT_EQ(app->status.text, "Echo is no longer on the master");
    EXPECT_EQ(chain().elements.size(), 2u);
}

TEST_F(AudioFxEditor, TheSlotOpensTheAddMenu) {
    app->audioFxMenu.replace = true;
    draw(master);
    const Rect slot = rect("afx.master.add");
    h.press(slot.x + 5, slot.y + 5);
    draw(master);
    h.release();
    draw(master);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "add audio effect (the master)");
    EXPECT_FALSE(app->audioFxMenu.replace);
}

}  // namespace
}  // namespace inspectortest
