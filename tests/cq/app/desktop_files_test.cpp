#include <gtest/gtest.h>

#include <gio/gio.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cq/app/desktop_files.h"
#include "cq/app/doc_window.h"
#include "cq/app/document_files.h"
#include "cq/app/settings_file.h"
#include "dravkit/folders.h"
#include "tests/cq/app/file_text.h"
#include "tests/quor/app/app_test_support.h"

namespace cq::app {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::writeText;


TEST(DesktopFiles, TheExecLineIsQuotedByTheDesktopEntryRules) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/cq/cadrell-quor", "\"/opt/cq/cadrell-quor\" %f"},
        {"/home/me/My Apps/cq", "\"/home/me/My Apps/cq\" %f"},
        {"/a$b`c\"d", "\"/a\\\\$b\\\\`c\\\\\"d\" %f"},
        {"/back\\slash", "\"/back\\\\\\\\slash\" %f"},
        {"/100%/cq", "\"/100%%/cq\" %f"},
    };
    for (const auto& [exe, line] : cases) EXPECT_EQ(desktopExecLine(exe), line) << exe;
}

TEST(DesktopFiles, RegistersOnceKeepsAnotherProgramsDefaultAndRegistersAgainAfterAMove) {
    const fs::path data = dravkit::localAppDataFolder();
    const fs::path config = fs::path(std::getenv("HOME")) / ".config";
    writeText(data / "applications" / "other-editor.desktop",
          "[Desktop Entry]\nType=Application\nName=Other\nExec=true %f\nMimeType=application/x-cquor;\n");
    writeText(config / "mimeapps.list", "[Default Applications]\napplication/x-cquor=other-editor.desktop\n");

    const fs::path entry = data / "applications" / "cadrellquor.desktop";
    fs::remove(entry);  // from an earlier run
    apptest::LogTap tap("app");
    registerFileTypes();
    const std::string text = readText(entry);
    EXPECT_NE(text.find("\nExec=" + desktopExecLine(executablePath()) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=application/x-cquor;"), std::string::npos);
    EXPECT_NE(readText(data / "mime" / "packages" / "cadrellquor.xml").find("*.cquor"), std::string::npos);
    EXPECT_NE(readText(data / "mime" / "globs2").find("application/x-cquor:*.cquor"), std::string::npos);
    EXPECT_NE(readText(config / "mimeapps.list").find("application/x-cquor=other-editor.desktop"), std::string::npos);
    GAppInfo* current = g_app_info_get_default_for_type("application/x-cquor", FALSE);
    ASSERT_TRUE(current);
    EXPECT_STREQ(g_app_info_get_id(current), "other-editor.desktop");
    g_object_unref(current);
    ASSERT_FALSE(tap.lines().empty());
    EXPECT_EQ(tap.lines().back(), "file types: .cquor (default if free), .cadrell, .tumbreo, .fcpxml (Open With) "
                                  "registered to " + executablePath());

    registerFileTypes();
    EXPECT_EQ(tap.lines().back(), "file types: registered to this copy already");

    // The executable moved: the entry names another place.
    std::string moved = text;
    moved.replace(moved.find("\nExec=") + 6, desktopExecLine(executablePath()).size(), "\"/old/place/cq\" %f");
    writeText(entry, moved);
    registerFileTypes();
    EXPECT_EQ(tap.lines().back().rfind("file types: .cquor (default if free)", 0), 0u);
    EXPECT_EQ(readText(entry), text);
}

TEST(DesktopFiles, TheRecentFilesLoseOnlyThisProgramsEntries) {
    automationRun() = false;
    const std::string xbel = recentFilesPath();
    fs::remove(xbel);
    GBookmarkFile* others = g_bookmark_file_new();
    g_bookmark_file_add_application(others, "file:///music/song.wav", "Other", "other %u");
    g_bookmark_file_add_application(others, "file:///shared/both.cquor", "Other", "other %u");
    ASSERT_TRUE(g_bookmark_file_to_file(others, xbel.c_str(), nullptr));
    g_bookmark_file_free(others);

    addRecent("/shared/both.cquor");
    addRecent("/projects/mine.cquor");
    addRecent("/projects/gone.cquor");
    forgetRecent("/projects/gone.cquor");
    GBookmarkFile* after = g_bookmark_file_new();
    ASSERT_TRUE(g_bookmark_file_load_from_file(after, xbel.c_str(), nullptr));
    EXPECT_TRUE(g_bookmark_file_has_application(after, "file:///projects/mine.cquor", "Cadrell Quor", nullptr));
    EXPECT_FALSE(g_bookmark_file_has_item(after, "file:///projects/gone.cquor"));
    g_bookmark_file_free(after);

    clearRecent();
    GBookmarkFile* cleared = g_bookmark_file_new();
    ASSERT_TRUE(g_bookmark_file_load_from_file(cleared, xbel.c_str(), nullptr));
    EXPECT_FALSE(g_bookmark_file_has_item(cleared, "file:///projects/mine.cquor"));
    EXPECT_TRUE(g_bookmark_file_has_item(cleared, "file:///music/song.wav"));
    EXPECT_TRUE(g_bookmark_file_has_application(cleared, "file:///shared/both.cquor", "Other", nullptr));
    EXPECT_FALSE(g_bookmark_file_has_application(cleared, "file:///shared/both.cquor", "Cadrell Quor", nullptr));
    g_bookmark_file_free(cleared);
    EXPECT_TRUE(settings().recent.empty());
}

}  // namespace
}  // namespace cq::app
