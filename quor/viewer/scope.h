#pragma once
// One video scope: it reads the viewer's frame back small from the GPU, has
// its own worker count and render it, shows the result as a texture, and
// draws itself with its controls over a corner of a rect or filling a
// palette's body. Everything but the worker's analysis runs on the UI thread.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dravkit/ui/rect.h"
#include "quor/viewer/scope_analysis.h"

struct NVGcontext;

namespace dravkit::ui {
struct Input;
class Ui;
}  // namespace dravkit::ui

namespace quor {

// What the measured signal's marks are: whether it is before the output
// transform, whether colour is managed, and the codes of linear 1.0 and 0.18.
struct ScopeMarks {
    bool before = false;
    bool colourManaged = false;
    double white = 1;
    double grey = 0.5;
};

// What the pointer asked of a scope's controls this frame.
struct ScopeAction {
    bool close = false;
    bool toggleSignal = false;
    std::int32_t steps = 0;  // gain steps, negative down
    bool byWheel = false;
    bool resetGain = false;
};

struct ScopeSummary {
    ScopeStats stats;  // `spare` holds the fingerprint of the counts
    std::int64_t results = 0;
    std::uint64_t fingerprint = 0;
};

// Corners: 0 top right, 1 top left, 2 bottom left, 3 bottom right.
dravkit::ui::Rect scopeRect(const dravkit::ui::Rect& reference, int corner, int kind);
const char* scopeCornerName(int corner);

// The worker of one scope: only the newest picture handed over is analysed.
class ScopeAnalyser {
public:
    explicit ScopeAnalyser(int kind);
    ~ScopeAnalyser();
    void stop(bool join);

    // UI side: hand over a picture (answers whether an older job was replaced);
    // take a finished result by swapping buffers.
    void post(const std::uint8_t* pixels, int width, int height, double gain, std::int64_t sequence);
    bool take(ScopeResult& result, std::int64_t& sequence);

    std::int64_t analyses() const;
    std::int64_t replaced() const;
    double meanMs() const;
    double maxMs() const;

private:
    void run();

    int kind_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    // The job.
    std::vector<std::uint8_t> jobPixels_;
    int jobWidth_ = 0, jobHeight_ = 0;
    double jobGain_ = 1;
    std::int64_t jobSequence_ = 0;
    bool pending_ = false;
    // The result.
    ScopeResult result_;
    std::int64_t resultSequence_ = 0;
    bool ready_ = false;
    std::int64_t analyses_ = 0, replaced_ = 0;
    double totalMs_ = 0, maxMs_ = 0;
    std::thread thread_;
};

class VideoScope {
public:
    VideoScope(NVGcontext* vg, int kind);
    ~VideoScope();
    VideoScope(const VideoScope&) = delete;
    VideoScope& operator=(const VideoScope&) = delete;

    int kind() const { return kind_; }

    // `texture` is the GPU layer's id of the picture (0: none this frame).
    void capture(std::int32_t texture, int width, int height, double now, bool immediate);
    void collect();
    void setGain(double gain);
    double gain() const { return gain_; }
    bool captureDue(double now) const;
    bool imagePixels(std::vector<std::uint8_t>& out, int& width, int& height) const;
    ScopeSummary summary() const;
    std::string describeStats() const;
    std::int64_t resultsApplied() const { return resultsApplied_; }
    std::int64_t workerAnalyses() const { return analyser_ ? analyser_->analyses() : 0; }
    int readBackWidth() const { return targetWidth_; }
    int readBackHeight() const { return targetHeight_; }

    // Drawing and controls. Input is handled before drawing in a frame, so
    // it acts on the rects of the previous frame.
    void drawOver(dravkit::ui::Ui& ui, const dravkit::ui::Rect& reference, int corner, const ScopeMarks& marks);
    void drawInPalette(dravkit::ui::Ui& ui, const dravkit::ui::Rect& body, const ScopeMarks& marks);
    bool handleOverlayInput(const dravkit::ui::Input& input, const dravkit::ui::Rect& reference, int& corner,
                            ScopeAction& action);
    bool handlePaletteInput(const dravkit::ui::Input& input, ScopeAction& action);
    std::string describeControls() const;
    const dravkit::ui::Rect& rect() const { return rect_; }
    bool dragging() const { return dragging_; }

private:
    void apply(ScopeResult& result);
    void upload();
    void releaseTexture();
    void clearRects();
    void draw(dravkit::ui::Ui& ui, const dravkit::ui::Rect& r, const ScopeMarks& marks);
    void drawLevels(dravkit::ui::Ui& ui, const dravkit::ui::Rect& r, const ScopeMarks& marks);
    void drawHistogram(dravkit::ui::Ui& ui, const dravkit::ui::Rect& r, const ScopeMarks& marks);
    void drawVectorscope(dravkit::ui::Ui& ui, const dravkit::ui::Rect& r);
    bool wheel(const dravkit::ui::Input& input, ScopeAction& action);
    bool buttonAt(float x, float y, ScopeAction& action) const;

    int kind_;
    NVGcontext* vg_;
    std::unique_ptr<ScopeAnalyser> analyser_;
    // Read-back target.
    std::int32_t targetFrameBuffer_ = 0, targetTexture_ = 0;
    int targetWidth_ = 0, targetHeight_ = 0;
    // The scope's picture on the GPU.
    std::int32_t texture_ = 0;
    int image_ = 0;
    int textureWidth_ = 0;
    double lastCapture_ = -1;
    double gain_ = 1;
    // The last applied result, and spare buffers the worker's results swap into.
    ScopeResult shown_, spare_;
    std::int64_t resultsApplied_ = 0, handedOver_ = 0, dropBelow_ = 0;
    // Drawing.
    bool dragging_ = false, inPalette_ = false;
    float grabX_ = 0, grabY_ = 0;
    float wheelRemainder_ = 0;
    dravkit::ui::Rect rect_, signal_, minus_, value_, plus_;
    std::string scale_;
    // Main-thread timing.
    std::int64_t captures_ = 0, uiAnalyses_ = 0;
    double captureMs_ = 0, captureMaxMs_ = 0;
};

}  // namespace quor
