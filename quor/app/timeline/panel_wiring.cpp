// The window's timeline panel: drawn in the timeline's region each frame,
// and answering the window's view commands, keys and layout lines.

#include "cadrell/render_queue.h"
#include "quor/app/quor_app.h"
#include "quor/library/media_cache.h"
#include "quor/timeline/render_map_status.h"

namespace quor {

void QuorApp::connectTimeline() {
    Timeline& t = timeline;
    const auto live = [this]() -> const dravkit::sequence::Sequence& { return document.live; };
    const auto heightTo = [this, &t, live](double scale) {
        // Commands zoom about the top of the rows.
        t.setTrackHeightScale(live(), scale, -1);
        docwin.trackHeightScale = t.trackHeightScale;
    };

    views.describeView = [&t, live] { return t.describeView(live()); };
    views.describe = [&t, live] { return t.describe(live()); };
    views.framesPerPoint = [&t] { return t.framesPerPoint; };
    views.zoomToFit = [&t] { t.zoomToFit(); };
    // Z drags begun: Z let go with the count unchanged was a tap, which chooses the Zoom tool.
    views.zoomCounter = [&t] { return int(t.zoomDragCount); };
    views.zoomAbout = [&t](double factor, std::int64_t frame) { t.zoomAbout(factor, double(frame)); };
    views.setZoomFromSlider = [&t, live](double level, std::int64_t frame) {
        t.setZoomLevel(live(), level, double(frame));
    };
    views.setTracksHeightZoom = heightTo;
    views.fitOrBack = [&t] { t.toggleFit(); };
    views.selectNeighbour = [&t, live](int across, int down) { return t.selectNeighbour(live(), across, down); };

    views.trackAction = [this, &t](const std::string& trackId, int action, const std::string& reason) {
        TimelineFrame f = timelineFrame();
        return t.trackAction(f, trackId, action, reason.c_str(), false);
    };
    views.closeGapAt = [this, &t](const std::string& trackId, std::int64_t at, const std::string& reason) {
        TimelineFrame f = timelineFrame();
        return t.closeGapAt(f, trackId, at, reason.c_str());
    };
    views.addMarker = [this](const std::string& via) { return addMarker(via); };
    views.deleteMarker = [this](const std::string& via) { return deleteMarker(via); };
    views.addFlag = [this](const std::string& via) { return addFlag(via); };
    views.closeMarkerDialog = [this](bool apply, bool remove) { closeMarkerDialog(apply, remove); };
    connectTimelineKeys();
    timelineMenuChosen = [this, &t](int id) {
        TimelineFrame f = timelineFrame();
        t.menuChosen(f, id);
    };
    editServices.explode = [this, &t](const std::string& id) {
        TimelineFrame f = timelineFrame();
        return t.explode(f, id);
    };

    services.revealFrame = [&t](std::int64_t frame) { t.revealFrame(frame); };
    services.zoomFraction = [&t, live] { return t.zoomLevel(live()); };
    services.verticalZoom = [&t] { return t.trackHeightScale; };
    services.pendingThumbnails = [this] {
        return mediaCache ? std::int64_t(mediaCache->pool().pendingCount()) : std::int64_t(0);
    };
    services.timelinePictureStatus = [&t] { return t.thumbnailCache.describe(); };
    services.timelineLayoutDescription = [&t, live] { return t.describeLayout(live()); };
    services.trackMetersSummary = [&t, live] { return t.meters.loudestSummary(live()); };
    services.workTexts = workTextsOf;
    t.renderMap.sources.jobStatus = [](int jobId, RenderJobCopy& out) {
        cadrell::JobInfo job;
        if (!cadrell::processRenderQueue().statusOf(jobId, job)) return false;
        out.state = job.state;
        out.progress = job.progress;
        out.outputPath = job.output;
        out.error = job.error;
        return true;
    };

    docServices.applySavedZoom = [this, &t, live](double level) { t.setZoomLevel(live(), level, double(playhead)); };
    docServices.describeView = views.describeView;
    docServices.clearSelection = [&t] { t.clearSelection(); };
    docServices.keepExistingSelection = [&t, live] { t.pruneSelection(live()); };
}

void QuorApp::drawTimelinePanel() {
    const Rect& area = regions.timeline;
    if (!(area.w > 0) || !(area.h > 0)) return;
    TimelineFrame f = timelineFrame();
    timeline.draw(f, area);
    // The wheel may have zoomed the rows; the view state keeps the factor.
    docwin.trackHeightScale = timeline.trackHeightScale;
    if (!timeline.hint.empty()) frame.hoverHint = timeline.hint;
}

}  // namespace quor
