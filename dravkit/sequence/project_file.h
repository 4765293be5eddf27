#pragma once
// The project file (.cquor): one JSON text holding every timeline of a
// project, read into and written from the sequence records.

#include "dravkit/sequence/records.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace dravkit::sequence {

constexpr const char* kProjectFormat = "cadrell-quor-sequence";
constexpr int64_t kProjectVersion = 4;

// A project whose timelines are held elsewhere: what the writer needs of it.
struct ProjectView {
    struct Timeline {
        const std::string* id;
        const Sequence* sequence;
    };
    std::vector<Timeline> timelines;
    std::string open;  // the first timeline is the open one when none has this id
    std::string cloudId;
};

// Document level.
bool readProject(std::string_view text, Project& project, std::string& error);
std::string writeProject(const Project& project, const std::string& path);
std::string writeProject(const ProjectView& project, const std::string& path);

// The text writeProject gives with no path, in parts: a frame and the item
// objects' texts, so that texts of a project kept in many versions can share
// the items that did not change. The frame is that text with every track's
// "items" left without elements, itself a project document that readProject
// reads (with no items); each track, in document order, has a run: where in
// the frame its items go and how many there are.
struct ProjectFrame {
    struct Run {
        std::size_t at = 0;
        std::size_t count = 0;
    };
    std::string text;
    std::vector<Run> runs;
};
// items gets every item in document order.
void writeProjectFrame(const ProjectView& project, ProjectFrame& frame, std::vector<const Item*>& items);
// An item's object text as it stands in the document.
std::string itemText(const Item& item);
// Reads an item's object text as readProject reads it in the document.
bool readItemText(std::string_view text, Item& item, std::string& error);
// The length of the document from its frame and its items' texts
// (itemBytes: their lengths added up).
std::size_t joinedSize(const ProjectFrame& frame, std::size_t itemBytes);
// The document: the frame with the item texts, item(n) for the nth in
// document order, in their places.
std::string joinProject(const ProjectFrame& frame, const std::function<std::string_view(std::size_t)>& item);
bool readSequence(const Json& object, Sequence& sequence, std::string& error);
Json writeSequence(const Sequence& sequence, const std::string& base);
std::string sequenceDocument(const Sequence& sequence, const std::string& path);

// Member objects shared by several levels.
MediaRef readPath(const Json& value);
Json writePath(const MediaRef& ref, const std::string& base);
void readTransform(const Json& value, Transform& transform);
Json writeTransform(const Transform& transform);
std::vector<Marker> readMarkers(const Json& value);
Json writeMarkers(const std::vector<Marker>& markers);
Json extraMembers(const Json& object, std::initializer_list<std::string_view> known);

// Tracks and items.
Json writeTrack(const Track& track, const std::string& base);
Json writeItem(const Item& item, const std::string& base);
bool readItem(const Json& object, Item& item, std::string& error);
TextStyle readTextStyle(const Json& value);
Json writeTextStyle(const TextStyle& style);
GeneratePart readGeneration(const Json& value);
Json writeGeneration(const GeneratePart& generation, const std::string& base);
Json writeCadrellPart(const Item& item, const std::string& base);
Json writeFxRegionPart(const FxPart& fx);
std::string audioPathOf(std::string_view engineProjectText);

// The clip part.
Json writeClipPart(const ClipPart& clip, const std::string& base);
void readClipPart(const Json& value, ClipPart& clip);

// Recomputes every "relative" beside a "path" (or a "folder") against base.
void refreshRelativePaths(Json& value, const std::string& base);

}  // namespace dravkit::sequence
