#pragma once
// Whether a song may be used in a video for a monetised channel, told from
// its tags and its file's name by fixed, ordered rules.

#include <cstdint>
#include <string>

namespace quor {

struct MusicTags;

enum MusicRightsKind : std::int32_t { kRightsUnknown = 0, kRightsRoyaltyFree = 1, kRightsRisk = 2 };

struct MusicRights {
    std::int32_t kind = kRightsUnknown;
    std::string source;  // "Artlist", "Pixabay", "commercial", … or empty
    std::string licenceUrl;
    std::string reason;  // one sentence for the user
};

MusicRights musicRightsOf(const MusicTags& tags, const std::string& fileName);
// "unknown", "royalty-free", "risk".
const char* musicRightsName(std::int32_t kind);
std::int32_t musicRightsFromName(const std::string& name);
// The first web address in `text` whose lower-case form holds `word`.
std::string findUrlWith(const std::string& text, const std::string& word);

}  // namespace quor
