#pragma once
// The 64-bit keys that name a composite span in the render cache. A key is
// built from everything the span's pictures depend on and from nothing else,
// so a composite made earlier, or by another window, is found again by name,
// and any change to a picture of the span gives another name.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dravkit::sequence {
struct Item;
struct Sequence;
struct Track;
}  // namespace dravkit::sequence

namespace quor {

class Document;

// Every composite key starts here. Another seed finds none of the composites
// already in the cache.
constexpr std::uint64_t kCompositeKeySeed = 0x14650FB0739D0383ULL;

// FNV-1a rounds over the text, closed by one round with 0xFF so that mixing
// "ab" then "c" differs from "a" then "bc".
std::uint64_t keyHash(std::uint64_t key, std::string_view text);
// 16 lower-case hexadecimal digits.
std::string keyText(std::uint64_t key);
// A key mixed into another, always through its text.
inline std::uint64_t mixKey(std::uint64_t into, std::uint64_t key) { return keyHash(into, keyText(key)); }

// The key of a shared, immutable text, hashed once while the text lives; 0
// for none. UI thread only.
std::uint64_t sharedTextKey(const std::shared_ptr<const std::string>& text);

// The document's file path made absolute and normal; empty for none.
std::string compositeProjectPath(const std::string& filePath);

// What an item contributes to the pictures: its record less its name, label
// colour, flags, marks and sound settings; a compound clip adds the content
// key of the timeline it plays.
std::uint64_t compositeItemKey(const dravkit::sequence::Item& item, const std::string& projectPath,
                               Document& document);
// What a track contributes to the master's pictures, less its sound and items.
std::uint64_t trackLookKey(const std::string& projectPath, const dravkit::sequence::Track& track);
// Every track's look key, in order, enabled or not.
std::uint64_t tracksLookKey(const std::string& projectPath, const dravkit::sequence::Sequence& timeline);
// The master's grade and native effects.
std::uint64_t masterLookKey(const dravkit::sequence::Sequence& timeline);
// A track's grade and native effects (its placement is drawn with the made composite).
std::uint64_t ownLookKey(const dravkit::sequence::Track& track);
// The picture format of the timeline, versioned by the scheme's own text.
std::uint64_t renderFormatKey(const dravkit::sequence::Sequence& timeline, const std::string& projectPath);

}  // namespace quor
