#pragma once
// The graphs under an audio-effect palette's parameter rows: the
// compressor's and limiter's level history, transfer curve, meters and
// knobs, and the EQ's response with its live spectrum, band points and band
// editor. Immediate-mode, drawn and handled once a frame on the UI thread;
// every change goes through the app's audioFxPut and audioFxDiamond.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quor/anim/audio_fx.h"
#include "quor/app/quor_app.h"
#include "quor/app/tool_window_owners.h"
#include "quor/audio/audio_fx_display.h"

namespace quor {

// The record of one palette that its graph reads, given by the caller.
struct EffectPalettes::Palette {
    dravkit::ui::Ui* ui = nullptr;
    std::string idPrefix;        // of hit ids
    std::string automationName;  // "afx." ... for an audio effect
    std::map<std::string, QuorApp::NamedRect>* namedRects = nullptr;  // may be absent
    bool effectOn = true;
};

// What one frame of a graph works from.
struct AudioFxGraphContext {
    QuorApp* app = nullptr;
    const EffectPalettes::Palette* palette = nullptr;
    NVGcontext* vg = nullptr;
    AudioFxTarget target;
    std::string entryId;
    dravkit::sequence::Json entry;
    const AudioFxSpec* desc = nullptr;
    std::int64_t frame = 0;  // target-local frame of the playhead
    bool inside = false;     // the playhead is over the target
    std::vector<double> values;  // at that frame, in catalogue order
    std::shared_ptr<dravkit::audiofx::Processor> processor;  // the player's; may be absent
    dravkit::ui::Rect rect;

    double value(const std::string& key) const;
    // Sends a value through the app and keeps this frame's copy in step.
    bool put(const std::string& key, double v, bool merge, const std::string& via);
    // Registers an automation name (palette name + suffix) when the palette keeps them.
    void name(const std::string& suffix, const dravkit::ui::Rect& r) const;
};

// The processor the player runs under that key; null when none.
std::shared_ptr<dravkit::audiofx::Processor> runningAudioFx(const QuorApp& app, const std::string& key);

void drawAudioFxGraph(AudioFxGraphState& state, QuorApp& app, const EffectPalettes::Palette& palette,
                      const AudioFxTarget& target, const std::string& entryId, const dravkit::ui::Rect& rect);
// One knob with its number field and keyframe diamond; true when it changed
// a value this frame. A key that is not the effect's draws nothing.
bool drawAudioFxKnob(AudioFxGraphState& state, AudioFxGraphContext& context, const std::string& key,
                     const dravkit::ui::Rect& rect, NVGcolor colour, const char* label);

}  // namespace quor
