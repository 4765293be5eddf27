// Extract Still: the playhead's frame written as a 16-bit PNG into the
// generated media folder, then added to the library and placed as a
// five-second still clip, selected, in one undo step.

#include <filesystem>
#include <system_error>

#include "cq/color/space.h"
#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/compositor/compositor.h"
#include "quor/document/groups.h"
#include "quor/document/timecode.h"
#include "quor/edit/common.h"
#include "quor/edit/primitives.h"
#include "quor/export/export_scan.h"
#include "quor/viewer/track_placement.h"

namespace quor {

namespace ds = dravkit::sequence;
namespace fs = std::filesystem;
using ll = long long;

bool QuorApp::canExtractStill() const {
    const bool project = !document.filePath.empty() || !document.sourcePath.empty() || !document.undoSteps.empty();
    return project && document.live.endFrame() >= 1 && !exporter && !exportCommands.still.pending;
}

std::string QuorApp::extractStill(const std::string& origin) {
    const auto refuse = [&](const std::string& reason) {
        dravkit::logMessage("edit", "Extract Still (%s): nothing done: %s", origin.c_str(), reason.c_str());
        showMessage("Extract Still: " + reason, 1);
        return "Extract Still: " + reason;
    };
    const bool project = !document.filePath.empty() || !document.sourcePath.empty() || !document.undoSteps.empty();
    const ds::Sequence& s = document.live;
    if (!project || s.endFrame() < 1) return refuse("no timeline to take a still of");
    if (exporter || exportCommands.still.pending) return refuse("a movie or a still is being written already");
    const std::int64_t frame = std::clamp<std::int64_t>(playhead, 0, s.endFrame() - 1);
    const std::string timecode = formatTimecode(frame + s.startTimecode, s.rate);
    const std::string folder = processServices().generatedFolder ? processServices().generatedFolder() : std::string();
    std::error_code ec;
    if (folder.empty()) return refuse("its folder cannot be made: no folder for generated media");
    fs::create_directories(folder, ec);
    if (ec) return refuse("its folder cannot be made: " + folder + " (" + ec.message() + ")");
    const std::string path = freeStillPath(folder, extractStillName(s.name, timecode));
    if (path.empty()) return refuse("no free file name for it in " + folder);

    PendingStill& pending = exportCommands.still;
    pending.pending = true;
    pending.path = path;
    pending.frame = frame;
    pending.trackId = views.destinationTrack ? views.destinationTrack() : std::string();
    pending.origin = origin;
    if (!exportStillFrame(path, 1, "Extract Still", -1)) {
        pending = PendingStill{};
        return refuse("its still could not be started");
    }
    progress.extractStillPending = true;
    const std::string text = "the frame at " + timecode + " being written to " + path;
    dravkit::logMessage("edit", "Extract Still (%s): %s", origin.c_str(), text.c_str());
    return text;
}

void QuorApp::finishExtractStill(bool written, const std::string& text) {
    const PendingStill still = exportCommands.still;
    exportCommands.still = PendingStill{};
    progress.extractStillPending = false;
    const auto failed = [this] {
        if (options.scripted()) progress.errorFlag = true;
    };
    if (!written) {
        dravkit::logMessage("edit", "Extract Still (%s): its still not written: %s; nothing placed",
                            still.origin.c_str(), text.c_str());
        showMessage("Extract Still failed: " + text, 1);
        failed();
        return;
    }
    const ds::Sequence& live = document.live;
    const std::int64_t count = stillClipFrames(live.rate);
    const std::int64_t start = still.frame, end = start + count;
    const EditTarget target = targetTrackOf(live, still.trackId);
    std::string useId;
    if (!target.trackId.empty()) useId = freeTrackAtOrAbove(live, target.trackId, start, end);
    const std::string fileName = fs::path(still.path).filename().string();

    // Tried on a copy: a refusal leaves the document and its undo list as they were.
    ds::Sequence trial = live;
    const bool madeTrack = useId.empty();
    if (madeTrack) {
        std::size_t at = std::min(trial.tracks.size(), target.insertAt);
        if (!target.trackId.empty()) {
            at = 0;
            for (std::size_t i = 0; i < trial.tracks.size(); ++i)
                if (trial.tracks[i].id == target.trackId) {
                    at = i;
                    break;
                }
        }
        useId = addTrackAt(trial, at).id;
    }
    ds::Item item;
    item.kind = ds::ItemKind::clip;
    item.start = start;
    item.duration = count;
    item.name = fs::path(still.path).stem().string();
    item.clip.source.path = still.path;
    item.clip.picture = true;
    item.clip.sound = false;
    item.clip.in = 0;
    std::string newId;
    const std::string refusal = edit::placeItem(trial, useId, std::move(item), &newId);
    if (!refusal.empty() || newId.empty()) {
        const std::string why = refusal.empty() ? "not placed" : refusal;
        dravkit::logMessage("edit", "Extract Still (%s): %s written, not placed: %s", still.origin.c_str(),
                            still.path.c_str(), why.c_str());
        showMessage("Extract Still: " + fileName + " written, not placed: " + why, 1);
        failed();
        return;
    }
    trial.addMedia(still.path, document.filePath.empty() ? document.sourcePath : document.filePath);
    document.commitStep("Extract Still", [&trial](ds::Sequence& s) { s = std::move(trial); });

    const ds::Sequence& s = document.live;
    const ds::Track* used = s.findTrack(useId);
    const std::string label = used ? s.trackLabel(*used) : useId;
    std::string note = target.note;
    if (madeTrack && note.empty()) note = " (made for it: no free track there)";
    if (const ds::Track* dest = s.findTrack(target.trackId); dest && dest != used && !note.empty())
        note.insert(note.size() - 1, "; " + s.trackLabel(*dest) + " has items there");
    timeline.setSelection({newId}, newId);
    timeline.revealFrame(start);
    const double fps = edit::fpsOf(s);
    cq::color::Space space = 0;
    cq::color::findSpace(s.outputSpace, space);
    dravkit::logMessage("edit",
                        "Extract Still (%s): %s (%dx%d, PNG 16 bits, %s) into the library (%zu files) and onto %s%s "
                        "as %s, %s-%s (frames %lld-%lld, %.2f s), selected; one undo step (%s)",
                        still.origin.c_str(), still.path.c_str(), s.width, s.height, cq::color::spaceName(space),
                        s.media.size(), label.c_str(), note.c_str(), newId.c_str(),
                        formatTimecode(start + s.startTimecode, s.rate).c_str(),
                        formatTimecode(end + s.startTimecode, s.rate).c_str(), ll(start), ll(end),
                        double(count) / fps, document.lastStepLabel().c_str());
    showMessage("Extract Still: " + fileName + " on " + label, 0);
}

}  // namespace quor
