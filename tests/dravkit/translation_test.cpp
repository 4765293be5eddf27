#include "dravkit/translation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

using namespace dravkit;

namespace {

// Sets the language for one test and English afterwards.
struct Language {
    explicit Language(const char* code) { setUiLanguage(code); }
    ~Language() { setUiLanguage("en"); }
};

// Locale variables for one test, restored afterwards.
struct Env {
    const char* names[4] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[4];
    bool had[4] = {};
    Env() {
        for (int i = 0; i < 4; ++i) {
            if (const char* v = std::getenv(names[i])) { had[i] = true; saved[i] = v; }
            unsetenv(names[i]);
        }
    }
    ~Env() {
        for (int i = 0; i < 4; ++i) {
            if (had[i]) setenv(names[i], saved[i].c_str(), 1);
            else unsetenv(names[i]);
        }
    }
};

} // namespace

TEST(Translation, BeforeTheLanguageIsSetNothingIsTranslated) {
    // In a freshly started copy of this binary, where nothing set the language.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool ok = uiLanguage().empty() && translate("Cancel") == "Cancel" &&
                      translationCacheSizes().misses == 0 && translationCacheSizes().hits == 0;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    setUiLanguage("en");
    auto misses = translationCacheSizes().misses;  // other tests may have run in this process
    EXPECT_EQ(translate("Cancel"), "Cancel");
    EXPECT_EQ(translationCacheSizes().misses, misses);
}

TEST(Translation, CatalogueKeysAreUniqueAndSortedByBytes) {
    for (int i = 1; i < catalogueKeyCount(); ++i)
        EXPECT_LT(std::string(catalogueKey(i - 1)), std::string(catalogueKey(i))) << i;
    for (int i = 0; i < catalogueKeyCount(); ++i) EXPECT_EQ(catalogueKeyIndex(catalogueKey(i)), i);
    EXPECT_EQ(catalogueKeyIndex("no such key"), -1);
}

TEST(Translation, LanguageTags) {
    const std::pair<const char*, const char*> cases[] = {
        {"en-GB", "en"}, {"DE-at", "de"}, {"es-419", "es"}, {"zh-Hans-CN", "zh-Hans"},
        {"zh-cn", "zh-Hans"}, {"zh-HK", "zh-Hant"}, {"zh-TW", "zh-Hant"}, {"pt-PT", "pt-BR"},
        {"pt", "pt-BR"}, {"de-CH", "de"}, {"ZH-HANT", "zh-Hant"},
    };
    for (auto [tag, code] : cases) EXPECT_STREQ(uiLanguageCode(uiLanguageIndex(tag)), code) << tag;
    for (const char* tag : {"zh", "nb-NO", "", "sv", "zh-XX"}) EXPECT_EQ(uiLanguageIndex(tag), -1) << tag;
}

TEST(Translation, SettingFallsBackToTheUsersLocaleThenEnglish) {
    Env env;
    setenv("LANGUAGE", "sv_SE:fr_CA", 1);
    EXPECT_EQ(systemUiLanguage(), "fr");
    EXPECT_EQ(resolveUiLanguage("zh"), "fr");
    EXPECT_EQ(resolveUiLanguage("sv"), "fr");
    EXPECT_EQ(resolveUiLanguage("de-CH"), "de");
    unsetenv("LANGUAGE");
    setenv("LANG", "zh_TW.UTF-8", 1);
    EXPECT_EQ(systemUiLanguage(), "zh-Hant");
    setenv("LC_MESSAGES", "ru_RU.UTF-8", 1);
    EXPECT_EQ(systemUiLanguage(), "ru");
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(systemUiLanguage(), "ru");
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
    EXPECT_EQ(systemUiLanguage(), "");
    EXPECT_EQ(resolveUiLanguage(""), "en");
}

