#pragma once
// Audio While Scrubbing in a window: grains from the ruler's playhead drag,
// the clip view's scrub bar and the library's skim, played on a scrub
// player of their own (a second audio output, made on the first grain) so
// that the main player is never disturbed.

#include <memory>
#include <string>

#include "quor/audio/play_program.h"
#include "quor/viewer/scrub_sound.h"

namespace quor {

class AudioOutput;
class QuorApp;
struct LibrarySkim;

// The window's scrub player and the grains' state; freed with the clip view.
struct ScrubOutput {
    explicit ScrubOutput(GrainPlayer player);
    ~ScrubOutput();
    std::unique_ptr<AudioOutput> player;
    ScrubSound sound;
    int grainCount = 0;  // grains of the skimmed source since its last count line
};

// The sequence's grain: a copy of its play program from `t`, cut 90 ms
// later; with effect chains it gets a runtime of its own, fresh each grain.
std::shared_ptr<const Mixer::Program> sequenceGrainProgram(const std::shared_ptr<const Mixer::Program>& program,
                                                           double t);

// Once a frame after the ruler's drag and the clip view's drawing: the
// ruler's and the scrub bar's grains.
void updateScrubSound(QuorApp& app);
// Once a frame with the library panel's skim record, before the clip view
// follows it: the skimmed tile's grains.
void skimSound(QuorApp& app, const LibrarySkim& skim);
// What the library panel calls once a frame with its skim record: the skim's
// grains, then the clip view following the skim (until the panel exists,
// tests drive the record directly).
void followLibrarySkim(QuorApp& app, const LibrarySkim& skim);

}  // namespace quor
