// The library's selection in the inspector: one source's name, picture,
// sound, timecode, music rights and stabilization, or several sources'
// count, total duration and names.
#include "quor/inspector/source_page.h"

#include <cmath>
#include <filesystem>
#include <set>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/platform/file_services.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/library/media_cache.h"
#include "quor/library/media_kind.h"

namespace quor {

using dravkit::ui::theme;
namespace fs = std::filesystem;

namespace {

constexpr float kStillSeconds = 5;
const int kErrorColour = 24;

// Paths whose timecode line was logged in this run.
std::set<std::string>& loggedTimecodes() {
    static std::set<std::string> paths;
    return paths;
}

const char* rightsLabel(std::int32_t kind) {
    return kind == kRightsRoyaltyFree ? "ROYALTY-FREE" : kind == kRightsRisk ? "RISK" : "UNKNOWN";
}

// Only web pages open from a licence address: a file or another scheme is
// not handed to the desktop.
bool webAddress(const std::string& address) {
    return address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0;
}

NVGcolor rightsColour(std::int32_t kind) {
    return kind == kRightsRoyaltyFree ? nvgRGB(64, 196, 110) : kind == kRightsRisk ? nvgRGB(245, 150, 40)
                                                                                  : nvgRGB(150, 150, 156);
}

// Words split at spaces into lines no wider than `width` at `size` points.
std::vector<std::string> wrappedLines(dravkit::ui::Ui& ui, const std::string& text, float width, float size) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t space = text.find(' ', from);
        if (space == std::string::npos) space = text.size();
        const std::string word = text.substr(from, space - from);
        if (!word.empty()) {
            const std::string longer = line.empty() ? word : line + " " + word;
            if (line.empty() || ui.textWidth(longer, size) <= width) {
                line = longer;
            } else {
                lines.push_back(line);
                line = word;
            }
        }
        from = space + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

double selectionSeconds(const std::set<std::string>& paths,
                        const std::function<bool(const std::string& path, double& seconds)>& durationOf) {
    double total = 0;
    for (const std::string& path : paths) {
        double seconds = 0;
        if (mediaKind(path) == kStillMedia) total += kStillSeconds;
        else if (durationOf && durationOf(path, seconds)) total += seconds;
    }
    return total;
}

std::string soundText(double sampleRate, int channels) {
    const std::string layout = channels == 1   ? "mono"
                               : channels == 2 ? "stereo"
                                               : dravkit::formatString("%d channels", channels);
    return dravkit::formatString("%g kHz, %s", sampleRate / 1000, layout.c_str());
}

std::string timecodeRowText(const dravkit::ui::MediaTimecode& tc) {
    if (!tc.valid) return "none (from 00:00:00:00)";
    const std::string rate = tc.rateText();
    return tc.text() + (rate.empty() ? "" : "  " + rate);
}

void logSourceTimecode(const std::string& path, const std::string& name, const dravkit::ui::MediaTimecode& tc) {
    if (!loggedTimecodes().insert(path).second) return;
    const std::string text =
        tc.valid ? tc.text() + " (" + tc.rateText() + ", " + tc.source + ")" : "none (its frames from 00:00:00:00)";
    dravkit::logMessage("inspector", "SOURCE %s: timecode %s", name.c_str(), text.c_str());
}

std::string stabilizationStatusLine(const StabilizationStatus& s) {
    switch (s.state) {
    case 0: return "not in this build";
    case 3: return s.text.empty() || s.text == "asked" ? "queued" : s.text;
    case 4: return dravkit::formatString("rendering %.0f%%", s.progress * 100);
    case 5: return "ready";
    case 6: return "failed: " + s.text;
    default: return {};
    }
}

bool QuorApp::drawSourcePage(const Rect& area, float labelX, float valueX, float* y) {
    const std::set<std::string> selection =
        pageServices.librarySelection ? pageServices.librarySelection() : std::set<std::string>{};
    if (selection.empty() || !ui || !y) return false;
    auto nameOf = [this](const std::string& path) {
        return pageServices.displayName ? pageServices.displayName(path) : fs::path(path).filename().string();
    };
    auto row = [&](const char* label, const std::string& value) {
        if (*y <= area.bottom() - 10) drawInfoRow(labelX, valueX, *y, area, label, value);
    };
    auto title = [&](const char* text) {
        ui->setFont("sans-bold");
        ui->text(labelX, *y + 3, text, theme()[6], 16, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        ui->setFont("sans");
        *y += 28;
    };
    if (selection.size() > 1) {
        title("SOURCE");
        std::string names;
        for (const std::string& path : selection) names += (names.empty() ? "" : ", ") + nameOf(path);
        const double total = selectionSeconds(selection, [this](const std::string& path, double& seconds) {
            std::int32_t w = 0, h = 0;
            bool sound = false;
            return mediaCache && mediaCache->info(path, seconds, w, h, sound);
        });
        row("Selected", dravkit::formatString("%zu clips", selection.size()));
        row("Duration", dravkit::formatString("%.2f s", total));
        row("Names", names);
        return true;
    }
    const std::string path = *selection.begin();
    const int kind = mediaKind(path);
    if (kind == kNotMedia) return false;
    title("SOURCE");
    const std::string name = nameOf(path);
    row("Name", name);
    auto unreadable = [&](const std::string& reason) {
        if (*y > area.bottom() - 10) return;
        ui->text(labelX, *y, "Unreadable", theme()[7], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        const std::vector<std::string> lines = wrappedLines(*ui, reason, area.right() - 12 - valueX, 11);
        for (std::size_t i = 0; i < lines.size(); ++i)
            ui->literalText(valueX, *y + 15 * float(i), lines[i], theme()[kErrorColour], 11,
                            NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        *y += 15 * float(lines.empty() ? 0 : lines.size() - 1) + 20;
    };
    if (kind == kAudioMedia) {
        const SoundEntry* sound = mediaCache ? mediaCache->sound(path) : nullptr;
        if (!sound) return true;
        if (!sound->reason.empty()) return unreadable(sound->reason), true;
        row("Duration", dravkit::formatString("%.2f s", sound->duration));
        row("Sound", soundText(sound->sampleRate, sound->channels));
        const MusicRights& rights = sound->rights;
        if (*y <= area.bottom() - 30) {
            *y += 6;
            ui->text(labelX, *y, "Music", theme()[7], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
            const NVGcolor verdictColour = rightsColour(rights.kind);
            if (ui->vg) {
                nvgBeginPath(ui->vg);
                nvgCircle(ui->vg, valueX + 6, *y, 4);
                nvgFillColor(ui->vg, verdictColour);
                nvgFill(ui->vg);
            }
            ui->setFont("sans-bold");
            ui->literalText(valueX + 16, *y, rightsLabel(rights.kind), verdictColour, 13, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
            const float labelWidth = ui->textWidth(rightsLabel(rights.kind), 13);
            ui->setFont("sans");
            if (!rights.source.empty() && rights.source != "commercial") {
                const float x = valueX + 22 + labelWidth;
                ui->literalText(x, *y, ui->elideMiddle(rights.source, area.right() - 12 - x, 13), theme()[6], 13,
                                NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
            }
            *y += 20;
            for (const std::string& line : wrappedLines(*ui, rights.reason, area.right() - 12 - valueX, 11)) {
                if (*y <= area.bottom() - 10)
                    ui->literalText(valueX, *y, line, theme()[7], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
                *y += 15;
            }
            if (!rights.licenceUrl.empty() && *y <= area.bottom() - 10) {
                const std::string shown = ui->elideMiddle(rights.licenceUrl, area.right() - 12 - valueX, 11);
                const Rect link{valueX, *y - 8, ui->textWidth(shown, 11), 16};
                namedRects["music.licence"] = {link, 1};
                const auto it = ui->interact(inspectorId("music.licence"), link, true);
                ui->text(labelX, *y, "Licence", theme()[7], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
                const NVGcolor linkColour = it.hovered ? theme()[6] : theme()[35];
                ui->literalText(valueX, *y, shown, linkColour, 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
                if (ui->vg) {
                    nvgBeginPath(ui->vg);
                    nvgRect(ui->vg, link.x, *y + 6, link.w, 1);
                    nvgFillColor(ui->vg, linkColour);
                    nvgFill(ui->vg);
                }
                hovered(link, "Open the licence's page in the browser");
                if (it.clicked) {
                    const bool opened =
                        webAddress(rights.licenceUrl) && dravkit::ui::platform::openWithSystem(rights.licenceUrl);
                    dravkit::logMessage("music", "%s: its licence's page %s (%s)", name.c_str(),
                                        opened ? "opened" : "not opened", rights.licenceUrl.c_str());
                }
                *y += 20;
            }
            const std::string summary =
                std::string(musicRightsName(rights.kind)) + "|" + rights.source + "|" + rights.licenceUrl;
            if (loggedMusic[path] != summary) {
                loggedMusic[path] = summary;
                dravkit::logMessage("inspector", "%s: music %s%s%s; %s%s%s", name.c_str(), rightsLabel(rights.kind),
                                    rights.source.empty() ? "" : ", ", rights.source.c_str(), rights.reason.c_str(),
                                    rights.licenceUrl.empty() ? "" : "; licence ", rights.licenceUrl.c_str());
            }
        }
        return true;
    }
    double seconds = 0;
    std::int32_t w = 0, h = 0;
    bool hasSound = false;
    if (mediaCache && mediaCache->info(path, seconds, w, h, hasSound)) {
        row("Picture", dravkit::formatString("%d \u00D7 %d", w, h));
        if (kind == kVideoMedia) {
            row("Duration", dravkit::formatString("%.2f s", seconds));
            const std::int32_t index = mediaCache->probe(path);
            if (const cadrell::MediaSource* src = index >= 0 ? mediaCache->pool().source(index) : nullptr;
                src && src->status == 1) {
                row("Timecode", timecodeRowText(src->info.timecode));
                logSourceTimecode(path, name, src->info.timecode);
            }
        }
    } else if (mediaCache && !mediaCache->refusal(path).empty()) {
        unreadable(mediaCache->refusal(path));
    } else if (mediaCache) {
        // A probe that failed still tells what it learned of the picture.
        const std::int32_t index = mediaCache->probe(path);
        if (const cadrell::MediaSource* src = index >= 0 ? mediaCache->pool().source(index) : nullptr;
            src && src->status == 2) {
            const std::int32_t pw = kind == kStillMedia ? src->still.width : src->info.width;
            const std::int32_t ph = kind == kStillMedia ? src->still.height : src->info.height;
            if (pw > 0 && ph > 0) row("Picture", dravkit::formatString("%d \u00D7 %d", pw, ph));
            unreadable(src->error);
        }
    }
    if (kind == kVideoMedia) drawStabilizationSection(path, name, labelX, *y, area);
    return true;
}

void QuorApp::drawStabilizationSection(const std::string& path, const std::string& name, float labelX, float& y,
                                       const Rect& area) {
    QuorStabilization* service = pageServices.stabilization.get();
    const std::string label = service ? service->statusText(path) : std::string();
    if (!label.empty() && loggedStabilization[path] != label) {
        loggedStabilization[path] = label;
        dravkit::logMessage("stabilize", "%s: %s", name.c_str(), label.c_str());
    }
    y += 6;
    if (area.bottom() - 6 < y + 28) return;
    ui->setFont("sans-bold");
    ui->text(labelX, y + 3, "STABILIZATION", theme()[6], 16, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    ui->setFont("sans");
    y += 28;
    if (area.bottom() - 6 < y + 24) return;
    const StabilizationStatus status = service ? service->status(path) : StabilizationStatus{};
    const bool on = status.state != 0 && status.state != 2;
    const Rect button{labelX, y - 10, 112, 20};
    namedRects["stabilization.on"] = {button, 1};
    const char* caption = on ? "\u2713 Stabilize" : "Stabilize";
    if (ui->buttonAt(inspectorId("stabilization.on"), button, caption, status.state != 0, on) && service) {
        if (on) {
            service->turnOff(path);
            dravkit::logMessage("inspector", "%s: stabilization off", name.c_str());
        } else {
            std::string reason;
            if (service->request(path, service->settingsOf(path), reason))
                dravkit::logMessage("inspector", "%s: stabilization on", name.c_str());
            else
                showMessage("Stabilize: " + reason, 1);
        }
    }
    hovered(button, "Stabilize: with the camera's gyro metadata (Gyro), else from the picture's own motion (Inertia)");
    const std::string line = stabilizationStatusLine(status);
    if (!line.empty()) {
        const float x = button.right() + 8;
        ui->literalText(x, y, ui->elide(line, area.right() - 20 - x, 11), theme()[status.state == 6 ? kErrorColour : 8],
                        11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    }
    y += 26;
}

}  // namespace quor
