#include "keys_fixture.h"

namespace {

using PlaybackCommands = keystest::Window;

TEST_F(PlaybackCommands, PlayAndStopSayWhereTheyAre) {
    app->playhead = 25;
    EXPECT_EQ(app->command("play.off", "test"), "stopped already: playhead 00:00:01:00");
    EXPECT_EQ(app->command("play.on", "test"), "play: playhead 00:00:01:00");
    EXPECT_EQ(app->command("play.on", "test"), "playing already: playhead 00:00:01:00");
    EXPECT_EQ(calls, std::vector<std::string>{"play test"});
    EXPECT_EQ(app->command("play.off", "test"), "stop: playhead 00:00:01:00");

    app->views.play = {};
    EXPECT_EQ(app->command("play.on", "test"), "the player is not in this window");
}

TEST_F(PlaybackCommands, MonitorSound) {
    float gain = -1;
    app->views.setGain = [&](float g) { gain = g; };
    EXPECT_EQ(app->command("volume", "test", 1.5), "monitor volume 100%");
    EXPECT_EQ(gain, 1.0f);
    EXPECT_EQ(app->command("sound.off", "test"), "sound off");
    EXPECT_EQ(gain, 0.0f);
    EXPECT_EQ(app->command("sound.on", "test"), "sound on");

    app->options.mute = true;
    EXPECT_EQ(app->command("volume", "test", 0.25), "monitor volume 25%");
    EXPECT_EQ(gain, 0.0f);
}

TEST_F(PlaybackCommands, WaveformScope) {
    struct Case {
        const char* name;
        double value;
        const char* answer;
    } cases[] = {
        {"view.scope.on", 0, "Waveform Scope: on"},
        {"view.scope.on", 0, "Waveform Scope: on already"},
        {"view.scope", 0, "Waveform Scope: off"},
        {"view.scope.off", 0, "Waveform Scope: off already"},
        {"view.scope.before", 0, "Waveform Scope: before the output transform"},
        {"view.scope.gain", 8, "Waveform Scope: gain \xC3\x97" "8"},
        {"view.scope.gain.up", 0, "Waveform Scope: gain \xC3\x97" "8"},
        {"view.scope.gain.reset", 0, "Waveform Scope: gain \xC3\x97" "1"},
        {"view.scope.gain.up", 0, "Waveform Scope: gain \xC3\x97" "1.4"},
        {"view.scope.gain", 0.3, "Waveform Scope: gain \xC3\x97" "0.3"},
        {"view.scope.gain.up", 0, "Waveform Scope: gain \xC3\x97" "0.5"},
        {"view.scope.gain.down", 0, "Waveform Scope: gain \xC3\x97" "0.35"},
        {"view.scope.gain", 20, "Waveform Scope: gain \xC3\x97" "8"},
    };
    for (const Case& c : cases) EXPECT_EQ(app->command(c.name, "test", c.value), c.answer) << c.name;
    // The settings belong to the timeline's state; the gain is stored clamped.
    EXPECT_EQ(app->document.live.state.find("scopeGain")->number, 8);
    EXPECT_EQ(app->document.live.state.find("scopeMeasure")->string(), "before");
}

TEST_F(PlaybackCommands, ClipViewViewerAndRefusals) {
    struct Case {
        const char* name;
        const char* answer;
    } cases[] = {
        {"view.clip", "no clip in the clip view (skim a library tile, or drag across its range strip)"},
        {"viewer.quality=Half", "viewer.quality expects full, half or quarter"},
        {"viewer.zoom=big", "viewer.zoom expects fit or a percentage"},
        {"viewer.zoom=0", "viewer.zoom expects fit or a percentage"},
        {"viewer.zoom=50", "no picture to zoom"},
        {"viewer.still", "Export Still Frame..."},
        {"edit.fit", "no clip in the clip view"},
    };
    for (const Case& c : cases) EXPECT_EQ(app->command(c.name, "test"), c.answer) << c.name;

    std::vector<std::string> marks;
    app->views.clipViewMark = [&](bool in, bool clear, const std::string&) {
        marks.push_back(std::string(in ? "in" : "out") + (clear ? " cleared" : " set"));
        return marks.back();
    };
    EXPECT_EQ(app->command("point.clear", "test"), "out cleared");
    EXPECT_EQ(marks, (std::vector<std::string>{"in cleared", "out cleared"}));

    app->controls.clipView.source = "beach.mov";
    EXPECT_EQ(app->command("view.clip", "test"), "the clip view");
    EXPECT_EQ(app->command("play.on", "test"), "play: clip beach.mov from 00:00:00:00");
    EXPECT_EQ(app->command("view.clip", "test"), "the sequence view");
}

TEST_F(PlaybackCommands, AudioWhileScrubbingFlips) {
    const bool before = quor::audioWhileScrubbing();
    EXPECT_EQ(app->command("view.audioskim", "test"),
              std::string("Audio While Scrubbing ") + (before ? "off" : "on"));
    app->command("view.audioskim", "test");
    EXPECT_EQ(quor::audioWhileScrubbing(), before);
}

}  // namespace
