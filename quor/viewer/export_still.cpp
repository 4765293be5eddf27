// Export Still Frame: checks that a still may be exported, settles its file,
// format, frame and size, lays out the frame and hands it to the app's one
// export job, which composites it and writes the file on its own thread.

#include "quor/viewer/export_still.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "cq/image/still_writer.h"
#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/compositor/compositor.h"
#include "quor/document/groups.h"
#include "quor/document/project_file.h"
#include "quor/document/timecode.h"
#include "quor/export/export_scan.h"
#include "quor/viewer/sequence_viewer_app.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

constexpr int kSpaceRec709 = 0, kSpaceHlg = 5, kSpacePq = 6;

}  // namespace

std::string stillPathFor(const std::string& path, StillFormat& format) {
    const int own = cq::image::stillKindOfPath(path);
    if (format < 1 || format > 3) format = own;
    if (format == 0) format = 1;
    return own == format ? path : path + "." + cq::image::stillExtension(format);
}

StillSize stillSizeFor(int timelineWidth, int timelineHeight, int maxWidth) {
    StillSize size{timelineWidth, timelineHeight, false};
    if (maxWidth < 1 || maxWidth >= timelineWidth || timelineHeight < 1) return size;
    size.width = std::max(2, maxWidth / 2 * 2);
    const double half = double(size.width) * timelineHeight / timelineWidth / 2;
    size.height = std::max(2, int(2 * std::lround(half)));
    size.scaled = true;
    return size;
}

bool QuorApp::exportStillFrame(const std::string& path, int stillFormat, const std::string& why, std::int64_t frame,
                               int maxWidth, bool sdr) {
    if (exporter) {
        showMessage("a movie or a still is being exported already", 1);
        return false;
    }
    const ds::Sequence& s = document.live;
    const std::int64_t end = s.endFrame();
    if (documentUntouched(document) || end < 1) {
        dravkit::logError("Export Still Frame (%s): no frame", why.c_str());
        return false;
    }
    StillFormat format = stillFormat;
    const std::string file = stillPathFor(absolutePathOf(path), format);

    Exporter::Settings settings;
    settings.path = file;
    settings.stillFormat = format;
    settings.sound = 0;
    settings.startFrame = std::clamp<std::int64_t>(frame >= 0 ? frame : playhead, 0, end - 1);
    settings.frameCount = 1;
    const StillSize size = stillSizeFor(s.width, s.height, maxWidth);
    settings.width = size.width;
    settings.height = size.height;
    if (size.scaled) {
        settings.canvasWidth = s.width;
        settings.canvasHeight = s.height;
    }
    takeTimelineLook(settings, s);
    if (sdr && (settings.outputSpace == kSpaceHlg || settings.outputSpace == kSpacePq))
        settings.outputSpace = kSpaceRec709;

    ExportScan scan =
        scanExportFrames(compositorLayout(*compositor, s, mediaFolderOf(document), cadrellItems), s, settings, false);
    const std::int64_t at = settings.startFrame;
    if (const std::string text = compositeFramesText(scan.frames); !text.empty())
        dravkit::logMessage("still", "its frame from the plugins' composites: %s", text.c_str());
    if (const std::string text = compositeRenderStatus(at, at + 1, false, false); !text.empty())
        dravkit::logMessage("still", "%s", text.c_str());

    exporter = std::make_unique<Exporter>(vg, std::move(settings), std::move(scan.frames), nullptr);
    if (exporter->state() == 2) {
        const std::string message = exporter->message();
        dravkit::logError("Export Still Frame %s: %s", file.c_str(), message.c_str());
        showMessage("Export Still Frame: " + message, 1);
        exporter.reset();
        return false;
    }
    exportCommands.startedAt = now();
    dravkit::logMessage("still", "Export Still Frame (%s): %s at %s, %s", why.c_str(), file.c_str(),
                        formatTimecode(at + s.startTimecode, s.rate).c_str(),
                        cq::image::stillFormatName(format).c_str());
    showMessage("exporting " + std::filesystem::path(file).filename().string(), 0);
    return true;
}

void runExportStillOption(QuorApp& app) {
    const QuorOptions& o = app.options;
    ScriptedProgress& p = app.progress;
    if (o.exportStill.empty()) return;
    if (!p.exportStarted) {
        if (p.errorFlag || !p.stepsApplied || p.stepListState != 3 || !app.docwin.settled) return;
        p.exportStarted = true;
        const bool busy = app.exporter != nullptr;
        if (app.exportStillFrame(o.exportStill, 0, "--export-still", -1, 0, false)) return;
        if (busy)
            dravkit::logError("--export-still %s: a movie or a still is being exported already",
                              o.exportStill.c_str());
        p.errorFlag = true;
        return;
    }
    // The update takes an ended job down: a failed still is seen here first.
    if (app.exporter && app.exporter->isStill() && app.exporter->state() == 2 && !p.errorFlag) {
        dravkit::logError("--export-still %s: %s", app.exporter->settings().path.c_str(),
                          app.exporter->message().c_str());
        p.errorFlag = true;
    }
}

}  // namespace quor
