#include "dravkit/translation.h"

#include "dravkit/sys/shims.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace dravkit {
namespace {

struct Row {
    const char* key;
    const char* entries[11];
};

#define CQ_ROW(key, ...) {key, {__VA_ARGS__}},
const Row kCatalogue[] = {
#include "dravkit/catalogue.inc"
};
#undef CQ_ROW
constexpr int kKeyCount = int(sizeof(kCatalogue) / sizeof(kCatalogue[0]));

struct Language {
    const char* code;
    const char16_t* nativeName;
};
const Language kLanguages[12] = {
    {"en", u"English"},          {"de", u"Deutsch"},
    {"es", u"Español"},          {"fr", u"Français"},
    {"it", u"Italiano"},         {"nl", u"Nederlands"},
    {"pt-BR", u"Português (Brasil)"}, {"ru", u"Русский"},
    {"ja", u"日本語"},           {"ko", u"한국어"},
    {"zh-Hans", u"简体中文"},    {"zh-Hant", u"繁體中文"},
};

constexpr std::size_t kCacheLimit = 4096;
constexpr char kVariantMark = '\x1f';
const char* const kPluralTags[4] = {"one", "few", "many", "other"};

// Written once at start on the UI thread before other threads translate;
// atomics keep late readers well defined all the same.
std::string gLanguage;
std::atomic<int> gColumn{-1};
std::atomic<int> gGeneration{0};

struct TranslationCache {
    int generation = -1;
    std::unordered_map<std::string, std::string> hits;
    std::unordered_set<std::string> misses;
    std::unordered_map<std::u16string, std::u16string> wide;

    void sync() {
        int g = gGeneration.load(std::memory_order_acquire);
        if (generation != g) {
            hits.clear();
            misses.clear();
            wide.clear();
            generation = g;
        }
    }
};

thread_local TranslationCache tCache;
thread_local int tNoTranslateDepth = 0;

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalNoCase(const std::string& a, const char* b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

int codeIndex(const std::string& s) {
    for (int i = 0; i < 12; ++i)
        if (equalNoCase(s, kLanguages[i].code)) return i;
    return -1;
}

// A POSIX locale name ("de_CH.UTF-8@euro") as a language tag ("de-CH").
std::string tagOfLocaleName(std::string name) {
    std::size_t cut = name.find_first_of(".@");
    if (cut != std::string::npos) name.resize(cut);
    if (name == "C" || name == "POSIX") return {};
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

const char* currentEntry(int keyIndex) {
    int col = gColumn.load(std::memory_order_acquire);
    if (col < 0 || keyIndex < 0) return nullptr;
    return kCatalogue[keyIndex].entries[col];
}

// Decimal integer with leading spaces and a sign, saturating at 64 bits.
long long readInteger(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    unsigned long long limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
    unsigned long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        unsigned d = unsigned(s[i] - '0');
        if (v > (limit - d) / 10) { v = limit; break; }
        v = v * 10 + d;
    }
    if (negative) return v == limit ? std::numeric_limits<long long>::min() : -static_cast<long long>(v);
    return static_cast<long long>(v);
}

unsigned long long magnitude(long long v) {
    return v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
}

} // namespace

// --- language choice ------------------------------------------------------------

int uiLanguageCount() { return 12; }
const char* uiLanguageCode(int index) { return index >= 0 && index < 12 ? kLanguages[index].code : ""; }
const char16_t* uiLanguageNativeName(int index) {
    return index >= 0 && index < 12 ? kLanguages[index].nativeName : u"";
}

int uiLanguageIndex(const std::string& tag) {
    if (tag.empty()) return -1;
    int exact = codeIndex(tag);
    if (exact >= 0) return exact;
    std::size_t hyphen = tag.find('-');
    std::string base = tag.substr(0, hyphen);
    std::string rest = hyphen == std::string::npos ? std::string() : tag.substr(hyphen + 1);
    if (equalNoCase(base, "zh")) {
        if (hyphen == std::string::npos) return -1;
        std::string sub = rest.substr(0, rest.find('-'));
        for (const char* s : {"Hans", "CN", "SG"})
            if (equalNoCase(sub, s)) return codeIndex("zh-Hans");
        for (const char* s : {"Hant", "TW", "HK", "MO"})
            if (equalNoCase(sub, s)) return codeIndex("zh-Hant");
        return -1;
    }
    if (equalNoCase(base, "pt")) return codeIndex("pt-BR");
    if (base.size() != tag.size()) return codeIndex(base);
    return -1;
}

std::string systemUiLanguage() {
    // The user's preferences in order: the LANGUAGE list, then the locale
    // variables that choose the language of messages.
    std::vector<std::string> tags;
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string s = list;
        std::size_t start = 0;
        while (start <= s.size()) {
            std::size_t colon = s.find(':', start);
            if (colon == std::string::npos) colon = s.size();
            tags.push_back(tagOfLocaleName(s.substr(start, colon - start)));
            start = colon + 1;
        }
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var)) tags.push_back(tagOfLocaleName(v));
    for (const std::string& t : tags) {
        int i = uiLanguageIndex(t);
        if (i >= 0) return kLanguages[i].code;
    }
    return {};
}

