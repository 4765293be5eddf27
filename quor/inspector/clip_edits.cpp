// Edits of the selected clips as one undo step, the drag rule of the
// inspector's sliders, and a clip's media file and length.
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/sequence/paths.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace ds = dravkit::sequence;

void QuorApp::editClips(const std::vector<std::string>& ids, const std::string& label,
                        const std::function<bool(ds::Item&)>& edit, bool dragStep) {
    // A trial on copies first: a step is made only when some clip changes.
    bool changes = false;
    for (const std::string& id : ids)
        if (const ds::Item* item = document.live.findItem(id)) {
            ds::Item copy = *item;
            changes = edit(copy) || changes;
        }
    if (!changes) return;
    const std::string stepLabel = ids.size() < 2 ? label : dravkit::formatString("%s (%zu clips)", label.c_str(), ids.size());
    const Document::Edit apply = [&](ds::Sequence& sequence) {
        for (const std::string& id : ids)
            if (ds::Item* item = sequence.findItem(id)) edit(*item);
    };
    if (dragStep)
        document.noteChange(stepLabel, apply, "the drag's step");
    else
        document.commitStep(stepLabel, apply);
}

bool QuorApp::sameControl(const std::string& name) {
    const bool same = name == lastControl;
    lastControl = name;
    return same;
}

void QuorApp::beginInspectorPage() {
    if (ui && ui->activeId == 0) lastControl.clear();
}

void QuorApp::hovered(const Rect& r, const std::string& text) {
    if (!ui || !ui->input) return;
    if (r.contains(ui->input->pointerX, ui->input->pointerY)) frame.hoverHint = text;
}

std::string QuorApp::itemMediaPath(const ds::Item& item) const {
    const std::string& project = document.filePath.empty() ? document.sourcePath : document.filePath;
    return ds::resolveMediaRef(item.clip.source, ds::folderOf(project));
}

std::int64_t QuorApp::itemMediaFrames(const ds::Item& item) {
    auto fpsOf = [](const ds::Rate& r) { return r.den > 0 ? double(r.num) / double(r.den) : 25.0; };
    const double fps = fpsOf(document.live.rate);
    // Halves go to the even neighbour; a length past what a frame count holds is unknown.
    auto frames = [&](double seconds) {
        const double f = std::nearbyint(seconds * fps);
        return std::fabs(f) < 9.0e18 ? std::int64_t(f) : std::int64_t(-1);
    };
    if (item.kind == ds::ItemKind::clip && !item.clip.timeline.empty()) {
        const ds::Sequence* nested = document.timeline(item.clip.timeline);
        if (!nested || !(fpsOf(nested->rate) > 0)) return -1;
        return frames(double(nested->endFrame()) / fpsOf(nested->rate));
    }
    // The media cache answers sounds and pictures alike (a sound only when
    // it could be read).
    double seconds = 0;
    const std::string path = itemMediaPath(item);
    if (!services.mediaDuration || !services.mediaDuration(path, seconds) || !(seconds > 0)) return -1;
    return frames(seconds);
}

}  // namespace quor
