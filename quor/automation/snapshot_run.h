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

class QuorApp;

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
    // Draws the host's own floating windows into a picture: the RGBA buffer,
    // its size, and what was drawn (or why not) out.
    std::function<bool(std::vector<std::uint8_t>& rgba, int width, int height, std::string& text)> hostParts;
};

// The common reset, then the state's own set-up. Returns what the picture
// shows; empty when the state cannot be set up, `failure` then saying why.
std::string applySnapshotState(QuorApp& app, SnapshotRun& run, const SnapshotState& state, std::string& failure);

// The text or Motion Graphics clip with the smallest start; empty when none.
std::string firstTitleClip(const dravkit::sequence::Sequence& sequence);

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

}  // namespace quor