TEST(Translation, ExactKeysAndUnknownTexts) {
    Language de("de");
    EXPECT_EQ(uiLanguage(), "de");
    EXPECT_EQ(translate("Cancel"), "Abbrechen");
    EXPECT_EQ(translate("Cancel"), "Abbrechen"); // from the cache
    EXPECT_EQ(translate("beach.mov"), "beach.mov");
    EXPECT_EQ(translateWide(u"Cancel"), u"Abbrechen");
    EXPECT_EQ(translateWide(u"Ünknown ✓"), u"Ünknown ✓");
    setUiLanguage("nb-NO");
    EXPECT_EQ(uiLanguage(), "en");
    EXPECT_EQ(translate("Cancel"), "Cancel");
}

TEST(Translation, PluralCategories) {
    struct Case { const char* code; long long n; PluralCategory want; };
    using P = PluralCategory;
    const Case cases[] = {
        {"ru", 1, P::one}, {"ru", 3, P::few}, {"ru", 5, P::many}, {"ru", 11, P::many},
        {"ru", 21, P::one}, {"ru", 22, P::few}, {"ru", 112, P::many}, {"ru", -2, P::few},
        {"fr", 0, P::one}, {"fr", 1, P::one}, {"fr", 2, P::other}, {"pt-BR", 0, P::one},
        {"de", 0, P::other}, {"de", 1, P::one}, {"en", 2, P::other}, {"ja", 1, P::other},
    };
    for (const Case& c : cases) EXPECT_EQ(pluralCategory(c.code, c.n), c.want) << c.code << " " << c.n;
}

TEST(Translation, FormattedTextsFindTheirFormat) {
    struct Case { const char* code; const char* text; const char* want; };
    const Case cases[] = {
        {"de", "12 channels", "12 Kanäle"},
        {"de", "1 channels", "1 Kanal"},
        {"ru", "1 channels", "1 канал"},
        {"ru", "3 channels", "3 канала"},
        {"ru", "5 channels", "5 каналов"},
        {"ru", "21 channels", "21 канал"},
        {"fr", "0 channels", "0 canal"},
        {"fr", "2 channels", "2 canaux"},
        {"ja", "2 channels", "2 チャンネル"},
        // the number stops at the comma; no shorter or longer number is tried
        {"de", "1,234 channels", "1,234 channels"},
        // the longest format wins
        {"de", "clip 3 of Beach is a still: no in-point to slip",
         "Clip 3 von Beach ist ein Standbild: kein In-Punkt zum Verschieben"},
        {"de", "clip 3 of Beach", "Clip 3 von Beach"},
        // captures left out and taken by position
        {"de", "3 keyframes", "3 Keyframes"},
        {"de", "1 keyframe", "1 Keyframe"},
        {"ja", "3 keyframes", "3 個のキーフレーム"},
        // the colon form, with the rest translated when it is a key itself
        {"de", "Add Title: Beach", "Titel hinzufügen: Beach"},
        {"de", "Add Title: Untitled", "Titel hinzufügen: Unbenannt"},
        // a "%s" between literals takes the leftmost occurrence that lets the rest match
        {"de", "from a to b to c", "bis b to c, ab a"},
        {"de", "from  to x", "bis x, ab "},
        // a plural key whose own entry is null is not translated by its exact text
        {"de", "%d channels", "%d channels"},
        // a huge negative count uses the key's own entry (none in German)
        {"ja", "-9999999999999999999999 channels", "-9999999999999999999999 チャンネル"},
        {"de", "-9999999999999999999999 channels", "-9999999999999999999999 channels"},
    };
    for (const Case& c : cases) {
        Language lang(c.code);
        EXPECT_EQ(translate(c.text), c.want) << c.code << ": " << c.text;
    }
}

