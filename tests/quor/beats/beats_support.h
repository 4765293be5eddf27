#pragma once
// What this folder's tests share: beats for clips, a fake Auto Cadrell
// result, and the lines logged under "beats".

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dravkit/beats/beat_records.h"
#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/cadrell/cadrell_items.h"

namespace beatstest {

// Beats every `interval` seconds from `first`, `count` of them.
inline std::vector<double> evenBeats(double first, double interval, size_t count) {
    std::vector<double> times;
    for (size_t i = 0; i < count; ++i) times.push_back(first + interval * double(i));
    return times;
}

inline void giveBeats(dravkit::sequence::Item& item, std::vector<double> times, const char* path = "/m/song.wav",
                      double bpm = 120) {
    item.clip.source.path = path;
    item.clip.beats.bpm = bpm;
    item.clip.beats.times = std::move(times);
}

// The runtime's result of an item that tracked `songPath`.
inline std::shared_ptr<quor::CadrellResult> trackedSong(const std::string& songPath, std::vector<double> beats,
                                                        double songLength = 60) {
    auto track = std::make_shared<dravkit::TrackBeatResult>();
    track->beats = std::move(beats);
    track->bpm = 120;
    track->downbeatPhase = 1;
    track->beatsPerBar = 4;
    auto result = std::make_shared<quor::CadrellResult>();
    result->state = quor::CadrellResult::kReady;
    result->beatTrack = track;
    result->songPath = songPath;
    result->songLength = songLength;
    return result;
}

inline bool anyHas(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// The texts logged under "beats" while it lives.
struct BeatsLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    BeatsLog() {
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool) {
            if (std::string(tag) != "beats") return;
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(text);
        });
    }
    ~BeatsLog() { dravkit::setLogListener({}); }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(lines, {});
    }
};

}  // namespace beatstest
