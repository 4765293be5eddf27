// The group commands, the group menu and what the inspector's Group row shows.
#include <algorithm>

#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/ui/menu.h"
#include "quor/app/app_commands.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace ds = dravkit::sequence;
using ds::Item;
using ds::SourceGroup;

namespace {

std::string clipCount(const char* format, const std::string& name, std::size_t n) {
    return name.empty() ? dravkit::formatString(format, n, n == 1 ? "" : "s")
                        : dravkit::formatString(format, name.c_str(), n, n == 1 ? "" : "s");
}

std::string menuText(const dravkit::ui::Menu& menu) {
    std::string text = menu.title + ":";
    for (const auto& item : menu.items) {
        if (item.separator) {
            text += " |";
            continue;
        }
        text += " [" + item.label;
        if (item.checked) text += " (checked)";
        if (!item.enabled) text += " (off)";
        if (!item.colorTag.empty()) text += " " + item.colorTag;
        text += "]";
    }
    return text;
}

}  // namespace

std::string QuorApp::groupItems(const std::string& groupId, bool newGroup, const char* why) {
    std::vector<std::string> joining;
    std::string notAClip;
    for (const std::string& id : timeline.selection) {
        const Item* item = document.live.findItem(id);
        if (!item) continue;
        if (canJoinGroup(*item)) joining.push_back(id);
        else notAClip += (notAClip.empty() ? "" : ", ") + id;
    }
    if (joining.empty()) {
        showMessage("Group: no clip selected (an Auto Cadrell, a subtitle, an effect or a transition is in no group)", 1);
        return "no clip selected";
    }
    if (newGroup) {
        groupDialog = GroupDialog{true, freeGroupName(document.live), joining, false};
        dravkit::logMessage("groups", "%s",
                            (dravkit::formatString("New Group (%s): the dialog for %zu item(s), ", why, joining.size()) +
                             "\"" + groupDialog.name + "\" offered")
                                .c_str());
        return "the New Group dialog";
    }
    const SourceGroup* target = document.live.findGroup(groupId);
    if (!groupId.empty() && !target) return "no group " + groupId;
    const std::string targetName = target ? target->name : std::string();

    std::vector<std::string> moved;
    std::set<std::string> formerGroups;
    std::string description;
    for (const std::string& id : joining) {
        const Item* item = document.live.findItem(id);
        if (item->group == groupId) continue;
        moved.push_back(id);
        const SourceGroup* now = groupOf(*item);
        if (now) formerGroups.insert(now->id);
        description += (description.empty() ? "" : ", ") + id + " (" + itemWhat(*item) + ", was " +
                       (now ? now->name : std::string("in none")) + ")";
    }
    if (moved.empty()) {
        const std::string text = target ? "in group " + targetName + " already" : std::string("in no group already");
        showMessage("Group: " + text, 0);
        return text;
    }
    if (target) formerGroups.insert(groupId);
    const std::string label = target ? clipCount("Group %s: %zu Clip%s", targetName, moved.size())
                                     : clipCount("No Group: %zu Clip%s", {}, moved.size());
    document.commitStep(label, [&](ds::Sequence& s) {
        for (const std::string& id : moved)
            if (Item* item = s.findItem(id)) item->group = groupId;
    });
    std::string notes;
    for (const std::string& id : formerGroups) {
        const std::string result = followGroup(id, why);
        if (result != "no Auto Cadrell follows it") notes += "; " + result;
    }
    dravkit::logMessage("groups", "%s (%s): %s%s%s", label.c_str(), why, description.c_str(),
                        notAClip.empty() ? "" : ("; in no group, not a clip: " + notAClip).c_str(), notes.c_str());
    showMessage(label, 0);
    return label;
}

std::string QuorApp::setGroupColour(const std::string& groupId, const std::string& colour, const char* why) {
    const SourceGroup* group = document.live.findGroup(groupId);
    if (!group) return "no group " + groupId;
    if (!findGroupColour(colour)) {
        std::string names;
        for (const GroupColour& c : groupColours()) names += (names.empty() ? "" : ", ") + std::string(c.name);
        return "no group colour " + colour + " (" + names + ")";
    }
    const std::string name = group->name;
    const std::string old = groupColourName(document.live, *group);
    if (old == colour) return "group " + name + " is " + colour + " already";
    document.commitStep("Colour of " + name + ": " + colour, [&](ds::Sequence& s) {
        if (SourceGroup* g = s.findGroup(groupId)) g->color = colour;
    });
    dravkit::logMessage("groups", "group %s (%s): %s, was %s (%s), its items wearing it", name.c_str(), groupId.c_str(),
                        colour.c_str(), old.c_str(), why);
    showMessage(name + ": " + colour, 0);
    return "group " + name + " " + colour;
}