std::string resolveUiLanguage(const std::string& settingValue) {
    int i = uiLanguageIndex(settingValue);
    if (i >= 0) return kLanguages[i].code;
    std::string system = systemUiLanguage();
    return system.empty() ? std::string("en") : system;
}

void setUiLanguage(const std::string& code) {
    int i = uiLanguageIndex(code);
    if (i < 0) i = 0;
    gLanguage = kLanguages[i].code;
    gColumn.store(i - 1, std::memory_order_release);
    gGeneration.fetch_add(1, std::memory_order_acq_rel);
}

const std::string& uiLanguage() { return gLanguage; }

// --- lookup -------------------------------------------------------------------------

int catalogueKeyCount() { return kKeyCount; }
const char* catalogueKey(int index) { return index >= 0 && index < kKeyCount ? kCatalogue[index].key : ""; }
const char* catalogueEntry(int keyIndex, int column) {
    if (keyIndex < 0 || keyIndex >= kKeyCount || column < 0 || column >= 11) return nullptr;
    return kCatalogue[keyIndex].entries[column];
}

int catalogueKeyIndex(const std::string& text) {
    int lo = 0, hi = kKeyCount;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        // std::string::compare orders by unsigned bytes.
        int c = text.compare(kCatalogue[mid].key);
        if (c == 0) return mid;
        if (c > 0) lo = mid + 1;
        else hi = mid;
    }
    return -1;
}

bool hasPluralForms(int keyIndex) {
    if (keyIndex < 0 || keyIndex + 1 >= kKeyCount) return false;
    const char* key = kCatalogue[keyIndex].key;
    const char* next = kCatalogue[keyIndex + 1].key;
    std::size_t n = std::strlen(key);
    return std::strncmp(key, next, n) == 0 && next[n] == kVariantMark;
}

PluralCategory pluralCategory(const std::string& code, long long n) {
    unsigned long long m = magnitude(n);
    if (code == "ja" || code == "ko" || code == "zh-Hans" || code == "zh-Hant") return PluralCategory::other;
    if (code == "ru") {
        unsigned long long d = m % 10, h = m % 100;
        if (d == 1) return h == 11 ? PluralCategory::many : PluralCategory::one;
        if (d >= 2 && d <= 4) return (h >= 12 && h <= 14) ? PluralCategory::many : PluralCategory::few;
        return PluralCategory::many;
    }
    if (code == "fr" || code == "pt-BR") return m <= 1 ? PluralCategory::one : PluralCategory::other;
    return m == 1 ? PluralCategory::one : PluralCategory::other;
}

const char* pluralTranslation(int keyIndex, unsigned long long n) {
    if (keyIndex < 0 || keyIndex >= kKeyCount) return nullptr;
    PluralCategory cat = pluralCategory(gLanguage, n > 9223372036854775807ull ? -1 : static_cast<long long>(n));
    std::string key = kCatalogue[keyIndex].key;
    auto variant = [&](PluralCategory c) {
        return currentEntry(catalogueKeyIndex(key + kVariantMark + kPluralTags[int(c)]));
    };
    if (const char* t = variant(cat)) return t;
    if (cat == PluralCategory::other) return nullptr;
    return variant(PluralCategory::other);
}

bool lookupTranslation(const std::string& text, std::string& out) {
    int index = catalogueKeyIndex(text);
    if (index >= 0) {
        if (const char* t = currentEntry(index)) {
            out = t;
            return true;
        }
        if (!hasPluralForms(index)) return false;
    }
    return matchTextPattern(text, out);
}

