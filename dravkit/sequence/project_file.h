#pragma once
// The project file (.cquor): one JSON text holding every timeline of a
// project, read into and written from the sequence records.

#include "dravkit/sequence/records.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace dravkit::sequence {

constexpr const char* kProjectFormat = "cadrell-quor-sequence";
constexpr int64_t kProjectVersion = 4;

// Document level.
bool readProject(std::string_view text, Project& project, std::string& error);
std::string writeProject(const Project& project, const std::string& path);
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
