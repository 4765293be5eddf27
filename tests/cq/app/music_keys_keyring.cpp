// Runs against a real Secret Service on a private session bus.
#include "cq/app/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

TEST(MusicKeysKeyring, FileKeysMoveIntoTheKeyringAndAreReadAndRemoved) {
    const std::string path = cq::app::settingsPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << R"({"cq_music_keys": {"epidemic": "ek-0123456789"}})";
    cq::app::readSettings();
    EXPECT_EQ(cq::app::musicKey("epidemic"), "ek-0123456789");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("ek-0123456789"), std::string::npos) << text.str();

    EXPECT_EQ(cq::app::setMusicKey("epidemic", "ek-2"), "");
    EXPECT_EQ(cq::app::musicKey("epidemic"), "ek-2");
    EXPECT_EQ(cq::app::setMusicKey("epidemic", ""), "");
    EXPECT_EQ(cq::app::musicKey("epidemic"), "");
    EXPECT_EQ(cq::app::setMusicKey("epidemic", ""), "");
}
