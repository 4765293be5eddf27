#pragma once
// A window's app with a stand-in timeline and player: the stand-ins record
// what they were asked and keep just enough state for the commands to read.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dravkit/ui/key_event.h"
#include "quor/app/app_commands.h"
#include "quor/app/quor_app.h"

namespace keystest {

struct Window : ::testing::Test {
    std::unique_ptr<quor::QuorApp> app;
    std::vector<std::string> calls;  // what the stand-ins were asked
    bool playing = false;
    double speed = 0;
    int zoomCounter = 0;
    double heightZoom = 1;

    void SetUp() override {
        app = std::make_unique<quor::QuorApp>(nullptr, quor::QuorOptions{}, false);
        app->clock = [] { return 1000.0; };
        quor::ViewServices& v = app->views;
        v.describeView = [] { return std::string("view"); };
        v.describe = [this] { return "height " + std::to_string(heightZoom); };
        v.framesPerPoint = [] { return 2.0; };
        v.zoomToFit = [this] { calls.push_back("zoomToFit"); };
        v.zoomAbout = [this](double f, std::int64_t at) {
            calls.push_back("zoomAbout " + std::to_string(f) + " " + std::to_string(at));
        };
        v.setZoomFromSlider = [this](double p, std::int64_t) { calls.push_back("slider " + std::to_string(p)); };
        v.setTracksHeightZoom = [this](double z) { heightZoom = z < 0.5 ? 0.5 : z > 4 ? 4 : z; };
        v.zoomCounter = [this] { return zoomCounter; };
        v.play = [this](double s, const std::string& via) {
            playing = true;
            speed = s;
            calls.push_back("play " + via);
        };
        app->services.audioPlaying = [this] { return playing; };
        app->services.stopPlayback = [this](const std::string& via) {
            playing = false;
            calls.push_back("stop " + via);
        };
        v.trackAction = [this](const std::string& id, int action, const std::string& reason) {
            calls.push_back("track " + id + " " + std::to_string(action) + " " + reason);
            const auto& tracks = app->document.live.tracks;
            if (action == 6 && tracks.front().id == id) return std::string();
            if (action == 60) return std::string();
            return std::string("done");
        };
        v.destinationTrack = [] { return std::string("t2"); };
        v.retimeCommand = [this](const std::string& name, const std::string& via) {
            calls.push_back(name + " (" + via + ")");
            return std::string("retimed");
        };
    }

    std::string press(const std::string& chord) {
        dravkit::ui::KeyEvent key;
        EXPECT_TRUE(quor::parseKeyChord(chord, key)) << chord;
        return app->keyDown(key);
    }

    // Three clips on the bottom track at 0, 10 and 30, each 10 frames.
    void addClips() {
        auto& track = app->document.live.tracks.back();
        for (int i = 0; i < 3; ++i) {
            dravkit::sequence::Item item;
            item.id = "c" + std::to_string(i + 1);
            item.start = i == 2 ? 30 : i * 10;
            item.duration = 10;
            track.items.push_back(item);
        }
    }
};

}  // namespace keystest
