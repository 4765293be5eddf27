// The AUDIO EFFECTS section that ends the track, group, master and clip
// pages: the chain's rows, notes under entries that cannot run, and the add
// slot with its menu (a Recent list of three above the catalogue).
#include <algorithm>

#include "compat/nanovg/nanovg.h"
#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/ui/menu.h"
#include "dravkit/ui/ui.h"
#include "quor/anim/audio_fx.h"
#include "quor/app/quor_app.h"
#include "quor/audio/audio_unit.h"

namespace quor {

namespace ds = dravkit::sequence;
namespace afx = dravkit::audiofx;
using ds::Json;
using dravkit::ui::Rect;

namespace {

const NVGcolor kTitleGrey = nvgRGB(146, 151, 160);
const NVGcolor kDimGrey = nvgRGB(92, 97, 106);
const NVGcolor kNoteRed = nvgRGB(255, 96, 96);
constexpr int kLeftMiddle = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE;

struct Note {
    std::string text;
    NVGcolor colour{};
};

// An entry that cannot run says why under its row; none for one that runs.
bool noteOf(const Json& entry, Note& note) {
    if (isAudioUnitFx(entry)) {
        note = {std::string("Did not load: ") + kAudioUnitsUnavailable, kNoteRed};
        return true;
    }
    if (audioFxSpecOf(entry)) return false;
    note = {"Not an effect of this build: kept as it is", kDimGrey};
    return true;
}

void fill(NVGcontext* vg, const Rect& r, NVGcolor c) {
    if (!vg) return;
    nvgBeginPath(vg);
    nvgRoundedRect(vg, r.x, r.y, r.w, r.h, 4);
    nvgFillColor(vg, c);
    nvgFill(vg);
}

void separator(NVGcontext* vg, float left, float right, float y) {
    if (!vg) return;
    nvgBeginPath(vg);
    nvgMoveTo(vg, left, y + 0.5f);
    nvgLineTo(vg, right, y + 0.5f);
    nvgStrokeColor(vg, nvgRGBA(255, 255, 255, 24));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
}

const std::vector<Json>& entriesOf(const Json& chain) {
    static const std::vector<Json> none;
    return chain.kind == Json::Array ? chain.elements : none;
}

}  // namespace

float QuorApp::drawAudioFxEditor(float x, float top, float width, const AudioFxTarget& target) {
    const Json* chain = audioFxTargetItem(*this, target);
    if (!chain) return 0;
    const std::vector<Json>& entries = entriesOf(*chain);
    const std::string key = "afx." + audioFxTargetKey(target);
    NVGcontext* vg = ui ? ui->vg : nullptr;
    float y = top;
    if (ui) ui->text(x, y + 13, "AUDIO EFFECTS", kTitleGrey, 11, kLeftMiddle);
    namedRects[key + ".title"] = {Rect{x, y, width, 26}, 1};
    reportFxTitle(1, FxOwner{target.kind, target.id}, y);
    y += 30;

    std::vector<Note> notes(entries.size());
    std::vector<bool> noted(entries.size());
    float content = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        noted[i] = noteOf(entries[i], notes[i]);
        content += noted[i] ? 26 + 18 : 26;
    }
    fill(vg, Rect{x - 4, y, width + 4, content + 26 + 2}, nvgRGBA(255, 255, 255, 10));
    const float rowLeft = x + 6, rowWidth = width - 12;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            separator(vg, x + 2, x + width - 2, y + 1);
            y += 2;
        }
        const Json& entry = entries[i];
        const Rect row{rowLeft, y, rowWidth, 22};
        namedRects[key + "." + audioFxIdOf(entry, i)] = {row, 1};
        if (ui) {
            // The glyph strips (26 and 52 points) stay on the right.
            const Rect name{row.x + 4, row.y + 1, std::max(0.f, row.w - 4 - 78), 20};
            const bool on = audioFxEnabled(entry);
            ui->text(name.x, name.y + name.h / 2, ui->elide(audioFxTitle(entry), name.w, 12),
                     on ? nvgRGB(218, 221, 226) : kDimGrey, 12, kLeftMiddle);
        }
        y += 24;
        if (noted[i]) {
            if (ui) ui->text(rowLeft + 18, y + 6, notes[i].text, notes[i].colour, 11, kLeftMiddle);
            y += 18;
        }
    }
    // The slot keeps the panel's 2 points of margin under it whether or not
    // a separator stands above it.
    if (!entries.empty()) {
        separator(vg, x + 2, x + width - 2, y + 1);
        y += 2;
    }
    y += 2;
    const Rect slot{rowLeft, y, rowWidth, 22};
    namedRects[key + ".add"] = {slot, 1};
    if (ui) {
        const auto it = ui->interact(inspectorId(key + ".add"), slot, true);
        fill(vg, slot, nvgRGBA(255, 255, 255, it.hovered ? 22 : 12));
        ui->text(slot.x + 8, slot.y + 11, "Add effect...", kDimGrey, 12, kLeftMiddle);
        if (it.clicked && ui->input) openAudioFxMenu(target, ui->input->pointerX, ui->input->pointerY);
    }
    y += 24;
    return y + 8 - top;
}

