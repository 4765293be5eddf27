#pragma once
// What the composite driver keeps between window frames, and the seam to
// the render queue that runs a written composite's plug-ins (tests put a
// queue of their own in).

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace quor {

class QuorApp;
class RenderJobs;

struct CompositeDriverState {
    RenderJobs* queue = nullptr;       // null: the process's
    double startedAt = 0;              // the running composite's start
    double rssBefore = 0, rssMax = 0;  // MB
    double madeCheckedAt = 0;
    double lastActivity = 0;  // the user's hand, playback or the viewer decoding
    std::int64_t seenPlayhead = std::numeric_limits<std::int64_t>::min();
    std::uint64_t seenRevision = 0;
    double settledAt = 0;  // when the playhead last moved or playback ran
    // The viewer frames with the playhead and change count they were made for.
    std::vector<std::pair<std::string, std::int64_t>> viewerFrames;
    std::int64_t viewerFramesPlayhead = -1;
    std::uint64_t viewerFramesRevision = 0;
    bool viewerFramesMade = false;
    std::uint64_t partialSerial = 0;  // makes each partial name the job's own

    RenderJobs& renderQueue() const;
};

// Why a composite must not be written now; empty when it may.
std::string compositeWaitReason(const QuorApp& app);
// The partial movie a composite is written to: its path less ".mov", then
// ".partial-", the process id, "-" and a serial of this process, ".mov".
std::string compositePartialPath(const std::string& compositeFile, std::uint64_t serial);
// Only a regular file counts as a composite or made file.
bool compositeFileExists(const std::string& path);
// The owner key with "/" as "-".
std::string ownerFileText(const std::string& owner);
// "composite-<owner>-<inputs key>[-<hash of the effects key text>].mov" in the folder.
std::string compositeFileName(const std::string& folder, const std::string& owner, std::uint64_t inputsKey,
                              const std::string& effectsKeyText);

}  // namespace quor

namespace quor {

// The two steps of the driver that deal with the plug-ins' renders: each
// written composite's effects render, and the viewer's frame first.
void compositeEffectsStep(QuorApp& app, double now);
void compositeViewerFrameStep(QuorApp& app, double now);
// An even width the HEVC path takes in place of ProRes 422 HQ.
inline bool widthNotMultipleOf32(int width) { return (width & ~1) % 32 != 0; }

}  // namespace quor
