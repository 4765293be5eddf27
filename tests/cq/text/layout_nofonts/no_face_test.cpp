// Without any installed font a text layer has no layout: the caller draws
// it its own way, and the failure is kept and logged once.
#include "cq/text/text_layout.h"
#include "dravkit/log.h"
#include "quor/motion/composition.h"
#include "tests/font_env.h"

#include <gtest/gtest.h>

[[maybe_unused]] static const bool noFonts =
    setenv("FONTCONFIG_FILE", fonttest::makeFontConfig("none", {}, "Noto Sans").c_str(), 1) == 0;

TEST(TextLayoutWithoutFonts, NullLayoutIsCachedAndLoggedOnce) {
    const quor::motion::Composition composition;
    quor::motion::TextDocument document;
    document.text = "Title";
    document.fontName = "NotoSans-Regular";
    document.size = 40;
    const std::uint64_t before = dravkit::logCount();
    EXPECT_FALSE(quor::motion::layoutText(composition, document));
    EXPECT_FALSE(quor::motion::layoutText(composition, document));
    int lines = 0;
    for (const dravkit::LogEntry& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - before)))
        lines += e.text == "text: no FreeType and HarfBuzz face for NotoSans-Regular (drawn as before)";
    EXPECT_EQ(lines, 1);
    quor::motion::TextCaches& caches = quor::motion::textCaches();
    std::lock_guard<std::mutex> lock(caches.mutex);
    EXPECT_EQ(caches.layoutsMade, 1u);
}