dravkit::ui::Menu QuorApp::buildAudioFxMenu(const AudioFxTarget& target) {
    dravkit::ui::Menu menu;
    menu.title = "add audio effect (" + target.label + ")";
    AudioFxMenuState& m = audioFxMenu;
    m.target = target;
    m.choices.clear();
    std::size_t leftOut = 0;
    const auto choiceItem = [&](const std::string& label, const std::string& effectId) {
        dravkit::ui::MenuItem item;
        item.label = label;
        const int id = AudioFxMenuState::kFirstId + int(m.choices.size());
        if (id > AudioFxMenuState::kLastId) {
            item.enabled = false;
            ++leftOut;
            return item;
        }
        item.id = id;
        m.choices.push_back(AudioFxChoice{effectId, "", "", "", ""});
        return item;
    };
    const auto disabled = [](const std::string& label) {
        dravkit::ui::MenuItem item;
        item.label = label;
        item.enabled = false;
        return item;
    };
    const auto separatorItem = [] {
        dravkit::ui::MenuItem item;
        item.separator = true;
        return item;
    };

    // Keys of Audio Units ("au:") name no unit here and give no item.
    std::vector<dravkit::ui::MenuItem> recent;
    std::vector<std::string> names;
    const std::string& stored = audioFxRecent();
    for (std::size_t from = 0; from < stored.size();) {
        std::size_t end = stored.find('\n', from);
        if (end == std::string::npos) end = stored.size();
        const std::string k = stored.substr(from, end - from);
        from = end + 1;
        if (k.rfind("au:", 0) == 0) continue;
        const afx::EffectSpec* effectInfo = afx::findEffect(k.substr(0, k.find('/')));
        if (!effectInfo || std::find(names.begin(), names.end(), effectInfo->name) != names.end()) continue;
        names.push_back(effectInfo->name);
        recent.push_back(choiceItem("    " + effectInfo->name, effectInfo->id));
    }
    if (!recent.empty()) {
        menu.items.push_back(disabled("Recent"));
        for (dravkit::ui::MenuItem& item : recent) menu.items.push_back(std::move(item));
        menu.items.push_back(separatorItem());
    }
    for (const afx::EffectSpec& effectInfo : afx::effects()) menu.items.push_back(choiceItem(effectInfo.name, effectInfo.id));
    menu.items.push_back(separatorItem());
    dravkit::ui::MenuItem units = disabled("Audio Units");
    units.shortcut = "No Audio Unit effect on this PC";
    menu.items.push_back(units);
    if (leftOut > 0)
        dravkit::logMessage("audiofx", "Add (%s): %zu entries past the menu's actions left out", target.label.c_str(),
                            leftOut);
    return menu;
}

void QuorApp::openAudioFxMenu(const AudioFxTarget& target, float x, float y) {
    audioFxMenu.replace = false;
    const dravkit::ui::Menu menu = buildAudioFxMenu(target);
    dravkit::logMessage("audiofx", "Add (%s): %s", target.label.c_str(), dravkit::ui::describeMenu(menu).c_str());
    if (!dravkit::showContextMenu(menu, x, y) && openPopupMenu) openPopupMenu(menu, x, y);
}

std::string QuorApp::replaceAudioRow(const AudioFxRowRef& row, const AudioFxChoice& choice, const std::string& why) {
    const afx::EffectSpec* effectInfo = afx::findEffect(choice.effectId);
    if (!effectInfo) return "no effect " + choice.effectId + " in this build";
    bool found = false;
    editAudioFx(row.target, "Replace with " + effectInfo->name, [&](Json& chain) {
        std::size_t at = 0;
        for (; at < entriesOf(chain).size() && audioFxIdOf(chain.elements[at], at) != row.entryId; ++at) {}
        if (at == entriesOf(chain).size()) return false;
        found = true;
        // Added at the end for a fresh id, then moved into the row's place.
        if (addAudioFx(chain, effectInfo->id, choice.preset).empty()) return false;
        chain.elements[at] = std::move(chain.elements.back());
        chain.elements.pop_back();
        return true;
    }, false);
    if (!found) return row.title + " is no longer on " + row.target.label;
    dravkit::logMessage("audiofx", "%s: %s replaced by %s (%s)", row.target.label.c_str(), row.title.c_str(),
                        effectInfo->name.c_str(), why.c_str());
    return {};
}

bool QuorApp::audioFxMenuChosen(int id) {
    AudioFxMenuState& m = audioFxMenu;
    const long index = long(id) - AudioFxMenuState::kFirstId;
    if (index < 0 || index >= long(m.choices.size())) return false;
    const AudioFxChoice choice = m.choices[std::size_t(index)];
    if (m.replace) {
        m.replace = false;
        const std::string refusal = replaceAudioRow(m.replaced, choice, "its row's menu");
        if (!refusal.empty()) showMessage(refusal, 1);
        return true;
    }
    const afx::EffectSpec* effectInfo = afx::findEffect(choice.effectId);
    if (!effectInfo) return true;
    const AudioFxTarget target = m.target;
    std::string added;
    editAudioFx(target, "Add " + effectInfo->name, [&](Json& chain) {
        added = addAudioFx(chain, effectInfo->id);
        return !added.empty();
    }, false);
    if (added.empty()) return true;
    openLastAudioFxPalette(target, "the inspector's Add effect...");
    showMessage(effectInfo->name + " added to " + target.label + "'s sound", 0);
    const Json* chain = audioFxTargetItem(*this, target);
    dravkit::logMessage("audiofx", "%s: %s added (the inspector's Add): %s", target.label.c_str(), effectInfo->name.c_str(),
                        chain ? audioFxSummary(*chain).c_str() : "none");
    std::string& recent = audioFxRecent();
    const std::string updated = updatedAudioFxRecent(recent, effectInfo->id);
    if (updated != recent) recent = updated;
    std::string joined;
    for (char c : updated) joined += c == '\n' ? std::string(", ") : std::string(1, c);
    dravkit::logMessage("audiofx", "Add effect... recent: %s", joined.c_str());
    return true;
}

}  // namespace quor
