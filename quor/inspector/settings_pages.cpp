// The track, library group and master pages, and the three edits through
// which every change of their outputs becomes one labelled undo step (a
// drag's later changes joining the step its first change made).
#include <algorithm>
#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/document/groups.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::theme;

int groupColourIndex(const std::string& colourName) {
    const auto& colours = groupColours();
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (colourName == colours[i].name) return int(i);
    return -1;
}

namespace {

const NVGcolor kLabelGrey = nvgRGB(146, 151, 160);

// Exact: a NaN on either side counts as a change.
bool same(double a, double b) { return a == b; }

bool sameKeys(const ds::KeyframeMap& a, const ds::KeyframeMap& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || i->second.size() != j->second.size()) return false;
        for (std::size_t k = 0; k < i->second.size(); ++k)
            if (i->second[k].frame != j->second[k].frame || !same(i->second[k].value, j->second[k].value)) return false;
    }
    return true;
}

bool sameTransform(const OutputFields& a, const OutputFields& b) {
    return same(a.scale, b.scale) && same(a.x, b.x) && same(a.y, b.y) && same(a.rotation, b.rotation) &&
           a.flipH == b.flipH && a.flipV == b.flipV;
}

// The members every owner shares.
bool sameOutput(const OutputFields& a, const OutputFields& b) {
    return same(a.opacity, b.opacity) && same(a.volumeDb, b.volumeDb) && same(a.pan, b.pan) && a.blend == b.blend &&
           a.effects.equals(b.effects) && sameKeys(a.keyframes, b.keyframes);
}

void takeTransform(OutputFields& f, const ds::Transform& t) {
    f.scale = t.scale, f.x = t.x, f.y = t.y, f.rotation = t.rotationDeg, f.flipH = t.flipH, f.flipV = t.flipV;
}

void giveTransform(const OutputFields& f, ds::Transform& t) {
    t.scale = f.scale, t.x = f.x, t.y = f.y, t.rotationDeg = f.rotation, t.flipH = f.flipH, t.flipV = f.flipV;
}

OutputFields trackFields(const ds::Track& t) {
    OutputFields f;
    f.enabled = t.enabled, f.mute = t.mute, f.solo = t.solo;
    f.opacity = t.opacity, f.volumeDb = t.volumeDb, f.pan = t.pan, f.blend = t.blend;
    takeTransform(f, t.transform);
    f.grade = t.grade, f.effects = t.effects, f.keyframes = t.keyframes;
    return f;
}

OutputFields groupFields(const ds::SourceGroup& g) {
    OutputFields f;
    f.opacity = g.opacity, f.volumeDb = g.volumeDb, f.pan = g.pan, f.blend = g.blend;
    f.effects = g.effects, f.keyframes = g.keyframes;
    return f;
}

// The edit applied to a track; true when it changed what the record holds.
bool editTrackFields(ds::Track& t, const OutputEdit& edit) {
    const OutputFields kept = trackFields(t);
    OutputFields f = kept;
    edit(f);
    t.enabled = f.enabled, t.mute = f.mute, t.solo = f.solo;
    t.opacity = f.opacity, t.volumeDb = f.volumeDb, t.pan = f.pan, t.blend = f.blend;
    giveTransform(f, t.transform);
    t.grade = f.grade, t.effects = f.effects, t.keyframes = f.keyframes;
    return f.enabled != kept.enabled || f.mute != kept.mute || f.solo != kept.solo || !sameOutput(f, kept) ||
           !sameTransform(f, kept) || !f.grade.equals(kept.grade);
}

bool editGroupFields(ds::SourceGroup& g, const OutputEdit& edit) {
    const OutputFields kept = groupFields(g);
    OutputFields f = kept;
    edit(f);
    g.opacity = f.opacity, g.volumeDb = f.volumeDb, g.pan = f.pan, g.blend = f.blend;
    g.effects = f.effects, g.keyframes = f.keyframes;
    return !sameOutput(f, kept);
}

}  // namespace

