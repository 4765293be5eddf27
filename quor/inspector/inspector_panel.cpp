// The inspector panel: its header with the tall-layout button, scrolling,
// the choice of the block the selection asks for, collapsible sections kept
// in the preferences, and the named controls scripts click.
#include <algorithm>
#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/library/media_kind.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::theme;

InspectorPrefs& inspectorPrefs() {
    static InspectorPrefs prefs;
    return prefs;
}

std::string InspectorPrefs::keptText() const {
    std::string text;
    for (const std::string& key : keptSections) text += (text.empty() ? "" : ",") + key;
    return text.empty() ? "none" : text;
}

void InspectorPrefs::sectionsChanged() const {
    if (!onSections) return;
    std::string joined;
    for (const std::string& key : keptSections) joined += (joined.empty() ? "" : ",") + key;
    onSections(joined);
}

std::uint32_t inspectorId(const std::string& name) { return dravkit::ui::widgetId("inspector." + name); }

namespace {

constexpr float kHeader = 20;

const char* keptNote(bool hook) { return hook ? "; kept in the preferences" : ""; }

void fillRect(NVGcontext* vg, const Rect& r, NVGcolor c) {
    nvgBeginPath(vg);
    nvgRect(vg, r.x, r.y, r.w, r.h);
    nvgFillColor(vg, c);
    nvgFill(vg);
}

void boldText(dravkit::ui::Ui& ui, float x, float y, const std::string& text, NVGcolor c) {
    ui.setFont("sans-bold");
    nvgTextLetterSpacing(ui.vg, 1);
    ui.text(x, y, text, c, 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    nvgTextLetterSpacing(ui.vg, 0);
    ui.setFont("sans");
}

}  // namespace

void drawDisclosure(NVGcontext* vg, float cx, float cy, bool open, const NVGcolor& colour) {
    if (!vg) return;
    nvgBeginPath(vg);
    if (open) {
        nvgMoveTo(vg, cx - 3.5f, cy - 2);
        nvgLineTo(vg, cx + 3.5f, cy - 2);
        nvgLineTo(vg, cx, cy + 2.5f);
    } else {
        nvgMoveTo(vg, cx - 2, cy - 3.5f);
        nvgLineTo(vg, cx + 2.5f, cy);
        nvgLineTo(vg, cx - 2, cy + 3.5f);
    }
    nvgClosePath(vg);
    nvgFillColor(vg, colour);
    nvgFill(vg);
}

void drawLayoutIcon(NVGcontext* vg, const Rect& b, bool leftSide, bool tall, const NVGcolor& c) {
    if (!vg) return;
    const float ox = b.x + 3, oy = b.y + 2;
    nvgBeginPath(vg);
    nvgRoundedRect(vg, ox + 0.5f, oy + 0.5f, 15, 11, 1.5f);
    nvgStrokeWidth(vg, 1);
    nvgStrokeColor(vg, c);
    nvgStroke(vg);
    fillRect(vg, Rect{leftSide ? ox + 1 : ox + 10, oy + 1, 5, tall ? 10.f : 6.f}, c);
    NVGcolor faint = c;
    faint.a *= 0.45f;
    const Rect strip = !tall ? Rect{ox + 1, oy + 8, 14, 3} : Rect{leftSide ? ox + 6 : ox + 1, oy + 8, 9, 3};
    fillRect(vg, strip, faint);
}

bool QuorApp::sectionKept(const std::string& key) const { return inspectorPrefs().keptSections.count(key) > 0; }

void QuorApp::keepSection(const std::string& key, bool kept, const std::string& title, bool expanded) {
    InspectorPrefs& prefs = inspectorPrefs();
    if (kept) prefs.keptSections.insert(key);
    else prefs.keptSections.erase(key);
    dravkit::logMessage("inspector", "%s %s (for the app: Settings, kept: %s)", title.c_str(),
                        expanded ? "expanded" : "collapsed", prefs.keptText().c_str());
    prefs.sectionsChanged();
}

void QuorApp::setInspectorViews(const std::string& block, const std::string& clipView, const std::string& how) {
    InspectorPrefs& prefs = inspectorPrefs();
    if (!block.empty() && block != prefs.block) {
        prefs.block = block;
        if (prefs.onBlock) prefs.onBlock(block);
        dravkit::logMessage("inspector", "nothing selected: the %s block shown (%s%s)", block.c_str(), how.c_str(),
                            keptNote(bool(prefs.onBlock)));
    }
    if (!clipView.empty() && clipView != prefs.clipView) {
        prefs.clipView = clipView;
        if (prefs.onClipView) prefs.onClipView(clipView);
        dravkit::logMessage("inspector", "a clip selected: its %s shown (%s%s)", clipView.c_str(), how.c_str(),
                            keptNote(bool(prefs.onClipView)));
    }
}

std::string QuorApp::toggleInspectorTall(const std::string& how) {
    InspectorPrefs& prefs = inspectorPrefs();
    prefs.tall = !prefs.tall;
    if (prefs.onTall) prefs.onTall(prefs.tall);
    layout.state.inspectorShown = menus.inspectorShown = true;
    layout.state.layoutLogged = menus.layoutLogged = false;
    return dravkit::formatString("the inspector %s (%s%s)",
                                 prefs.tall ? "the window's whole height: the timeline ends at its left edge"
                                            : "above the timeline: the timeline the window's whole width",
                                 how.c_str(), keptNote(bool(prefs.onTall)));
}

bool QuorApp::inspectorSection(const Rect& r, float labelX, float& y, const std::string& key, const std::string& title,
                               bool openByDefault) {
    InspectorPrefs& prefs = inspectorPrefs();
    const Rect row{labelX - 4, y - 10, r.right() - labelX - 8, 20};
    namedRects["section." + key] = {row, 1};
    const std::string closedKey = key + ".closed";
    bool open = openByDefault ? !prefs.keptSections.count(closedKey) : prefs.keptSections.count(key) > 0;
    const dravkit::ui::Ui::Interaction it = ui->interact(inspectorId("section." + key), row, true);
    if (it.clicked) {
        open = !open;
        const std::string& stored = openByDefault ? closedKey : key;
        if (open == !openByDefault) prefs.keptSections.insert(stored);
        else prefs.keptSections.erase(stored);
        dravkit::logMessage("inspector", "%s %s (for the app: Settings, open: %s)", title.c_str(),
                            open ? "expanded" : "collapsed", prefs.keptText().c_str());
        prefs.sectionsChanged();
    }
    const NVGcolor c = it.hovered ? theme()[6] : theme()[7];
    if (ui->vg) {
        drawDisclosure(ui->vg, labelX + 3, y, open, c);
        boldText(*ui, labelX + 12, y, title, c);
    }
    y += 22;
    return open;
}

void QuorApp::noteInspectorBlock(const std::string& line) {
    inspector.block = line;
    if (line == inspector.loggedBlock) return;
    inspector.loggedBlock = line;
    dravkit::logMessage("inspector", "%s", line.c_str());
}

void QuorApp::drawInspector(const Rect& r) {
    if (!ui || r.w <= 0 || r.h <= 0) return;
    NVGcontext* const v = ui->vg;
    inspector.groupCells.clear();
    inspector.blendRowDrawn = false;
    inspector.scrollTrack = {};
    if (v) {
        fillRect(v, r, theme()[1]);
        nvgBeginPath(v);
        nvgMoveTo(v, r.x + 0.5f, r.y);
        nvgLineTo(v, r.x + 0.5f, r.y + r.h);
        nvgStrokeWidth(v, 1);
        nvgStrokeColor(v, theme()[2]);
        nvgStroke(v);
    }
    dravkit::ui::Input* in = ui->input;
    if (in && in->wheelY != 0 && r.contains(in->pointerX, in->pointerY)) {
        inspector.scroll -= 30 * in->wheelY;
        in->wheelY = 0;
    }

    // Header.
    const bool tall = inspectorPrefs().tall;
    const Rect button{r.x + r.w - 30, r.y + 2, 22, 16};
    namedRects["tall"] = {button, 1};
    const dravkit::ui::Ui::Interaction it = ui->interactRect(inspectorId("tall"), button, true);
    boldText(*ui, r.x + 14, r.y + 11, "INSPECTOR", theme()[8]);
    drawLayoutIcon(v, button, false, tall, tall ? theme()[9] : it.hovered ? theme()[6] : theme()[7]);
    hovered(button, tall ? "The inspector above the timeline again (the timeline the window's whole width)"
                         : "The inspector the window's whole height (the timeline ends at its left edge)");
    if (it.clicked)
        deferredActions.push_back([this] {
            dravkit::logMessage("view", "%s", toggleInspectorTall("the inspector's header").c_str());
        });

    inspector.revealPages = false;
    if (inspector.revealFrames > 0) --inspector.revealFrames;

    const float roomHeight = std::max(r.h - kHeader, 0.f);
    const float maxScroll = inspector.contentHeight - roomHeight + 24;
    inspector.scroll = maxScroll <= 0 ? 0 : std::clamp(inspector.scroll, 0.f, maxScroll);
    const Rect room{r.x, r.y + kHeader, r.w, roomHeight};
    setInspectorRoom(room);

    float y = r.y + kHeader + 16 - inspector.scroll;
    const float y0 = y;
    const float labelX = r.x + 14, valueX = r.x + 112;
    const bool savedClip = ui->clipOn;
    const Rect savedRect = ui->clipRect;
    if (v) {
        nvgSave(v);
        nvgIntersectScissor(v, room.x, room.y, room.w, room.h);
    }
    ui->clipRect = room;
    ui->clipOn = true;
    // The content height and the canvas are put back even when a page throws.
    struct Restore {
        QuorApp& app;
        NVGcontext* vg;
        float& y;
        float y0;
        bool clipOn;
        Rect clipRect;
        Rect room;
        ~Restore() {
            app.inspector.contentHeight = y - y0;
            if (vg) nvgRestore(vg);
            app.ui->clipOn = clipOn;
            app.ui->clipRect = clipRect;
            app.drawInspectorScrollBar(room);
            app.stepReveal();
        }
    } restore{*this, v, y, y0, savedClip, savedRect, room};

    if (inspector.cadrellRefusedAt >= 0 && now() - inspector.cadrellRefusedAt < 8) {
        ui->text(labelX, y, "Cadrell Settings: no Auto Cadrell in this sequence", theme()[7], 11,
                 NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        y += 22;
    }
    drawInspectorBlock(r, labelX, valueX, y);
}

void QuorApp::drawInspectorScrollBar(const Rect& room) {
    const float range = inspector.contentHeight - room.h + 24;
    if (!ui || range <= 0 || room.h <= 0) return;
    const float thumbH = std::min(std::max(room.h * room.h / (room.h + range), 20.f), room.h);
    const float travel = room.h - thumbH;
    Rect thumb{room.right() - 8, room.y + travel * (inspector.scroll / range), 8, thumbH};
    namedRects["inspector.scrollbar"] = {thumb, 1};
    inspector.scrollTrack = {thumb.x, room.y, thumb.w, room.h};
    // The thumb follows the pointer from where it was taken.
    const auto it = ui->interact(dravkit::ui::widgetId("inspector.scrollbar"), thumb, true);
    if (it.pressed && ui->input) inspector.scrollGrabY = ui->input->pointerY - thumb.y;
    inspector.scrollDragging = it.active;
    if (it.active && ui->input && ui->input->leftDown && travel > 0) {
        const float top = std::clamp(ui->input->pointerY - inspector.scrollGrabY - room.y, 0.f, travel);
        inspector.scroll = top / travel * range;
        thumb.y = room.y + top;
    }
    if (ui->vg)
        dravkit::ui::fillRoundedRect(ui->vg, thumb.x + 2, thumb.y, 4, thumb.h, 2,
                                     dravkit::ui::withAlpha(theme()[it.active || it.hovered ? 6 : 7], 0.5f));
}

void QuorApp::drawInspectorBlock(const Rect& r, float labelX, float valueX, float& y) {
    const ds::Sequence& seq = document.live;
    const std::set<std::string>& sel = timeline.selection;
    if (!sel.empty()) {
        const bool allClips = std::all_of(sel.begin(), sel.end(), [&](const std::string& id) {
            const ds::Item* item = seq.findItem(id);
            return item && item->kind == ds::ItemKind::clip && seq.trackOfItem(id);
        });
        if (allClips) return drawClipBlock(r, labelX, valueX, y);
        if (sel.size() == 1)
            if (const ds::Item* item = seq.findItem(*sel.begin())) {
                const ds::Item copy = *item;  // the pages may change the sequence
                noteInspectorBlock(dravkit::formatString("an item selected: the %s block", ds::itemKindName(copy.kind)));
                return drawItemBlock(r, labelX, valueX, y, copy);
            }
        // Several items of mixed kinds, or an id that names nothing.
        noteInspectorBlock(dravkit::formatString("%zu items selected: the selection block", sel.size()));
        if (inspectorSection(r, labelX, y, "sequence", "TIMELINE", true)) drawTimelineSettings(r, labelX, valueX, y);
        drawInfoRow(labelX, valueX, y, r, "Selected", dravkit::formatString("%zu items", sel.size()));
        drawGroupRowOf(r, labelX, valueX, y, std::vector<std::string>(sel.begin(), sel.end()));
        return;
    }
    drawNothingSelected(r, labelX, valueX, y);
}

void QuorApp::drawInfoRow(float labelX, float valueX, float& y, const Rect& r, const std::string& label,
                          const std::string& value) {
    ui->text(labelX, y, label, theme()[7], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    ui->literalText(valueX, y, ui->elideMiddle(value, r.right() - valueX - 12, 13), theme()[6], 13,
                    NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    y += 20;
}

void QuorApp::drawClipBlock(const Rect& r, float labelX, float valueX, float& y) {
    const ds::Sequence& seq = document.live;
    std::vector<std::string> video, sound;
    for (const std::string& id : timeline.selection) {
        const ds::Item* item = seq.findItem(id);
        if (!item) continue;
        const ds::ClipPart& clip = item->clip;
        if (clip.picture) video.push_back(id);
        const bool linkedSound = !item->link.empty() && std::any_of(seq.tracks.begin(), seq.tracks.end(), [&](const ds::Track& t) {
            return std::any_of(t.items.begin(), t.items.end(), [&](const ds::Item& o) {
                return o.id != id && o.link == item->link && !o.clip.picture;
            });
        });
        const bool ownSound = !linkedSound && !clip.soundApart;
        if (!clip.picture || clip.sound || (ownSound && mediaKind(itemMediaPath(*item)) == kVideoMedia))
            sound.push_back(id);
    }
    InspectorPrefs& prefs = inspectorPrefs();
    const std::uint32_t disabled = (video.empty() ? 2u : 0u) | (sound.empty() ? 4u : 0u);
    int view = prefs.clipView == "video" ? 1 : prefs.clipView == "sound" ? 2 : 0;
    if (disabled & (1u << view)) view = 0;  // shown as Clip, the kept view untouched

    const Rect row{labelX - 4, y - 11, r.right() - 12 - (labelX - 4), 22};
    namedRects["clipblock"] = {row, 3};
    ui->accentOverride = theme()[37];
    ui->accentOverrideOn = true;
    static const char* const cells[] = {"Clip", "Video", "Sound"};
    int picked = view;
    if (ui->segmented(inspectorId("clipblock"), row, cells, 3, &picked, true, disabled) && picked != view) {
        static const char* const words[] = {"clip", "video", "sound"};
        view = picked;
        prefs.clipView = words[picked];
        if (prefs.onClipView) prefs.onClipView(prefs.clipView);
        dravkit::logMessage("inspector", "a clip selected: its %s shown%s", cells[picked],
                            prefs.onClipView ? " (kept in the preferences)" : "");
    }
    hovered(row, video.empty()   ? "Clip: what it is. Sound: its sound (a sound: no Video)"
                 : sound.empty() ? "Clip: what it is. Video: its picture (no sound: no Sound)"
                                 : "Clip: what it is. Video: its picture. Sound: its sound");
    y += 32;
    const std::vector<std::string> all(timeline.selection.begin(), timeline.selection.end());
    const bool soundList = view == 2 || (view == 0 && video.empty());
    const std::vector<std::string>& ids = soundList ? sound : video;
    noteInspectorBlock(dravkit::formatString("a clip selected: the clip block, %s view (%zu video, %zu sound)%s",
                                             cells[view], video.size(), sound.size(),
                                             inspectorPages.clipNode ? "" : "; the clip pages are not in this build"));
    if (view == 0) drawGroupRowOf(r, labelX, valueX, y, all);
    if (inspectorPages.clipNode) y += inspectorPages.clipNode(Rect{labelX - 4, y - 10, r.right() - labelX - 8, 4000}, soundList, ids, view == 0);
    ui->accentOverrideOn = false;
}

void QuorApp::drawGroupRowOf(const Rect& r, float labelX, float valueX, float& y, const std::vector<std::string>& ids) {
    // The Group row is the groups' own page; it draws when it is there.
    if (inspectorPages.groupRow) inspectorPages.groupRow(r, labelX, valueX, y, ids);
}

}  // namespace quor
