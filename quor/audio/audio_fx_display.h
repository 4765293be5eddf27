#pragma once
// What the audio-effect palettes show besides their controls: the falling
// meters with peak holds, the level history, the EQ's live spectrum, the
// texts of parameter values and the palettes' sizes. UI thread only; the
// processor is read through its atomic meters and recent-sample ring.

#include <array>
#include <string>
#include <vector>

#include "dravkit/audiofx/audiofx.h"

namespace quor {

// Forward, unscaled radix-2 FFT in place over n complex values; n must be a
// power of two (std::invalid_argument "fftInPlace: ..." otherwise).
void fftInPlace(float* re, float* im, int n);

// "1.00 kHz" from 1000 Hz up, else "999 Hz".
std::string frequencyText(double hertz);
std::string audioFxValueText(const dravkit::audiofx::ParamSpec& param, double value);

// The palette's default size in points; true for the effects that draw a graph.
bool audioFxHasGraph(const std::string& effectId);
void audioFxPaletteSize(const std::string& effectId, float& width, float& height);

// A level meter's shown value: falls at a fixed rate, rises at once; its
// hold keeps the highest recent value for a while.
struct AudioFxMeter {
    float display = -90;
    float hold = -90;
    double holdTime = 0;
};

struct AudioFxHistoryEntry {
    float input = -90, output = -90, reduction = 0;  // dB
};

// One open palette's graph state, kept between frames.
struct AudioFxGraphState {
    static constexpr int kHistory = 300;
    static constexpr int kFftSize = 4096;

    // The drag in progress: the control's hit text, whether it changed
    // something already (later changes join that undo step), where its
    // value and the pointer started.
    std::string dragId;
    bool dragChanged = false;
    double startPosition = 0;  // knob: normalized position
    double startHz = 0, startGain = 0, startQ = 0;
    float pressX = 0, pressY = 0;

    int selectedBand = 0;
    int hoveredBand = -1;  // this frame's
    double wheelTime = -1e9;
    int wheelBand = -1;

    AudioFxMeter input, output;
    AudioFxMeter reduction{0, 0, 0};
    double meterTime = -1;  // none yet
    bool playing = false;
    double playingSeen = -1e9;

    std::array<AudioFxHistoryEntry, kHistory> history{};
    int historyIndex = 0, historyCount = 0;

    std::vector<float> bins;  // the spectrum's display, dB
    double spectrumTime = -1;
    std::vector<float> fftRe, fftIm, window;

    // The i-th oldest of the history's kept entries.
    const AudioFxHistoryEntry& historyAt(int i) const {
        return history[std::size_t((historyIndex - historyCount + i + 2 * kHistory) % kHistory)];
    }
};

// One frame of the meters and history: the processor's meters taken (none
// counts as silence), displays falling 30 dB a second and holds kept 1.2 s.
void updateAudioFxMeters(AudioFxGraphState& state, dravkit::audiofx::Processor* processor, bool playing, double now);
// One frame of the spectrum over `count` display bins: decays 40 dB a second,
// and while playing takes the processor's last 4096 input samples.
void updateAudioFxSpectrum(AudioFxGraphState& state, const dravkit::audiofx::Processor* processor, bool playing,
                           int count, double now);
// While a drag goes on, while playing and 2.5 s after: the palette keeps
// drawing every frame. Measured at the graph's last frame, which advances
// while the palette keeps drawing.
bool audioFxGraphBusy(const AudioFxGraphState& state);

}  // namespace quor
