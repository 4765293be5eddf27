#include "cq/app/settings_file.h"

#include "dravkit/log.h"
#include "dravkit/sequence/json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using cq::app::settings;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> appLines(std::uint64_t since) {
    std::vector<std::string> lines;
    for (const auto& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - since)))
        if (e.tag == "app") lines.push_back(e.text);
    return lines;
}

// A keyring in memory that can be told to refuse a service.
struct FakeKeyring {
    std::map<std::string, std::string> keys;
    std::string refuse;
};
FakeKeyring keyring;

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        path = cq::app::settingsPath();
        ASSERT_FALSE(path.empty());
        fs::remove(path);
        settings() = cq::app::Settings{};
        cq::app::pendingMusicKeys().clear();
        keyring = FakeKeyring{};
        cq::app::setMusicKeyStore({
            [](const std::string& service, const std::string& key) -> std::string {
                if (service == keyring.refuse) return "Secret Service error 2: refused";
                if (key.empty()) keyring.keys.erase(service);
                else keyring.keys[service] = key;
                return {};
            },
            [](const std::string& service, std::string& key, std::string&) {
                auto it = keyring.keys.find(service);
                key = it == keyring.keys.end() ? "" : it->second;
                return true;
            },
        });
    }
    void TearDown() override {
        cq::app::setMusicKeyStore({});
        fs::remove(path);
        settings() = cq::app::Settings{};
    }
    std::string path;
};

// The file's members in order, compact; "" when it is not JSON.
std::string members(const std::string& path) {
    dravkit::sequence::Json j;
    std::string error, text = readFile(path);
    if (text.empty() || text.back() != '\n' || !dravkit::sequence::Json::parse(text, j, error)) return "";
    return j.compact();
}

const char* kAllKeys =
    "{\n"
    "  \"cq_graphics_engine\": \"auto\",\n"
    "  \"cq_recent\": [],\n"
    "  \"cq_sample_opened\": false,\n"
    "  \"cq_memory_budget_mb\": 5120,\n"
    "  \"cq_auto_beat_grid\": true,\n"
    "  \"cq_default_template\": \"\",\n"
    "  \"cq_mcp_server\": true,\n"
    "  \"cq_send_diagnostic_logs\": true,\n"
    "  \"cq_ui_language\": \"\",\n"
    "  \"cq_update_launched_before\": false,\n"
    "  \"cq_update_auto_check\": -1,\n"
    "  \"cq_update_last_check\": 0,\n"
    "  \"cq_music_keys\": {}\n"
    "}\n";

std::string defaultsFile() {
    std::string p = fs::temp_directory_path() / "cq-settings-defaults.json";
    std::ofstream(p, std::ios::binary) << kAllKeys;
    return p;
}

TEST_F(SettingsFile, LivesInTheDataFolder) {
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(path, std::string(data) + "/CadrellQuor/settings.json");
}

TEST_F(SettingsFile, NoFileGivesDefaultsAndTheFirstWriteListsEveryKeyInOrder) {
    cq::app::readSettings();
    const auto& s = settings();
    EXPECT_EQ(s.graphicsEngine, "auto");
    EXPECT_TRUE(s.recent.empty());
    EXPECT_EQ(s.memoryBudgetMb, 5120);
    EXPECT_TRUE(s.autoBeatGrid && s.mcpServer && s.sendDiagnosticLogs);
    EXPECT_FALSE(s.sampleOpened || s.updateLaunchedBefore);
    EXPECT_EQ(s.updateAutoCheck, -1);
    EXPECT_EQ(s.updateLastCheck, 0);
    cq::app::writeSettings();
    EXPECT_EQ(members(path), members(defaultsFile()));
}

TEST_F(SettingsFile, ValuesReadByTheirRules) {
    struct Case {
        const char* json;
        std::function<bool(const cq::app::Settings&)> check;
    } cases[] = {
        {R"({"cq_memory_budget_mb": 128})", [](auto& s) { return s.memoryBudgetMb == 5120; }},
        {R"({"cq_memory_budget_mb": 256})", [](auto& s) { return s.memoryBudgetMb == 256; }},
        {R"({"cq_memory_budget_mb": 8192.6})", [](auto& s) { return s.memoryBudgetMb == 8193; }},
        {R"({"cq_memory_budget_mb": 8192.5})", [](auto& s) { return s.memoryBudgetMb == 8192; }},
        {R"({"cq_memory_budget_mb": "4096"})", [](auto& s) { return s.memoryBudgetMb == 5120; }},
        {R"({"cq_update_auto_check": 2})", [](auto& s) { return s.updateAutoCheck == -1; }},
        {R"({"cq_update_auto_check": 0})", [](auto& s) { return s.updateAutoCheck == 0; }},
        {R"({"cq_update_auto_check": 0.5})", [](auto& s) { return s.updateAutoCheck == 0; }},
        {R"({"cq_update_last_check": 9007199254740993})",
         [](auto& s) { return s.updateLastCheck == 9007199254740993LL; }},
        {R"({"cq_update_last_check": 2.5})", [](auto& s) { return s.updateLastCheck == 2; }},
        {R"({"cq_graphics_engine": "warp"})", [](auto& s) { return s.graphicsEngine == "warp"; }},
        {R"({"cq_graphics_engine": "D3D11"})", [](auto& s) { return s.graphicsEngine == "auto"; }},
        {R"({"cq_graphics_engine": 3})", [](auto& s) { return s.graphicsEngine == "auto"; }},
        {R"({"cq_auto_beat_grid": 0, "cq_sample_opened": "yes"})",
         [](auto& s) { return s.autoBeatGrid && !s.sampleOpened; }},
        {R"({"cq_ui_language": "de", "cq_default_template": ["x"]})",
         [](auto& s) { return s.uiLanguage == "de" && s.defaultTemplate.empty(); }},
        {R"({"cq_recent": ["/a.cquor", "", 7, "/b.cquor"]})",
         [](auto& s) { return s.recent == std::vector<std::string>{"/a.cquor", "/b.cquor"}; }},
        {R"({"cq_recent": "/a.cquor"})", [](auto& s) { return s.recent.empty(); }},
        {R"({"cq_ui_language": "fr", "cq_ui_language": "es"})", [](auto& s) { return s.uiLanguage == "fr"; }},
    };
    for (const auto& c : cases) {
        settings() = cq::app::Settings{};
        writeFile(path, c.json);
        cq::app::readSettings();
        EXPECT_TRUE(c.check(settings())) << c.json;
    }
}

