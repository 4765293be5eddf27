// Duplicate Timeline: a copy of a timeline under a new name, opened, and
// optionally in another picture format within the same undo step.

#include <algorithm>

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace {

std::string formatLabel(int w, int h) {
    static const struct {
        int w, h;
        const char* label;
    } known[] = {{1920, 1080, "1080p"}, {3840, 2160, "UHD"}, {4096, 2160, "4K DCI"},
                 {1080, 1920, "9:16"},  {1080, 1080, "1:1"}, {1080, 1350, "4:5"}};
    for (const auto& k : known)
        if (k.w == w && k.h == h) return k.label;
    return dravkit::formatString("%dx%d", w, h);
}

int side(int v) { return v < 1 ? 0 : std::clamp(v, 16, 16384); }

std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r\n\v\f";
    const std::size_t last = s.find_last_not_of(blanks);
    if (last == std::string::npos) return {};
    const std::size_t first = s.find_first_not_of(blanks);
    return s.substr(first, last + 1 - first);
}

}  // namespace

std::string QuorApp::duplicateTimelineCommand(const std::string& source, const std::string& name, int width,
                                              int height, const std::string& why) {
    const std::string sourceId = source.empty() ? document.openId : timelineIdOf(source);
    const Sequence* src = sourceId.empty() ? nullptr : document.sequenceById(sourceId);
    if (!src) return "no timeline " + source;
    const int w = side(width), h = side(height);
    const bool formatChange = w >= 1 && h >= 1 && (w != src->width || h != src->height);
    const std::string sourceName = document.timelineName(sourceId);
    const int sw = src->width, sh = src->height;
    std::string wanted = trimmed(name);
    if (wanted.empty()) {
        wanted = sourceName;
        wanted.append(formatChange ? " " : " copy");
        if (formatChange) wanted.append(formatLabel(w, h));
    }
    if (editServices.storeViewState) editServices.storeViewState();
    std::string given;
    const std::string newId = document.duplicateTimeline(sourceId, wanted, given);
    if (newId.empty()) return "no timeline " + source;
    if (editServices.restoreViewState) editServices.restoreViewState(why);
    std::string note;
    if (formatChange) {
        if (editServices.setSequenceFormat) {
            editServices.setSequenceFormat(w, h, why);
        } else {
            // Without the picture-format service the copy takes the size alone.
            document.noteChange("Duplicate Timeline", [w, h](Sequence& s) { s.width = w, s.height = h; },
                                dravkit::formatString("format %dx%d", w, h));
        }
        note = dravkit::formatString(" (from %dx%d, as a format change makes it)", sw, sh);
    }
    const std::string report = dravkit::formatString(
        "Duplicate Timeline: \"%s\" (%s), a copy of \"%s\" (%s), %dx%d%s, opened", given.c_str(), newId.c_str(),
        sourceName.c_str(), sourceId.c_str(), document.live.width, document.live.height, note.c_str());
    dravkit::logMessage("timeline", "%s (%s): %s", report.c_str(), why.c_str(), document.describeTimeline().c_str());
    showMessage(given, 0);
    return report;
}

}  // namespace quor
