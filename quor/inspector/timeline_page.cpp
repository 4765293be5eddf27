// The timeline's page of the inspector: picture format and frame rate (each
// change one undo step that carries the Auto Cadrell items along), working
// and output colour spaces, tone mapping, and the master's effects and sound.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/document/retime_sequence.h"
#include "quor/inspector/timeline_settings.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::theme;

const std::vector<FormatPreset>& formatPresets() {
    static const std::vector<FormatPreset> presets = {
        {"1080p", 1920, 1080}, {"UHD", 3840, 2160}, {"4K DCI", 4096, 2160},
        {"9:16", 1080, 1920},  {"1:1", 1080, 1080}, {"4:5", 1080, 1350},
    };
    return presets;
}

const std::vector<RatePreset>& ratePresets() {
    static const std::vector<RatePreset> presets = {
        {"23.976", 24000, 1001}, {"24", 24, 1}, {"25", 25, 1},          {"29.97", 30000, 1001},
        {"30", 30, 1},           {"50", 50, 1}, {"59.94", 60000, 1001}, {"60", 60, 1},
    };
    return presets;
}

int formatPresetOf(int width, int height) {
    const auto& p = formatPresets();
    for (std::size_t i = 0; i < p.size(); ++i)
        if (p[i].width == width && p[i].height == height) return int(i);
    return -1;
}

bool sameRational(const ds::Rate& a, const ds::Rate& b) { return a.num == b.num && a.den == b.den; }

int ratePresetOf(const ds::Rate& rate) {
    const auto& p = ratePresets();
    for (std::size_t i = 0; i < p.size(); ++i)
        if (sameRational(rate, ds::Rate{p[i].num, p[i].den})) return int(i);
    return -1;
}

std::string rateRefusal(const ds::Rate& rate) {
    const double fps = rate.den > 0 ? double(rate.num) / double(rate.den) : 0;
    if (rate.num > 0 && rate.den > 0 && fps >= 1 && fps <= 1000) return {};
    return dravkit::formatString("no frame rate %lld/%lld: a rate is a positive count over a positive count, "
                                 "1 to 1000 frames per second",
                                 static_cast<long long>(rate.num), static_cast<long long>(rate.den));
}

std::vector<std::string> cadrellItemIds(const ds::Sequence& sequence) {
    std::vector<std::string> ids;
    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& item : track.items)
            if (item.kind == ds::ItemKind::cadrell) ids.push_back(item.id);
    return ids;
}

dravkit::ui::Rect settingsRowRect(const dravkit::ui::Rect& panel, float x, float y) {
    return rowRectBetween(x - 4, panel.right() - 12, y);
}

dravkit::ui::Rect rowRectBetween(float x0, float x1, float y) { return {x0, y - 11, x1 - x0, 22}; }

