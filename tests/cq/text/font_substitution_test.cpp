#include "cq/text/font_families.h"
#include "cq/text/text_services.h"
#include "dravkit/log.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace cq::text;

// This binary has no own collections beside it.
TEST(FontSubstitution, WithoutTheOwnFontsTheInterfaceSansStandsInWithOneLine) {
    const std::uint64_t before = dravkit::logCount();
    Face* face = faceForSpec("Avenir-Medium\x1e" "Avenir\x1e" "Medium");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->names.family, "Noto Sans");  // the test configuration's sans
    EXPECT_FALSE(face->ownFace);
    releaseFace(face);
    releaseFace(faceForSpec("Futura\x1f" "bold"));
    std::vector<std::string> lines;
    for (const dravkit::LogEntry& line : dravkit::logLinesSince(std::size_t(dravkit::logCount() - before)))
        if (line.text.find("in its place") != std::string::npos) lines.push_back(line.text);
    EXPECT_EQ(lines, std::vector<std::string>{"Avenir Medium (medium): not found (the included fonts' folder "
                                              "missing?): Noto Sans Regular in its place"});

    const std::vector<std::string> families = fontFamilies();
    EXPECT_EQ(std::count(families.begin(), families.end(), "Noto Sans"), 1);
    EXPECT_EQ(std::count(families.begin(), families.end(), "Avenir"), 0);
}
