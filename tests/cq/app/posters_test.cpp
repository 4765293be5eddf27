#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cq/app/doc_window.h"
#include "cq/app/posters.h"
#include "cq/app/recovery_copies.h"
#include "tests/cq/app/quor_host.h"
#include "tests/quor/app/app_test_support.h"

namespace cq::app {
namespace {

namespace fs = std::filesystem;

int pictureWidth = 0, pictureHeight = 0;
bool pictureBlack = false;

bool viewerDouble(quor::QuorApp&, std::vector<std::uint8_t>& rgba, int& width, int& height) {
    width = pictureWidth;
    height = pictureHeight;
    rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    // A black frame may still hold light between the sampled pixels.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        if (!pictureBlack || (i / 4) % 97 != 0) rgba[i] = 200;
    return width > 0;
}

// The width and height in a JPEG's frame header.
bool jpegSize(const std::string& file, int& width, int& height) {
    std::ifstream in(file, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t i = 2; i + 9 < b.size(); ++i) {
        if (static_cast<unsigned char>(b[i]) == 0xFF && static_cast<unsigned char>(b[i + 1]) == 0xC0) {
            height = (static_cast<unsigned char>(b[i + 5]) << 8) | static_cast<unsigned char>(b[i + 6]);
            width = (static_cast<unsigned char>(b[i + 7]) << 8) | static_cast<unsigned char>(b[i + 8]);
            return true;
        }
    }
    return false;
}

class Posters : public testing::QuorWindows {
protected:
    void SetUp() override {
        QuorWindows::SetUp();
        setViewerPicture(viewerDouble);
        pictureBlack = false;
        fs::remove_all(postersFolder());
        automationRun() = false;
    }
    void TearDown() override {
        QuorWindows::TearDown();
        setViewerPicture(nullptr);
    }
};

TEST_F(Posters, APosterIsAtMost320WideAndKeepsTheProportions) {
    DocWindow* w = openWindow("", true);
    quor::QuorApp& app = *w->app()->quorApp();
    const struct {
        int width, height, posterWidth, posterHeight;
    } cases[] = {{1920, 1080, 320, 180}, {200, 100, 200, 100}, {4000, 10, 320, 1}, {10, 4000, 10, 4000}};
    for (const auto& c : cases) {
        int pw = 0, ph = 0;
        posterSize(c.width, c.height, pw, ph);
        EXPECT_EQ(pw, c.posterWidth) << c.width << "x" << c.height;
        EXPECT_EQ(ph, c.posterHeight) << c.width << "x" << c.height;
    }
    pictureWidth = 1920;
    pictureHeight = 1080;
    apptest::LogTap tap("app");
    ASSERT_TRUE(writePoster(app, "/projects/Trip.cquor"));
    const std::string file = posterOf("/projects/Trip.cquor");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(tap.lines(), std::vector<std::string>{"poster: /projects/Trip.cquor written (320x180, " +
                                                    pathKey("/projects/Trip.cquor") + ".jpg)"});
    int width = 0, height = 0;
    ASSERT_TRUE(jpegSize(file, width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 180);
    EXPECT_EQ(posterOf("/projects/other/../Trip.cquor"), file);
    EXPECT_EQ(posterOf("/projects/Other.cquor"), "");
    EXPECT_EQ(posterOf(""), "");
    for (const auto& e : fs::directory_iterator(postersFolder())) EXPECT_EQ(e.path().extension(), ".jpg");
}

TEST_F(Posters, NothingIsWrittenForABlackFrameNoPictureOrNoPath) {
    DocWindow* w = openWindow("", true);
    quor::QuorApp& app = *w->app()->quorApp();
    apptest::LogTap tap("app");
    pictureWidth = 640;
    pictureHeight = 360;
    pictureBlack = true;
    EXPECT_FALSE(writePoster(app, "/projects/Black.cquor"));
    pictureBlack = false;
    EXPECT_FALSE(writePoster(app, ""));
    pictureWidth = 0;
    EXPECT_FALSE(writePoster(app, "/projects/None.cquor"));
    EXPECT_TRUE(tap.lines().empty());
    EXPECT_FALSE(fs::exists(postersFolder()));
}

TEST_F(Posters, ASaveAndAClosePutThePosterInPlace) {
    pictureWidth = 64;
    pictureHeight = 36;
    const fs::path project = fs::path(std::getenv("HOME")) / "poster-save" / "Saved.cquor";
    fs::create_directories(project.parent_path());
    DocWindow* w = openWindow("", true);
    quor::QuorApp& app = *w->app()->quorApp();
    app.document.commitStep("edit", [](quor::Sequence&) {});
    std::string why;
    ASSERT_TRUE(app.document.write(project.string(), why));
    w->dirty = true;
    tick();  // the path changed: a Save As, no poster
    EXPECT_EQ(posterOf(project.string()), "");
    app.document.commitStep("edit", [](quor::Sequence&) {});
    w->dirty = true;
    tick();
    ASSERT_TRUE(app.document.write(project.string(), why));
    w->dirty = true;
    tick();
    EXPECT_FALSE(posterOf(project.string()).empty());

    fs::remove_all(postersFolder());
    runCommand(w, "app:close");
    EXPECT_FALSE(posterOf(project.string()).empty());
}

}  // namespace
}  // namespace cq::app
