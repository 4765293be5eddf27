// The Export Movie panel's model: which ranges and codecs it offers and why
// some are grey, what it chooses first (the last confirmed choices where they
// still apply), where it offers the file, and "--export-panel-screenshot".

#include "quor/export/export_panel_model.h"

#include <algorithm>
#include <filesystem>

#include "cq/media/encoders.h"
#include "cq/media/movie_writer.h"
#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/beats/beat_grid.h"
#include "quor/export/exporter.h"
#include "quor/export/sound_only.h"

namespace quor {

namespace ds = dravkit::sequence;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> memoryEntries() {
    std::vector<std::string> entries;
    const std::string& memory = exportPanelMemory();
    std::size_t at = 0;
    while (at <= memory.size()) {
        const std::size_t end = std::min(memory.find(';', at), memory.size());
        if (end > at) entries.push_back(memory.substr(at, end - at));
        at = end + 1;
    }
    return entries;
}

const char* onOff(bool on) { return on ? "on" : "off"; }

bool hdrTimeline(const ds::Sequence& s) { return s.outputSpace == "hlg" || s.outputSpace == "pq"; }

bool timelineHasMusic(const ds::Sequence& s) {
    for (const ds::Track& track : s.tracks)
        for (const ds::Item& item : track.items)
            if (item.enabled && isPlainSound(item)) return true;
    return false;
}

ExportPanelRow row(const std::string& label, const std::string& extension, bool soundOnly = false) {
    ExportPanelRow r;
    r.name = label;
    r.extension = extension;
    r.soundOnly = soundOnly;
    return r;
}

void refuse(ExportPanelRow& r, const char* reason) {
    r.available = false;
    r.detail = reason;
}

}  // namespace

int exportCodecRow(const std::string& key) {
    for (int i = 0; i < kExportCodecRows; ++i)
        if (key == kExportCodecKeys[i]) return i;
    return -1;
}

std::string& exportPanelMemory() {
    static std::string memory;
    return memory;
}

std::string exportPanelOption(const std::string& key) {
    const std::string head = key + "=";
    for (const std::string& entry : memoryEntries())
        if (entry.compare(0, head.size(), head) == 0) return entry.substr(head.size());
    return {};
}

bool exportPanelShowsFrames() { return exportPanelOption("frames") != "off"; }

void setExportPanelFrames(bool on) {
    std::string memory;
    for (const std::string& entry : memoryEntries())
        if (entry.compare(0, 7, "frames=") != 0) memory += (memory.empty() ? "" : ";") + entry;
    memory += std::string(memory.empty() ? "" : ";") + "frames=" + onOff(on);
    exportPanelMemory() = memory;
}

std::string joinNames(const std::vector<std::string>& names, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < count; ++i) text += (i > 0 ? ", " : "") + names[i];
    if (names.size() > count) text += dravkit::formatString(" and %zu more", names.size() - count);
    return text;
}

ExportMovieRequest exportPanelRequest(const ExportPanelModel& panel, const std::vector<ExportRange>& kinds,
                                      bool hasMusic) {
    ExportMovieRequest request;
    if (panel.exportIndex >= 0 && std::size_t(panel.exportIndex) < kinds.size())
        request.range = kinds[std::size_t(panel.exportIndex)];
    request.audio = panel.audio;
    request.codec = kExportCodecKeys[std::clamp(panel.codecIndex, 0, kExportCodecRows - 1)];
    const bool soundOnly = soundOnlyKind(request.codec, "") != 0;
    request.noMusicCopy = hasMusic && panel.option2 && (request.audio || soundOnly);
    return request;
}

void rememberExportPanel(const ExportPanelModel& panel, const std::vector<ExportRange>& kinds) {
    const ExportRange range = panel.exportIndex >= 0 && std::size_t(panel.exportIndex) < kinds.size()
                                  ? kinds[std::size_t(panel.exportIndex)]
                                  : ExportRange::whole;
    const std::string noMusic = panel.option2Label.empty() ? exportPanelOption("nomusic") : onOff(panel.option2);
    exportPanelMemory() = dravkit::formatString(
        "range=%s;audio=%s;codec=%s;nomusic=%s;frames=%s", exportRangeName(range), onOff(panel.audio),
        kExportCodecKeys[std::clamp(panel.codecIndex, 0, kExportCodecRows - 1)], noMusic.c_str(),
        onOff(exportPanelShowsFrames()));
}

