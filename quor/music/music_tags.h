#pragma once
// The tags that sound files carry (ID3v2, MP4 items, RIFF INFO), gathered
// into one record for telling where a song comes from.

#include <cstdint>
#include <string>

namespace quor {

struct MusicTags {
    std::string artist, album, title, copyright, isrc, label;
    std::string comment;  // every comment-like value, joined by " | "
    std::string url;      // every web address, joined by blanks
    bool purchased = false;  // a music store's purchase item was seen
    std::string text;        // every accepted value, each ending in a line feed
    std::int32_t count = 0;  // accepted values
    std::string sources;     // the readers that accepted any, joined by ", "

    // Takes a value under a reader's lower-case key ("id3/tit2",
    // "itsk/%a9nam", "itlk/com.apple.itunes.isrc", "inam"); values that are
    // empty or only hexadecimal digits and blanks (years, track numbers) are
    // dropped. True when accepted.
    bool add(const std::string& key, const std::string& value);
};

MusicTags readMusicTags(const std::string& path);
// "artist \"…\", title \"…\" (its ID3 / MP4 tags)", or "no tags".
std::string describeMusicTags(const MusicTags& tags);
// Empty, "unknown", "unknown artist", "unknown album", "none", "untitled".
bool isPlaceholderTag(const std::string& text);
// In double quotes; past 60 bytes, its first 57 and "...".
std::string quotedTag(const std::string& text);
std::string trimSpaces(const std::string& text);

// The readers, each answering how many values it added.
int readEmbeddedTags(const std::string& path, MusicTags& tags);
int readId3v2Tag(const std::string& bytes, MusicTags& tags);
int readRiffInfo(const std::string& path, MusicTags& tags);

}  // namespace quor
