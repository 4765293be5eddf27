#pragma once
// What the items' runtime keeps of each plug-in effects render it asked: one
// record per timeline clip and one per Auto Cadrell plan clip, and what the
// stabilization service says of a source's stabilized render.

#include <cstdint>
#include <string>

namespace quor {

// Where a made render lies in its clip's source, and how its frames run.
struct RenderTiming {
    double start = 0, length = 0;  // source seconds
    std::int64_t frameNum = 1, frameDen = 25;
    bool still = false, stabilized = false;
};

// The last finished render of the same clip, range and colour, shown until
// the new render's frames come.
struct PreviousClipRender {
    std::string path;
    double start = 0, length = 0;
    std::int64_t frameNum = 1, frameDen = 25;
    bool still = false, stabilized = false;

    RenderTiming timing() const { return {start, length, frameNum, frameDen, still, stabilized}; }
};

// The plug-in effects render of one timeline clip.
struct ClipRenderRecord {
    std::string key;      // of the render last asked; "waiting" for a stabilized source
    std::string baseKey;  // the same without the plug-ins
    std::string pendingKey;
    double changedAt = 0;  // steady seconds
    double lastSeen = 0;
    std::int32_t changes = 0;
    std::int32_t quarterLogged = -1;
    bool runningLogged = false;
    std::int32_t job = -1;
    std::string outputPath;
    double start = 0, length = 0;  // in the source, the stabilized offset added
    std::int64_t frameNum = 1, frameDen = 25;
    bool still = false, done = false, failed = false, waitingForStabilized = false, stabilized = false;
    double progress = -1;
    std::string error;
    std::int32_t retried = 0;
    double retryAt = 0;
    double askedAt = 0;
    PreviousClipRender previous;

    RenderTiming timing() const { return {start, length, frameNum, frameDen, still, stabilized}; }
};

// The plug-in effects render of one Auto Cadrell plan clip.
struct PlanClipRenderRecord {
    std::int32_t job = -1;
    std::string stackKey;
    std::string pluginNames;
    bool still = false;
    double start = 0, length = 0;  // in the source
    std::int64_t frameNum = 1, frameDen = 25;
    std::int32_t poolIndex = -1;
    bool failed = false;
    std::string error;
    std::int32_t retried = 0;
    double retryAt = 0;
    bool stabilized = false, waitingForStabilized = false;

    RenderTiming timing() const { return {start, length, frameNum, frameDen, still, stabilized}; }
};

// A clip's source as the layer builder hands it in.
struct ClipRenderSource {
    std::string path;
    std::string name;
    std::int32_t width = 0, height = 0;
    bool still = false;
    std::int64_t frameNum = 0, frameDen = 0;  // the frame duration, num / den seconds
    double duration = 0;                      // seconds
};

// A source's stabilized render as the stabilization service reports it.
struct StabilizedRender {
    std::int32_t state = 0;  // 0 not stabilized, 1 waiting, 2 ready, 3 failed
    std::string path;
    double start = 0, length = 0;
    std::int32_t width = 0, height = 0;
};

}  // namespace quor
