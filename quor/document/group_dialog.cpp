// The New Group dialog: its keys and its closing, which makes the group.
#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

constexpr int kEsc = 256, kReturn = 257, kKeypadEnter = 335;

bool isReturn(int key) { return key == kReturn || key == kKeypadEnter; }

}  // namespace

GroupDialogLayout groupDialogLayout(const dravkit::ui::Rect& area) {
    // Whole points, halves away from zero, so the panel never sits between pixels.
    const float x = std::round(area.x + area.w / 2 - 170);
    const float y = std::round(area.y + area.h / 2 - 70);
    return {{x, y, 340, 140}, {x + 76, y + 44, 248, 20}, {x + 144, y + 104, 84, 24}, {x + 240, y + 104, 84, 24}};
}

dravkit::ui::Rect groupRowButton(const dravkit::ui::Rect& area, float buttonX, float y) {
    return {buttonX, y - 10, std::max(60.0f, std::min(180.0f, area.right() - buttonX - 12)), 20};
}

std::string QuorApp::groupDialogKey(const dravkit::ui::KeyEvent& key) {
    if (activeTextField != 0) {
        frameKeys.push_back(key);
        return "the text field's";
    }
    if (key.key == kEsc) return closeGroupDialog(false, "Esc");
    if (isReturn(key.key)) return closeGroupDialog(true, "Return");
    return {};
}

void QuorApp::groupDialogField(bool hadKeyboard, bool hasKeyboard, const std::vector<dravkit::ui::KeyEvent>& keys) {
    if (!hadKeyboard || hasKeyboard) return;
    bool ret = false, esc = false;
    for (const auto& k : keys) {
        ret = ret || isReturn(k.key);
        esc = esc || k.key == kEsc;
    }
    // Closing waits for the end of the frame: the dialog is being drawn now.
    if (ret && !esc) deferredActions.push_back([this] { closeGroupDialog(true, "Return in its field"); });
    else if (esc && !ret) deferredActions.push_back([this] { closeGroupDialog(false, "Esc in its field"); });
}

std::string QuorApp::closeGroupDialog(bool create, const char* why) {
    const GroupDialog dialog = groupDialog;
    groupDialog.open = false;
    if (!create) {
        dravkit::logMessage("groups", "New Group (%s): closed, nothing made", why);
        return "New Group: closed";
    }
    const std::size_t first = dialog.name.find_first_not_of(' ');
    const std::string name =
        first == std::string::npos ? std::string() : dialog.name.substr(first, dialog.name.find_last_not_of(' ') - first + 1);
    if (name.empty()) {
        showMessage("New Group: a name first", 1);
        return "no name";
    }
    PoolFrame frame = poolFrame();
    const std::string id = pool.newGroup(frame, name, why);
    if (id.empty()) return "not made";

    std::size_t count = 0;
    std::set<std::string> formerGroups;
    std::string ids;
    for (const std::string& itemId : dialog.itemIds) {
        ids += (ids.empty() ? "" : ", ") + itemId;
        const ds::Item* item = document.live.findItem(itemId);
        if (!item || !canJoinGroup(*item)) continue;
        ++count;
        if (const ds::SourceGroup* g = groupOf(*item)) formerGroups.insert(g->id);
    }
    const std::string label =
        dravkit::formatString("New Group %s: %zu Clip%s", name.c_str(), count, count == 1 ? "" : "s");
    // Making the group and filling it are one undo step.
    document.noteChange(label, [&](ds::Sequence& s) {
        for (const std::string& itemId : dialog.itemIds)
            if (ds::Item* item = s.findItem(itemId); item && canJoinGroup(*item)) item->group = id;
    }, "the last step amended");
    std::string notes;
    for (const std::string& g : formerGroups) {
        const std::string result = followGroup(g, why);
        if (result != "no Auto Cadrell follows it") notes += "; " + result;
    }
    dravkit::logMessage("groups", "New Group %s (%s, %s): %zu item(s) in it: %s%s", name.c_str(), id.c_str(), why,
                        count, ids.c_str(), notes.c_str());
    showMessage(dravkit::formatString("Group %s: %zu clip(s)", name.c_str(), count), 0);
    return "group " + name + " (" + id + ") made";
}

}  // namespace quor
