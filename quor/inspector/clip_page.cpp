// The clip page of the inspector: the Clip block (name, on and off, timing,
// speed), the Video block's Transform, Color and FX tabs, and the Sound
// block. Drawn every frame from the document; every change is one labelled
// undo step for all the clips the page names.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/anim/audio_fx_targets.h"
#include "quor/app/quor_app.h"
#include "quor/inspector/grade_json.h"
#include "quor/library/media_kind.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::theme;

namespace {

constexpr float kHeaderGap = 4;

// One row taken off area with the gap after it.
Rect takeRow(Rect& area) {
    const Rect row = area.takeTop(kClipRowHeight);
    area.takeTop(kClipRowGap);
    return row;
}

// A toggle under a control name: pressed while on; true when clicked.
bool toggleButton(QuorApp& app, const std::string& name, const Rect& r, const char* caption, bool on) {
    app.namedRects[name] = {r, 1};
    return app.ui->buttonAt(inspectorId(name), r, caption, true, on);
}

// The clips linked to the page's clips that the page does not name itself.
std::vector<std::string> pagePartners(const ds::Sequence& sequence, const std::vector<std::string>& ids) {
    const std::set<std::string> named(ids.begin(), ids.end());
    std::set<std::string> seen;
    std::vector<std::string> out;
    for (const std::string& id : ids)
        if (const ds::Item* item = sequence.findItem(id); item && !item->link.empty())
            for (const std::string& partner : linkedPartners(sequence, *item))
                if (!named.count(partner) && seen.insert(partner).second) out.push_back(partner);
    return out;
}

template <class T>
std::function<bool(ds::Item&)> setter(T ds::Item::*field, T value) {
    return [field, value](ds::Item& item) {
        if (item.*field == value) return false;
        item.*field = value;
        return true;
    };
}

template <class T>
std::function<bool(ds::Item&)> clipSetter(T ds::ClipPart::*field, T value) {
    return [field, value](ds::Item& item) {
        if (item.clip.*field == value) return false;
        item.clip.*field = value;
        return true;
    };
}

void drawClipRows(QuorApp& app, Rect& area, const ds::Item& first, const std::string& prefix, bool isStill) {
    dravkit::ui::Ui& ui = *app.ui;
    const std::vector<std::string>& ids = app.clipPage.ids;

    Rect row = takeRow(area);
    drawRowText(ui, row.takeLeft(clipLabelWidth()), "Name", true);
    app.namedRects[prefix + "name"] = {row, 1};
    std::string name = first.name;
    if (ui.textField(inspectorId(prefix + "name"), row, name, true, 128, false) && name != first.name)
        app.editClips(ids, "Rename Clip", setter(&ds::Item::name, name), false);

    row = takeRow(area);
    drawRowText(ui, row.takeLeft(clipLabelWidth()), "Clip", true);
    const Rect toggle = row.takeLeft(96);
    if (toggleButton(app, prefix + "enabled", toggle, first.enabled ? "\xE2\x9C\x93 Enabled" : "Enabled",
                     first.enabled)) {
        std::vector<std::string> targets = ids;
        for (const std::string& partner : pagePartners(app.document.live, ids)) targets.push_back(partner);
        app.editClips(targets, first.enabled ? "Disable Clip" : "Enable Clip", setter(&ds::Item::enabled, !first.enabled),
                      false);
    }
    app.hovered(toggle, "Enabled (D): the clip plays; off, it is skipped (and its sound)");

    drawClipTimingRows(app, area, prefix, isStill);
}

void drawTransformTab(QuorApp& app, Rect& area, const ds::Item& first) {
    dravkit::ui::Ui& ui = *app.ui;
    const std::vector<std::string>& ids = app.clipPage.ids;
    const ds::ClipPart& clip = first.clip;

    Rect row = area.takeTop(kClipRowHeight);
    area.takeTop(kHeaderGap);
    const Rect reset = row.takeRight(64);
    app.drawRowLabel(row, "TRANSFORM", "", true);
    if (app.inspectorButton("clip.tf.reset", reset, "Reset", !transformAtDefaults(clip)))
        app.editClips(ids, "Reset Transform", [](ds::Item& item) { return resetTransform(item.clip); }, false);

    static const char* const kFitLabels[] = {"Fit", "Fill", "Width", "Height", "None"};
    static const char* const kFitWords[] = {"movie", "cover", "width", "height", "none"};
    row = takeRow(area);
    drawRowText(ui, row.takeLeft(clipLabelWidth()), "Fit", clip.fit == "movie");
    const Rect fit{row.x, row.y + 1, row.w, 22};
    app.namedRects["clip.tf.fit"] = {fit, 5};
    const int shownFit = int(std::find(kFitWords, kFitWords + 5, clip.fit) - kFitWords) % 5;
    int pickedFit = shownFit;
    if (ui.segmented(inspectorId("clip.tf.fit"), fit, kFitLabels, 5, &pickedFit, true) && pickedFit >= 0 &&
        pickedFit < 5)
        app.editClips(ids, "Change Fit", clipSetter(&ds::ClipPart::fit, std::string(kFitWords[pickedFit])), false);
    app.hovered(fit, "Fit: the whole picture in the frame. Fill: the frame covered (cropped). Width / Height: that "
                     "side the frame's. None: one source pixel an output pixel. The scale is relative to it.");

    app.drawAnimatedRow(area, "Scale", "clip.tf.scale", ds::AnimParam::scale, "Scale", ids, 1, 100);
    app.drawAnimatedRow(area, "Position X", "clip.tf.x", ds::AnimParam::x, "Position X", ids, 0.5, 0);
    app.drawAnimatedRow(area, "Position Y", "clip.tf.y", ds::AnimParam::y, "Position Y", ids, 0.5, 0);
    app.drawAnimatedRow(area, "Rotation", "clip.tf.rot", ds::AnimParam::rotationDeg, "Rotation", ids, 1, 0);
    app.drawAnimatedRow(area, "Opacity", "clip.tf.opacity", ds::AnimParam::opacity, "Opacity", ids, 1, 100);

    row = takeRow(area);
    row.takeLeft(clipLabelWidth());
    row.takeRight(12);
    const float w = std::max((row.w - 12) / 4, 0.f);
    auto cell = [&](int i) { return Rect{row.x + float(i) * (w + 4), row.y, w, row.h}; };
    auto rotate = [&](double degrees, const char* label) {
        app.editClips(ids, label, [degrees](ds::Item& item) {
            item.clip.transform.rotationDeg = rotatedBy(item.clip.transform.rotationDeg, degrees);
            return true;
        }, false);
    };
    if (app.inspectorButton("clip.tf.ccw", cell(0), "+90\xC2\xB0", true)) rotate(90, "Rotate 90\xC2\xB0 Left");
    if (app.inspectorButton("clip.tf.cw", cell(1), "\xE2\x88\x92" "90\xC2\xB0", true))
        rotate(-90, "Rotate 90\xC2\xB0 Right");
    const ds::Transform& t = clip.transform;
    if (toggleButton(app, "clip.tf.flipH", cell(2), "Flip H", t.flipH)) {
        const bool on = !t.flipH;
        app.editClips(ids, "Flip Horizontally", [on](ds::Item& item) {
            return std::exchange(item.clip.transform.flipH, on) != on;
        }, false);
    }
    if (toggleButton(app, "clip.tf.flipV", cell(3), "Flip V", t.flipV)) {
        const bool on = !t.flipV;
        app.editClips(ids, "Flip Vertically", [on](ds::Item& item) {
            return std::exchange(item.clip.transform.flipV, on) != on;
        }, false);
    }

    static const char* const kSqueezeLabels[] = {"None", "1.33", "1.5", "1.8", "2"};
    static const double kSqueezes[] = {1, 1.33, 1.5, 1.8, 2};
    row = takeRow(area);
    drawRowText(ui, row.takeLeft(clipLabelWidth()), "Desqueeze", std::fabs(clip.desqueeze - 1) < 0.0005);
    const Rect squeeze{row.x, row.y + 1, row.w, 22};
    app.namedRects["clip.squeeze"] = {squeeze, 5};
    int shownSqueeze = -1;
    for (int i = 0; i < 5; ++i)
        if (std::fabs(kSqueezes[i] - clip.desqueeze) <= 1e-9) shownSqueeze = i;
    int pickedSqueeze = shownSqueeze;
    if (ui.segmented(inspectorId("clip.squeeze"), squeeze, kSqueezeLabels, 5, &pickedSqueeze, true) &&
        pickedSqueeze >= 0 && pickedSqueeze < 5)
        app.editClips(ids, "Change Desqueeze", clipSetter(&ds::ClipPart::desqueeze, kSqueezes[pickedSqueeze]), false);
    app.hovered(squeeze, "Desqueeze: an anamorphic lens's squeeze undone (the picture's width x it)");

    if (clip.timeline.empty() && app.pageServices.stabilization) {
        const Rect wide{area.x - 14, area.y, area.w + 26, area.h};
        float y = area.y + 4;
        app.drawStabilizationSection(app.itemMediaPath(first), first.name.empty() ? first.id : first.name, area.x + 4,
                                     y, wide);
        area.takeTop(std::max(y - area.y, 0.f));
    }
}

void drawColorTab(QuorApp& app, Rect& area, const ds::Item& first) {
    const dravkit::ui::ColorGrade grade = gradeFromJson(first.clip.color);
    Rect row = area.takeTop(kClipRowHeight);
    area.takeTop(kHeaderGap);
    const Rect reset = row.takeRight(64);
    app.drawRowLabel(row, "COLOR", gradeHasVisibleEffect(grade) ? "" : "as shot", true);
    const bool changed = !gradeIsNeutral(grade) || !first.clip.inputSpace.empty() || !first.clip.inputLut.empty();
    if (app.inspectorButton("clip.color.reset", reset, "Reset", changed))
        app.resetClipColor(app.clipPage.ids, "the Color page's Reset");
    drawGradeRows(app, area);
}

void drawFxTab(QuorApp& app, Rect& area, const ds::Item& first) {
    if (!first.clip.timeline.empty()) {
        app.drawRowLabel(area.takeTop(kClipRowHeight), "FX", "", true);
        area.takeTop(kHeaderGap);
        const Rect line = area.takeTop(16);
        app.ui->text(line.x, line.y + line.h / 2,
                     app.ui->elide("A timeline's clip: its effects are its own clips' (double-click it to open it)",
                                   line.w, 11),
                     theme()[7], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        return;
    }
    if (!app.inspectorPages.videoFx) return;
    float y = area.y + 10;
    app.inspectorPages.videoFx(Rect{area.x - 14, area.y, area.w + 26, area.h}, area.x + 4, y,
                               FxOwner{FxOwner::clip, first.id}, "clip");
    area.takeTop(std::max(y - area.y, 0.f));
}

void drawSoundBlock(QuorApp& app, Rect& area, const ds::Item& first) {
    dravkit::ui::Ui& ui = *app.ui;
    const std::vector<std::string>& ids = app.clipPage.ids;
    const ds::Sequence& seq = app.document.live;
    const std::string file = std::filesystem::path(app.itemMediaPath(first)).filename().string();
    std::string note = dravkit::formatString("%zu sounds", ids.size());
    if (ids.size() == 1) {
        const ds::Track* track = seq.trackOfItem(first.id);
        note = (track ? seq.trackTitle(*track) : std::string()) + " " + file;
    }
    app.drawRowLabel(area.takeTop(kClipRowHeight), "AUDIO", note, true);
    area.takeTop(kHeaderGap);

    drawSoundInOut(app, area);
    app.drawAnimatedRow(area, "Volume", "clip.audio.gain", ds::AnimParam::gainDb, "Volume", ids, 0.1, 0);
    drawPanAndFades(app, area, first);

    Rect row = takeRow(area);
    const bool on = first.clip.sound;
    drawRowText(ui, row.takeLeft(clipLabelWidth()), "Mute", on);
    const Rect toggle = row.takeLeft(96);
    if (toggleButton(app, "clip.audio.mute", toggle, on ? "Mute" : "\xE2\x9C\x93 Muted", !on))
        app.editClips(ids, on ? "Mute Clip" : "Unmute Clip", clipSetter(&ds::ClipPart::sound, !on), false);
    app.hovered(toggle, "Mute (Control-M): this sound off, its picture playing on");

    app.drawBeatsSection(area, ids, clipLabelWidth());
    area.takeTop(8);
    const float used = app.drawAudioFxEditor(area.x, area.y, area.w, audioFxTargetFor(app, FxOwner::clip, first.id));
    area.takeTop(std::max(used, 0.f));
}

}  // namespace

double roundToDecimals(double value, int decimals) {
    const double f = std::pow(10.0, decimals);
    return std::round(value * f) / f;
}

double rotatedBy(double rotationDeg, double degrees) {
    const double r = std::fmod(degrees + rotationDeg + 540, 360) - 180;
    return std::fabs(r + 180) < 1e-9 ? 180 : r;
}

bool transformAtDefaults(const ds::ClipPart& clip) {
    const ds::Transform& t = clip.transform;
    return t.scale == 1 && t.x == 0 && t.y == 0 && t.rotationDeg == 0 && !t.flipH && !t.flipV && clip.desqueeze == 1 &&
           clip.fit == "movie" && clip.opacity == 1 && clip.keyframes[int(ds::AnimParam::opacity)].empty();
}

bool resetTransform(ds::ClipPart& clip) {
    if (transformAtDefaults(clip)) return false;
    clip.transform = ds::Transform{};
    clip.fit = "movie";
    clip.desqueeze = 1;
    clip.opacity = 1;
    clip.keyframes[int(ds::AnimParam::opacity)].clear();
    return true;
}

std::vector<std::string> linkedPartners(const ds::Sequence& sequence, const ds::Item& item) {
    std::vector<std::string> out;
    if (item.link.empty()) return out;
    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& other : track.items)
            if (other.kind == ds::ItemKind::clip && other.id != item.id && other.link == item.link)
                out.push_back(other.id);
    return out;
}

