#pragma once
// The clip view: one library source shown in the viewer instead of the
// sequence, with its own position, In and Out marks, destination track and
// playback through the window's main player. The record it works on is the
// window's `ClipViewState`, which the commands and the source edits read;
// everything else reaches the window through the hooks below, so that the
// clip view runs headless in tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dravkit/sequence/records.h"
#include "quor/app/window_controls.h"
#include "quor/audio/play_program.h"

namespace cadrell {
struct SourceAudio;
}

namespace quor {

struct ScrubOutput;

// What the clip view needs of a source's probe.
struct ClipViewProbe {
    bool ok = false;
    std::string name;
    std::string error;  // on failure; may be empty
    int kind = 0;       // the values of `mediaKind`
    double seconds = 0;
    bool hasSound = false;
    int width = 0, height = 0;
};

// A library range of a source: In, and Out exclusive.
struct ClipViewRange {
    std::int64_t in = 0, out = 0;
};

// The library's skim as the panel publishes it each frame.
struct LibrarySkim {
    std::string path;  // empty: nothing skimmed
    std::string name;
    std::int64_t frame = -1;
    std::int64_t rangeStart = -1, rangeEnd = -1;
    bool rangeDragged = false;
    bool rangeDragEnded = false;
    bool hasSound = false;
};

// The window's main player, as the clip view drives it.
struct ClipViewPlayer {
    std::function<bool()> playing;
    std::function<double()> speed;
    std::function<double(double steadySeconds)> positionAt;
    std::function<void(std::shared_ptr<const Mixer::Program>)> setProgram;
    std::function<void(double seconds)> seek;
    std::function<void(bool on)> setLoop;
    std::function<void(double speed)> requestStart;
    std::function<void()> clearRequest;
};

using SourceSound = std::shared_ptr<const cadrell::SourceAudio>;

struct ClipViewHooks {
    std::function<ClipViewProbe(const std::string& path)> probe;
    std::function<std::optional<ClipViewRange>(const std::string& path)> rangeOf;
    // In 0, Out 0 and length -1 take the range away.
    std::function<void(const std::string& path, std::int64_t in, std::int64_t out, const std::string& how,
                       std::int64_t length)>
        setRange;
    std::function<void(const std::string& text, int kind)> showMessage;
    std::function<bool()> sequencePlays;  // the main player plays the sequence, or its play is pending
    std::function<void(const std::string& how)> stopSequence;
    std::function<void(const std::string& path)> prepareSource;  // probe into the media cache
    std::function<void(const std::vector<std::string>& paths)> soundsInUse;
    // The decoded sound when it is there (asking for it otherwise).
    std::function<SourceSound(const std::string& path, bool urgent)> sound;
    std::function<std::string(const std::string& path)> soundStatus;  // the cache's failure text
    std::function<bool()> decoding;
    std::function<bool(std::int64_t frame)> picturesReady;  // the clip view sequence's frame
    std::function<std::optional<double>()> memoryHeld;      // resident MB while the hard limit holds
    std::function<void()> rebuildSequenceProgram;
    std::function<std::string()> sequencePlayheadText;  // with its start timecode
    std::function<double()> refreshRate;
    std::function<double()> now;
    std::function<void()> clearCaches;
    // Inserts the clip view's source at the sequence's playhead.
    std::function<std::string(const std::string& how)> insertSource;
    std::function<std::uint64_t()> changeCounter;
    std::function<std::int64_t()> playhead;  // the sequence's
    std::function<void(std::int64_t frame)> setPlayhead;
    // The sequence's In or Out mark (-1: not set; Out exclusive).
    std::function<std::int64_t&(bool in)> sequenceMark;
};

class ClipView {
public:
    ClipView(ClipViewState& state, const dravkit::sequence::Sequence& sequence, ClipViewHooks hooks,
             ClipViewPlayer player);

    ClipViewState& state() { return cv_; }
    const dravkit::sequence::Sequence& clipSequence() const { return clipSequence_; }
    // The one-clip sequence in the open timeline's colour settings, as it plays.
    const dravkit::sequence::Sequence& clipSequenceInTimelineColour();
    double fps() const;

    // Opening (clip_view.cpp).
    bool openInClipView(const std::string& path, const std::string& how, bool quiet);
    void backToSequence(const std::string& how);
    void openLibrarySelection(const std::vector<std::string>& selection, const std::string& how);
    void followLibrarySkim(const LibrarySkim& skim);
    std::string insertSourceAtPlayhead(const std::string& path, const std::string& how);
    void updateSoundsInUse();
    bool skimHold() const { return hold_; }
    std::string skimmedPath;  // the library source whose grains play now
    std::shared_ptr<ScrubOutput> scrub;  // the window's scrub player, made on the first grain

    // Marks and destination (clip_view_marks.cpp).
    std::string clipViewMark(bool isIn, bool clear, const std::string& how);
    std::string goToMark(bool isIn);
    void syncLibraryRange(const std::string& how);
    std::string setDestination(bool picture, int n, const std::string& how);
    const dravkit::sequence::Track* destinationTrack() const;
    std::string destinationId;  // may name no track

    // Playback (clip_view_playback.cpp).
    void playClipView(double speed, const std::string& how);
    void stepClipViewPlay();
    void stopClipView(const std::string& how);
    bool playing() const { return playing_; }
    bool waiting() const { return waiting_; }
    bool busy() const { return playing_ || waiting_; }
    std::int64_t rangeStart() const { return rangeStart_; }
    std::int64_t rangeEnd() const { return rangeEnd_; }
    // The whole decoded sound as one clip of a program `length` seconds long.
    static std::shared_ptr<Mixer::Program> soundProgram(const SourceSound& sound, double length);

private:
    std::string timecode(std::int64_t frame) const;
    bool hasSource() const { return !cv_.source.empty(); }
    void rebuildClipSequence(const ClipViewProbe& probe);
    bool somethingPlays() const;

    ClipViewState& cv_;
    const dravkit::sequence::Sequence& sequence_;
    ClipViewHooks hooks_;
    ClipViewPlayer player_;
    dravkit::sequence::Sequence clipSequence_;

    bool hold_ = false;
    ClipViewState saved_;
    bool savedShown_ = false;

    bool playing_ = false, waiting_ = false, waitLogged_ = false, soundIn_ = false;
    double askedAt_ = 0, speed_ = 1;
    std::string how_;
    std::int64_t startPosition_ = 0, rangeStart_ = 0, rangeEnd_ = 0;
};

}  // namespace quor
