#pragma once
// The engine's own project (one JSON object, "format" "cadrell-project") seen
// as a timeline: read in as a lane of effect regions, one Cadrell item over
// its song and the song itself, and written back from such an item. The
// members that live in the timeline stay in the item's settings as
// {"inSequence": ...} references.

#include "dravkit/sequence/records.h"

#include <string>
#include <vector>

namespace dravkit::sequence {

// The newest engine project version this build reads.
constexpr int64_t kCadrellProjectVersion = 1;

// The one rule of the document and the engine for an engine project's top
// value: "format" is "cadrell-project" or "tumbreo-project", and "version"
// is 1 (a missing one counts as 0). False with the reason.
bool checkCadrellHeader(const Json& project, std::string& error);
// Parses an engine project and checks its header; false with the reason
// ("not JSON: ..." or the header's).
bool checkCadrellProject(const std::string& text, Json& project, std::string& error);

bool importCadrellProject(const std::string& text, const std::string& projectPath, double songSeconds,
                          Sequence& out, std::string& error, std::vector<std::string>* notes);
bool writeCadrellItem(const Sequence& timeline, const std::string& itemId, const std::string& projectPath,
                      Json& out, std::string& error);
Json mergeCadrellState(const Json& newState, const Json& settings, const std::vector<std::string>& keepKeys);
Json wrapInSequence(Json value);
const Item* findCadrellSong(const Sequence& timeline, const Item& cadrellItem, const Json& reference);

void appendNote(std::vector<std::string>* notes, std::string text);
// At most 255 characters.
std::string formatNote(const char* format, double a, double b, double c);

}  // namespace dravkit::sequence
