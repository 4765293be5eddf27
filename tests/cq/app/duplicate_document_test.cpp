#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cq/app/duplicate_document.h"
#include "tests/quor/app/app_test_support.h"

namespace cq::app {
namespace {

namespace fs = std::filesystem;

class DuplicateTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("cq-dup-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
    apptest::FakeClock clock;
};

TEST_F(DuplicateTest, ANeverSavedProjectIsRefused) {
    auto app = apptest::makeApp(clock);
    std::string copy;
    EXPECT_EQ(duplicateDocument(*app, copy), "the project has no file yet (save it first)");
    EXPECT_TRUE(copy.empty());
}

TEST_F(DuplicateTest, TheCopyTakesTheFirstFreeNumber) {
    auto app = apptest::makeApp(clock);
    const fs::path file = dir / "Trip.cquor";
    std::string why;
    ASSERT_TRUE(app->document.write(file.string(), why)) << why;
    app->document.markSaved(file.string());
    write(dir / "Trip copy.cquor", "mine");
    write(dir / "Trip copy 2.cquor", "mine too");
    std::string copy;
    apptest::LogTap tap("app");
    EXPECT_EQ(duplicateDocument(*app, copy), "");
    EXPECT_EQ(copy, (dir / "Trip copy 3.cquor").string());
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(read(dir / "Trip copy.cquor"), "mine");
    EXPECT_EQ(tap.lines(), std::vector<std::string>{"Duplicate (MCP): \"Trip\" copied to " + copy});
    EXPECT_EQ(app->document.filePath, file.string());
    EXPECT_FALSE(app->document.unsaved());
}

TEST_F(DuplicateTest, APathThatCannotBeCheckedCountsAsTaken) {
    write(dir / "plain", "a file, not a folder");
    EXPECT_EQ(freeCopyPath((dir / "plain").string(), "X"), "");
    EXPECT_EQ(freeCopyPath(dir.string(), "X"), (dir / "X copy.cquor").string());
}

TEST_F(DuplicateTest, TheSampleFolderNeverReplacesTheUsersFiles) {
    const fs::path sample = dir / "sample";
    const fs::path target = dir / "target" / "deeper";
    fs::create_directories(sample / "Renders");
    write(sample / "Sample.cquor", "{}");
    write(sample / "clip.mov", "12345");
    write(sample / "song.wav", "abc");

    std::string summary, error;
    ASSERT_TRUE(copySampleFolder(sample.string(), target.string(), "Sample", summary, error)) << error;
    EXPECT_EQ(summary, "3 file(s) copied, 2 media file(s) there");
    EXPECT_TRUE(fs::is_directory(target / "Renders"));

    write(target / "Sample.cquor", "{\"edited\":true}");
    write(target / "clip.mov", "a different size");
    ASSERT_TRUE(copySampleFolder(sample.string(), target.string(), "Sample", summary, error)) << error;
    EXPECT_EQ(summary, "0 file(s) copied, 2 media file(s) there");
    EXPECT_EQ(read(target / "Sample.cquor"), "{\"edited\":true}");
    EXPECT_EQ(read(target / "clip.mov"), "a different size");
}

TEST_F(DuplicateTest, ASampleWithoutItsProjectFails) {
    fs::create_directories(dir / "empty");
    std::string summary, error;
    EXPECT_FALSE(copySampleFolder((dir / "empty").string(), (dir / "out").string(), "Sample", summary, error));
    EXPECT_EQ(error, "the project was not written");
}

}  // namespace
}  // namespace cq::app
