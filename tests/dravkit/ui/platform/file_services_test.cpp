// The file services without a desktop behind them: refusals of bad
// pictures, and the sandbox answers.
#include <gtest/gtest.h>

#include "dravkit/ui/platform/file_services.h"

namespace {

using namespace dravkit::ui::platform;

TEST(FileServices, PicturesAreCheckedBeforeTheWriter) {
    std::vector<std::tuple<int, int, int, int>> calls;  // width, height, bits, colour
    std::vector<std::uint16_t> last;
    setFileServices({nullptr, nullptr,
                     [&](const std::string&, int w, int h, const std::vector<std::uint16_t>& px, int bits, int colour,
                         std::string&) {
                         calls.emplace_back(w, h, bits, colour);
                         last = px;
                         return true;
                     }});
    std::string error;
    EXPECT_FALSE(writePng8("/tmp/x.png", 2, 1, std::vector<std::uint8_t>(7), error));
    EXPECT_EQ(error, "invalid image size");
    EXPECT_FALSE(writePng16("/tmp/x.png", 0, 1, {}, 1, error));
    EXPECT_FALSE(writePng16("/tmp/x.png", 1, -1, std::vector<std::uint16_t>(4), 1, error));
    EXPECT_TRUE(calls.empty());

    EXPECT_TRUE(writePng8("/tmp/x.png", 2, 1, {0, 1, 128, 255, 255, 254, 0, 7}, error));
    EXPECT_EQ(last, (std::vector<std::uint16_t>{0, 257, 32896, 65535, 65535, 65278, 0, 1799}));
    EXPECT_TRUE(writePng16("/tmp/x.png", 1, 1, std::vector<std::uint16_t>(4), 1, error));
    EXPECT_TRUE(writePng16("/tmp/x.png", 1, 1, std::vector<std::uint16_t>(4), 2, error));
    EXPECT_EQ(calls, (std::vector<std::tuple<int, int, int, int>>{
                         {2, 1, 8, kStillSRGB}, {1, 1, 16, kStillPQ}, {1, 1, 16, kStillHLG}}));

    setFileServices({});
    EXPECT_FALSE(writePng16("/tmp/x.png", 1, 1, std::vector<std::uint16_t>(4), 1, error));
    EXPECT_EQ(error, "cannot write /tmp/x.png");
    EXPECT_FALSE(openWithSystem("https://example.org/"));
    revealFile({"/tmp/x.png"});  // nothing installed: nothing happens
}

TEST(FileServices, NoSandboxNoBookmarks) {
    std::string error;
    bool made = true;
    EXPECT_EQ(makeBookmark("/a"), "");
    EXPECT_EQ(makeBookmark("/a", error), "");
    EXPECT_EQ(error, "no security bookmarks on Linux (no sandbox): the path is used as it is");
    EXPECT_EQ(makeBookmark("/a", made, error), "");
    EXPECT_FALSE(made);
    EXPECT_EQ(error, "no security bookmarks on Linux (no sandbox)");
    bool stale = true;
    EXPECT_EQ(resolveBookmarkPath("data", stale), "");
    EXPECT_FALSE(stale);
    const OpenedBookmark opened = openBookmark("data", true);
    EXPECT_EQ(opened.path, "");
    EXPECT_EQ(opened.error, "a macOS security bookmark: not resolved on Linux (kept in the file as it is)");
    EXPECT_FALSE(opened.accessible);
    EXPECT_EQ(opened.scope, nullptr);
    EXPECT_TRUE(accessPanel("/a", "Allow Access", "Please").empty());
}

}  // namespace
