#include "quor/audio/play_control.h"

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "quor/app/clock.h"
#include "quor/app/memory_watchdog.h"
#include "quor/document/timecode.h"

namespace quor {

namespace {

// The range-playing keys: their callers set the play-to frame first.
bool keepsRange(const std::string& how) {
    return how == "/" || how == "Option+/" || how == "Option+Cmd+/" || how == "Option+Space" || how == "Shift+Space";
}

}  // namespace

std::vector<SoundStore::Want> prefetchWants(const std::vector<SoundingSource>& sources, double g, double v, bool loop,
                                            double length) {
    struct Window {
        double from, to;
        bool urgent;
    };
    std::vector<Window> windows;
    if (v > 0) {
        windows.push_back({g - 0.1, g + 2 * v, true});
        windows.push_back({g + 2 * v, g + 14 * v, false});
        if (loop && g + 14 * v > length) windows.push_back({0, g + 14 * v - length, g + 2 * v > length});
    } else if (v < 0) {
        windows.push_back({g + 2 * v, g + 0.1, true});
        windows.push_back({g + 14 * v, g + 2 * v, false});
    } else {
        windows.push_back({g - 0.1, g + 2, true});
    }
    std::vector<SoundStore::Want> wants;
    for (const Window& w : windows)
        for (const SoundingSource& s : sources) {
            const double a = std::max(s.start, w.from), b = std::min(s.start + s.length, w.to);
            if (a > b) continue;
            if (s.reverse)
                wants.push_back({s.path, s.sourceIn - (b - s.start) * s.speed, s.sourceIn - (a - s.start) * s.speed,
                                 w.urgent});
            else
                wants.push_back({s.path, s.sourceIn + (a - s.start) * s.speed, s.sourceIn + (b - s.start) * s.speed,
                                 w.urgent});
        }
    return wants;
}

double PlayControl::fps() const {
    if (!sequence || sequence->rate.den < 1) return 25;
    return double(sequence->rate.num) / double(sequence->rate.den);
}

std::string PlayControl::timecode(std::int64_t frame) const {
    return sequence ? formatTimecode(frame, sequence->rate) : formatTimecode(frame, dravkit::sequence::Rate{});
}

double PlayControl::clock() const { return now ? now() : nowSeconds(); }

void PlayControl::play(double speed, const std::string& how) {
    const MemoryHold hold = memoryHold ? memoryHold() : MemoryHold{};
    if (hold.holds) {
        dravkit::logMessage("play",
                            "not started (%s): the memory's hard limit holds (resident %.0f MB, the app's own %.0f; it "
                            "plays again when that is under %.0f MB)",
                            how.c_str(), hold.residentMb, hold.ownMb, hold.softMb);
        if (showMessage)
            showMessage("Memory limit: playback waits until the memory is under " + formatMegabytes(hold.softMb), 1);
        if (how == "--play") playStartTime = clock();
        return;
    }
    const bool wasPlaying = playing();
    if (!wasPlaying) playStartFrame = playhead;
    if (!keepsRange(how)) playTo = -1;
    const std::int64_t end = endFrame();
    if (playhead >= end && speed > 0) playhead = 0;
    const double f = fps();
    if (output.seek) output.seek(double(playhead) / f);
    if (output.setLoop) output.setLoop(loop, 0, double(end) / f);
    if (!wasPlaying) {
        // The start itself waits for the first frames (see startPending);
        // a second play only renews the request.
        pending = {true, clock(), speed, how};
        return;
    }
    if (output.requestStart) output.requestStart(speed);
    dravkit::logMessage("play", "%+.0fx at %s (%s)", speed, timecode(playhead).c_str(), how.c_str());
}

void PlayControl::stop(const std::string& how) {
    pending.on = false;
    if (!playing()) return;
    if (output.clearRequest) output.clearRequest();
    dravkit::logMessage("play", "stop at %s (%s)", timecode(playhead).c_str(), how.c_str());
}

void PlayControl::setPlayhead(std::int64_t frame, const std::string& how) {
    playhead = std::clamp<std::int64_t>(frame, 0, std::max<std::int64_t>(0, endFrame()));
    if (revealFrame) revealFrame(playhead);
    if (output.seek) output.seek(double(playhead) / fps());
    if (!how.empty() && how[0] == '-')
        dravkit::logMessage("view", "playhead %s (%s)", timecode(playhead).c_str(), how.c_str());
}

void PlayControl::rulerPlayback(std::int64_t previousPlayhead, bool dragging, double moved) {
    const char* const why = "the ruler dragged: on again at its release";
    if (dragging && moved >= kRulerStopPoints && playing()) {
        rulerResumeSpeed = output.speed ? output.speed() : 1;
        pending.on = false;
        if (output.clearRequest) output.clearRequest();
        dravkit::logMessage("play", "stop at %s (%s)", timecode(playhead).c_str(), why);
        return;
    }
    if (!dragging && rulerResumeSpeed != 0) {
        const double speed = rulerResumeSpeed;
        rulerResumeSpeed = 0;
        play(speed, "the ruler let go");
        return;
    }
    if (playing() && playhead != previousPlayhead) {
        if (output.seek) output.seek(double(playhead) / fps());
        dravkit::logMessage("play", "on from %s (the playhead put there)",
                            timecode(playhead + (sequence ? sequence->startTimecode : 0)).c_str());
    }
}

bool PlayControl::startPending(bool framesReady, bool soundReady) {
    if (!pending.on) return false;
    const double waited = clock() - pending.askedAt;
    const bool timedOut = waited >= kPendingSeconds;
    if (!(framesReady && soundReady) && !timedOut) return false;
    pending.on = false;
    if (output.requestStart) output.requestStart(pending.speed);
    playStartTime = clock();
    dravkit::logMessage("play", "start at %s, %+.0fx (%s) after %.0f ms for the first frames%s%s; loop %s; %s",
                        timecode(playhead).c_str(), pending.speed, pending.how.c_str(), waited * 1000,
                        framesReady ? "" : " (not all decoded: the wait ran out)",
                        soundReady ? "" : ", its sound still decoding", loop ? "on" : "off",
                        playTo >= 0 ? ("to " + timecode(playTo)).c_str() : "to the end");
    return true;
}

bool PlayControl::prefetch(const std::vector<SoundingSource>& sources, std::uint64_t version,
                           std::vector<SoundStore::Want>& wants) {
    const double f = std::max(fps(), 1.0);
    const bool on = playing();
    const double g = on && output.position ? output.position() : double(playhead) / f;
    const double v = on && output.speed ? output.speed() : 0;
    const std::string signature = dravkit::formatString("%d %lld %lld %zu %llu", int(on), (long long)std::llrint(4 * g),
                                                        (long long)std::llrint(100 * v), sources.size(),
                                                        (unsigned long long)version);
    if (signature == lastPrefetch) return false;
    lastPrefetch = signature;
    wants = prefetchWants(sources, g, v, loop, double(endFrame()) / f);
    return true;
}

}  // namespace quor
