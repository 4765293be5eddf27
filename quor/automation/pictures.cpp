// The pictures a scripted run leaves: the window as drawn and the viewer's
// picture at the playhead, each a PNG with one log line that holds what a
// reader needs to check it.
#include <cmath>
#include <filesystem>

#include "dravkit/log.h"
#include "dravkit/ui/platform/file_services.h"
#include "quor/app/quor_app.h"
#include "quor/document/project_file.h"
#include "quor/document/timecode.h"

namespace quor {

namespace {

std::string slot(const std::function<std::string()>& f, const char* none) { return f ? f() : std::string(none); }

}  // namespace

bool QuorApp::readWindowPixels(int width, int height, std::vector<std::uint8_t>& pixels, std::string& note) {
    pixels.assign(std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * 4, 0);
    note.clear();
    std::string source, detail;
    if (!docServices.readWindow || !docServices.readWindow(width, height, pixels, source, detail)) {
        if (!docServices.readWindow) detail = "no window picture in this build";
        note = "; the window's pixels could not be read (" + detail + ")";
        return false;
    }
    note = "; read from the " + source + (detail.empty() ? "" : " (" + detail + ")");
    return true;
}

void QuorApp::writeScreenshot(int width, int height, const std::string& path) {
    if (width <= 0 || height <= 0) return;
    std::vector<std::uint8_t> pixels;
    std::string note;
    // A picture that could not be read is not written: a black file would
    // pass for the window.
    if (!readWindowPixels(width, height, pixels, note)) {
        failStep("screenshot " + path + ": " + note.substr(2));
        return;
    }
    std::string error;
    if (!dravkit::ui::platform::writePng8(path, width, height, pixels, error)) {
        failStep("screenshot " + path + ": " + error);
        return;
    }
    const Rect& v = regions.viewer;
    const float s = frame.uiScale > 0 ? frame.uiScale : 1.0f;
    dravkit::logMessage("screenshot", "viewer frame %.0f,%.0f %.0fx%.0f pt (%.0f,%.0f %.0fx%.0f px)%s", v.x, v.y, v.w,
                        v.h, v.x * s, v.y * s, v.w * s, v.h * s, note.c_str());
    const Rect& button = topBar.exportRect;
    const char* state = exportRunning()               ? "off: a movie being exported"
                        : document.live.endFrame() < 1 ? "off: no frame"
                                                       : "on";
    dravkit::logMessage("screenshot", "top bar: its Export button at %.0f,%.0f %.0fx%.0f pt (%s), the sequence's format %s",
                        button.x, button.y, button.w, button.h, state,
                        topBar.formatShown ? "before it" : "left out (no room in the bar)");
    ViewerPicture viewer;
    const bool hasViewer = docServices.viewerPicture && docServices.viewerPicture(viewer);
    const std::string caption = hasViewer && !viewer.caption.empty() ? " [" + viewer.caption + "]" : std::string();
    dravkit::logMessage("screenshot", "%s (%dx%d px, scale %.2f): %s; %s; playhead %s; %zu item(s) selected; viewer: %s%s; %s",
                        path.c_str(), width, height, double(s), document.describeTimeline().c_str(),
                        timeline.describeView(document.live).c_str(),
                        formatTimecode(playhead, document.live.rate).c_str(), timeline.selection.size(),
                        hasViewer ? viewer.description.c_str() : "none", caption.c_str(),
                        slot(docServices.proxiesStatus, "proxies: none").c_str());
}

bool QuorApp::dumpFrame(const std::string& path, const std::string& which) {
    ViewerPicture picture;
    if (!docServices.viewerPicture || !docServices.viewerPicture(picture) ||
        picture.rgba.size() < std::size_t(std::max(picture.width, 0)) * std::size_t(std::max(picture.height, 0)) * 4 ||
        picture.width <= 0 || picture.height <= 0)
        return failStep("--dump-frame " + path + ": the viewer's picture cannot be read");
    double sum[3] = {0, 0, 0};
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
        if (picture.rgba[i + 3] < 128) continue;
        for (int c = 0; c < 3; ++c) sum[c] += picture.rgba[i + std::size_t(c)];
        ++count;
    }
    const double divisor = count < 2 ? 1.0 : double(count);
    const std::string file = absolutePathOf(path);
    std::string error;
    if (!dravkit::ui::platform::writePng8(file, picture.width, picture.height, picture.rgba, error))
        return failStep("--dump-frame " + path + ": " + error);
    dravkit::logMessage("dump", "the viewer at %s, %s: %s (%dx%d px, mean RGB %.2f %.2f %.2f); %s%s",
                        formatTimecode(playhead, document.live.rate).c_str(), which.c_str(), file.c_str(),
                        picture.width, picture.height, sum[0] / divisor, sum[1] / divisor, sum[2] / divisor,
                        picture.description.c_str(),
                        picture.caption.empty() ? "" : (" [" + picture.caption + "]").c_str());
    dumpScope(path);
    return true;
}

void QuorApp::dumpScope(const std::string& path) {
    const dravkit::sequence::Json* scope = document.live.state.find("scope");
    if (!docServices.waveformPicture || !scope || scope->kind != dravkit::sequence::Json::String ||
        scope->text != "waveform")
        return;
    ViewerPicture plot;
    if (!docServices.waveformPicture(plot) || plot.width <= 0 || plot.height <= 0) {
        dravkit::logMessage("dump", "the scope's waveform: none made yet");
        return;
    }
    // The plot over black.
    for (std::size_t i = 3; i < plot.rgba.size(); i += 4) plot.rgba[i] = 255;
    const std::string file = absolutePathOf(pathBeside(path, "-scope.png"));
    std::string error;
    if (!dravkit::ui::platform::writePng8(file, plot.width, plot.height, plot.rgba, error)) {
        dravkit::logError("--dump-frame %s: %s", file.c_str(), error.c_str());
        return;
    }
    dravkit::logMessage("dump", "the scope's waveform beside it: %s (%dx%d, level 100 %% at the top, over black; %s)",
                        file.c_str(), plot.width, plot.height, plot.description.c_str());
}

}  // namespace quor
