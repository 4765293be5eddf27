// Clip groups: membership, the pictures and files of grouped clips, the stage
// an item plays through, the library's new group and the Auto Cadrell items
// that follow a group.
#include "quor/document/groups.h"

#include <algorithm>
#include <filesystem>

#include "dravkit/log.h"
#include "dravkit/sequence/paths.h"
#include "quor/library/media_kind.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace ds = dravkit::sequence;
using ds::Item;
using ds::ItemKind;
using ds::SourceGroup;

const std::vector<GroupColour>& groupColours() {
    static const std::vector<GroupColour> colours = {
        {"Orange", 214, 128, 44}, {"Red", 204, 72, 72},   {"Pink", 206, 84, 160},  {"Purple", 132, 96, 204},
        {"Blue", 62, 128, 206},   {"Cyan", 40, 166, 190}, {"Green", 64, 164, 92}, {"Yellow", 196, 164, 48},
    };
    return colours;
}

const GroupColour* findGroupColour(const std::string& name) {
    for (const GroupColour& c : groupColours())
        if (name == c.name) return &c;
    return nullptr;
}

bool canJoinGroup(const Item& item) {
    return item.kind == ItemKind::clip || item.kind == ItemKind::title || item.kind == ItemKind::lottie ||
           item.kind == ItemKind::generate;
}

std::string itemWhat(const Item& item) {
    switch (item.kind) {
    case ItemKind::clip:
        if (!item.clip.timeline.empty()) return "timeline " + item.clip.timeline;
        return std::filesystem::path(item.clip.source.path).filename().string();
    case ItemKind::title: return "a text";
    case ItemKind::lottie: return "a motion graphic";
    default: return "an AI prompt clip";
    }
}

std::string groupColourName(const ds::Sequence& sequence, const SourceGroup& group) {
    const auto& colours = groupColours();
    if (colours.empty()) return {};
    if (findGroupColour(group.color)) return group.color;
    std::size_t index = 0;
    if (group.id.size() > 2 && group.id.compare(0, 2, "sg") == 0 && group.id[2] >= '0' && group.id[2] <= '9') {
        long long n = 0;
        for (std::size_t i = 2; i < group.id.size() && group.id[i] >= '0' && group.id[i] <= '9' && n < 1000000000; ++i)
            n = n * 10 + (group.id[i] - '0');
        index = n < 2 ? 0 : static_cast<std::size_t>(n - 1);
    } else {
        for (std::size_t i = 0; i < sequence.sourceGroups.size(); ++i)
            if (&sequence.sourceGroups[i] == &group || sequence.sourceGroups[i].id == group.id) {
                index = i;
                break;
            }
    }
    return colours[index % colours.size()].name;
}

std::string freeGroupName(const ds::Sequence& sequence) {
    for (int n = 1;; ++n) {
        const std::string name = dravkit::formatString("Group %d", n);
        if (std::none_of(sequence.sourceGroups.begin(), sequence.sourceGroups.end(),
                         [&](const SourceGroup& g) { return g.name == name; }))
            return name;
    }
}

std::string mediaFolderOf(const Document& document) {
    return ds::folderOf(document.filePath.empty() ? document.sourcePath : document.filePath);
}

namespace {

// A clip that shows a file (not a nested timeline).
bool showsFile(const Item& item) {
    return item.kind == ItemKind::clip && item.clip.timeline.empty() && !item.clip.source.path.empty();
}

void forEachItem(const Document& document, const std::function<void(const Item&)>& fn) {
    document.forEachTimeline([&](const ds::Sequence& s, bool) {
        for (const auto& track : s.tracks)
            for (const Item& item : track.items) fn(item);
    });
}

// N of an id "sg" + N (digits only); 0 for any other id.
long long sgNumber(const std::string& id) {
    if (id.size() <= 2 || id.compare(0, 2, "sg") != 0 || id.size() > 20) return 0;
    long long n = 0;
    for (std::size_t i = 2; i < id.size(); ++i) {
        if (id[i] < '0' || id[i] > '9') return 0;
        n = n * 10 + (id[i] - '0');
    }
    return n;
}

}  // namespace

