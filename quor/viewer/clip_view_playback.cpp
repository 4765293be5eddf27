// The clip view's playback through the window's main player: a request
// waits for the first pictures and the sound (within limits), the position
// follows the player's clock, and the play stops at the end of its range.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cadrell/source_audio.h"
#include "dravkit/log.h"
#include "quor/viewer/clip_view.h"

namespace quor {

using ll = long long;

namespace {
constexpr double kPicturesWait = 0.7;  // seconds: pictures not there by then do not hold the play
constexpr double kSoundWait = 3.0;
constexpr double kSoundWaitLogged = 1.0;
}  // namespace

std::shared_ptr<Mixer::Program> ClipView::soundProgram(const SourceSound& sound, double length) {
    auto program = std::make_shared<Mixer::Program>();
    program->length = length;
    if (sound) {
        Mixer::Clip clip;
        clip.stretched = std::shared_ptr<const dravkit::AudioBuffer>(sound, &sound->buffer);
        clip.length = sound->buffer.seconds();
        program->clips.push_back(std::move(clip));
        program->buses.emplace_back();
        program->indexTracks();
    }
    return program;
}

void ClipView::playClipView(double speed, const std::string& how) {
    if (!hasSource()) return;
    if (hooks_.memoryHeld)
        if (const std::optional<double> residentMb = hooks_.memoryHeld()) {
            dravkit::logMessage("clipview", "play not started (%s): the memory's hard limit holds (resident %.0f MB)",
                                how.c_str(), *residentMb);
            if (hooks_.showMessage)
                hooks_.showMessage("Memory limit: playback waits until the memory is under its budget", 1);
            return;
        }
    if (playing_) {
        if (player_.requestStart) player_.requestStart(speed);
        speed_ = speed;
        dravkit::logMessage("clipview", "play %s %+.0fx at %s (%s)", cv_.name.c_str(), speed,
                            timecode(cv_.playhead).c_str(), how.c_str());
        return;
    }
    if (cv_.markIn >= 0 && cv_.markOut >= 0 && cv_.markIn < cv_.markOut) {
        rangeStart_ = cv_.markIn;
        rangeEnd_ = cv_.markOut;
    } else {
        rangeStart_ = 0;
        rangeEnd_ = cv_.length;
    }
    const bool outside = cv_.playhead < rangeStart_ || cv_.playhead >= rangeEnd_;
    if (outside || (speed > 0 && cv_.playhead >= rangeEnd_ - 1))
        cv_.playhead = speed > 0 ? rangeStart_ : std::max(rangeStart_, rangeEnd_ - 1);
    startPosition_ = cv_.playhead;
    waiting_ = true;
    askedAt_ = hooks_.now ? hooks_.now() : 0;
    speed_ = speed;
    how_ = how;
    cv_.playing = true;
    if (hooks_.sequencePlays && hooks_.sequencePlays() && hooks_.stopSequence) hooks_.stopSequence("the clip view");
}

void ClipView::stepClipViewPlay() {
    const double rate = fps();
    const double now = hooks_.now ? hooks_.now() : 0;
    if (waiting_ && hasSource()) {
        const double waited = now - askedAt_;
        const bool allPictures = !cv_.hasPicture || !hooks_.picturesReady || hooks_.picturesReady(cv_.playhead);
        const bool framesReady = allPictures || waited >= kPicturesWait;
        SourceSound sound = cv_.hasSound && hooks_.sound ? hooks_.sound(cv_.source, false) : nullptr;
        const bool soundReady = !cv_.hasSound || sound ||
                                (hooks_.soundStatus && !hooks_.soundStatus(cv_.source).empty()) ||
                                waited >= kSoundWait;
        if (!soundReady && waited >= kSoundWaitLogged && !waitLogged_) {
            waitLogged_ = true;
            dravkit::logMessage("clipview", "play %s: waiting for its sound (%s)", cv_.name.c_str(),
                                hooks_.decoding && hooks_.decoding() ? "decoding" : "not asked: the decoder held");
        }
        if (framesReady && soundReady) {
            waitLogged_ = false;
            if (player_.setProgram) player_.setProgram(soundProgram(sound, double(rangeEnd_) / rate));
            if (player_.setLoop) player_.setLoop(false);
            if (player_.seek) player_.seek(double(cv_.playhead) / rate);
            if (player_.requestStart) player_.requestStart(speed_);
            playing_ = true;
            waiting_ = false;
            soundIn_ = sound || !cv_.hasSound;
            const std::string range =
                rangeStart_ > 0 || rangeEnd_ < cv_.length
                    ? "between its In and Out " + timecode(rangeStart_) + "-" + timecode(rangeEnd_)
                    : std::string("to its end");
            dravkit::logMessage("clipview", "play %s from %s, %+.0fx (%s), %s; after %.0f ms for the first frames%s; %s",
                                cv_.name.c_str(), timecode(cv_.playhead).c_str(), speed_, how_.c_str(),
                                range.c_str(), waited * 1000, allPictures ? "" : " (not all there: started anyway)",
                                !cv_.hasSound ? "no sound" : sound ? "its sound" : "its sound not there");
        }
    }
    if (!playing_) return;
    if (!soundIn_ && hooks_.sound)
        if (SourceSound sound = hooks_.sound(cv_.source, false)) {
            if (player_.setProgram) player_.setProgram(soundProgram(sound, double(rangeEnd_) / rate));
            soundIn_ = true;
            dravkit::logMessage("clipview", "play %s: its sound in at %s", cv_.name.c_str(),
                                timecode(cv_.playhead).c_str());
        }
    const double refresh = hooks_.refreshRate ? hooks_.refreshRate() : 60;
    const double t = player_.positionAt ? player_.positionAt(now + 1 / std::max(refresh, 30.0)) : 0;
    cv_.playhead = std::clamp<std::int64_t>(std::llrint(rate * t), rangeStart_, std::max(rangeStart_, rangeEnd_ - 1));
    const bool playerPlays = player_.playing && player_.playing();
    const double playerSpeed = player_.speed ? player_.speed() : speed_;
    if (!playerPlays)
        stopClipView(playerSpeed < 0 ? "its start" : rangeEnd_ < cv_.length ? "its Out" : "its end");
    else if (playerSpeed < 0 && double(rangeStart_) >= rate * t)
        stopClipView("its In");
}

void ClipView::stopClipView(const std::string& how) {
    waiting_ = false;
    cv_.playing = false;
    if (!playing_) return;
    playing_ = false;
    if (player_.clearRequest) player_.clearRequest();
    if (hooks_.rebuildSequenceProgram) hooks_.rebuildSequenceProgram();
    const std::string at = hooks_.sequencePlayheadText ? hooks_.sequencePlayheadText() : std::string();
    dravkit::logMessage("clipview",
                        "stop %s at %s (%s): %lld frames played; the sequence's playhead %s, not moved",
                        cv_.name.c_str(), timecode(cv_.playhead).c_str(), how.c_str(),
                        ll(std::llabs(cv_.playhead - startPosition_)), at.c_str());
}

}  // namespace quor
