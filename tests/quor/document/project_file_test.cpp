#include "quor/document/project_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct ProjectFileTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("project_file_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string read(const fs::path& p) {
        std::string t;
        EXPECT_TRUE(quor::readFileText(p.string(), t)) << p;
        return t;
    }
};

TEST(ProjectFileNames, LowerExtension) {
    struct { const char* path; const char* ext; } cases[] = {
        {"/a/Cut.CQUOR", ".cquor"}, {"x.tar.GZ", ".gz"}, {"/a/.", ""},   {"..", ""},
        {"/a/.hidden", ""},         {"/a.b/name", ""},   {"name.", "."}, {"..x", ".x"},
    };
    for (const auto& c : cases) EXPECT_EQ(quor::lowerExtension(c.path), c.ext) << c.path;
    EXPECT_TRUE(quor::isCadrellProjectPath("/songs/Mix.Cadrell"));
    EXPECT_TRUE(quor::isCadrellProjectPath("old.tumbreo"));
    EXPECT_FALSE(quor::isCadrellProjectPath("a.cadrell.bak"));
}

TEST_F(ProjectFileTest, WritesWholeAndReplaces) {
    fs::path p = dir / "a.cquor";
    std::string why;
    ASSERT_TRUE(quor::replaceFileWithText(p.string(), "first", why)) << why;
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(quor::replaceFileWithText(p.string(), std::string(100000, 'z'), why)) << why;
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read(p), std::string(100000, 'z'));
    EXPECT_FALSE(fs::exists(dir / "a.cquor.tmp"));

    std::string text = "kept";
    EXPECT_FALSE(quor::readFileText((dir / "missing").string(), text));
    EXPECT_EQ(text, "kept");
}

TEST_F(ProjectFileTest, FailedTemporaryLeavesThePreviousFile) {
    fs::path p = dir / "a.cquor";
    std::string why;
    ASSERT_TRUE(quor::replaceFileWithText(p.string(), "previous", why));
    fs::create_directory(dir / "a.cquor.tmp");  // the temporary cannot be opened
    EXPECT_FALSE(quor::replaceFileWithText(p.string(), "new", why));
    EXPECT_EQ(why, "cannot write " + p.string() + ".tmp");
    EXPECT_EQ(read(p), "previous");
}

TEST_F(ProjectFileTest, WriteCutShortLeavesThePreviousFileAndNoTemporary) {
    fs::path p = dir / "a.cquor";
    std::string why;
    ASSERT_TRUE(quor::replaceFileWithText(p.string(), "previous", why));

    // A disk that fills up half way: the file size limit stops the write.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = quor::replaceFileWithText(p.string(), std::string(1 << 20, 'n'), why);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(why, "cannot write " + p.string() + ".tmp");
    EXPECT_EQ(read(p), "previous");
    EXPECT_FALSE(fs::exists(dir / "a.cquor.tmp"));
}

TEST_F(ProjectFileTest, FailedRenameKeepsBothFiles) {
    fs::path p = dir / "taken";
    fs::create_directories(p / "inside");  // a folder that is not empty stays in the way
    std::string why;
    EXPECT_FALSE(quor::replaceFileWithText(p.string(), "new", why));
    EXPECT_EQ(why.rfind("cannot write " + p.string() + ": ", 0), 0u) << why;
    EXPECT_TRUE(fs::is_directory(p / "inside"));
    EXPECT_EQ(read(dir / "taken.tmp"), "new");
}

}  // namespace
