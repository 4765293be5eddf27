#pragma once
// A snapshot run: the window set up in each state of "--snapshot-states" in
// turn, through the editor's own commands, and one picture of it per state
// read back from the window's own pixels once it shows the state whole.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quor/automation/snapshot_options.h"

namespace dravkit::sequence {
struct Sequence;
}

namespace quor {

class CadrellItems;
class QuorApp;
struct ToolWindowOwners;

struct SnapshotRun {
    enum class Phase { notStarted, next, waiting, done };
    Phase phase = Phase::notStarted;
    std::size_t index = 0;         // the state being set up or waited for
    double stateStart = 0;         // when it was applied
    double lastProgressLine = 0;   // when its last "waiting for" line was logged
    double quietSince = -1;        // since when nothing is waited for; -1 while something is
    std::int64_t frames = 0;       // drawn since it was applied
    std::size_t undoMark = 0;      // the document's undo steps before it was applied
    int written = 0;
    int failures = 0;
    bool noPicture = false;        // it could not be set up
    std::string lastWaitedFor;
    // Commands the next state's reset runs first (what a state switched on).
    std::vector<std::string> putBack;
    // The song whose beats the beat state waits for; empty when none.
    std::string awaitedSong;
    // The Auto Cadrell item the beat state made: its start (-1 none) and
    // the picture clips it was made of.
    std::int64_t cadrellStart = -1;
    int cadrellClips = 0;
    // Set by the shell: the window's palettes and Motion Editors, closed by
    // each state's reset.
    ToolWindowOwners* toolWindows = nullptr;
    // Draws the host's own floating windows into a picture: the RGBA buffer,
    // its size, and what was drawn (or why not) out.
    std::function<bool(std::vector<std::uint8_t>& rgba, int width, int height, std::string& text)> hostParts;
};

// The common reset, then the state's own set-up. Returns what the picture
// shows; empty when the state cannot be set up, `failure` then saying why.
std::string applySnapshotState(QuorApp& app, SnapshotRun& run, const SnapshotState& state, std::string& failure);

// The text or Motion Graphics clip with the smallest start; empty when none.
std::string firstTitleClip(const dravkit::sequence::Sequence& sequence);
// The beat state's song: the first sound clip from the file "Drosk Silence…",
// else the song the automatic grid follows, else the first; empty when none.
std::string snapshotSong(const dravkit::sequence::Sequence& sequence, const CadrellItems* items);
// Puts the playhead on the beat nearest the state's time (or the made Auto
// Cadrell's middle beat) and says where and why.
std::string snapshotSeekBeat(QuorApp& app, SnapshotRun& run, const SnapshotState& state);

// Before the window is drawn: starts the run, takes back the edits of the
// state before and applies the next one.
void snapshotStep(QuorApp& app, SnapshotRun& run);
// After drawing, with the frame's size in pixels: counts frames, captures
// once nothing has been waited for a while (or at the time limit) and moves on.
void snapshotWait(QuorApp& app, SnapshotRun& run, int width, int height);
// What the current picture still waits for, ", "-joined; empty when nothing.
std::string snapshotWaitsFor(QuorApp& app, const SnapshotRun& run);
void writeSnapshot(QuorApp& app, SnapshotRun& run, const SnapshotState& state, int width, int height,
                   const std::string& waitedFor);

// The means of a picture's R, G and B over its whole pixels and the FNV-1a
// fingerprint of those bytes in order (alpha left out).
struct PictureSums {
    double mean[3] = {0, 0, 0};
    std::uint64_t fingerprint = 0;
};
PictureSums sumPicture(const std::vector<std::uint8_t>& rgba);

// The frame nearest `seconds` at num/den frames a second (25 when den < 1),
// halves to the even one, kept within 0 ... 2^53.
std::int64_t snapshotFrameOf(double seconds, std::int64_t num, std::int64_t den);

// When the options ask for a snapshot run, the window's snapshot service runs
// one each frame (step, then the wait of the frame drawn).
void installSnapshotRun(QuorApp& app);
// The window's snapshot run, for the shell to hand it its parts; null when
// the window runs none.
SnapshotRun* snapshotRunOf(QuorApp& app);

// The pictures' size in pixels and the window's in points; all 0 without a
// snapshot folder.
struct SnapshotSize {
    int pixelWidth = 0, pixelHeight = 0;
    int pointWidth = 0, pointHeight = 0;
};
SnapshotSize snapshotSize(const QuorApp& app);
// The rectangle the palettes of a picture stand beside, in points from the
// window's top left: the clip view's while it shows a source, else the
// viewer's. False unless both sides are over 1 point.
bool viewerArea(const QuorApp& app, float& x, float& y, float& width, float& height);

}  // namespace quor