std::vector<GroupMenuEntry> QuorApp::groupMenuEntries() {
    bool enabled = false;
    for (const std::string& id : timeline.selection) {
        const Item* item = document.live.findItem(id);
        enabled = enabled || (item && canJoinGroup(*item));
    }
    const std::vector<std::string> inGroups = selectionGroups();
    std::vector<GroupMenuEntry> entries;
    for (const SourceGroup& g : document.live.sourceGroups)
        entries.push_back({g.name, "group.assign=" + g.id, enabled,
                           inGroups.size() == 1 && inGroups[0] == g.id, false, groupColourName(document.live, g)});
    entries.push_back({"None", "group.assign=", enabled, inGroups.size() == 1 && inGroups[0].empty(), false, {}});
    entries.push_back({"New Group\xE2\x80\xA6", "group.new", enabled, false, true, {}});
    return entries;
}

void QuorApp::openGroupMenu(float x, float y) {
    groups.menuCommands.clear();
    dravkit::ui::Menu menu;
    menu.title = "the inspector's Group";
    for (const GroupMenuEntry& entry : groupMenuEntries()) {
        if (entry.separatorBefore) {
            dravkit::ui::MenuItem separator;
            separator.separator = true;
            menu.items.push_back(separator);
        }
        dravkit::ui::MenuItem item;
        item.label = entry.label;
        item.id = kGroupMenuFirstId + static_cast<int>(groups.menuCommands.size());
        item.enabled = entry.enabled;
        item.checked = entry.checked;
        item.colorTag = entry.colour;
        item.command = entry.command;
        menu.items.push_back(std::move(item));
        groups.menuCommands.push_back(entry.command);
    }
    dravkit::logMessage("menu", "%s", menuText(menu).c_str());
    if (!dravkit::showContextMenu(menu, x, y) && openPopupMenu) openPopupMenu(menu, x, y);
}

bool QuorApp::groupMenuChosen(int id) {
    const int index = id - kGroupMenuFirstId;
    if (index < 0 || index > 99) return false;
    if (static_cast<std::size_t>(index) >= groups.menuCommands.size()) return true;
    const std::string name = groups.menuCommands[static_cast<std::size_t>(index)];
    command(name, "the inspector's Group");
    return true;
}

GroupRowView QuorApp::groupRow(const std::vector<std::string>& itemIds) {
    GroupRowView view;
    std::set<std::string> groupIds;
    for (const std::string& id : itemIds) {
        const Item* item = document.live.findItem(id);
        if (!item || !canJoinGroup(*item)) continue;
        const SourceGroup* g = groupOf(*item);
        groupIds.insert(g ? g->id : std::string());
        view.description += (view.description.empty() ? "" : "; ") + id + " (" + itemWhat(*item) + ") " +
                            (g ? "in group " + g->name + " (" + groupColourName(document.live, *g) + ")"
                               : std::string("in none"));
    }
    if (groupIds.empty()) return view;
    view.drawn = true;
    if (groupIds.size() > 1) {
        view.shown = "Mixed";
    } else if (const SourceGroup* g = document.live.findGroup(*groupIds.begin())) {
        view.shown = g->name;
        view.dotColour = groupColourName(document.live, *g);
    } else {
        view.shown = "None";
    }
    if (view.description != groups.rowDescription) {
        groups.rowDescription = view.description;
        dravkit::logMessage("inspector", "the Group row: %s (shown: %s)", view.description.c_str(), view.shown.c_str());
    }
    return view;
}

// "group.assign=ID" and "group.new".
std::optional<std::string> groupCommand(QuorApp& app, const CommandCall& call) {
    if (startsWith(call.name, "group.assign="))
        return app.groupItems(call.name.substr(13), false, call.via.c_str());
    if (call.name == "group.new") return app.groupItems({}, true, call.via.c_str());
    return std::nullopt;
}

// "clip.add.compound" and "clip.breakapart".
std::optional<std::string> compoundCommand(QuorApp& app, const CommandCall& call) {
    if (call.name == "clip.add.compound") return app.addCompoundClip(call.via.c_str());
    if (call.name == "clip.breakapart") return app.breakApartCompoundClip(call.via.c_str());
    return std::nullopt;
}

}  // namespace quor