OutputFields QuorApp::masterOutputFields() const {
    const ds::MasterOutput& m = document.live.master;
    OutputFields f;
    f.layered = false;
    f.mute = m.mute, f.opacity = m.opacity, f.volumeDb = m.volumeDb, f.pan = m.pan;
    takeTransform(f, m.transform);
    f.grade = m.grade, f.effects = m.effects, f.keyframes = m.keyframes;
    return f;
}

void QuorApp::commitOrJoin(const std::string& label, const Document::Edit& edit, bool merge) {
    if (merge) document.noteChange(label, edit, "the drag's step");
    else document.commitStep(label, edit);
}

void QuorApp::editTrack(const std::string& trackId, const std::string& label,
                        const std::function<bool(ds::Track&)>& edit, bool merge) {
    const ds::Track* track = document.live.findTrack(trackId);
    if (!track) return;
    ds::Track trial = *track;
    if (!edit(trial)) return;
    commitOrJoin(label, [&](ds::Sequence& s) {
        if (ds::Track* t = s.findTrack(trackId)) edit(*t);
    }, merge);
}

void QuorApp::editGroup(const std::string& groupId, const std::string& label,
                        const std::function<bool(ds::SourceGroup&)>& edit, bool merge) {
    const ds::SourceGroup* group = document.live.findGroup(groupId);
    if (!group) return;
    ds::SourceGroup trial = *group;
    if (!edit(trial)) return;
    commitOrJoin(label, [&](ds::Sequence& s) {
        for (ds::SourceGroup& g : s.sourceGroups)
            if (g.id == groupId) edit(g);
    }, merge);
}

void QuorApp::editMaster(const std::string& label, const OutputEdit& edit, bool merge) {
    commitOrJoin(label, [&](ds::Sequence& s) {
        ds::MasterOutput& m = s.master;
        OutputFields f = masterOutputFields();
        edit(f);
        m.mute = f.mute, m.opacity = f.opacity, m.volumeDb = f.volumeDb, m.pan = f.pan;
        giveTransform(f, m.transform);
        m.grade = f.grade, m.effects = f.effects, m.keyframes = f.keyframes;
    }, merge);
}

void QuorApp::drawAudioFxEditor(const FxOwner& owner, const std::string& label, float labelX, float& y, float width) {
    y += 8;
    if (inspectorPages.audioFx) y += inspectorPages.audioFx(owner, label, labelX, y - 10, width) + 6;
}

