#pragma once
// UI texts are written in English and translated when shown, from a catalogue
// compiled into the program. Formatted texts are matched back to the format
// they came from, so "12 channels" is translated through "%d channels".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravkit {

// --- language choice ------------------------------------------------------
int uiLanguageIndex(const std::string& tag);
std::string systemUiLanguage();
std::string resolveUiLanguage(const std::string& settingValue);
void setUiLanguage(const std::string& code);
const std::string& uiLanguage();

// Code (index 0..11) and native name of each supported language.
int uiLanguageCount();
const char* uiLanguageCode(int index);
const char16_t* uiLanguageNativeName(int index);

// --- lookup -----------------------------------------------------------------
enum class PluralCategory { one = 0, few = 1, many = 2, other = 3 };

int catalogueKeyCount();
const char* catalogueKey(int index);
// Entry of a key in a translated language's column (0..10); null when none.
const char* catalogueEntry(int keyIndex, int column);
int catalogueKeyIndex(const std::string& text);
bool hasPluralForms(int keyIndex);
PluralCategory pluralCategory(const std::string& code, long long n);
// Translation of a plural variant of a key in the current language; null when
// the caller should fall back to the key's own translation.
const char* pluralTranslation(int keyIndex, unsigned long long n);

bool lookupTranslation(const std::string& text, std::string& out);
const std::string& translateInto(const std::string& text, std::string& buffer);
std::string translate(const std::string& text);
std::u16string translateWide(const std::u16string& text);

// While one is alive, translation on this thread returns its input (used
// when measuring pieces of a text that is already translated).
class NoTranslate {
public:
    NoTranslate();
    ~NoTranslate();
    NoTranslate(const NoTranslate&) = delete;
    NoTranslate& operator=(const NoTranslate&) = delete;
};

// Sizes of this thread's translation cache tables (hits, misses, wide).
struct TranslationCacheSizes {
    std::size_t hits = 0, misses = 0, wide = 0;
};
TranslationCacheSizes translationCacheSizes();

// --- formatted texts ----------------------------------------------------------
struct FormatDirective {
    char kind = 0;        // 'f', 'x', 'c', 'n', 's'; 0 when invalid
    int argumentIndex = 0;  // n of "%n$", 0 when not positional
    std::size_t length = 0; // from '%' to the conversion character inclusive
    std::string conversion;       // printf form without the positional part
};

struct TextPattern {
    int keyIndex = -1;
    std::vector<std::string> segments;
    std::string kinds;
    bool colonPattern = false;
    std::size_t literalTotal = 0;
};

struct PatternIndex {
    std::vector<TextPattern> patterns;
    std::vector<int> buckets[257];
};

FormatDirective parseDirective(const std::string& format, std::size_t percent);
std::string substituteArguments(const std::string& format,
                                const std::vector<std::string>& arguments,
                                const std::string& kinds);
std::optional<TextPattern> makeTextPattern(int keyIndex);
const PatternIndex& patternIndex();
bool matchTextPattern(const std::string& text, std::string& out);
std::string translatef(const char* format, ...);

} // namespace dravkit
