// The top bar's controls, commands, hints, tooltip and descriptions.

#include "dravkit/log.h"
#include "tests/quor/timeline/top_bar_fixture.h"

namespace {

using topbartest::Bar;

TEST_F(Bar, GroupsSitAtTheirPlacesWhereverTheBarIs) {
    for (const float x : {0.f, 40.f}) {
        rect = {x, 10, 900, 34};
        draw();
        // Export's label measures 0 here: its button is 28 pt wide.
        const struct {
            const char* name;
            float left, right;
        } spans[] = {
            {"library", 10, 40},
            {"browser.effects", 53, 83},
            {"browser.cadrell", 149, 179},
            {"view.videowindow", 900 - 10 - 141, 900 - 10 - 111},
            {"settings", 900 - 10 - 66, 900 - 10 - 36},
            {"export.movie", 900 - 10 - 28, 900 - 10},
        };
        for (const auto& s : spans) {
            const quor::TopBarControl* c = control(s.name);
            ASSERT_TRUE(c) << s.name;
            EXPECT_EQ(c->rect.x, x + s.left) << s.name << " at " << x;
            EXPECT_EQ(c->rect.right(), x + s.right) << s.name << " at " << x;
        }
        EXPECT_EQ(control("library")->rect.y, 14);  // round(cy - 13), cy = 27
        EXPECT_EQ(bar.exportRect.y, 16);
    }
    std::vector<std::string> names;
    for (const auto& c : bar.topBarControls) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"library", "browser.effects", "browser.transitions", "browser.titles",
                                               "browser.cadrell", "view.videowindow", "view.inspector", "settings",
                                               "export.movie"}));
}

TEST_F(Bar, ChipOnlyForATimelineOpenedFromItsParent) {
    draw();
    EXPECT_FALSE(control("timeline.parent"));
    float x = 0, y = 0;
    std::string error;
    EXPECT_FALSE(bar.pointTarget("topbar:timeline.parent", x, y, error));
    EXPECT_EQ(error, "no top bar control timeline.parent");
    ASSERT_TRUE(bar.pointTarget("topbar:settings", x, y, error));
    EXPECT_EQ(x, 1200 - 10 - 51);
    EXPECT_EQ(y, 17);

    frame.chip = true;
    frame.parentName = "Main";
    draw();
    ASSERT_TRUE(control("timeline.parent"));
    EXPECT_EQ(bar.topBarControls.back().name, "timeline.parent");
    EXPECT_EQ(control("timeline.parent")->hint.title, "Back to Main");
    click("timeline.parent");
    EXPECT_EQ(bar.pendingTopBarCommand, "timeline.parent");
    EXPECT_EQ(bar.pendingTopBarLabel, "the parent's chip");
}

TEST_F(Bar, ButtonClicksWaitForTheNextFrameAndExportRunsAtOnce) {
    click("library");
    EXPECT_EQ(bar.pendingTopBarCommand, "library");
    EXPECT_EQ(bar.pendingTopBarLabel, "Library");
    EXPECT_TRUE(exported.empty());

    std::vector<std::string> lines;
    dravkit::setLogListener([&](const char* tag, const std::string& text, bool) {
        if (std::string(tag) == "topbar") lines.push_back(text);
    });
    click("export.movie");
    dravkit::setLogListener(nullptr);
    EXPECT_EQ(exported.size(), 1u);
    EXPECT_EQ(lines, (std::vector<std::string>{"Export: the Export Movie sheet"}));
}

