// The Video Window's side in the app: its state as the shell reports it,
// the view.videowindow command, the subtitles over the shared frame and the
// scripted still of the window's picture.

#include "quor/viewer/video_window_app.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "cq/gpu/viewer_pass.h"
#include "cq/image/still_writer.h"
#include "dravkit/host.h"
#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/app/tool_window_owners.h"
#include "quor/compositor/compositor.h"
#include "quor/compositor/outputs.h"
#include "quor/document/project_file.h"
#include "quor/document/timecode.h"
#include "quor/viewer/sequence_viewer.h"

namespace quor {

namespace {

constexpr int kSpaceHlg = 5, kSpacePq = 6;
constexpr double kSubtitlesKeptSeconds = 2;
constexpr double kStillWaitSeconds = 60;
constexpr int kQuietResize = 64;

cq::gpu::ViewerPass* sharedSurfaces(const QuorApp& app) {
    CompositorOutputs* out = app.compositor ? app.compositor->gpu() : nullptr;
    return out ? out->viewerPass.get() : nullptr;
}

std::string timecodeOf(const QuorApp& app, std::int64_t frame) {
    const auto& s = app.document.live;
    return formatTimecode(s.startTimecode + frame, s.rate);
}

// The id of the frame the compositor wrote to the shared surface since the
// last call, -1 when none.
std::int64_t newSharedFrame(QuorApp& app) {
    CompositorOutputs* out = app.compositor ? app.compositor->gpu() : nullptr;
    std::int64_t published = 0;
    if (!out || !out->outputCopyReady || !out->viewerPass ||
        !out->viewerPass->layerInfo(1, nullptr, nullptr, nullptr, nullptr, nullptr, &published))
        return -1;
    if (published == app.videoWindow.lastPublished) return -1;
    app.videoWindow.lastPublished = published;
    return published;
}

}  // namespace

std::map<std::string, std::string>& hostReplies() {
    static auto* replies = new std::map<std::string, std::string>;
    return *replies;
}

PictureMeasures measurePicture(const std::vector<std::uint16_t>& rgba, int width, int height) {
    PictureMeasures m;
    if (width < 1 || height < 1 || rgba.size() < std::size_t(width) * std::size_t(height) * 4) return m;
    const auto code = [&](std::size_t pixel) {
        const std::uint16_t* p = &rgba[pixel * 4];
        return (double(p[0]) + double(p[1]) + double(p[2])) / 196605.0;
    };
    double total = 0;
    for (std::size_t i = 0, n = std::size_t(width) * std::size_t(height); i < n; ++i) total += code(i);
    m.mean = total / (double(width) * height);
    const int first = int(std::floor(0.8 * height)), last = int(std::floor(0.97 * height));
    double band = 0;
    std::size_t count = 0;
    for (int y = first; y < last; ++y)
        for (int x = 0; x < width; ++x) {
            const double c = code(std::size_t(y) * std::size_t(width) + std::size_t(x));
            band += c;
            m.bandPeak = std::max(m.bandPeak, c);
            ++count;
        }
    m.bandMean = band / double(count < 2 ? 1 : count);
    return m;
}

SubtitleTextures::~SubtitleTextures() {
    if (image_ && vg_) nvgDeleteImage(vg_, image_);
    if (frameBuffer_ || texture_) cq::gpu::releaseFrameBuffer(frameBuffer_, texture_);
}

std::int64_t SubtitleTextures::bytes() const {
    if (!frameBuffer_) return 0;
    const std::int64_t pixels = std::int64_t(width_) * height_;
    return pixels * 4 + pixels;  // the picture and its stencil
}

void SubtitleTextures::failOnce(const std::string& line) {
    if (failed_) return;
    failed_ = true;
    dravkit::logMessage("viewer", "%s", line.c_str());
}

bool SubtitleTextures::ensureTarget(int width, int height) {
    if (frameBuffer_ && width == width_ && height == height_) return true;
    if (image_ && vg_) nvgDeleteImage(vg_, image_);
    image_ = 0;
    if (frameBuffer_ || texture_) cq::gpu::releaseFrameBuffer(frameBuffer_, texture_);
    frameBuffer_ = texture_ = 0;
    width_ = height_ = 0;
    if (width < 1 || height < 1 ||
        !cq::gpu::makeFrameBuffer(frameBuffer_, texture_, width, height, cq::gpu::RGBA8, false, true))
        return false;
    image_ = cq::gpu::wrapTexture(vg_, texture_, width, height, cq::gpu::kImageBorrowed);
    if (!image_) {
        cq::gpu::releaseFrameBuffer(frameBuffer_, texture_);
        frameBuffer_ = texture_ = 0;
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

bool SubtitleTextures::draw(cq::gpu::ViewerPass* surfaces, std::int64_t id, const Drawer& drawer,
                            std::string& description) {
    if (!vg_ || !drawer || !surfaces) return false;
    std::int32_t surfaceBuffer = 0, w = 0, h = 0, tag = 0;
    bool half = false;
    std::int64_t published = 0;
    if (!surfaces->layerInfo(1, &surfaceBuffer, &w, &h, &half, &tag, &published) || w < 1 || h < 1 ||
        published != id)
        return false;
    if (half) {
        // No display here shows EDR: a half-float surface has no colour pass for its subtitles.
        if (tag == kSpaceHlg || tag == kSpacePq)
            failOnce("video window: its subtitles not made in the output's codes (the colour pass unavailable): its "
                     "HDR picture shows none");
        return false;
    }
    if (!ensureTarget(w, h)) {
        failOnce(dravkit::formatString("video window: no %dx%d picture for its subtitles (%s): it shows none", w, h,
                                       cq::gpu::lastError().c_str()));
        return false;
    }
    const cq::gpu::Pass saved = cq::gpu::currentPass();
    // Frame buffers are drawn bottom row first.
    const auto begin = [this](std::int32_t buffer, int width, int height, bool clear) {
        cq::gpu::bindTarget(buffer);
        if (clear) cq::gpu::beginTargetPass(buffer, 0, 0, 0, 0, true);
        else cq::gpu::setPassRect(0, 0, width, height);
        cq::gpu::bindTarget(buffer);
        nvgBeginFrame(vg_, float(width), float(height), 1);
        nvgTranslate(vg_, 0, float(height));
        nvgScale(vg_, 1, -1);
    };
    begin(frameBuffer_, w, h, true);
    drawer(vg_, 0, 0, float(w), float(h));
    nvgEndFrame(vg_);
    begin(surfaceBuffer, w, h, false);
    nvgBeginPath(vg_);
    nvgRect(vg_, 0, 0, float(w), float(h));
    nvgFillPaint(vg_, nvgImagePattern(vg_, 0, 0, float(w), float(h), 0, image_, 1));
    nvgFill(vg_);
    nvgEndFrame(vg_);
    cq::gpu::setCurrentPass(saved);
    surfaces->markLayerWritten(1);
    description = dravkit::formatString("%dx%d BGRA, sRGB", w, h);
    if (bytes() != loggedBytes_) {
        loggedBytes_ = bytes();
        dravkit::logMessage("viewer", "video window: its subtitles' textures %.1f MB (%s)",
                            double(loggedBytes_) / 1048576.0, "the subtitles' own picture with its stencil");
    }
    return true;
}

void SubtitleTextures::release(bool closing) {
    const std::int64_t held = bytes();
    if (held <= 0) return;
    dravkit::logMessage("viewer", "video window: its subtitles' textures let go (%.1f MB)%s", double(held) / 1048576.0,
                        closing ? "" : ": none drawn for 2 s");
    if (image_ && vg_) nvgDeleteImage(vg_, image_);
    image_ = 0;
    cq::gpu::releaseFrameBuffer(frameBuffer_, texture_);
    frameBuffer_ = texture_ = 0;
    width_ = height_ = 0;
    loggedBytes_ = 0;
}

void installVideoWindow(QuorApp& app, ToolWindowOwners* owners) {
    app.scriptedCallees.videoWindowStill = [&app](const std::string& path, double startedAt) {
        return app.videoWindowStill(path, startedAt);
    };
    if (!owners) return;
    owners->videoWindow.shown = [&app](bool open, int width, bool edr) { app.setVideoWindow(open, width, edr); };
    owners->videoWindow.picture = [&app](ToolPicture& picture) {
        CompositorOutputs* out = app.compositor ? app.compositor->gpu() : nullptr;
        OutputPicture shared;
        if (!out || !app.videoWindow.open || !out->outputCopyPicture(shared)) return false;
        picture = {shared.texture, shared.width, shared.height};
        return true;
    };
}

void QuorApp::setVideoWindow(bool open, int width, bool edr) {
    VideoWindowState& v = videoWindow;
    edr = open && edr;
    width = open && width > 0 ? width : 0;
    const bool openChanged = open != v.open;
    if (openChanged || edr != v.edr || std::abs(width - v.width) > kQuietResize) {
        if (open)
            dravkit::logMessage("viewer",
                                "video window open: the viewer's frame shared, made %d px wide when the viewer is "
                                "narrower (one decode, one composite), on surfaces of its own; its display %s",
                                width,
                                edr ? "shows EDR: an HDR output's codes in half floats"
                                    : "shows no EDR: an HDR output's picture as the SDR viewer shows it, 8 bits");
        else
            dravkit::logMessage("viewer", "video window closed: the viewer's frame its own size again");
    }
    if (openChanged) layout.state.layoutLogged = false;
    v.open = open;
    v.width = width;
    v.edr = edr;
    if (compositor) {
        compositor->outputCopyWanted = open;
        compositor->outputCopyWidth = width;
        compositor->outputCopyHdr = edr;
    }
}

std::string QuorApp::videoWindowCommand(const std::string& name, const std::string& source) {
    static const std::string kCommand = "view.videowindow=";
    const std::string choice = name.size() > kCommand.size() ? name.substr(kCommand.size()) : "toggle";
    if (choice != "toggle" && choice != "window" && choice.rfind("screen:", 0) != 0) {
        videoWindow.message = name + ": not a choice of the Video Window (view.videowindow, =window, =screen:N)";
        return videoWindow.message;
    }
    hostReplies().erase("videowindow.state");
    if (dravkit::callHook("videowindow." + choice)) {
        std::string state = videoWindow.open ? "window" : "";
        if (auto it = hostReplies().find("videowindow.state"); it != hostReplies().end()) {
            state = it->second;
            hostReplies().erase(it);
        }
        if (state.empty()) return "the video window closed";
        std::string answer = "the video window open, in a window";
        if (state != "window") {
            const std::size_t colon = state.find(':');
            answer = "the video window open, full screen on display " +
                     (colon == std::string::npos ? state : state.substr(colon + 1));
        }
        if (options.scripted() || options.hideWindow) answer += " (a hidden run's: made, not shown)";
        return answer;
    }
    if (choice.rfind("screen:", 0) == 0)
        videoWindow.message = "the video window: no display " + choice.substr(7) +
                              " on this computer (View > Video Window lists the displays: Full Screen on ...)";
    else
        videoWindow.message = "the video window: not here (no native app's window)";
    dravkit::logMessage("viewer", "%s (%s): %s", name.c_str(), source.c_str(), videoWindow.message.c_str());
    return videoWindow.message;
}

void QuorApp::drawVideoWindowSubtitles() {
    VideoWindowState& v = videoWindow;
    if (v.open && v.sharedFrameId < 0) {
        v.sharedFrameId = newSharedFrame(*this);
        if (v.sharedFrameId >= 0) v.sharedFramePlayhead = playhead;
    }
    const std::int64_t id = std::exchange(v.sharedFrameId, -1);
    v.lastTakenId = id;
    v.lastNewPicture = sequenceViewer && sequenceViewer->newPicture;
    if (!v.open) {
        if (v.textures) v.textures->release(true);
        v.textures.reset();
        v.subtitleText.clear();
        v.subtitledFrameId = -1;
        return;
    }
    if (id < 0) return;
    const SubtitleOverlay overlay = v.overlayAt ? v.overlayAt(v.sharedFramePlayhead) : SubtitleOverlay{};
    const double t = now();
    bool drawn = false;
    std::string drawnInto;
    if (overlay.draw) {
        if (!v.textures) v.textures = std::make_shared<SubtitleTextures>(vg);
        drawn = v.textures->draw(sharedSurfaces(*this), id, overlay.draw, drawnInto);
    }
    if (drawn) v.lastSubtitlesDrawn = t;
    v.subtitledFrameId = !overlay.draw || drawn ? id : -1;
    if (!drawn && v.textures && t - v.lastSubtitlesDrawn > kSubtitlesKeptSeconds) v.textures->release(false);
    if (v.typingSubtitle && v.typingSubtitle()) return;
    const std::string text = !overlay.draw ? "no subtitle"
                             : drawn       ? overlay.text + " over its picture (" + drawnInto + ")"
                                           : overlay.text + ": not drawn (its picture not the last one written)";
    if (text == v.subtitleText) return;
    v.subtitleText = text;
    dravkit::logMessage("subtitle", "the Video Window shows %s at %s", text.c_str(),
                        timecodeOf(*this, v.sharedFramePlayhead).c_str());
}

bool QuorApp::videoWindowStill(const std::string& path, double waitStart) {
    VideoWindowState& v = videoWindow;
    if (!v.open) {
        dravkit::logError("--video-window-still %s: no Video Window open (--video-window window, --menu "
                          "view.videowindow)",
                          path.c_str());
        progress.errorFlag = true;
        return true;
    }
    const bool exact = v.lastNewPicture && v.lastTakenId >= 0 && v.subtitledFrameId == v.lastTakenId;
    if (!exact && now() - waitStart < kStillWaitSeconds) return false;
    cq::gpu::ViewerPass* surfaces = sharedSurfaces(*this);
    std::vector<std::uint16_t> samples;
    std::int32_t w = 0, h = 0, tag = 0;
    bool half = false;
    if (!surfaces || !surfaces->readLayer16(1, samples, &w, &h, &half, &tag) || w < 1 || h < 1) {
        dravkit::logError("--video-window-still %s: the Video Window has no picture", path.c_str());
        progress.errorFlag = true;
        return true;
    }
    const PictureMeasures m = measurePicture(samples, w, h);
    const std::string file = absolutePathOf(path);
    std::string error;
    bool written = false;
    if (half)
        written = cq::image::writeStill16(file, 1, w, h, samples, tag == kSpaceHlg ? kSpaceHlg : kSpacePq, error);
    else
        written = cq::image::writeStill8(file, 3, w, h, samples, 1, 1.0, error);
    if (!written) {
        dravkit::logError("--video-window-still %s: %s", path.c_str(), error.c_str());
        progress.errorFlag = true;
        return true;
    }
    const char* kind = !half ? "BGRA, sRGB"
                       : tag == kSpaceHlg ? "half floats, HLG codes, a 16-bit PNG"
                                          : "half floats, PQ codes, a 16-bit PNG";
    dravkit::logMessage("dump",
                        "the Video Window's picture at %s%s: %s (%dx%d, %s; mean code %.4f, the band 80-97 %% of its "
                        "height %.4f, its peak %.4f); its subtitles: %s",
                        timecodeOf(*this, v.sharedFramePlayhead).c_str(),
                        exact ? "" : " (60 s waited: its frame not exact, or its subtitles not drawn)", file.c_str(),
                        w, h, kind, m.mean, m.bandMean, m.bandPeak,
                        v.subtitleText.empty() ? "none said" : v.subtitleText.c_str());
    return true;
}

}  // namespace quor
