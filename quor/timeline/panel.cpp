// One frame of the timeline panel: the layout of its header column, ruler,
// rows and scroll strip, the order in which the rows, the pointer handling
// and the overlays run, and the plain-language description of the layout.

#include <algorithm>

#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/cursor_kind.h"
#include "quor/app/stroke_line.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/document/document.h"
#include "quor/edit/common.h"
#include "quor/edit/transition_links.h"
#include "quor/timeline/track_scan.h"
#include "quor/timeline/header_layout.h"
#include "quor/timeline/paint.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::theme;

namespace {

const ds::Sequence& noSequence() {
    static const ds::Sequence none;
    return none;
}

bool overlaps(const Timeline::Row& row, const dravkit::ui::Rect& band) {
    return row.y <= band.bottom() && row.y + row.height >= band.y;
}

// Clips the toolkit's input to a rectangle for its life.
class UiClip {
public:
    UiClip(dravkit::ui::Ui* ui, const dravkit::ui::Rect& r) : ui_(ui) {
        if (!ui_) return;
        ui_->clipRect = r;
        ui_->clipOn = true;
    }
    ~UiClip() {
        if (ui_) ui_->clipOn = false;
    }
    UiClip(const UiClip&) = delete;
    UiClip& operator=(const UiClip&) = delete;

private:
    dravkit::ui::Ui* ui_;
};

// The document's revision while its live sequence is shown: the scan's
// facts of it are kept as long as that stays.
std::optional<std::uint64_t> shownRevision(const TimelineFrame& frame, const ds::Sequence* shown) {
    if (!frame.document || shown != &frame.document->live) return std::nullopt;
    return frame.document->revision;
}

}  // namespace

std::vector<Timeline::Row> Timeline::layoutRows(const ds::Sequence& sequence, float top) const {
    std::vector<Row> laidOut;
    laidOut.reserve(sequence.tracks.size());
    float y = top - scrollY;
    for (const ds::Track& track : sequence.tracks) {
        const float height = trackRowHeight(track);
        laidOut.push_back({&track, y, height});
        y += height + kRowGap + trackLanesHeight(track);
    }
    return laidOut;
}

float Timeline::contentHeight(const ds::Sequence& sequence) const {
    float total = 0;
    for (const ds::Track& track : sequence.tracks) total += trackRowHeight(track) + kRowGap + trackLanesHeight(track);
    return total + masterLanesHeight(sequence);
}

void Timeline::setGestureOutcome(TimelineFrame& frame, std::int32_t cursor, const std::string& text) {
    if (frame.cursorOut) *frame.cursorOut = cursor;
    if (frame.hintOut) *frame.hintOut = text;
}

void Timeline::checkCadrellClipSelection(const TimelineFrame& frame, const ds::Sequence& shown) {
    if (cadrellClipItem.empty()) return;
    bool keep = selection.count(cadrellClipItem) && shown.findItem(cadrellClipItem);
    if (keep) {
        const CadrellResult* result = frame.cadrellItems ? frame.cadrellItems->resultOf(cadrellClipItem) : nullptr;
        const bool ready = result && result->state == CadrellResult::kReady;
        keep = !ready || cadrellClips.empty() ||
               std::size_t(std::max(*cadrellClips.rbegin(), 0)) < result->clipSongStarts.size();
    }
    if (keep) return;
    cadrellClipItem.clear();
    cadrellClipAnchor = -1;
    cadrellClips.clear();
    cadrellClipsChanged = true;
}

void Timeline::fillVisibleRows(TimelineFrame& frame, const Rect& band) {
    if (!frame.vg) return;
    const NVGcolor ground = dravkit::ui::withAlpha(theme()[1], 0.35f);
    for (const Row& row : rows)
        if (overlaps(row, band)) fillRect(frame.vg, {lanesX, row.y, lanesWidth, row.height}, ground);
}

void Timeline::drawRowsAndHeaders(TimelineFrame& frame, const Rect& band, const Rect& tracksTime) {
    NVGcontext* vg = frame.vg;
    for (const Row& row : rows) {
        if (!overlaps(row, band)) continue;
        if (vg) {
            nvgSave(vg);
            // A track that is off shows its items faded; its header stays as it is.
            if (!row.track->enabled) nvgGlobalAlpha(vg, 0.3f);
        }
        drawItems(frame, row, tracksTime);
        if (vg) nvgRestore(vg);
        drawHeader(frame, row, {band.x, row.y, kHeaderWidth, row.height});
    }
    // Over the items of both rows a link joins, inside the time area.
    if (vg) {
        nvgSave(vg);
        nvgIntersectScissor(vg, tracksTime.x, tracksTime.y, tracksTime.w, tracksTime.h);
    }
    drawTransitionLinks(frame, *shownSequence, rows, lanesX, viewStart, framesPerPoint, selection, this);
    if (vg) nvgRestore(vg);
}