const std::string& translateInto(const std::string& text, std::string& buffer) {
    if (gColumn.load(std::memory_order_acquire) < 0 || tNoTranslateDepth > 0 || text.empty()) return text;
    TranslationCache& cache = tCache;
    cache.sync();
    if (auto hit = cache.hits.find(text); hit != cache.hits.end()) {
        buffer = hit->second;
        return buffer;
    }
    if (cache.misses.count(text)) return text;
    std::string translated;
    if (lookupTranslation(text, translated)) {
        if (cache.hits.size() >= kCacheLimit) cache.hits.clear();
        cache.hits.emplace(text, translated);
        buffer = std::move(translated);
        return buffer;
    }
    if (cache.misses.size() >= kCacheLimit) cache.misses.clear();
    cache.misses.insert(text);
    return text;
}

std::string translate(const std::string& text) {
    std::string buffer;
    return translateInto(text, buffer);
}

std::u16string translateWide(const std::u16string& text) {
    if (gColumn.load(std::memory_order_acquire) < 0 || tNoTranslateDepth > 0 || text.empty()) return text;
    TranslationCache& cache = tCache;
    cache.sync();
    if (auto hit = cache.wide.find(text); hit != cache.wide.end()) return hit->second;
    std::string narrow = toUtf8(text.c_str());
    std::string buffer;
    const std::string& translated = translateInto(narrow, buffer);
    std::u16string result = &translated == &buffer ? toWide(buffer.c_str()) : text;
    if (cache.wide.size() >= kCacheLimit) cache.wide.clear();
    cache.wide.emplace(text, result);
    return result;
}

NoTranslate::NoTranslate() { ++tNoTranslateDepth; }
NoTranslate::~NoTranslate() { --tNoTranslateDepth; }

TranslationCacheSizes translationCacheSizes() {
    return {tCache.hits.size(), tCache.misses.size(), tCache.wide.size()};
}

// --- formatted texts ----------------------------------------------------------------

FormatDirective parseDirective(const std::string& format, std::size_t percent) {
    FormatDirective d;
    const std::size_t n = format.size();
    std::size_t p = percent + 1;
    auto digit = [&](std::size_t i) { return i < n && format[i] >= '0' && format[i] <= '9'; };
    std::size_t q = p;
    while (digit(q)) ++q;
    if (q > p && q < n && format[q] == '$') {
        d.argumentIndex = std::atoi(format.substr(p, q - p).c_str());
        p = q + 1;
    }
    std::size_t conversionStart = p;
    while (p < n && std::strchr("-+#0", format[p]) && format[p]) ++p;
    while (p < n && (digit(p) || format[p] == '*')) ++p;
    if (p < n && format[p] == '.') {
        ++p;
        while (p < n && (digit(p) || format[p] == '*')) ++p;
    }
    if (format.compare(p, 3, "I64") == 0) p += 3;
    else
        while (p < n && format[p] && std::strchr("hlzjtL", format[p])) ++p;
    if (p >= n) return d;
    switch (format[p]) {
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': d.kind = 'f'; break;
    case 'x': case 'X': d.kind = 'x'; break;
    case 'c': d.kind = 'c'; break;
    case 'd': case 'i': case 'u': d.kind = 'n'; break;
    case 's': d.kind = 's'; break;
    default: d.kind = 0; break;
    }
    if (!d.kind) return d;
    d.length = p + 1 - percent;
    d.conversion = "%" + format.substr(conversionStart, p + 1 - conversionStart);
    return d;
}

std::string substituteArguments(const std::string& format, const std::vector<std::string>& arguments,
                                const std::string& kinds) {
    std::string out;
    out.reserve(format.size() + 16);
    std::size_t counter = 0;
    for (std::size_t i = 0; i < format.size();) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        FormatDirective d = parseDirective(format, i);
        if (!d.kind) {
            out += '%';
            ++i;
            continue;
        }
        std::size_t position = d.argumentIndex > 0 ? std::size_t(d.argumentIndex - 1) : counter++;
        if (position < arguments.size()) {
            const std::string& arg = arguments[position];
            const char* translated = nullptr;
            if (position < kinds.size() && kinds[position] == 's') translated = currentEntry(catalogueKeyIndex(arg));
            out += translated ? std::string(translated) : arg;
        }
        i += d.length;
    }
    return out;
}

