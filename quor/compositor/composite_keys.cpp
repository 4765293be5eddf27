#include "quor/compositor/composite_keys.h"

#include <cstdio>
#include <filesystem>
#include <map>

#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/paths.h"
#include "dravkit/sequence/project_file.h"
#include "dravkit/sequence/records.h"
#include "quor/document/document.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

constexpr std::uint64_t kKeyPrime = 0x100000001B3ULL;

std::uint64_t mixJson(std::uint64_t h, const ds::Json& value) { return keyHash(h, value.pretty(0)); }

// Items share a few media files: their relative paths are worked out once.
const std::string& relativeTo(const std::string& path, const std::string& folder) {
    static std::map<std::pair<std::string, std::string>, std::string> known;
    if (known.size() > 4096) known.clear();
    auto key = std::make_pair(path, folder);
    auto it = known.find(key);
    if (it == known.end()) it = known.emplace(std::move(key), ds::relativePathTo(path, folder)).first;
    return it->second;
}

}  // namespace

std::uint64_t keyHash(std::uint64_t key, std::string_view text) {
    for (unsigned char b : text) {
        key ^= b;
        key *= kKeyPrime;
    }
    key ^= 0xFFu;
    return key * kKeyPrime;
}

std::string keyText(std::uint64_t key) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(key));
    return text;
}

std::uint64_t sharedTextKey(const std::shared_ptr<const std::string>& text) {
    if (!text) return 0;
    struct Entry {
        std::weak_ptr<const std::string> text;
        std::uint64_t key = 0;
    };
    static std::map<const std::string*, Entry> table;
    auto it = table.find(text.get());
    if (it != table.end() && it->second.text.lock() == text) return it->second.key;
    std::erase_if(table, [](const auto& entry) { return entry.second.text.expired(); });
    const std::uint64_t key = keyHash(kCompositeKeySeed, *text);
    table[text.get()] = Entry{text, key};
    return key;
}

std::string compositeProjectPath(const std::string& filePath) {
    if (filePath.empty()) return {};
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(filePath, error);
    if (error) path = filePath;
    return path.lexically_normal().string();
}

std::uint64_t compositeItemKey(const ds::Item& item, const std::string& projectPath, Document& document) {
    // One scratch copy, assigned over, keeps the buffers of the last item.
    static ds::Item copy;
    copy = item;
    copy.name.clear();
    copy.link.clear();
    copy.color.clear();
    copy.flags.clear();
    copy.markers.clear();
    copy.clip.gainDb = 0;
    copy.clip.pan = 0;
    copy.clip.fadeIn = 0;
    copy.clip.fadeOut = 0;
    copy.clip.audioEffects = ds::Json();
    copy.clip.keyframes[std::size_t(ds::AnimParam::gainDb)].clear();
    copy.lottie.animation.reset();
    // The item's text as the project file holds it, its relative paths made
    // from the project's folder as the writer makes them.
    static std::string lastProject, folder;
    if (projectPath != lastProject) folder = ds::folderOf(lastProject = projectPath);
    if (!folder.empty())
        for (ds::MediaRef* ref : {&copy.clip.source, &copy.lottie.file, &copy.generate.from, &copy.generate.result})
            ref->relative = relativeTo(ref->path, folder);
    std::uint64_t h = keyHash(kCompositeKeySeed, ds::itemText(copy));
    if (item.lottie.animation) h = mixKey(h, sharedTextKey(item.lottie.animation));
    if (item.kind == ds::ItemKind::clip && !item.clip.timeline.empty())
        h = mixKey(h, document.contentKey(item.clip.timeline));
    return h;
}

std::uint64_t trackLookKey(const std::string& projectPath, const ds::Track& track) {
    ds::Track copy;
    // Every member but the items, which the copy never needs.
    copy.id = track.id;
    copy.compound = track.compound;
    copy.enabled = track.enabled;
    copy.opacity = track.opacity;
    copy.blend = track.blend;
    copy.transform = track.transform;
    copy.grade = track.grade;
    copy.effects = track.effects;
    copy.nativeEffects = track.nativeEffects;
    copy.fxOrder = track.fxOrder;
    copy.keyframes = track.keyframes;
    copy.keyframes.erase("volumeDb");
    copy.keyframes.erase("pan");
    copy.extra = track.extra;
    return mixJson(kCompositeKeySeed, ds::writeTrack(copy, ds::folderOf(projectPath)));
}

std::uint64_t tracksLookKey(const std::string& projectPath, const ds::Sequence& timeline) {
    std::uint64_t h = kCompositeKeySeed;
    for (const ds::Track& track : timeline.tracks) h = mixKey(h, trackLookKey(projectPath, track));
    return h;
}

std::uint64_t masterLookKey(const ds::Sequence& timeline) {
    const std::uint64_t h = mixJson(kCompositeKeySeed, timeline.master.grade);
    return mixJson(h, ds::writeNativeEffects(timeline.master.nativeEffects));
}

std::uint64_t ownLookKey(const ds::Track& track) {
    return mixJson(mixJson(kCompositeKeySeed, track.grade), ds::writeNativeEffects(track.nativeEffects));
}

std::uint64_t renderFormatKey(const ds::Sequence& timeline, const std::string& projectPath) {
    ds::Sequence format;
    format.width = timeline.width;
    format.height = timeline.height;
    format.rate = timeline.rate;
    format.workingSpace = timeline.workingSpace;
    format.outputSpace = timeline.outputSpace;
    format.toneMap = timeline.toneMap;
    format.sourceGroups = timeline.sourceGroups;
    format.stabilization = timeline.stabilization;
    const std::uint64_t h = keyHash(kCompositeKeySeed, "composite-render v2");
    return keyHash(h, ds::sequenceDocument(format, projectPath));
}

}  // namespace quor