void Timeline::takeHoverHints(TimelineFrame& frame) {
    if (gesture || dragMode != 0) return;
    if (!borderHint.empty()) {
        setGestureOutcome(frame, kCursorResizeUpDown, borderHint);
        hint = "Drag up or down: " + borderHint + " (a double click: its default)";
    } else if (!headerHint.empty()) {
        hint = headerHint;
    } else if (!badgeHint.empty()) {
        setGestureOutcome(frame, kCursorArrow, badgeHint);
        hint = badgeHint;
    }
}

void Timeline::draw(TimelineFrame& frame, const Rect& panel) {
    NVGcontext* vg = frame.vg;
    const auto& t = theme();
    const ds::Sequence& live = frame.document ? frame.document->live : noSequence();
    shownSequence = draft ? &*draft : &live;
    updateMeters(frame);
    picturePending = animating = false;
    checkCadrellClipSelection(frame, *shownSequence);
    const std::int64_t shownEnd = scanShownTracks(*this, *shownSequence, shownRevision(frame, shownSequence));
    {
        // One pass over the items for both lengths, the scan's when it read
        // the live sequence.
        liveEndFrame = shownSequence == &live ? shownEnd : live.endFrame();
        const double fps = edit::fpsOf(live);
        viewLength = viewLengthFor(liveEndFrame, fps);
        maxViewLength = maxViewLengthFor(liveEndFrame, fps);
    }
    if (frame.tools) keepPairs = frame.tools->keepPairs;

    if (vg) {
        fillRect(vg, panel, t[3]);
        strokeLine(vg, panel.x, panel.y + 0.5f, panel.right(), panel.y + 0.5f, t[2], 1);
    }

    // The layout: a 10-point margin stays free at the right, and even a
    // panel too narrow for it keeps a time area one point wide.
    lanesX = panel.x + kHeaderWidth;
    lanesWidth = std::max(1.0f, panel.w - kHeaderWidth - kRightMargin);
    tracksArea = {lanesX, panel.y + kRulerHeight, panel.right() - lanesX, panel.h - kRulerHeight};
    rowsTop = panel.y + kRulerHeight + 4;
    rowsHeight = panel.h - kRulerHeight - kStripHeight - 4;
    panelTop = panel.y;
    panelHeight = panel.h;
    applyPendingFit();
    if (!(framesPerPoint > 0)) framesPerPoint = double(viewLength) / lanesWidth;
    const Rect ruler{lanesX, panel.y, lanesWidth, kRulerHeight};
    const Rect band{panel.x, panel.y + kRulerHeight, panel.w, panel.h - kRulerHeight - kStripHeight};
    const Rect tracksTime{lanesX, band.y, lanesWidth, band.h};
    const Rect timeArea{lanesX, panel.y, lanesWidth, panel.h};
    const Rect strip{lanesX, panel.bottom() - kStripHeight, lanesWidth, kStripHeight};

    handleWheelAndPan(frame, panel);
    dragScrollStrip(frame, strip);
    clampView(maxViewLength);
    scrollY = std::clamp(scrollY, 0.0f, std::max(0.0f, contentHeight(*shownSequence) - rowsHeight + 8));

    if (vg) fillRect(vg, {panel.x, panel.y, kHeaderWidth, panel.h}, t[1]);
    drawRuler(frame, ruler);
    refreshRenderStatus(frame);
    if (vg) strokeLine(vg, panel.x, panel.y + kRulerHeight - 0.5f, panel.right(), panel.y + kRulerHeight - 0.5f, t[2], 1);

    rows = layoutRows(*shownSequence, rowsTop);
    lanes = layoutLanes(*shownSequence, rows);
    if (frame.scripted) logLanes(frame, !gesture && dragMode == 0);
    hint.clear();
    borderHint.clear();
    headerHint.clear();
    badgeHint.clear();
    outlines.clear();
    fxBadges.clear();
    resetPictureMemo();

    if (vg) {
        nvgSave(vg);
        nvgScissor(vg, band.x, band.y, band.w, band.h);
    }
    {
        const UiClip clip(frame.ui, band);
        handleGrips(frame, band);
        laneHeightGrip(frame);
        fillVisibleRows(frame, band);
        if (vg) {
            nvgSave(vg);
            nvgScissor(vg, timeArea.x, timeArea.y, timeArea.w, timeArea.h);
        }
        drawBeatGridStep(frame, ruler, tracksTime);
        if (vg) nvgRestore(vg);
        drawRowsAndHeaders(frame, band, tracksTime);
        drawLaneContents(frame, *shownSequence, panel, tracksTime);
        drawLanesAndBorders(frame, band);
        drawRowBorders(frame, rows, band);
    }
    if (vg) nvgRestore(vg);

    drawRenderStrip(frame, {lanesX, band.y, lanesWidth, 3}, frame.scripted || !draft);
    if (vg) strokeLine(vg, lanesX - 0.5f, panel.y, lanesX - 0.5f, panel.bottom(), t[2], 1);
    drawScrollStrip(frame, strip);

    handleBadgeClicks(frame);
    handlePointer(frame, tracksTime);
    renderStatusHint(frame, panel);
    takeHoverHints(frame);

    // The gesture may have begun or ended: the overlays draw what is shown now.
    shownSequence = draft ? &*draft : &live;
    scanShownTracks(*this, *shownSequence, shownRevision(frame, shownSequence));
    rows = layoutRows(*shownSequence, rowsTop);
    lanes = layoutLanes(*shownSequence, rows);
    if (vg) {
        nvgSave(vg);
        nvgScissor(vg, timeArea.x, timeArea.y, timeArea.w, timeArea.h);
        nvgSave(vg);
        nvgIntersectScissor(vg, tracksTime.x, tracksTime.y, tracksTime.w, tracksTime.h);
    }
    drawOverlaysOverRows(frame, tracksTime);
    if (vg) nvgRestore(vg);
    drawSlipOverlay(frame, *shownSequence, rows);
    if (frame.scripted) describeFills(frame);
    drawOverlaysOverTime(frame, timeArea);
    drawSnapMark(frame, panel.y, panel.h);
    if (vg) nvgRestore(vg);
    drawOverlaysOverPanel(frame, panel);
    if (frame.ui && frame.ui->input) drawRemoveCard(frame, frame.ui->input->pointerX, frame.ui->input->pointerY);

    snapMark.reset();
    endShownTrackScan(*this);
    picturePendingBefore = picturePending;
    animatingBefore = animating;
}

