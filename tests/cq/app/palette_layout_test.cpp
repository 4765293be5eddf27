#include "cq/app/palette_layout.h"

#include "tests/cq/app/file_text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using cq::app::PaletteLayout;
using cq::app::parsePaletteLayout;
using cq::app::testing::readText;
using cq::app::testing::writeText;

TEST(PaletteLayout, PlaceReadsOnlyTwoNumbersTruncatedTowardZero) {
    struct Case {
        const char* text;
        int x, y;
    } cases[] = {
        {R"({"place":[120.9,-3.7]})", 120, -3},
        {R"({"place":[50]})", -1, -1},
        {R"({"place":[1,2,3]})", -1, -1},
        {R"({"place":["a",50]})", -1, 50},
        {R"({"place":{"x":1}})", -1, -1},
        {R"({"place":[1e300,-1e300]})", -1, -1},  // does not fit 32 bits
        {R"({"place":[2147483647,-2147483648]})", 2147483647, -2147483647 - 1},
        {R"([1,2])", -1, -1},
        {"{not json", -1, -1},
        {"", -1, -1},
    };
    for (const Case& c : cases) {
        PaletteLayout layout = parsePaletteLayout(c.text);
        EXPECT_EQ(layout.placeX, c.x) << c.text;
        EXPECT_EQ(layout.placeY, c.y) << c.text;
    }
}

TEST(PaletteLayout, SizesKeepPairsAndCountOtherElementsAsZero) {
    PaletteLayout layout = parsePaletteLayout(
        R"({"sizes":{"scope:0":[420.5,260],"effect:x":["w",90],"effect:y":[1],"effect:z":"big",)"
        R"("effect:huge":[1e40,120]}})");
    EXPECT_EQ(layout.sizes.size(), 3u);
    EXPECT_FLOAT_EQ(layout.sizes["scope:0"].first, 420.5f);
    EXPECT_FLOAT_EQ(layout.sizes["effect:x"].first, 0.0f);
    EXPECT_FLOAT_EQ(layout.sizes["effect:x"].second, 90.0f);
    EXPECT_FLOAT_EQ(layout.sizes["effect:huge"].first, 0.0f);
    EXPECT_EQ(layout.sizes.count("effect:y"), 0u);
}

TEST(PaletteLayout, WritesRoundedIntegersAndReadsThemBack) {
    PaletteLayout layout;
    layout.placeX = 16;
    layout.placeY = 96;
    layout.sizes["scope:1"] = {250.4f, 199.6f};
    layout.sizes["effect:default"] = {-2.5f, 2.5f};
    const std::string text = cq::app::paletteLayoutText(layout);
    EXPECT_NE(text.find("250"), std::string::npos);
    EXPECT_EQ(text.find("250.4"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    // The place comes first, then the sizes in key byte order.
    EXPECT_LT(text.find("\"place\""), text.find("\"sizes\""));
    EXPECT_LT(text.find("effect:default"), text.find("scope:1"));
    PaletteLayout back = parsePaletteLayout(text);
    EXPECT_EQ(back.placeX, 16);
    EXPECT_EQ(back.placeY, 96);
    EXPECT_FLOAT_EQ(back.sizes["scope:1"].first, 250.0f);
    EXPECT_FLOAT_EQ(back.sizes["scope:1"].second, 200.0f);
    EXPECT_FLOAT_EQ(back.sizes["effect:default"].first, -3.0f);
    EXPECT_FLOAT_EQ(back.sizes["effect:default"].second, 3.0f);
}

TEST(PaletteLayout, MissingFileGivesDefaultsAndADeletedOneIsWrittenWholeAgain) {
    const fs::path dir = fs::temp_directory_path() / ("cq-palettes-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string path = (dir / "sub" / "palettes.json").string();

    PaletteLayout layout;
    cq::app::readPaletteLayout(path, layout);
    EXPECT_TRUE(layout.loaded);
    EXPECT_EQ(layout.placeX, -1);
    EXPECT_TRUE(layout.sizes.empty());

    layout.placeX = 30;
    layout.placeY = 40;
    layout.sizes["scope:2"] = {300, 200};
    ASSERT_TRUE(cq::app::writePaletteLayout(path, layout));  // makes the folders
    fs::remove(path);
    layout.placeX = 31;
    ASSERT_TRUE(cq::app::writePaletteLayout(path, layout));
    PaletteLayout again;
    cq::app::readPaletteLayout(path, again);
    EXPECT_EQ(again.placeX, 31);
    EXPECT_EQ(again.placeY, 40);
    EXPECT_FLOAT_EQ(again.sizes["scope:2"].second, 200.0f);
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir / "sub")) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);

    // A malformed file reads as the defaults.
    writeText(path, "{\"place\": [1, 2");
    cq::app::readPaletteLayout(path, again);
    EXPECT_EQ(again.placeX, -1);
    // A folder that cannot be written: reported as failed, nothing half-written.
    EXPECT_FALSE(cq::app::writePaletteLayout("/proc/cq-no/palettes.json", layout));
    fs::remove_all(dir);
}

}  // namespace
