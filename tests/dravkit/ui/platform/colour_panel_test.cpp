// The colour panel relay: one request at a time, reports kept until the
// panel polls, and nothing from a picker that moved on.
#include <gtest/gtest.h>

#include "dravkit/log.h"
#include "dravkit/ui/platform/colour_panel.h"

namespace {

using namespace dravkit::ui::platform;

struct Picker {
    std::vector<std::string> calls;
    Picker() {
        setColourPanelHooks({[this](const std::string& key, double r, double g, double b) {
                                 calls.push_back("open " + key + " " + std::to_string(int(r * 255)) + " " +
                                                 std::to_string(int(g * 255)) + " " + std::to_string(int(b * 255)));
                             },
                             [this](const std::string& key) { calls.push_back("close " + key); }});
    }
    ~Picker() {
        closeColourPanel("");
        setColourPanelHooks({});
    }
};

struct Poll {
    bool got;
    double r, g, b;
    bool finished;
};

Poll poll(const std::string& key) {
    Poll p{false, -1, -1, -1, false};
    p.got = pollColourPanel(key, p.r, p.g, p.b, p.finished);
    return p;
}

TEST(ColourPanel, PollsGiveTheLatestColourOnce) {
    Picker picker;
    openColourPanel("K", 1, 0, 0.2);
    EXPECT_EQ(picker.calls, std::vector<std::string>{"open K 255 0 51"});
    EXPECT_EQ(colourPanelKey(), "K");
    EXPECT_FALSE(poll("K").got);

    colourPanelChanged("K", 0.1, 0.2, 0.3);
    colourPanelChanged("K", 0.4, 0.5, 0.6);
    colourPanelFinished("K");
    const Poll p = poll("K");
    EXPECT_TRUE(p.got);
    EXPECT_DOUBLE_EQ(p.r, 0.4);
    EXPECT_DOUBLE_EQ(p.b, 0.6);
    EXPECT_TRUE(p.finished);
    const Poll again = poll("K");
    EXPECT_FALSE(again.got);
    EXPECT_FALSE(again.finished);
    EXPECT_FALSE(poll("").got);
}

TEST(ColourPanel, ClosingThePicker) {
    Picker picker;
    // With a colour waiting, the next poll delivers it and ends the request.
    openColourPanel("K", 0, 0, 0);
    colourPanelChanged("K", 0.5, 0.5, 0.5);
    colourPanelClosed("K");
    colourPanelChanged("K", 0.9, 0.9, 0.9);  // after closing: ignored
    EXPECT_EQ(colourPanelKey(), "K");
    const Poll p = poll("K");
    EXPECT_TRUE(p.got);
    EXPECT_DOUBLE_EQ(p.r, 0.5);
    EXPECT_EQ(colourPanelKey(), "");
    EXPECT_FALSE(poll("K").got);

    // With nothing waiting, at once.
    openColourPanel("K", 0, 0, 0);
    colourPanelClosed("K");
    EXPECT_EQ(colourPanelKey(), "");
}

TEST(ColourPanel, OnlyTheOpenFieldIsServed) {
    Picker picker;
    openColourPanel("K", 0, 0, 0);
    openColourPanel("J", 0, 0, 0);
    colourPanelChanged("K", 1, 1, 1);
    colourPanelClosed("K");
    EXPECT_FALSE(poll("K").got);
    EXPECT_EQ(colourPanelKey(), "J");

    closeColourPanel("K");  // another field's key does nothing
    EXPECT_EQ(colourPanelKey(), "J");
    colourPanelChanged("J", 1, 1, 1);
    closeColourPanel("");  // an empty key closes whatever is open
    EXPECT_EQ(colourPanelKey(), "");
    EXPECT_FALSE(poll("J").got);
    EXPECT_EQ(picker.calls.back(), "close ");
}

TEST(ColourPanel, WithoutAPickerNothingOpens) {
    setColourPanelHooks({});
    const std::uint64_t before = dravkit::logCount();
    openColourPanel("K", 0, 0, 0);
    EXPECT_EQ(colourPanelKey(), "");
    colourPanelChanged("K", 1, 1, 1);
    EXPECT_FALSE(poll("K").got);
    bool logged = false;
    for (const auto& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - before)))
        logged |= e.tag == "platform" && e.text == "colour panel for K: no picker before the shells set theirs";
    EXPECT_TRUE(logged);
}

}  // namespace