std::string Timeline::headerControlsText() const {
    const Rect header{lanesX - kHeaderWidth, 0, kHeaderWidth, 24};
    const TrackHeaderLayout plain = trackHeaderLayout(header, false, false);
    const std::pair<const char*, const Rect*> controls[] = {
        {"label", &plain.label}, {"enable", &plain.enable}, {"solo", &plain.solo}, {"mute", &plain.mute}, {"lock", &plain.lock}};
    std::string text;
    for (const auto& [name, r] : controls)
        text += dravkit::formatString("%s%s x %.0f-%.0f", text.empty() ? "" : ", ", name, double(r->x), double(r->right()));
    const TrackHeaderLayout sound = trackHeaderLayout(header, false, true);
    text += dravkit::formatString(
        " (a track with sounds: enable x %.0f-%.0f, solo x %.0f-%.0f, mute x %.0f-%.0f, lock x %.0f-%.0f, its meter x "
        "%.0f-%.0f)",
        double(sound.enable.x), double(sound.enable.right()), double(sound.solo.x), double(sound.solo.right()),
        double(sound.mute.x), double(sound.mute.right()), double(sound.lock.x), double(sound.lock.right()),
        double(sound.meter.x), double(sound.meter.right()));
    return text;
}

std::string Timeline::describeLayout(const ds::Sequence& sequence) const {
    // Rows are laid out for every track in order, so a row's label follows
    // from its place; the rows' track pointers may be stale between frames.
    std::string rowsText;
    for (std::size_t i = 0; i < rows.size(); ++i)
        rowsText += dravkit::formatString("%sT%zu y %.0f-%.0f", i == 0 ? "" : ", ", rows.size() - i, double(rows[i].y),
                                          double(rows[i].y + rows[i].height));
    const std::string lanesText = describeLanesLayout(sequence);
    return dravkit::formatString(
        "lanes x %.0f-%.0f, ruler y %.0f-%.0f; %s%s%s; every header's row at its middle: %s; the scroll strip y "
        "%.0f-%.0f; %.4f frames per point from frame %.1f",
        double(lanesX), double(lanesX + lanesWidth), double(panelTop), double(panelTop + kRulerHeight),
        rowsText.c_str(), lanesText.empty() ? "" : "; automation ", lanesText.c_str(), headerControlsText().c_str(),
        double(panelTop + panelHeight - kStripHeight), double(panelTop + panelHeight), framesPerPoint, viewStart);
}

}  // namespace quor