void QuorApp::drawTrackSettings(const Rect& panel, float labelX, float valueX, float& y, const ds::Track& track) {
    if (!ui) return;
    const std::string id = track.id;
    const std::string label = document.live.trackLabel(track);
    const float v = panel.right() - valueX - 12, w = panel.right() - labelX - 12;
    ui->text(labelX, y, "Name", kLabelGrey, 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    const Rect field{valueX, y - 10, std::min(v, 220.f), 20};
    namedRects["track.name"] = {field, 1};
    const std::string name = document.live.trackName(track);
    std::string typed = name;
    const bool edited = ui->textField(inspectorId("track.name"), field, typed, true, 48, false);
    // Stored without blanks, tabs or line breaks at its ends, and labelled so.
    const std::size_t first = typed.find_first_not_of(" \t\r\n");
    typed = first == std::string::npos ? "" : typed.substr(first, typed.find_last_not_of(" \t\r\n") - first + 1);
    if (edited && typed != name) {
        // A name that stores as it is (the default one when none is stored) makes no step.
        ds::Sequence trial = document.live;
        if (trial.setTrackName(id, typed)) {
            document.commitStep("Rename Track " + label + " \"" + typed + "\"",
                                [&](ds::Sequence& s) { s.setTrackName(id, typed); });
            const ds::Track* renamed = document.live.findTrack(id);
            dravkit::logMessage("tracks", "%s renamed \"%s\" (the inspector's Name): %s", label.c_str(), typed.c_str(),
                                renamed ? document.live.trackTitle(*renamed).c_str() : "-");
        }
    }
    hovered(field, "Name: " + label + "'s own, shown beside " + label + " (Rename Track... the same; its default: none)");
    y += 26;
    const ds::Track* now = document.live.findTrack(id);
    if (!now) return;
    drawOutputPages(panel, labelX, valueX, y, "track", label, trackFields(*now),
                    [this, id](const std::string& stepLabel, const OutputEdit& edit, bool merge) {
                        editTrack(id, stepLabel, [&](ds::Track& t) { return editTrackFields(t, edit); }, merge);
                    },
                    FxOwner{FxOwner::track, id}, OutputPart::whole);
    drawAudioFxEditor(FxOwner{FxOwner::track, id}, label, labelX, y, w);
}

void QuorApp::drawGroupSettings(const Rect& panel, float labelX, float valueX, float& y, const std::string& groupId) {
    if (!ui) return;
    const ds::SourceGroup* found = document.live.findGroup(groupId);
    if (!found) return;
    const std::string name = found->name;
    const std::string colour = groupColourName(document.live, *found);
    const float v = panel.right() - valueX - 12, w = panel.right() - labelX - 12;
    const int middle = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE;

    ui->text(labelX, y, "Name", kLabelGrey, 11, middle);
    const Rect field{valueX, y - 10, std::min(v, 220.f), 20};
    namedRects["group.name"] = {field, 1};
    std::string typed = name;
    if (ui->textField(inspectorId("librarygroup.name"), field, typed, true, 48, true) && typed != name) {
        PoolFrame pf = poolFrame();
        const std::string answer = pool.renameGroup(pf, groupId, typed, "the inspector's Group");
        showMessage(answer, answer.rfind("group ", 0) == 0 ? 0 : 1);
    }
    hovered(field, "Name: the group's, as the library's Rename... gives it");
    y += 26;

    ui->text(labelX, y, "Colour", kLabelGrey, 11, middle);
    const auto& colours = groupColours();
    const float n = float(colours.size());
    const float c = std::min(v / n, 28.f), s = std::max(std::min(c - 3, 22.f), 12.f);
    namedRects["group.colour"] = {Rect{valueX, y - 10, n * c, 20}, int(colours.size())};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rect cell{valueX + float(i) * c, y - 10, c, 20};
        const auto it = ui->interact(dravkit::ui::widgetId("inspector.group.colour" + std::to_string(i)), cell, true);
        const bool own = colour == colours[i].name;
        const float sx = std::round(cell.x + c / 2 - s / 2), sy = std::round(y - s / 2);
        if (NVGcontext* vg = ui->vg) {
            dravkit::ui::fillRoundedRect(vg, sx + 2, sy + 2, s - 4, s - 4, 3,
                                         nvgRGB(colours[i].r, colours[i].g, colours[i].b));
            if (own || it.hovered) {
                nvgBeginPath(vg);
                nvgRoundedRect(vg, sx, sy, s, s, 4);
                nvgStrokeWidth(vg, own ? 2.f : 1.f);
                nvgStrokeColor(vg, own ? nvgRGB(218, 221, 226) : kLabelGrey);
                nvgStroke(vg);
            }
        }
        hovered(cell, own ? "Colour: " + std::string(colours[i].name) + " (its items wear it)"
                          : "Colour: " + std::string(colours[i].name) + " for its items in the timeline");
        if (it.clicked && !own) setGroupColour(groupId, colours[i].name, "the inspector's Group");
    }
    y += 26;

    const ds::SourceGroup* group = document.live.findGroup(groupId);
    if (!group) return;
    const std::string owner = group->name;
    y += 6;
    drawOutputPages(panel, labelX, valueX, y, "group", owner, groupFields(*group),
                    [this, groupId](const std::string& stepLabel, const OutputEdit& edit, bool merge) {
                        editGroup(groupId, stepLabel, [&](ds::SourceGroup& g) { return editGroupFields(g, edit); },
                                  merge);
                    },
                    FxOwner{FxOwner::group, groupId}, OutputPart::whole);
    drawAudioFxEditor(FxOwner{FxOwner::group, groupId}, owner, labelX, y, w);
}

void QuorApp::drawMasterSettings(const Rect& panel, float labelX, float valueX, float& y) {
    drawOutputPages(panel, labelX, valueX, y, "master", "the master", masterOutputFields(),
                    [this](const std::string& label, const OutputEdit& edit, bool merge) { editMaster(label, edit, merge); },
                    FxOwner{FxOwner::master, ""}, OutputPart::masterPicture);
}

}  // namespace quor
