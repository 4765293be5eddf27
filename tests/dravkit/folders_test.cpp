#include "dravkit/folders.h"
#include "dravkit/translation.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace dravkit;

TEST(Folders, DataAndCacheFolders) {
    const std::string data = std::getenv("XDG_DATA_HOME");
    const std::string cache = std::getenv("XDG_CACHE_HOME");
    EXPECT_EQ(localAppDataFolder(), data);
    EXPECT_EQ(appFolderName(false), data + "/CadrellQuor");
    EXPECT_EQ(appFolderName(true), data + "/CadrellQuor.automation");
    EXPECT_EQ(localAppDataSubfolder("x"), data + "/x");
    // scripted runs share the interactive run's caches
    EXPECT_EQ(cachesFolder(), cache + "/CadrellQuor/Caches");
}

TEST(Folders, FallBackBelowTheHomeFolder) {
    // The folders are read once per process: look in freshly started copies.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("XDG_DATA_HOME");
            setenv("XDG_CACHE_HOME", "relative/ignored", 1);
            setenv("HOME", "/home/u", 1);
            bool ok = localAppDataFolder() == "/home/u/.local/share" &&
                      appFolderName(true) == "/home/u/.local/share/CadrellQuor.automation" &&
                      cachesFolder() == "/home/u/.cache/CadrellQuor/Caches";
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Folders, FontAndWidthFollowTheLanguage) {
    struct Case { const char* code; double factor; const char16_t* regular; const char16_t* semibold; };
    const Case cases[] = {
        {"de", 1.3, u"Noto Sans", u"Noto Sans SemiBold"},
        {"ru", 1.3, u"Noto Sans", u"Noto Sans SemiBold"},
        {"pt-BR", 1.15, u"Noto Sans", u"Noto Sans SemiBold"},
        {"fr", 1.15, u"Noto Sans", u"Noto Sans SemiBold"},
        {"ja", 1.0, u"Noto Sans CJK JP", u"Noto Sans CJK JP"},
        {"ko", 1.0, u"Noto Sans CJK KR", u"Noto Sans CJK KR"},
        {"zh-Hant", 1.0, u"Noto Sans CJK TC", u"Noto Sans CJK TC"},
        {"en", 1.0, u"Noto Sans", u"Noto Sans SemiBold"},
    };
    for (const Case& c : cases) {
        setUiLanguage(c.code);
        EXPECT_DOUBLE_EQ(textWidthFactor(), c.factor) << c.code;
        EXPECT_EQ(uiFontFamily(false), c.regular) << c.code;
        EXPECT_EQ(uiFontFamily(true), c.semibold) << c.code;
    }
    setUiLanguage("en");
    EXPECT_EQ(lockPixelBufferBase(nullptr, 0), -6660);
}
