// Runs against a real Secret Service on a private session bus.
#include "cq/keys/ai_keys.h"
#include "dravkit/automation.h"
#include "dravkit/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace dravkit;

namespace {

const std::string kAccount = "google-gemini";
const std::string kKey = "AIzaSyTEST-0123456789abcdefghijklmnopqr"; // 39 bytes

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(AiKeysKeyring, StoreReadAndRemove) {
    ASSERT_EQ(kKey.size(), 39u);
    bool stored = false, removed = false;
    EXPECT_EQ(storeAiKey(kAccount, kKey, "Settings > AI", stored), "stored in the keychain, read back the same");
    EXPECT_TRUE(stored);
    std::string value, error;
    EXPECT_TRUE(readAiKey(kAccount, value, error)) << error;
    EXPECT_EQ(value, kKey);
    EXPECT_TRUE(hasAiKey(kAccount));
    EXPECT_EQ(aiKeyStatusText(kAccount), "A key is stored in the keychain (39 characters)");

    // a second store replaces the first
    EXPECT_EQ(storeAiKey(kAccount, kKey + "X", "--ai-key-set", stored), "stored in the keychain, read back the same");
    EXPECT_TRUE(readAiKey(kAccount, value, error));
    EXPECT_EQ(value, kKey + "X");

    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(removeAiKey(kAccount, "--ai-key-remove", removed), "removed: no key in the keychain");
        EXPECT_TRUE(removed);
    }
    EXPECT_TRUE(readAiKey(kAccount, value, error));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(hasAiKey(kAccount));
    EXPECT_EQ(aiKeyStatusText(kAccount), "No key");

    // an empty key reads back as the same
    EXPECT_EQ(storeAiKey(kAccount, "", "Settings > AI", stored), "stored in the keychain, read back the same");
    EXPECT_TRUE(stored);
    removeAiKey(kAccount, "Settings > AI", removed);
}

TEST(AiKeysKeyring, TheKeyIsNeverLogged) {
    bool stored = false, removed = false;
    storeAiKey(kAccount, kKey, "Settings > AI", stored);
    removeAiKey(kAccount, "Settings > AI", removed);
    bool sawLength = false;
    for (const LogEntry& e : logLinesSince(0)) {
        EXPECT_EQ(e.text.find(kKey), std::string::npos) << e.text;
        if (e.text.find("Settings > AI: Save (Settings > AI): google-gemini's key (39 characters) under service "
                        "com.pm.cadrell, account google-gemini: stored in the keychain, read back the same") !=
            std::string::npos)
            sawLength = true;
    }
    EXPECT_TRUE(sawLength);
    const std::string log = fileText(logFilePath());
    EXPECT_NE(log.find("(39 characters)"), std::string::npos) << logFilePath();
    EXPECT_EQ(log.find(kKey), std::string::npos);
    EXPECT_EQ(log.find("AIzaSyTEST"), std::string::npos);
}

TEST(AiKeysKeyring, ScriptedRunsKeepTheirOwnKeys) {
    bool stored = false, removed = false;
    storeAiKey(kAccount, "user-key", "Settings > AI", stored);
    setAutomationInstance(true);
    EXPECT_EQ(aiKeyTarget(kAccount), "CadrellQuor.automation/google-gemini");
    EXPECT_EQ(aiKeyService(), "com.pm.cadrell.automation");
    std::string value, error;
    EXPECT_TRUE(readAiKey(kAccount, value, error));
    EXPECT_EQ(value, ""); // the user's key is not the script's
    storeAiKey(kAccount, "script-key", "--ai-key-set", stored);
    EXPECT_TRUE(readAiKey(kAccount, value, error));
    EXPECT_EQ(value, "script-key");
    EXPECT_TRUE(readUserAiKey(kAccount, value, error));
    EXPECT_EQ(value, "user-key");
    removeAiKey(kAccount, "--ai-key-remove", removed);
    setAutomationInstance(false);
    EXPECT_EQ(aiKeyTarget(kAccount), "CadrellQuor/google-gemini");
    EXPECT_TRUE(readAiKey(kAccount, value, error));
    EXPECT_EQ(value, "user-key");
    removeAiKey(kAccount, "Settings > AI", removed);
}
