// Keys that move the playhead to a place worth editing, or play a short
// stretch around one; they change no document.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/sequence/keyframes.h"
#include "quor/app/quor_app.h"
#include "quor/app/window_commands.h"
#include "quor/audio/app_playback.h"
#include "quor/timeline/key_context.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

// The latest frame before `at`, or the earliest after it; -1 when none.
std::int64_t neighbourFrame(const std::vector<std::int64_t>& frames, std::int64_t at, bool next) {
    std::int64_t found = -1;
    for (std::int64_t f : frames) {
        if (next && f > at && (found < 0 || f < found)) found = f;
        if (!next && f < at && f >= 0 && (found < 0 || f > found)) found = f;
    }
    return found;
}

std::int64_t leadOf(const KeyContext& k) { return 2 * k.fps; }

std::int64_t playStartFrame(const QuorApp& app) { return app.playback ? app.playback->control.playStartFrame : 0; }

std::string playedRange(QuorApp& app, std::int64_t first, std::int64_t end, const std::string& why) {
    const std::string refusal = app.playRange(first, end, why);
    if (!refusal.empty()) return refusal;
    return "play " + timecodeText(app.document.live, first) + " to " + timecodeText(app.document.live, end);
}

}  // namespace

std::string QuorApp::playRange(std::int64_t first, std::int64_t end, const std::string& why) {
    if (!views.play) return notInWindow("the player");
    setPlayhead(first);
    startPlay(*this, 1, why);
    if (playback) playback->control.playTo = end;
    return {};
}

std::string markKey(KeyContext& k, bool next) {
    std::vector<std::int64_t> frames;
    for (const ds::Marker& mark : k.live().markers) frames.push_back(mark.frame);
    for (const ds::Track& track : k.live().tracks)
        for (const ds::Item& item : track.items)
            for (const ds::Marker& mark : item.markers) frames.push_back(item.start + mark.frame);
    const std::int64_t to = neighbourFrame(frames, k.playhead(), next);
    if (to < 0) return "no mark there";
    k.app.setPlayhead(to);
    return "the mark at " + timecodeText(k.live(), to);
}

std::string gapKey(KeyContext& k, bool next) {
    const std::int64_t end = k.live().endFrame();
    std::vector<std::int64_t> starts;
    for (const ds::Track& track : k.live().tracks) {
        if (!track.autoSelect) continue;
        for (const ds::Item& item : track.items) {
            const std::int64_t at = item.start + item.duration;
            const bool covered =
                std::any_of(track.items.begin(), track.items.end(), [at](const ds::Item& o) { return holds(o, at); });
            if (!covered && at < end) starts.push_back(at);
        }
    }
    const std::int64_t to = neighbourFrame(starts, k.playhead(), next);
    if (to < 0) return "no gap";
    k.app.setPlayhead(to);
    return "the gap at " + timecodeText(k.live(), to);
}

std::string clipEdgeKey(KeyContext& k, bool last) {
    const auto& tracks = k.live().tracks;
    for (auto track = tracks.rbegin(); track != tracks.rend(); ++track) {
        if (!track->autoSelect) continue;
        for (const ds::Item& item : track->items) {
            if (!item.pictureKind() || !holds(item, k.playhead())) continue;
            k.app.setPlayhead(last ? item.start + item.duration - 1 : item.start);
            return std::string(last ? "the last" : "the first") + " frame of " + item.id;
        }
    }
    return "no clip at the playhead";
}

