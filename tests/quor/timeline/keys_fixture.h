#pragma once
// A window over a small sequence written in the edit notation, pressing the
// timeline's keys through the "key:" command as a script does.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../app/app_test_support.h"
#include "../edit/notation.h"
#include "quor/app/app_commands.h"
#include "quor/app/quor_app.h"

namespace keystest {

struct TimelineKeys : ::testing::Test {
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app;
    std::vector<std::string> played;  // "SPEED WHY" of every play asked
    bool playing = false;

    void SetUp() override {
        app = apptest::makeApp(clock);
        app->views.play = [this](double speed, const std::string& why) {
            playing = true;
            played.push_back(dravkit::formatString("%g %s", speed, why.c_str()));
        };
        app->services.audioPlaying = [this] { return playing; };
        app->services.stopPlayback = [this](const std::string&) { playing = false; };
    }

    void use(const std::string& notation, std::set<std::string> selection = {}, std::int64_t playhead = 0) {
        app->document.live = edittest::parse(notation);
        app->timeline.selection = std::move(selection);
        app->playhead = playhead;
    }
    dravkit::ui::KeyEvent chord(const std::string& text) {
        dravkit::ui::KeyEvent key;
        EXPECT_TRUE(quor::parseKeyChord(text, key)) << text;
        return key;
    }
    // As the "key:" command presses it.
    std::string press(const std::string& text) { return app->command("key:" + text, "test"); }
    std::string text() const { return edittest::dump(app->document.live); }
    std::string project() const { return edittest::documentOf(app->document.live); }
    std::size_t steps() const { return app->document.undoSteps.size(); }
    std::string lastLabel() const { return steps() ? app->document.undoSteps.back().label : std::string(); }
};

}  // namespace keystest