std::vector<std::string> groupPictures(const Document& document, const std::string& groupId) {
    std::vector<std::string> pictures;
    if (!document.live.findGroup(groupId)) return pictures;
    const std::string base = mediaFolderOf(document);
    std::set<std::string> rejected;
    for (const auto& entry : document.live.media)
        if (entry.rejected) rejected.insert(ds::resolveMediaRef(entry.source, base));
    forEachItem(document, [&](const Item& item) {
        if (item.group != groupId || !showsFile(item)) return;
        std::string file = ds::resolveMediaRef(item.clip.source, base);
        const int kind = mediaKind(file);
        if ((kind == kVideoMedia || kind == kStillMedia) && !rejected.count(file) &&
            std::find(pictures.begin(), pictures.end(), file) == pictures.end())
            pictures.push_back(std::move(file));
    });
    return pictures;
}

std::map<std::string, std::set<std::string>> groupedFiles(const Document& document) {
    std::map<std::string, std::set<std::string>> files;
    if (document.live.sourceGroups.empty()) return files;
    const std::string base = mediaFolderOf(document);
    forEachItem(document, [&](const Item& item) {
        if (!showsFile(item) || !document.live.findGroup(item.group)) return;
        files[ds::resolveMediaRef(item.clip.source, base)].insert(item.group);
    });
    return files;
}

std::string PoolPanel::newGroup(PoolFrame& frame, const std::string& wanted, const char* reason) {
    Document& document = *frame.document;
    const ds::Sequence& s = document.live;
    const std::string name = wanted.empty() ? freeGroupName(s) : wanted;
    for (const SourceGroup& g : s.sourceGroups)
        if (g.name == name) {
            if (frame.showMessage) frame.showMessage("a group " + name + " is there already", 1);
            return {};
        }
    long long highest = 0;
    for (const SourceGroup& g : s.sourceGroups) highest = std::max(highest, sgNumber(g.id));
    SourceGroup group;
    group.id = dravkit::formatString("sg%lld", highest + 1);
    group.name = name;
    std::set<std::string> shown;
    for (const SourceGroup& g : s.sourceGroups) shown.insert(groupColourName(s, g));
    const auto& colours = groupColours();
    for (const GroupColour& c : colours)
        if (!shown.count(c.name)) {
            group.color = c.name;
            break;
        }
    if (group.color.empty() && !colours.empty()) group.color = colours[s.sourceGroups.size() % colours.size()].name;
    const std::string colour = group.color;
    const std::string id = group.id;
    document.commitStep("New Group " + name, [&](ds::Sequence& seq) { seq.sourceGroups.push_back(group); });
    dravkit::logMessage("library", "group %s made (%s), %s", name.c_str(), reason, colour.c_str());
    return id;
}

std::string PoolPanel::renameGroup(PoolFrame& frame, const std::string& groupId, const std::string& wanted,
                                   const char* reason) {
    Document& document = *frame.document;
    const SourceGroup* group = document.live.findGroup(groupId);
    if (!group) return "no group " + groupId;
    const char* blanks = " \t\r\n";
    const std::size_t first = wanted.find_first_not_of(blanks);
    const std::string name = first == std::string::npos ? "" : wanted.substr(first, wanted.find_last_not_of(blanks) - first + 1);
    const std::string old = group->name;
    if (name.empty()) return "a group needs a name";
    if (name == old) return "nothing changes";
    for (const SourceGroup& g : document.live.sourceGroups)
        if (g.name == name) return "a group " + name + " is there already";
    document.commitStep("Rename Group " + old + " to " + name, [&](ds::Sequence& seq) {
        for (SourceGroup& g : seq.sourceGroups)
            if (g.id == groupId) g.name = name;
    });
    dravkit::logMessage("library", "group %s renamed %s (%s)", old.c_str(), name.c_str(), reason);
    return "group " + old + " renamed " + name;
}

