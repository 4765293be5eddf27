#include "cq/app/corner_menu.h"

#include "cq/app/context_menu.h"
#include "tests/cq/app/tool_window_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace cq::app;
using cq::app::testing::linesSince;

dravkit::ui::MenuItem menuItem(const std::string& label, int id, bool enabled = true) {
    dravkit::ui::MenuItem item;
    item.label = label;
    item.id = id;
    item.enabled = enabled;
    item.command = "preset.apply";
    return item;
}

class CornerMenu : public cq::app::testing::ToolWindows {
protected:
    void SetUp() override {
        ToolWindows::SetUp();
        test.owners.effectPalettes.cornerMenu = [this](const std::string& name) {
            dravkit::ui::Menu menu;
            if (name != "a") return menu;  // gone or not shown
            menu.title = "Blur";
            menu.items.push_back(menuItem("Save Preset\u2026", 4));
            menu.items.push_back(menuItem("Salt & Pepper", 0));  // an id of 0 chooses nothing
            dravkit::ui::MenuItem presets = menuItem("Presets", 0, false);
            presets.submenu.push_back(menuItem("Rock & Roll", 7));
            presets.submenu.back().shortcut = "Ctrl+1";
            presets.submenu.back().checked = true;
            menu.items.push_back(presets);
            return menu;
        };
        test.palette("a");
        test.palette("b");
        syncToolWindows(*doc);
    }
};

TEST_F(CornerMenu, ItsEntriesKeepTheirFlagsAndTheChoiceReachesTheApp) {
    platform().nextChoice = 7;
    auto since = dravkit::logCount();
    showCornerMenu(*palette("a"));
    const HeadlessFrame& f = *HeadlessToolWindows::frameOf(*palette("a"));
    ASSERT_EQ(f.popup.size(), 3u);
    EXPECT_EQ(f.popup[1].label, "Salt & Pepper");  // the ampersand stays as it is
    EXPECT_TRUE(f.popup[1].enabled);
    EXPECT_FALSE(contextItemChoosable(f.popup[1]));
    EXPECT_FALSE(f.popup[2].enabled);
    ASSERT_EQ(f.popup[2].items.size(), 1u);
    EXPECT_EQ(f.popup[2].items[0].keyText, "Ctrl+1");
    EXPECT_TRUE(f.popup[2].items[0].checked);
    EXPECT_EQ(f.popup[2].items[0].id, 7);
    EXPECT_EQ(linesSince(since, "effect-palette"),
              std::vector<std::string>{"a: its corner menu (the \u2261\u25BE), an item chosen"});
    EXPECT_EQ(log.events.back(), "chosen 7");

    platform().nextChoice = 0;
    log.events.clear();
    since = dravkit::logCount();
    showCornerMenu(*palette("a"));
    EXPECT_EQ(linesSince(since, "effect-palette"),
              std::vector<std::string>{"a: its corner menu (the \u2261\u25BE), closed"});
    EXPECT_TRUE(log.events.empty());

    // A palette without a menu shows nothing and logs nothing.
    since = dravkit::logCount();
    showCornerMenu(*palette("b"));
    EXPECT_TRUE(HeadlessToolWindows::frameOf(*palette("b"))->popup.empty());
    EXPECT_EQ(dravkit::logCount(), since);
}

TEST_F(CornerMenu, ItOpensEightPointsInAndTwentySixDownAtAnyScale) {
    struct Case {
        int width;
        float scale;
        int x, y;
    };
    for (const Case& c : {Case{408, 1.0f, 400, 26}, Case{816, 2.0f, 800, 52}, Case{510, 1.25f, 500, 33},
                          Case{612, 1.5f, 600, 39}}) {
        const PopupAnchor a = cornerMenuAnchor(c.width, c.scale);
        EXPECT_EQ(a.x, c.x) << c.scale;
        EXPECT_EQ(a.y, c.y) << c.scale;
        EXPECT_TRUE(a.rightAligned);
    }
    showCornerMenu(*palette("a"));
    const HeadlessFrame& f = *HeadlessToolWindows::frameOf(*palette("a"));
    EXPECT_EQ(f.popupAt.x, frame(palette("a")).width - 8);
    EXPECT_EQ(f.popupAt.y, 26);
}

}  // namespace