TEST_F(Bar, ExportIsOffWithItsReasonAsHint) {
    struct Case {
        bool exporting;
        bool empty;
        const char* hint;
    } cases[] = {
        {false, false, ""},
        {true, false, "a movie is being exported already"},
        {false, true, "the sequence has no frame"},
    };
    for (const Case& c : cases) {
        exported.clear();
        frame.exporting = c.exporting;
        seq.tracks.at(0).items.at(0).duration = c.empty ? 0 : 250;
        click("export.movie");
        EXPECT_EQ(exported.size(), std::string(c.hint).empty() ? 1u : 0u) << c.hint;
        EXPECT_EQ(control("export.movie")->hint.hint, c.hint);
        EXPECT_EQ(bar.topBarStatus, std::string("Export Movie  ⇧⌘M") + (*c.hint ? " — " : "") + c.hint);
        const std::string tips = bar.describeTooltips();
        EXPECT_EQ(tips.substr(tips.find("; their hints' more: ")),
                  std::string("; their hints' more: ") + (*c.hint ? std::string("export.movie \"") + c.hint + "\"" : "none"));
    }
}

TEST_F(Bar, DescriptionsNameTheControlsAndTheLitOnes) {
    EXPECT_EQ(bar.describe(false), "at the window's top, no title bar over it: ; the name \"\" x 0-0; the format left out (no room)");
    EXPECT_EQ(bar.describeTooltips(), "; their hints' more: none");
    on = {"view.inspector"};
    frame.edited = true;
    draw();
    const std::string text = bar.describe(true);
    EXPECT_NE(text.find("library x 10-40, browser.effects"), std::string::npos) << text;
    EXPECT_NE(text.find("view.inspector x 1081-1111 (lit), settings"), std::string::npos) << text;
    EXPECT_NE(text.find("export.movie x 1162-1190; the name \"Holiday\" Edited x "), std::string::npos) << text;
    EXPECT_NE(text.find("; the format shown"), std::string::npos) << text;
    EXPECT_EQ(bar.describeTooltips().rfind("library \"Library  ⌘P\", browser.effects \"Effects\", browser.", 0), 0u);
    EXPECT_NE(bar.describeTooltips().find("view.inspector \"Inspector  ⌥⌘I\""), std::string::npos);
}

TEST_F(Bar, CommandLinesTakeTheirFourForms) {
    struct Case {
        const char* name;
        const char* label;
        bool before, after;
        const char* line;
    } cases[] = {
        {"library", "Library", true, false, "Library: shown -> hidden (the library hidden)"},
        {"view.videowindow", "Video Window", false, true, "Video Window: closed, the library hidden"},
        {"timeline.parent", "the parent's chip", false, false, "the parent's chip: the library hidden"},
        {"settings", "Settings", false, false, "the library hidden"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quor::topBarCommandLine(c.name, c.label, c.before, c.after, "the library hidden"), c.line);
}

TEST_F(Bar, TooltipWaitsStaysInsideAndHidesWhileHeldOrUnderAPopup) {
    pointAt("settings");
    draw();
    EXPECT_EQ(bar.topBarTooltip, "Settings  ⌘,");
    EXPECT_FALSE(bar.tooltipShown(ui, false));
    clock += 0.6;
    draw();
    EXPECT_TRUE(bar.tooltipShown(ui, false));
    EXPECT_FALSE(bar.tooltipShown(ui, true));
    // A window only as wide as the button's middle keeps the box inside.
    const dravkit::ui::Rect box = bar.tooltipBox(ui, input.pointerX);
    EXPECT_EQ(box.right(), input.pointerX - 4);
    EXPECT_EQ(box.y, control("settings")->rect.bottom() + 4);
    EXPECT_EQ(bar.tooltipBox(ui, 0).x, 4);

    // A held press shows no tooltip, and the held button keeps its hint
    // while the pointer leaves it.
    press();
    draw();
    input.pointerX = 600;
    draw();
    EXPECT_FALSE(bar.tooltipShown(ui, false));
    EXPECT_EQ(bar.topBarTooltip, "Settings  ⌘,");
    release();
    draw();
    EXPECT_TRUE(bar.pendingTopBarCommand.empty());
    draw();
    EXPECT_EQ(bar.topBarTooltip, "");
}

}  // namespace