PoolFrame QuorApp::poolFrame() {
    PoolFrame frame;
    frame.document = &document;
    frame.showMessage = [this](const std::string& text, int kind) { showMessage(text, kind); };
    return frame;
}

SourceGroup* QuorApp::groupOf(const Item& item) { return document.live.findGroup(item.group); }

std::vector<std::string> QuorApp::selectionGroups() {
    std::set<std::string> ids;
    bool inNone = false;
    for (const std::string& id : timeline.selection) {
        const Item* item = document.live.findItem(id);
        if (!item || !canJoinGroup(*item)) continue;
        if (const SourceGroup* g = groupOf(*item)) ids.insert(g->id);
        else inNone = true;
    }
    std::vector<std::string> result;
    for (const SourceGroup& g : document.live.sourceGroups)
        if (ids.count(g.id)) result.push_back(g.id);
    if (inNone) result.emplace_back();
    return result;
}

const SourceGroup* QuorApp::groupStage(const Item& item, const char* which) {
    const SourceGroup* group = groupOf(item);
    if (!options.scripted()) return group;
    std::string text;
    if (!group) {
        if (groups.filesRevision != document.revision) {
            groups.files = groupedFiles(document);
            groups.filesRevision = document.revision;
        }
        if (!showsFile(item) ||
            !groups.files.count(ds::resolveMediaRef(item.clip.source, mediaFolderOf(document))))
            return nullptr;
        text = "in no group: nothing between it and its track";
    } else if (std::string(which) == "picture") {
        std::string natives;
        for (const auto& fx : group->nativeEffects)
            natives += (natives.empty() ? "" : ", ") + fx.effect + (fx.enabled ? "" : " (off)");
        if (natives.empty()) natives = "none";
        const std::size_t plugins = group->effects.kind == ds::Json::Array ? group->effects.elements.size() : 0;
        text = dravkit::formatString("through group %s (%s)'s stage: opacity %.0f %%, blend %s, native effects %s, %zu plugin(s)",
                                     group->name.c_str(), group->id.c_str(), group->opacity * 100, group->blend.c_str(),
                                     natives.c_str(), plugins);
    } else {
        const std::size_t effects =
            group->audioEffects.kind == ds::Json::Array ? group->audioEffects.elements.size() : 0;
        text = dravkit::formatString("through group %s (%s)'s stage: volume %.1f dB, pan %.2f, %zu audio effect(s)",
                                     group->name.c_str(), group->id.c_str(), group->volumeDb, group->pan, effects);
    }
    const std::string line = std::string(which) + " " + item.id + " " + text;
    if (groups.stageLines.insert(line).second)
        dravkit::logMessage("groups", "the %s of %s (%s): %s", which, item.id.c_str(), itemWhat(item).c_str(),
                            text.c_str());
    return group;
}

std::string QuorApp::followGroup(const std::string& groupId, const char* why) {
    std::vector<std::string> followers;
    for (const auto& track : document.live.tracks)
        for (const Item& item : track.items)
            if (item.kind == ItemKind::cadrell && item.cadrell.sourceGroup == groupId) followers.push_back(item.id);
    if (followers.empty()) return "no Auto Cadrell follows it";
    const std::vector<std::string> pictures = groupPictures(document, groupId);
    if (pictures.empty())
        return "the group has no picture: the pool of " + std::to_string(followers.size()) +
               " Auto Cadrell(s) kept as it is";
    std::string pool;
    for (const std::string& p : pictures) pool += (pool.empty() ? "" : ";") + p;
    std::string result;
    for (const std::string& id : followers) {
        const std::string answer = cadrellSet ? cadrellSet(id, "pool-set", pool, why)
                                              : std::string("no Auto Cadrell plan in this window");
        result += result.empty() ? "" : "; ";
        result += answer.empty() ? dravkit::formatString("%s: %zu picture(s)", id.c_str(), pictures.size())
                                 : id + ": " + answer;
    }
    return result;
}

}  // namespace quor