std::optional<TextPattern> makeTextPattern(int keyIndex) {
    if (keyIndex < 0 || keyIndex >= kKeyCount) return std::nullopt;
    const std::string key = kCatalogue[keyIndex].key;
    if (key.find(kVariantMark) != std::string::npos) return std::nullopt;
    TextPattern p;
    p.keyIndex = keyIndex;
    p.segments.emplace_back();
    for (std::size_t i = 0; i < key.size();) {
        if (key[i] != '%') {
            p.segments.back() += key[i++];
            continue;
        }
        if (i + 1 < key.size() && key[i + 1] == '%') {
            p.segments.back() += '%';
            i += 2;
            continue;
        }
        FormatDirective d = parseDirective(key, i);
        if (!d.kind) return std::nullopt;
        p.kinds += d.kind;
        p.segments.emplace_back();
        i += d.length;
    }
    if (p.kinds.empty()) {
        if (key.size() <= 2 || key.compare(key.size() - 2, 2, ": ") != 0) return std::nullopt;
        p.kinds = "s";
        p.segments.emplace_back();
        p.colonPattern = true;
    }
    for (const std::string& s : p.segments) p.literalTotal += s.size();
    if (p.literalTotal < 3) return std::nullopt;
    return p;
}

const PatternIndex& patternIndex() {
    static const PatternIndex* index = [] {
        auto* idx = new PatternIndex;
        for (int k = 0; k < kKeyCount; ++k) {
            std::string key = kCatalogue[k].key;
            bool colon = key.size() >= 2 && key.compare(key.size() - 2, 2, ": ") == 0;
            if (key.find('%') == std::string::npos && !colon) continue;
            if (auto p = makeTextPattern(k)) idx->patterns.push_back(std::move(*p));
        }
        std::stable_sort(idx->patterns.begin(), idx->patterns.end(),
                         [](const TextPattern& a, const TextPattern& b) { return a.literalTotal > b.literalTotal; });
        for (std::size_t i = 0; i < idx->patterns.size(); ++i) {
            const std::string& first = idx->patterns[i].segments.front();
            idx->buckets[first.empty() ? 256 : static_cast<unsigned char>(first[0])].push_back(int(i));
        }
        return idx;
    }();
    return *index;
}

namespace {

// End of a number of a kind scanned from s; s itself when there is none.
std::size_t scanNumber(const std::string& text, std::size_t s, std::size_t e, char kind) {
    std::size_t p = s;
    while (p < e && text[p] == ' ') ++p;
    if (p < e && (text[p] == '+' || text[p] == '-')) ++p;
    const std::size_t r = p;
    auto isDigit = [&](std::size_t i) { return i < e && text[i] >= '0' && text[i] <= '9'; };
    if (kind == 'x') {
        while (p < e && std::isxdigit(static_cast<unsigned char>(text[p]))) ++p;
        return p > r ? p : s;
    }
    while (isDigit(p)) ++p;
    if (kind == 'n') return p > r ? p : s;
    bool digits = p > r;
    if (p < e && text[p] == '.') {
        ++p;
        while (isDigit(p)) { ++p; digits = true; }
    }
    if (!digits) return s;
    if (p < e && (text[p] == 'e' || text[p] == 'E')) {
        std::size_t q = p + 1;
        if (q < e && (text[q] == '+' || text[q] == '-')) ++q;
        if (isDigit(q)) {
            while (isDigit(q)) ++q;
            p = q;
        }
    }
    return p;
}

struct Matcher {
    const std::string& text;
    const TextPattern& pattern;
    std::vector<std::string> captures;

