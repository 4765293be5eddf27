#include "cq/app/layer_menu.h"

#include "tests/cq/app/tool_window_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace cq::app;
using cq::app::testing::linesSince;

class LayerMenu : public cq::app::testing::ToolWindows {
protected:
    void SetUp() override {
        ToolWindows::SetUp();
        auto& editors = test.owners.motionEditors;
        editors.list = [] {
            return std::vector<quor::MotionEditors::Listed>{{"e1", "Motion Editor \u2013 One", ""},
                                                            {"e2", "Motion Editor \u2013 Two", ""}};
        };
        // One list for what the editors and the app hear, so the order shows.
        editors.setActive = [this](const std::string& name, bool on) {
            log.events.push_back(name + (on ? " active" : " not active"));
        };
        editors.layerCommandEnabled = [this](const std::string& command) {
            return selected || (command != "motion.layer.delete" && command != "motion.layer.precomp");
        };
        syncToolWindows(*doc);
        ASSERT_NE(editor("e2"), nullptr);
        log.events.clear();
    }
    ToolWindow* editor(const std::string& name) { return findToolWindow(doc, ToolWindowKind::MotionEditor, name); }
    bool selected = false;
};

TEST_F(LayerMenu, AnItemChosenInTheSecondEditorActsThere) {
    ASSERT_TRUE(chooseLayerItem(*editor("e2"), 31240));
    EXPECT_EQ(log.events, (std::vector<std::string>{"e1 not active", "e2 active", "command motion.layer.delete"}));
    struct Case {
        int id;
        const char* command;  // null: left to the system
    };
    for (const Case& c : {Case{31233, "motion.layer.text"}, Case{31243, "motion.layer.trackerstabilize"},
                          Case{31232, nullptr} /* the Layer row itself */, Case{31239, nullptr} /* a separator */,
                          Case{31231, nullptr}, Case{31244, nullptr}, Case{0xF060, nullptr}}) {
        log.events.clear();
        EXPECT_EQ(chooseLayerItem(*editor("e1"), c.id), c.command != nullptr) << c.id;
        if (c.command) EXPECT_EQ(log.events.back(), std::string("command ") + c.command) << c.id;
        else EXPECT_TRUE(log.events.empty()) << c.id;
    }
}

TEST_F(LayerMenu, OpeningTakesEachItemsStateAndLogsTheGreyOnes) {
    auto since = dravkit::logCount();
    auto items = layerMenuOpened(*editor("e1"));
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[0].id, 31233);
    EXPECT_EQ(items[0].label, "New Text Layer");
    EXPECT_EQ(items[5].command, "motion.layer.precomp");
    EXPECT_FALSE(items[5].enabled);
    EXPECT_EQ(items[6].id, 31240);
    EXPECT_FALSE(items[6].enabled);
    EXPECT_EQ(items[7].label, "Track Object\tCtrl+Alt+Shift+T");
    EXPECT_EQ(log.events.back(), "e1 active");
    EXPECT_EQ(linesSince(since, "motion-editor"),
              std::vector<std::string>{"e1: its Layer menu opened, 7 of 9 item(s) on (the editor the key window); "
                                       "grey: motion.layer.precomp, motion.layer.delete"});

    selected = true;
    since = dravkit::logCount();
    items = layerMenuOpened(*editor("e2"));
    for (const auto& item : items) EXPECT_TRUE(item.enabled) << item.command;
    EXPECT_EQ(linesSince(since, "motion-editor"),
              std::vector<std::string>{"e2: its Layer menu opened, 9 of 9 item(s) on (the editor the key window)"});
}

}  // namespace