std::string keyframeKey(KeyContext& k, bool next) {
    const std::int64_t at = k.playhead();
    std::int64_t best = -1;
    std::string name;
    for (const ds::Track& track : k.live().tracks)
        for (const ds::Item& item : track.items) {
            if (item.kind != ds::ItemKind::clip || ds::noAnimKeys(item.clip.keyframes)) continue;
            if (k.selection.empty() ? !holds(item, at) : !k.selection.count(item.id)) continue;
            for (std::size_t p = 0; p < item.clip.keyframes.size(); ++p)
                for (const ds::Keyframe& key : item.clip.keyframes[p]) {
                    const auto f = std::int64_t(std::llround(item.timelineFrameOf(double(key.frame))));
                    if (!holds(item, f) || (next ? f <= at : f >= at)) continue;
                    if (best >= 0 && (next ? f >= best : f <= best)) continue;
                    best = f;
                    name = item.id + " " + ds::animParamName(ds::AnimParam(p));
                }
        }
    if (best < 0) return next ? "no keyframe after the playhead" : "no keyframe before the playhead";
    k.app.setPlayhead(best);
    return dravkit::formatString("the %s keyframe: %s at %s", next ? "next" : "previous", name.c_str(),
                                 timecodeText(k.live(), best).c_str());
}

std::string playAroundKey(KeyContext& k) {
    QuorApp& app = k.app;
    std::int64_t first = k.playhead() - leadOf(k), end = k.playhead() + leadOf(k);
    if (k.option) {
        if (app.markIn < 0 || app.markOut < 0) return "no In and Out";
        first = app.markIn;
        end = app.markOut;
    } else {
        bool found = false;
        for (const ds::Track& track : k.live().tracks)
            for (const ds::Item& item : track.items) {
                if (!k.selection.count(item.id)) continue;
                const std::int64_t from = item.start - leadOf(k), to = item.start + item.duration + leadOf(k);
                first = found ? std::min(first, from) : from;
                end = found ? std::max(end, to) : to;
                found = true;
            }
    }
    return playedRange(app, std::max<std::int64_t>(0, first), end, k.option ? "Option+/" : "/");
}

std::string playToOutKey(KeyContext& k) {
    QuorApp& app = k.app;
    if (app.markOut < 0) return "no Out";
    const std::string refusal = app.playRange(k.playhead(), app.markOut, "Option+Cmd+/");
    return refusal.empty() ? "play to the Out " + timecodeText(k.live(), app.markOut) : refusal;
}

std::string playAroundMarkKey(KeyContext& k, bool in) {
    const std::int64_t mark = in ? k.app.markIn : k.app.markOut;
    if (mark < 0) return in ? "no In" : "no Out";
    const std::string refusal = k.app.playRange(std::max<std::int64_t>(0, mark - leadOf(k)), mark + leadOf(k),
                                                in ? "Option+Space" : "Shift+Space");
    return refusal.empty() ? std::string("play around the ") + (in ? "In" : "Out") : refusal;
}

std::string playStartKey(KeyContext& k, bool again) {
    QuorApp& app = k.app;
    const std::int64_t from = playStartFrame(app);
    if (!again) {
        stopPlay(app, "Option+K");
        app.setPlayhead(from);
        return "back to " + timecodeText(k.live(), from);
    }
    if (!app.views.play) return notInWindow("the player");
    app.setPlayhead(from);
    startPlay(app, 1, "Option+L");
    return "play again from " + timecodeText(k.live(), from);
}

std::string fastSlowKey(KeyContext& k) {
    QuorApp& app = k.app;
    if (!app.views.play) return notInWindow("the player");
    if (k.key.key != 'K') {
        const double speed = k.key.key == 'J' ? -8 : 8;
        startPlay(app, speed, k.key.key == 'J' ? "Shift+J" : "Shift+L");
        return dravkit::formatString("play %+.0fx", speed);
    }
    double speed = 0.5;
    const double now = isPlaying(app) ? app.controls.speed : 0;
    if (now != 0 && std::fabs(now) < 1) speed = std::max(0.125, app.timelineKeys.slowSpeed / 2);
    app.timelineKeys.slowSpeed = speed;
    startPlay(app, speed, "Shift+K");
    return dravkit::formatString("play %.3gx", speed);
}

}  // namespace quor
