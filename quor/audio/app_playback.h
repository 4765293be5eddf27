#pragma once
// What a document window keeps for playing its open sequence: the stretcher,
// the program builder with its peaks and sounding clips, the current play
// program and the play control.

#include <cstdint>
#include <memory>

#include "quor/audio/play_control.h"
#include "quor/audio/program_builder.h"
#include "quor/audio/stretcher.h"

namespace quor {

struct AppPlayback {
    explicit AppPlayback(std::function<void()> wake) : stretcher(std::move(wake)) {}

    Stretcher stretcher;
    ProgramBuilder builder;
    PeakMap peaks;
    PlayControl control;
    std::shared_ptr<Mixer::Program> program;
    std::uint64_t builtVersion = ~std::uint64_t(0);
    std::uint64_t storeSeen = 0;
    bool rebuild = true;
    bool noMusic = false;
    bool exportMode = false;  // the build stretches and measures now, waiting for what it needs
    bool playStepDone = false;  // the scripted "--play" step
    bool endLogged = false;
};

class QuorApp;

// Once a frame, after the timeline handled its input (the window's drawing):
// the ruler's playhead drag stops playback once the pointer moved 2 points,
// and its release plays again at the speed it had. `previousPlayhead` is
// the playhead as the frame began, after the play clock set it.
void rulerPlayback(QuorApp& app, std::int64_t previousPlayhead);

// "d<n>/": a prefix of its own for each window's chain keys, so that two
// windows never share an effect's processors.
std::string nextChainPrefix();

}  // namespace quor