bool buildExportPanel(QuorApp& app, ExportPanelModel& panel, std::vector<ExportRange>& kinds) {
    const ds::Sequence& s = app.document.live;
    panel = ExportPanelModel{};
    kinds.clear();
    const bool hdr = hdrTimeline(s);
    const bool fits = !hdr && Exporter::fitsH264(s.width / 2 * 2, s.height / 2 * 2);

    const auto addRange = [&](const char* label, ExportRange kind) -> ExportPanelRow& {
        panel.exports.push_back(row(label, ""));
        kinds.push_back(kind);
        return panel.exports.back();
    };
    addRange("Whole sequence", ExportRange::whole);
    std::string description;
    if (app.selectionParts(description).empty()) refuse(addRange("Selection", ExportRange::selection), "nothing selected");
    else addRange("Selection", ExportRange::selection);
    if (app.markIn >= 0 || app.markOut >= 0) addRange("In to Out", ExportRange::inOut);
    std::string clipsText;
    if (!app.individualClips(clipsText).empty())
        addRange("Individual clips", ExportRange::clips).detail =
            clipsText + ", a movie each in a folder named as the file";
    else
        refuse(addRange("Individual clips", ExportRange::clips), "no clip");

    std::vector<ExportPanelRow>& c = panel.codecs;
    c = {row("ProRes 422 HQ", "mov"),
         row("ProRes 422 LT", "mov"),
         row("ProRes 4444", "mov"),
         row(hdr ? "HEVC Main 10" : "HEVC", "mp4"),
         row("H.264", "mp4"),
         row("Sound only: WAV, 24 bits", "wav", true),
         row("Sound only: WAV, 16 bits", "wav", true),
         row("Sound only: AAC (.m4a)", "m4a", true)};
    char reason[256] = {0};
    const auto refusedCodec = [&reason](cq::media::MovieCodec codec) {
        reason[0] = 0;
        return cq::media::codecAvailable(codec, reason, sizeof reason) == 0;
    };
    const cq::media::MovieCodec prores[3] = {cq::media::kProRes422Hq, cq::media::kProRes422Lt,
                                              cq::media::kProRes4444};
    for (int i = 0; i < 3; ++i)
        if (refusedCodec(prores[i])) refuse(c[std::size_t(i)], reason);
    if (refusedCodec(cq::media::kHevc)) {
        refuse(c[3], reason);
    } else if (cq::media::hevcEightBitOnly()) {
        c[3].name = "HEVC";
        if (hdr) refuse(c[3], "8 bit only on this PC: HDR needs 10");
        else c[3].detail = "8 bit here";
    }
    if (hdr) c[4].detail = "HDR: 10 bits";
    else if (!fits) c[4].detail = "above H.264's 4096 \u00D7 2304";
    c[4].available = fits;
    if (refusedCodec(cq::media::kH264)) refuse(c[4], reason);
    reason[0] = 0;
    if (cq::media::soundFormatAvailable(cq::media::SoundFileKind(soundOnlyFileKind(3)), reason, sizeof reason) == 0)
        refuse(c[7], reason);

    const std::string rangeWord = exportPanelOption("range");
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (rangeWord == exportRangeName(kinds[i])) {
            panel.exportIndex = int(i);
            break;
        }
    panel.codecIndex = fits ? 4 : 3;
    if (const int remembered = exportCodecRow(exportPanelOption("codec")); remembered >= 0)
        panel.codecIndex = remembered;
    if (!c[std::size_t(panel.codecIndex)].available) panel.codecIndex = fits ? 4 : 0;
    panel.audio = exportPanelOption("audio") != "off";

    // No "Burn in subtitles" row: this build draws no subtitles into a movie.
    panel.warning = app.contentIdWarning();
    const std::string renders = app.compositeRenderStatus(0, s.endFrame(), true, false);
    if (!renders.empty()) {
        panel.warning = panel.warning.empty() ? renders : renders + " \u00B7 " + panel.warning;
        dravkit::logMessage("export", "Export Movie's panel: %s", panel.warning.c_str());
    }
    const bool music = timelineHasMusic(s);
    if (music) {
        panel.option2Label = "Also export a version without music";
        panel.option2 = exportPanelOption("nomusic") == "on";
    }
    return music;
}

ExportPanelPlace exportPanelPlace(const QuorApp& app) {
    if (!app.docwin.exportMovieName.empty())
        return {app.docwin.exportMovieFolder, app.docwin.exportMovieName, "this timeline's last movie"};
    const Document& d = app.document;
    const std::string& file = !d.filePath.empty() ? d.filePath : d.sourcePath;
    return {file.empty() ? std::string() : fs::path(file).parent_path().string(), d.displayName() + ".mp4",
            "the project's (no movie of this timeline yet)"};
}

std::string exportPanelScreenshot(QuorApp& app) {
    const std::string& path = app.options.exportPanelScreenshot;
    ScriptedProgress& p = app.progress;
    if (path.empty() || p.panelShotDone || !p.stepsApplied || p.stepListState != 3 || !app.docwin.settled)
        return {};
    p.panelShotDone = true;
    ExportPanelModel panel;
    std::vector<ExportRange> kinds;
    buildExportPanel(app, panel, kinds);
    if (const int asked = exportCodecRow(app.options.movieCodec); asked >= 0) panel.codecIndex = asked;
    std::string text;
    if (!dravkit::ui::platform::exportPanelPicture(panel, text)) return "--export-panel-screenshot " + path + ": " + text;
    const ExportPanelPlace place = exportPanelPlace(app);
    dravkit::logMessage("export",
                        "Export Movie's panel's options as it would show them (its picture %s, no panel opened): %s; "
                        "its file \"%s\" in %s (%s)",
                        path.c_str(), text.c_str(), place.name.c_str(), place.folder.c_str(), place.from.c_str());
    return {};
}

}  // namespace quor