TEST(Translation, PatternsOfTheCatalogue) {
    // keys with too little literal text make no pattern
    for (const char* key : {"%s %lld", "0x%08lX"}) EXPECT_FALSE(makeTextPattern(catalogueKeyIndex(key))) << key;
    EXPECT_FALSE(makeTextPattern(catalogueKeyIndex(std::string("%d channels\x1f") + "one")));
    auto colon = makeTextPattern(catalogueKeyIndex("Add Title: "));
    ASSERT_TRUE(colon);
    EXPECT_TRUE(colon->colonPattern);
    EXPECT_EQ(colon->kinds, "s");
    auto p = makeTextPattern(catalogueKeyIndex("%s%zu keyframe%s"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kinds, "sns");
    EXPECT_EQ(p->segments, (std::vector<std::string>{"", "", " keyframe", ""}));
    const PatternIndex& idx = patternIndex();
    for (std::size_t i = 1; i < idx.patterns.size(); ++i)
        EXPECT_GE(idx.patterns[i - 1].literalTotal, idx.patterns[i].literalTotal);
    for (int i : idx.buckets[256]) EXPECT_TRUE(idx.patterns[i].segments.front().empty());
}

TEST(Translation, Directives) {
    struct Case { const char* format; char kind; int index; std::size_t length; const char* conversion; };
    const Case cases[] = {
        {"%2$.1f", 'f', 2, 6, "%.1f"}, {"%-08.3lld", 'n', 0, 9, "%-08.3lld"}, {"%I64u", 'n', 0, 5, "%I64u"},
        {"%*.*s", 's', 0, 5, "%*.*s"}, {"%08lX", 'x', 0, 5, "%08lX"}, {"%c", 'c', 0, 2, "%c"},
        {"%12$zu", 'n', 12, 6, "%zu"}, {"%5", 0, 0, 0, ""}, {"% d", 0, 0, 0, ""}, {"%o", 0, 0, 0, ""},
        {"%p", 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        FormatDirective d = parseDirective(c.format, 0);
        EXPECT_EQ(d.kind, c.kind) << c.format;
        if (!c.kind) continue;
        EXPECT_EQ(d.argumentIndex, c.index) << c.format;
        EXPECT_EQ(d.length, c.length) << c.format;
        EXPECT_EQ(d.conversion, c.conversion) << c.format;
    }
    // invalid directives stay literal; arguments beyond the list give nothing
    EXPECT_EQ(substituteArguments("100%% of %s %o %3$s.", {"x"}, ""), "100% of x %o .");
    EXPECT_EQ(substituteArguments("%2$s-%1$s-%s", {"a", "b"}, ""), "b-a-a");
}

TEST(Translation, TranslatefFormatsAndTranslates) {
    EXPECT_EQ(translatef("Compressing %s…", "movie.mp4"), "Compressing movie.mp4…");
    EXPECT_EQ(translatef("%5s|%.1f|%03d|%lld|%c|%x", "ab", 2.25, 7, 1LL << 40, 'A', 255), "ab|2.2|007|1099511627776|A|ff");
    EXPECT_EQ(translatef(nullptr), "");
    Language de("de");
    EXPECT_EQ(translatef("Compressing %s…", "movie.mp4"), "movie.mp4 wird komprimiert…");
    EXPECT_EQ(translatef("%d channels", 1), "1 Kanal");
    EXPECT_EQ(translatef("%d channels", 6), "6 Kanäle");
    // string arguments that are keys are translated even when the format is not
    EXPECT_EQ(translatef("[%s]", "Cancel"), "[Abbrechen]");
}

TEST(Translation, CachesAreBoundedAndPerThread) {
    Language de("de");
    for (int i = 0; i < 4096; ++i) translate("file " + std::to_string(i));
    EXPECT_EQ(translationCacheSizes().misses, 4096u);
    translate("one more");
    EXPECT_EQ(translationCacheSizes().misses, 1u);
    setUiLanguage("fr");
    EXPECT_EQ(translate("Cancel"), "Annuler"); // a new language empties the tables
    EXPECT_EQ(translationCacheSizes().misses, 0u);
}

TEST(Translation, NoTranslateScopesNestOnTheirThreadOnly) {
    Language de("de");
    {
        NoTranslate outer;
        {
            NoTranslate inner;
            EXPECT_EQ(translate("Cancel"), "Cancel");
        }
        EXPECT_EQ(translate("Cancel"), "Cancel");
        std::string other;
        std::thread([&] { other = translate("Cancel"); }).join();
        EXPECT_EQ(other, "Abbrechen");
    }
    EXPECT_EQ(translate("Cancel"), "Abbrechen");
}
