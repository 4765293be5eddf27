#pragma once
// Clip groups: which items may join one, what a group holds, the pictures and
// files of grouped clips, and the state a window keeps for its group menu,
// Group row and New Group dialog. The commands are members of QuorApp
// (quor/document/group_commands.cpp, quor/document/group_dialog.cpp).

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dravkit/ui/rect.h"

namespace dravkit::sequence {
struct Item;
struct Sequence;
struct SourceGroup;
}  // namespace dravkit::sequence

namespace quor {

class Document;

// A group colour of the interface's palette.
struct GroupColour {
    const char* name;
    std::uint8_t r, g, b;
};
// The palette's group colours, in order (Orange first).
const std::vector<GroupColour>& groupColours();
const GroupColour* findGroupColour(const std::string& name);

// Clips, texts, motion graphics and AI prompt clips join groups; nothing else.
bool canJoinGroup(const dravkit::sequence::Item& item);
// What an item shows, for messages: "timeline tl2", "a.mov", "a text" ...
std::string itemWhat(const dravkit::sequence::Item& item);
// The colour name a group is drawn with.
std::string groupColourName(const dravkit::sequence::Sequence& sequence, const dravkit::sequence::SourceGroup& group);
// "Group N" with the smallest N no group of the sequence is named.
std::string freeGroupName(const dravkit::sequence::Sequence& sequence);

// The picture files (videos and stills, not rejected) of a group's clips on
// every timeline, each once, in the order met.
std::vector<std::string> groupPictures(const Document& document, const std::string& groupId);
// Every file of a grouped clip with the ids of the groups its clips are in.
std::map<std::string, std::set<std::string>> groupedFiles(const Document& document);
// The folder relative media paths of the document resolve against.
std::string mediaFolderOf(const Document& document);

struct GroupMenuEntry {
    std::string label;
    std::string command;
    bool enabled = false;
    bool checked = false;
    bool separatorBefore = false;
    std::string colour;
};

// The first id of the group menu's popup items.
constexpr int kGroupMenuFirstId = 2700;

// What the inspector's Group row shows for its items; nothing is drawn when
// `drawn` is false.
struct GroupRowView {
    bool drawn = false;
    std::string shown;        // a group's name, "None" or "Mixed"
    std::string dotColour;    // the group's colour name when `shown` names a group
    std::string description;  // what the row says of each item
};

// Where the New Group dialog's parts go over an area; the toolkit draws them.
struct GroupDialogLayout {
    dravkit::ui::Rect panel, nameField, cancel, create;
};
GroupDialogLayout groupDialogLayout(const dravkit::ui::Rect& area);
// The Group row's button for a row whose middle is y.
dravkit::ui::Rect groupRowButton(const dravkit::ui::Rect& area, float buttonX, float y);

// The library's part in making groups: the data a library frame carries and
// the new-group operation.
struct PoolFrame {
    Document* document = nullptr;
    std::function<void(const std::string& text, int kind)> showMessage;
};

class PoolPanel {
public:
    // The new group's id, or empty when none was made (a name that is taken).
    std::string newGroup(PoolFrame& frame, const std::string& name, const char* reason);
    // Renames a group as one undo step; answers "group OLD renamed NEW" when
    // done, else why not (the name taken, empty or the same).
    std::string renameGroup(PoolFrame& frame, const std::string& groupId, const std::string& name,
                            const char* reason);
};

// What a window keeps for its groups between frames.
struct GroupState {
    std::vector<std::string> menuCommands;  // of the last group menu, in menu order
    std::string rowDescription;             // the Group row's last logged description
    // Scripted runs: grouped files made at a document revision, and the
    // stage lines written so far.
    std::map<std::string, std::set<std::string>> files;
    std::uint64_t filesRevision = ~std::uint64_t(0);
    std::set<std::string> stageLines;
};

}  // namespace quor