TEST_F(SettingsFile, RewriteKeepsUnknownMembersInTheirPlaceAndTheFirstOfATwiceKey) {
    writeFile(path, R"({"mine": {"a": 1}, "cq_mcp_server": false, "cq_mcp_server": true, "zz": 2.50})");
    cq::app::readSettings();
    EXPECT_FALSE(settings().mcpServer);
    settings().sampleOpened = true;
    cq::app::writeSettings();
    std::string text = readFile(path);
    EXPECT_EQ(text.find("\"mine\""), 4u) << text;
    EXPECT_NE(text.find("\"zz\": 2.50"), std::string::npos) << text;
    auto first = text.find("\"cq_mcp_server\": false");
    auto second = text.find("\"cq_mcp_server\": true");
    EXPECT_LT(first, second);
    EXPECT_LT(second, text.find("\"zz\""));
    EXPECT_NE(text.find("\"cq_sample_opened\": true"), std::string::npos);
}

TEST_F(SettingsFile, AFileThatIsNotAnObjectIsLoggedAndReplaced) {
    struct Case {
        const char* text;
        bool emptyReason;
    } cases[] = {{"[]", true}, {"{\"cq_recent\": [", false}};
    for (const auto& c : cases) {
        writeFile(path, c.text);
        std::uint64_t before = dravkit::logCount();
        cq::app::readSettings();
        auto lines = appLines(before);
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_EQ(lines[0].rfind("settings.json not read: ", 0), 0u);
        EXPECT_EQ(lines[0] == "settings.json not read: ", c.emptyReason) << lines[0];
        cq::app::writeSettings();
        EXPECT_EQ(members(path), members(defaultsFile()));
    }
}

TEST_F(SettingsFile, AFailedWriteKeepsThePreviousFile) {
    cq::app::writeSettings();
    // A folder where the temporary file would go makes the write fail.
    const std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
    fs::create_directories(temp);
    settings().uiLanguage = "ja";
    std::uint64_t before = dravkit::logCount();
    cq::app::writeSettings();
    fs::remove_all(temp);
    EXPECT_EQ(members(path), members(defaultsFile()));
    auto lines = appLines(before);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("settings.json not written: ", 0), 0u) << lines[0];
    EXPECT_EQ(settings().uiLanguage, "ja");
    int leftovers = 0;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        leftovers += e.path().extension() == ".tmp";
    EXPECT_EQ(leftovers, 0);
}

TEST_F(SettingsFile, MusicKeysMoveToTheKeyringAndLeaveTheFileOnlyWhenTaken) {
    keyring.refuse = "refusing";
    writeFile(path, R"({"cq_music_keys": {"epidemic": "k-123", "empty": "", "refusing": "k-9",)"
                    R"( "epidemic": "second"}})");
    std::uint64_t before = dravkit::logCount();
    cq::app::readSettings();
    EXPECT_EQ(keyring.keys, (std::map<std::string, std::string>{{"epidemic", "k-123"}}));
    EXPECT_EQ(cq::app::musicKey("epidemic"), "k-123");
    EXPECT_EQ(cq::app::musicKey("empty"), "");
    // The accepted key left the file at once; the refused one is kept.
    std::string text = readFile(path);
    EXPECT_EQ(text.find("k-123"), std::string::npos);
    EXPECT_NE(text.find("\"refusing\": \"k-9\""), std::string::npos) << text;
    for (const auto& line : appLines(before)) EXPECT_EQ(line.find("k-123"), std::string::npos) << line;

    // Once the keyring takes it, the next start moves it too.
    keyring.refuse.clear();
    cq::app::readSettings();
    EXPECT_EQ(keyring.keys["refusing"], "k-9");
    text = readFile(path);
    EXPECT_NE(text.find("\"cq_music_keys\": {}"), std::string::npos) << text;

    EXPECT_EQ(cq::app::setMusicKey("epidemic", ""), "");
    EXPECT_EQ(cq::app::musicKey("epidemic"), "");
}

TEST_F(SettingsFile, MusicKeysAsAnArrayMoveNothing) {
    writeFile(path, R"({"cq_music_keys": ["k-1"]})");
    cq::app::readSettings();
    EXPECT_TRUE(keyring.keys.empty());
    cq::app::writeSettings();
    EXPECT_NE(readFile(path).find("\"cq_music_keys\": {}"), std::string::npos);
}

}  // namespace