    bool match(std::size_t i, std::size_t s) {
        const std::size_t e = text.size();
        const std::size_t count = pattern.kinds.size();
        if (i == count) return s == e;
        const std::string& L = pattern.segments[i + 1];
        const bool last = i + 1 == count;
        auto tryEnd = [&](std::size_t t) {
            if (t < s || t > e || L.size() > e - t) return false;
            if (last && t + L.size() != e) return false;
            if (text.compare(t, L.size(), L) != 0) return false;
            captures.push_back(text.substr(s, t - s));
            if (match(i + 1, t + L.size())) return true;
            captures.pop_back();
            return false;
        };
        char kind = pattern.kinds[i];
        if (kind == 'c') {
            if (s >= e) return false;
            std::size_t t = s + 1;
            while (t < e && (static_cast<unsigned char>(text[t]) & 0xC0) == 0x80) ++t;
            return tryEnd(t);
        }
        if (kind == 'f' || kind == 'n' || kind == 'x') {
            std::size_t t = scanNumber(text, s, e, kind);
            return t > s && tryEnd(t);
        }
        if (last) return e - s >= L.size() && tryEnd(e - L.size());
        if (!L.empty()) {
            for (std::size_t t = text.find(L, s); t != std::string::npos; t = text.find(L, t + 1))
                if (tryEnd(t)) return true;
            return false;
        }
        for (std::size_t t = s; t <= e; ++t)
            if (tryEnd(t)) return true;
        return false;
    }
};

bool tryPattern(const std::string& text, const TextPattern& p, std::string& out) {
    const std::string& first = p.segments.front();
    const std::string& last = p.segments.back();
    if (text.size() < p.literalTotal) return false;
    if (text.compare(0, first.size(), first) != 0) return false;
    if (text.compare(text.size() - last.size(), last.size(), last) != 0) return false;
    Matcher m{text, p, {}};
    if (!m.match(0, first.size())) return false;
    const char* translation = nullptr;
    if (hasPluralForms(p.keyIndex)) {
        for (std::size_t i = 0; i < p.kinds.size(); ++i) {
            if (p.kinds[i] != 'n') continue;
            long long v = readInteger(m.captures[i]);
            if (v != std::numeric_limits<long long>::min()) translation = pluralTranslation(p.keyIndex, magnitude(v));
            break;
        }
    }
    if (!translation) translation = currentEntry(p.keyIndex);
    if (!translation) return false;
    if (p.colonPattern) {
        const char* rest = currentEntry(catalogueKeyIndex(m.captures[0]));
        out = std::string(translation) + (rest ? std::string(rest) : m.captures[0]);
    } else {
        out = substituteArguments(translation, m.captures, p.kinds);
    }
    return true;
}

} // namespace

bool matchTextPattern(const std::string& text, std::string& out) {
    const PatternIndex& idx = patternIndex();
    if (!text.empty())
        for (int i : idx.buckets[static_cast<unsigned char>(text[0])])
            if (tryPattern(text, idx.patterns[i], out)) return true;
    for (int i : idx.buckets[256])
        if (tryPattern(text, idx.patterns[i], out)) return true;
    return false;
}

std::string translatef(const char* format, ...) {
    std::string fmt = format ? format : "";
    std::vector<std::string> args;
    std::string kinds;
    va_list ap;
    va_start(ap, format);
    for (std::size_t i = 0; i < fmt.size();) {
        if (fmt[i] != '%') { ++i; continue; }
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') { i += 2; continue; }
        FormatDirective d = parseDirective(fmt, i);
        if (!d.kind) { ++i; continue; }
        char buf[128];
        buf[0] = 0;
        std::string conversion = d.conversion;
        // This platform's printf knows "ll", not "I64"; and a double is read
        // for every floating conversion.
        if (auto p = conversion.find("I64"); p != std::string::npos) conversion.replace(p, 3, "ll");
        if (d.kind == 'c') {
            std::snprintf(buf, sizeof buf, conversion.c_str(), va_arg(ap, int));
            args.emplace_back(buf);
        } else if (d.kind == 'f') {
            conversion.erase(std::remove(conversion.begin(), conversion.end(), 'L'), conversion.end());
            std::snprintf(buf, sizeof buf, conversion.c_str(), va_arg(ap, double));
            args.emplace_back(buf);
        } else if (d.kind == 'n' || d.kind == 'x') {
            // 64-bit arguments for every 64-bit length modifier of this platform.
            bool wide = conversion.find_first_of("lzjt") != std::string::npos;
            std::string body = conversion.substr(0, conversion.size() - 1);
            body.erase(std::remove_if(body.begin() + 1, body.end(),
                                      [](char ch) { return std::strchr("hlzjtL", ch) != nullptr; }),
                       body.end());
            if (wide) std::snprintf(buf, sizeof buf, (body + "ll" + conversion.back()).c_str(), va_arg(ap, long long));
            else std::snprintf(buf, sizeof buf, (body + conversion.back()).c_str(), va_arg(ap, int));
            args.emplace_back(buf);
        } else {
            const char* s = va_arg(ap, const char*);
            args.emplace_back(s ? s : "");
        }
        kinds += d.kind;
        i += d.length;
    }
    va_end(ap);
    if (gColumn.load(std::memory_order_acquire) < 0) return substituteArguments(fmt, args, "");
    int key = catalogueKeyIndex(fmt);
    const char* translation = nullptr;
    if (key >= 0 && hasPluralForms(key)) {
        auto n = kinds.find('n');
        if (n != std::string::npos) {
            long long v = readInteger(args[n]);
            if (v != std::numeric_limits<long long>::min()) translation = pluralTranslation(key, magnitude(v));
        }
    }
    if (!translation) translation = currentEntry(key);
    return substituteArguments(translation ? translation : fmt, args, kinds);
}

} // namespace dravkit
