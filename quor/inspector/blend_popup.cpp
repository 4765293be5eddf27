// The Blend popup of a track's or a group's output: the six blend modes as
// a menu, a choice applied as one undo step to the output whose menu it was.
#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/ui/menu.h"
#include "quor/anim/blend_modes.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace {

const char* const kDisplayNames[] = {"Normal", "Add", "Screen", "Multiply", "Lighten", "Darken"};

// One blend change through the callback; nothing when the mode is already set.
bool applyBlend(const OutputApply& apply, const std::string& owner, const std::string& current, int index,
                const char* how) {
    const std::string word = blendModeName(index);
    if (word == current || !apply) return false;
    apply(owner + " Blend " + word, [&](OutputFields& f) { f.blend = word; }, false);
    dravkit::logMessage("inspector", "%s blend %s (an undo step; %s)", owner.c_str(), word.c_str(), how);
    return true;
}

}  // namespace

void QuorApp::openBlendMenu(float x, float y) {
    dravkit::ui::Menu menu;
    menu.title = "blend of " + blendPopup.ownerLabel;
    for (int i = 0; i < 6; ++i) {
        if (i == blendMultiply) {
            dravkit::ui::MenuItem separator;
            separator.separator = true;
            menu.items.push_back(separator);
        }
        dravkit::ui::MenuItem item;
        item.label = kDisplayNames[i];
        item.id = kBlendMenuFirstId + i;
        item.checked = blendModeName(i) == blendPopup.current;
        menu.items.push_back(item);
    }
    // The answer may come frames later: it belongs to this owner.
    blendPopup.shownOwner = blendPopup.ownerLabel;
    blendPopup.shownCurrent = blendPopup.current;
    blendPopup.shownApply = blendPopup.apply;
    dravkit::logMessage("menu", "%s", dravkit::ui::describeMenu(menu).c_str());
    if (!dravkit::showContextMenu(menu, x, y) && openPopupMenu) openPopupMenu(menu, x, y);
}

bool QuorApp::blendMenuChosen(int id) {
    if (id < kBlendMenuFirstId || id > kBlendMenuFirstId + 5) return false;
    // A menu is answered once; a later answer finds no owner and changes nothing.
    const OutputApply apply = std::move(blendPopup.shownApply);
    blendPopup.shownApply = nullptr;
    applyBlend(apply, blendPopup.shownOwner, blendPopup.shownCurrent, id - kBlendMenuFirstId, "the Blend popup");
    return true;
}

void QuorApp::applyScriptedBlend() {
    const int choice = blendPopup.scriptedChoice;
    blendPopup.scriptedChoice = -1;
    if (choice < 0 || choice > 5) return;
    applyBlend(blendPopup.apply, blendPopup.ownerLabel, blendPopup.current, choice,
               "the scripted point, as the popup's item");
}

}  // namespace quor