namespace {

const NVGcolor kLabelGrey = nvgRGB(146, 151, 160);

struct SpaceCell {
    const char* label;
    const char* key;
    const char* name;  // as the logs name it
};

const SpaceCell kWorking[] = {
    {"Wide Gamut", "dwg", "Wide Gamut / Wide Gamut Log"},
    {"Rec.709", "rec709", "Rec.709 (gamma 2.4)"},
    {"sRGB", "srgb", "sRGB"},
};
// The first output row, then the HDR row.
const SpaceCell kOutput[] = {
    {"Rec.709", "rec709", "Rec.709 (gamma 2.4)"},  {"sRGB", "srgb", "sRGB"},
    {"P3-D65", "p3d65", "P3-D65 (gamma 2.4)"},     {"Rec.2020", "rec2020", "Rec.2020 (gamma 2.4)"},
    {"Rec.2100 PQ", "pq", "PQ (Rec.2100)"},        {"Rec.2100 HLG", "hlg", "HLG (Rec.2100)"},
};

template <std::size_t N>
int cellOfKey(const SpaceCell (&cells)[N], const std::string& key) {
    for (std::size_t i = 0; i < N; ++i)
        if (key == cells[i].key) return int(i);
    return -1;
}

bool isHdrOutput(const std::string& key) { return key == "pq" || key == "hlg"; }

// The stored tone map as the colour pipeline reads it: "1000", "4000",
// "soft", anything else none.
std::string toneMapRead(const std::string& text) {
    return text == "1000" || text == "4000" || text == "soft" ? text : std::string();
}

void sectionHeader(dravkit::ui::Ui& ui, float x, float y, const char* title) {
    ui.setFont("sans-bold");
    if (ui.vg) nvgTextLetterSpacing(ui.vg, 1);
    ui.text(x, y + 3, title, theme()[7], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    if (ui.vg) nvgTextLetterSpacing(ui.vg, 0);
    ui.setFont("sans");
}

std::string rateText(const ds::Rate& rate) {
    const int preset = ratePresetOf(rate);
    if (preset >= 0) return ratePresets()[std::size_t(preset)].label;
    return dravkit::formatString("%g", rate.den < 1 ? 25.0 : double(rate.num) / double(rate.den));
}

}  // namespace

void QuorApp::drawTimelineSettings(const Rect& panel, float labelX, float valueX, float& y) {
    if (!ui) return;
    beginInspectorPage();
    const float W = panel.right() - labelX - 12, V = panel.right() - valueX - 12;
    const int middle = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE;
    const ds::Sequence& seq = document.live;
    auto label = [&](const char* text) { ui->text(labelX, y, text, kLabelGrey, 11, middle); };
    // A choice row of `count` cells; answers the cell picked, -1 when none.
    auto choice = [&](const char* name, const char* const* cells, int count, int selected, float factor) {
        Rect row = settingsRowRect(panel, labelX, y);
        row.w *= factor;
        namedRects[name] = {row, count};
        int picked = selected;
        const bool took = ui->segmented(inspectorId(name), row, cells, count, &picked, true);
        y += 28;
        return took && picked != selected ? picked : -1;
    };

    // VIDEO
    const Rect page{labelX, y - 9, W, 24};
    namedRects["timeline.page"] = {page, 2};
    hovered(page, "The timeline's picture (its format, rate, colour and video effects); its sound (the mix's "
                  "settings, its audio effects) under it");
    sectionHeader(*ui, labelX, y, "VIDEO");
    y += 30;

    const int format = formatPresetOf(seq.width, seq.height);
    const char* formats1[] = {"1080p", "UHD", "4K DCI", "9:16"};
    const char* formats2[] = {"1:1", "4:5", "Custom"};
    const int firstPick = choice("timeline.format", formats1, 4, format >= 0 && format < 4 ? format : -1, 1);
    const int secondCell = format >= 4 ? format - 4 : format < 0 ? 2 : -1;  // 2: Custom
    const int secondPick = choice("timeline.format2", formats2, 3, secondCell, 0.75f);
    const int formatPick = firstPick >= 0 ? firstPick : secondPick >= 0 && secondPick < 2 ? secondPick + 4 : -1;
    if (formatPick >= 0) {
        const FormatPreset& p = formatPresets()[std::size_t(formatPick)];
        setSequenceFormat(p.width, p.height, "the inspector", false);
    }

    label("Size");
    const float d = std::min((V - 20) / 2, 64.f);
    const Rect widthField{valueX, y - 10, d, 20}, heightField{valueX + d + 20, y - 10, d, 20};
    namedRects["timeline.width"] = {widthField, 1};
    namedRects["timeline.height"] = {heightField, 1};
    const int w0 = document.live.width, h0 = document.live.height;
    double w = w0, h = h0;
    const bool wChanged = ui->scrubField("inspector.timeline.width", widthField, &w, 16, 16384, 0, true);
    ui->text(valueX + d + 10, y, "\xC3\x97", kLabelGrey, 13, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
    const bool hChanged = ui->scrubField("inspector.timeline.height", heightField, &h, 16, 16384, 0, true);
    if (wChanged && int(std::lround(w)) != w0)
        setSequenceFormat(int(std::lround(w)), h0, "the inspector's size", false);
    else if (hChanged && int(std::lround(h)) != h0)
        setSequenceFormat(w0, int(std::lround(h)), "the inspector's size", false);
    hovered(Rect{valueX, y - 10, V, 20},
            "Format: the sequence's size; its clips fitted again by their Fit, its Cadrell items' OUTPUT the same");
    y += 26;

    const int rate = ratePresetOf(document.live.rate);
    std::vector<const char*> rates;
    for (const RatePreset& p : ratePresets()) rates.push_back(p.label);
    const int rate1 = choice("timeline.rate", rates.data(), 4, rate >= 0 && rate < 4 ? rate : -1, 1);
    const int rate2 = choice("timeline.rate2", rates.data() + 4, 4, rate >= 4 ? rate - 4 : -1, 1);
    const int ratePick = rate2 >= 0 ? rate2 + 4 : rate1;
    if (ratePick >= 0) {
        const RatePreset& p = ratePresets()[std::size_t(ratePick)];
        setSequenceRate(ds::Rate{p.num, p.den}, "the inspector");
    }

    // COLOR: the output read here decides this frame's tone-map cells.
    sectionHeader(*ui, labelX, y, "COLOR");
    y += 28;
    const std::string outputKey = document.live.outputSpace;
    const bool hdr = isHdrOutput(outputKey);
    label("Working space");
    y += 18;
    const char* working[] = {kWorking[0].label, kWorking[1].label, kWorking[2].label};
    const int workingPick = choice("timeline.working", working, 3, cellOfKey(kWorking, document.live.workingSpace), 1);
    if (workingPick >= 0) {
        const std::string key = kWorking[workingPick].key;
        document.commitStep("Change Working Space", [&](ds::Sequence& s) { s.workingSpace = key; });
        dravkit::logMessage("inspector",
                            "the working space %s (an undo step): the pictures converted into it, graded and their "
                            "effects rendered there",
                            kWorking[workingPick].name);
    }
    label("Output space");
    y += 18;
    const int outputCell = cellOfKey(kOutput, outputKey);
    const char* outputs[] = {kOutput[0].label, kOutput[1].label, kOutput[2].label,
                             kOutput[3].label, kOutput[4].label, kOutput[5].label};
    const int out1 = choice("timeline.output", outputs, 4, outputCell >= 0 && outputCell < 4 ? outputCell : -1, 1);
    const Rect hdrHelp{labelX, y - 9, 0.6f * W, 18};
    const int out2 = choice("timeline.output2", outputs + 4, 2, outputCell >= 4 ? outputCell - 4 : -1, 0.6f);
    hovered(hdrHelp, "Rec.2100 PQ / HLG: an HDR output. The movie is 10 bits and more (ProRes; an .mp4 HEVC Main "
                     "10), tagged BT.2100, PQ's with HDR10's metadata");
    const int outputPick = out2 >= 0 ? out2 + 4 : out1;
    if (outputPick >= 0) {
        const std::string key = kOutput[outputPick].key;
        document.commitStep("Change Output Space", [&](ds::Sequence& s) { s.outputSpace = key; });
        dravkit::logMessage("inspector", "the output space %s (an undo step): the viewer's and the movie's",
                            kOutput[outputPick].name);
    }

    label(hdr ? "HDR tone mapping" : "SDR tone mapping");
    y += 18;
    static const char* const hdrCells[] = {"None", "to 1000 nit", "to 4000 nit"};
    static const char* const hdrValues[] = {"", "1000", "4000"};
    static const char* const sdrCells[] = {"None", "Soft"};
    static const char* const sdrValues[] = {"", "soft"};
    const char* const* toneCells = hdr ? hdrCells : sdrCells;
    const char* const* toneValues = hdr ? hdrValues : sdrValues;
    const int toneCount = hdr ? 3 : 2;
    const std::string stored = toneMapRead(document.live.toneMap);
    int toneCell = 0;
    for (int i = 0; i < toneCount; ++i)
        if (stored == toneValues[i]) toneCell = i;
    hovered(settingsRowRect(panel, labelX, y),
            hdr ? "HDR tone mapping (an HLG or PQ output): None keeps the light as it is (PQ up to 10000 nit, HLG "
                  "clipped at its signal's top). To 1000 or 4000 nit: the reference white (203 nit) and all under it "
                  "unchanged, the highlights above it rolled off smoothly into the peak (PQ's 10000 nit lands on "
                  "it); HLG's peak is its signal's top, a 1000-nit display's, for both"
                : "SDR tone mapping (a standard-range output): None clips what is above white; Soft keeps what is "
                  "under 80 % of white and rolls the rest off smoothly into white. Only with a working space that "
                  "holds light above white (Wide Gamut / Wide Gamut Log)");
    const int tonePick = choice("timeline.tonemap", toneCells, toneCount, toneCell, 1);
    y += 12;
    if (tonePick >= 0) {
        const std::size_t before = document.undoSteps.size();
        const std::string value = toneValues[tonePick];
        document.commitStep(hdr ? "Change HDR Tone Mapping" : "Change SDR Tone Mapping",
                            [&](ds::Sequence& s) { s.toneMap = value; });
        std::string summary = inspectorPages.toneMapSummary ? inspectorPages.toneMapSummary(document.live) : "";
        if (summary.empty())
            summary = tonePick != 0 ? "idle: the working space holds nothing above white" : "none: the light as it is";
        dravkit::logMessage("inspector", "the %s tone mapping %s (%s): %s", hdr ? "HDR" : "SDR", toneCells[tonePick],
                            document.undoSteps.size() > before ? "an undo step" : "no step", summary.c_str());
    }

    const FxOwner master{FxOwner::master, ""};
    if (inspectorPages.videoFx) inspectorPages.videoFx(panel, labelX, y, master, "master");
    y += 8;

    // AUDIO
    sectionHeader(*ui, labelX, y, "AUDIO");
    y += 30;
    drawOutputPages(panel, labelX, valueX, y, "master", "the master", masterOutputFields(),
                    [this](const std::string& l, const OutputEdit& edit, bool merge) { editMaster(l, edit, merge); },
                    master, OutputPart::sound);
    auto valueRow = [&](const char* name, const std::string& value) {
        label(name);
        ui->literalText(valueX, y, ui->elideMiddle(value, V, 13), theme()[6], 13, middle);
        y += 20;
    };
    valueRow("Sample rate", "48 kHz");
    valueRow("Channels", "Stereo");
    drawAudioFxEditor(master, "the timeline", labelX, y, W);
    if (!document.sourcePath.empty())
        valueRow("Migrated from", std::filesystem::path(document.sourcePath).filename().string());
}

void QuorApp::connectInspector() {
    inspectorPages.audioFx = [this](const FxOwner& owner, const std::string&, float x, float top, float width) {
        return drawAudioFxEditor(x, top, width, audioFxTargetFor(*this, owner.kind, owner.id));
    };
    inspectorPages.clipNode = [this](const Rect& area, bool sound, const std::vector<std::string>& ids,
                                     bool clipBlock) { return drawClipNode(area, sound, ids, clipBlock); };
    scriptedCallees.audioFx = [this](const std::string& value, bool add) { return runAudioFx(value, add); };
    inspectorPages.sourcePage = [this](const Rect& r, float labelX, float valueX, float& y) {
        return drawSourcePage(r, labelX, valueX, &y);
    };
    editServices.setSequenceFormat = [this](int width, int height, const std::string& why) {
        setSequenceFormat(width, height, why, true);
    };
    // Panel 3 is the Start Timecode panel; the others stay with whoever answered them.
    views.closePanel = [this, others = views.closePanel](int panel, bool apply, const std::string& how) {
        if (panel == 3) return closeStartDialog(apply, how);
        return others ? others(panel, apply, how) : std::string();
    };
}

std::string QuorApp::setSequenceFormat(int width, int height, const std::string& why, bool inLastStep) {
    width = std::clamp(width, 16, 16384);
    height = std::clamp(height, 16, 16384);
    const int oldW = document.live.width, oldH = document.live.height;
    if (width == oldW && height == oldH) return dravkit::formatString("the format is %dx%d already", width, height);
    const auto edit = [&](ds::Sequence& s) { s.width = width, s.height = height; };
    if (inLastStep)
        document.noteChange("Change Format", edit, "in the last step: a Duplicate Timeline in another format");
    else
        document.commitStep("Change Format", edit);
    std::string messages;
    for (const std::string& id : cadrellItemIds(document.live)) {
        const std::string value = dravkit::formatString("%dx%d", width, height);
        std::string answer;
        if (!editServices.cadrellSet)
            answer = id + ": its OUTPUT not set (no Auto Cadrell controls in this window)";
        else if ((answer = editServices.cadrellSet(id, "output", value, why, true)).empty())
            answer = id + " output " + value;
        messages += (messages.empty() ? "" : "; ") + answer;
    }
    dravkit::logMessage("inspector", "format %dx%d -> %dx%d (%s): one undo step \"%s\" (%zu step(s))%s%s", oldW, oldH,
                        width, height, why.c_str(), document.lastStepLabel().c_str(), document.undoSteps.size(),
                        messages.empty() ? "" : "; the Cadrell items' OUTPUT: ", messages.c_str());
    showMessage(dravkit::formatString("Format %d \xC3\x97 %d", width, height), 0);
    return dravkit::formatString("format %dx%d", width, height);
}

std::string QuorApp::setSequenceRate(const ds::Rate& rate, const std::string& why) {
    const std::string refusal = rateRefusal(rate);
    if (!refusal.empty()) {
        dravkit::logMessage("inspector", "%s (%s)", refusal.c_str(), why.c_str());
        return refusal;
    }
    if (sameRational(rate, document.live.rate)) return "the frame rate is that already";
    const ds::Rate old = document.live.rate;
    const double oldFps = old.den < 1 ? 25.0 : double(old.num) / double(old.den);
    const double newFps = double(rate.num) / double(rate.den);
    const std::int64_t oldLength = document.live.endFrame();
    document.commitStep("Change Frame Rate", [&](ds::Sequence& s) { retimeSequence(s, rate); });
    // The playhead keeps its time in seconds too.
    playhead = std::llround(double(playhead) / oldFps * newFps);
    const std::string text = rateText(rate);
    std::string messages;
    if (editServices.cadrellSet)
        for (const std::string& id : cadrellItemIds(document.live)) {
            std::string answer = editServices.cadrellSet(id, "fps", text, why, true);
            if (answer.empty()) answer = id + " fps " + text;
            messages += (messages.empty() ? "" : "; ") + answer;
        }
    dravkit::logMessage("inspector",
                        "frame rate %.3f -> %s fps (%s): the items retimed (%lld -> %lld frames, their seconds kept); "
                        "one undo step \"%s\" (%zu step(s))%s%s",
                        oldFps, text.c_str(), why.c_str(), static_cast<long long>(oldLength),
                        static_cast<long long>(document.live.endFrame()), document.lastStepLabel().c_str(),
                        document.undoSteps.size(), messages.empty() ? "" : "; the Cadrell items' OUTPUT: ",
                        messages.c_str());
    showMessage("Frame rate " + text + " fps", 0);
    return "frame rate " + text;
}

}  // namespace quor
