#pragma once
// Sounds for the beat analysis tests: click tracks made with sox, decoded by
// the media layer, with file names that make the decoder misbehave.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "cq/media/movie_sound.h"
#include "dravkit/beats/beat_tracker.h"
#include "quor/audio/audio_cache.h"

namespace beatstest {

// A mono click every half second (120 BPM) for `seconds`.
inline std::string clickTrack(const std::string& path, int seconds, int rate = 22050) {
    const std::string cmd = "sox -q -n -r " + std::to_string(rate) + " -c 1 -b 16 '" + path +
                            "' synth 0.03 sine 1000 pad 0 0.47 repeat " + std::to_string(seconds * 2 - 1) +
                            " 2>/dev/null";
    return std::system(cmd.c_str()) == 0 ? path : std::string();
}

// The media layer's reader; a name holding "halfway" fails as a decode that
// broke off.
inline quor::SoundDecoders analysisDecoders() {
    quor::SoundDecoders d;
    d.readAudioFile = [](const std::string& path, dravkit::AudioBuffer& audio,
                         std::shared_ptr<const quor::sound::MediaInfo>&, std::string& error) {
        if (path.find("halfway") != std::string::npos) {
            error = "decoding stopped at 1.2 s: Invalid data found when processing input";
            return false;
        }
        try {
            audio = cq::media::decodeSoundFile(path);
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
        return true;
    };
    return d;
}

// The beat tracker, but a sound of exactly 3 s is refused as the tracker
// refuses bad input.
inline dravkit::TrackBeatResult pickyTracker(const dravkit::AudioBuffer& audio, const dravkit::TrackBeatOptions& o) {
    if (audio.frames() == int64_t(audio.sampleRate) * 3) throw std::invalid_argument("trackBeatsFull: refused");
    return dravkit::trackBeatsFull(audio, o);
}

// Runs `frame` every 5 ms until `done` holds (false after 60 s).
inline bool within(const std::function<void()>& frame, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        frame();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace beatstest
