#pragma once
// Decoding timeline clips ahead of the playhead: three workers per engine
// fill, for every clip asked for, a queue of converted pictures that reaches
// a time window ahead of the playhead, all clips together within a memory
// budget. The caller takes the picture at its time from the clip's handle,
// which puts it into a texture of the drawing context.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dravkit/ui/clip_frames.h"

struct NVGcontext;

namespace cq::media {

class FrameEngine {
public:
    struct Settings {
        int maxSide = 1280;          // longest side of the pictures, pixels
        double aheadSeconds = 1.5;   // decoded beyond the playhead (at least 0.2)
        double budgetMb = 512;       // MiB of pictures of all clips (at least 16)
        bool flag = true;            // kept with the settings; not read
        std::function<void()> onFrame;  // something new; called from the workers
    };

    // Starts the three workers. The handles' images are made on `vg`.
    FrameEngine(NVGcontext* vg, Settings settings);
    // Stops and joins the workers; handles still held stay valid and
    // answer from what was decoded.
    ~FrameEngine();
    FrameEngine(const FrameEngine&) = delete;
    FrameEngine& operator=(const FrameEngine&) = delete;

    // Asks for a clip: `path` from `mediaIn` for `duration` media seconds,
    // shown on the timeline from `timelineStart` at `speed` media seconds a
    // second (1 when not above 0); decoding starts at `seekStart`, never
    // before `mediaIn`.
    std::unique_ptr<dravkit::ui::ClipFrames> clip(int id, const std::string& path, double mediaIn, double seekStart,
                                                  double duration, double timelineStart, bool ownColour = false,
                                                  double speed = 1.0);
    // Moves the playhead (timeline seconds) and drops pictures behind it.
    void setPlayhead(double seconds);
    // Clips that began decoding keep the size they began with.
    void setMaxSide(int pixels);
    double aheadSeconds() const;
    std::uint64_t budgetBytes() const;
    // Bytes of all queued pictures now.
    std::uint64_t queuedBytes() const;
    std::string statsText() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace cq::media