std::vector<std::string> editTargets(const ds::Sequence& sequence, const std::vector<std::string>& ids,
                                     bool withPartners) {
    std::set<std::string> seen;
    std::vector<std::string> out;
    for (const std::string& id : ids) {
        if (seen.insert(id).second) out.push_back(id);
        const ds::Item* item = withPartners ? sequence.findItem(id) : nullptr;
        if (!item) continue;
        for (const std::string& partner : linkedPartners(sequence, *item))
            if (seen.insert(partner).second) out.push_back(partner);
    }
    return out;
}

bool QuorApp::inspectorButton(const std::string& name, const Rect& r, const std::string& label, bool enabled) {
    namedRects[name] = {r, 1};
    return ui && ui->buttonAt(inspectorId(name), r, label.c_str(), enabled);
}

void QuorApp::drawRowLabel(const Rect& r, const std::string& title, const std::string& note, bool bright) {
    if (!ui) return;
    const float y = r.y + r.h / 2;
    ui->setFont("sans-bold");
    if (ui->vg) nvgTextLetterSpacing(ui->vg, 1);
    ui->text(r.x, y, title, bright ? theme()[6] : theme()[7], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    const float titleWidth = ui->textWidth(title, 11) + 12;
    if (ui->vg) nvgTextLetterSpacing(ui->vg, 0);
    ui->setFont("sans");
    if (note.empty()) return;
    ui->literalText(r.right(), y, ui->elideMiddle(note, std::max(r.w - titleWidth, 0.f), 13),
                    bright ? theme()[6] : theme()[8], 13, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
}

float QuorApp::drawClipNode(Rect area, bool sound, const std::vector<std::string>& ids, bool clipBlock) {
    if (!ui) return 0;
    if (ui->activeId == 0) lastControl.clear();
    if (ids.empty()) return 0;
    const ds::Item* found = document.live.findItem(ids.front());
    if (!found) return 0;
    const ds::Item first = *found;  // the rows may change the sequence
    clipPage.ids = ids;
    const float top = area.y;
    const bool isStill = !sound && mediaKind(itemMediaPath(first)) == kStillMedia;
    const std::string prefix = sound ? "sound." : "clip.";

    int page = clipBlock ? 0 : sound ? 5 : clipPage.tab;
    if (!clipBlock && !sound) {
        if (clipPage.tab < 1 || clipPage.tab > 3) clipPage.tab = 1;
        static const char* const kTabs[] = {"Transform", "Color", "FX"};
        const Rect bar = area.takeTop(kClipRowHeight);
        namedRects["clip.pages"] = {bar, 3};
        int picked = clipPage.tab - 1;
        if (ui->segmented(inspectorId("clip.pages"), bar, kTabs, 3, &picked, true) && picked >= 0 && picked < 3)
            clipPage.tab = picked + 1;
        page = clipPage.tab;
    }
    area.takeTop(10);
    if (ids.size() > 1) {
        const Rect line = area.takeTop(16);
        ui->text(line.x, line.y + line.h / 2, dravkit::formatString("edits apply to %zu clips", ids.size()),
                 theme()[9], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        area.takeTop(4);
    }
    switch (page) {
    case 0: drawClipRows(*this, area, first, prefix, isStill); break;
    case 1: drawTransformTab(*this, area, first); break;
    case 2: drawColorTab(*this, area, first); break;
    case 3: drawFxTab(*this, area, first); break;
    default: drawSoundBlock(*this, area, first); break;
    }
    return area.y - top;
}

}  // namespace quor
