#include "cq/keys/ai_keys.h"
#include "dravkit/log.h"

#include <gtest/gtest.h>

using namespace dravkit;

TEST(AiKeys, WithoutASecretServiceEveryCallSaysSo) {
    // No session bus: nothing can be stored, and nothing is written anywhere else.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/cq-test-bus", 1);
    const std::string secret = "sk-never-in-the-clear-123";
    std::string value = "old", error;
    EXPECT_FALSE(readAiKey("google-gemini", value, error));
    EXPECT_EQ(value, "");
    EXPECT_EQ(error.rfind("Secret Service error ", 0), 0u) << error;
    EXPECT_NE(error.find("no Secret Service is reachable"), std::string::npos) << error;
    EXPECT_FALSE(hasAiKey("google-gemini"));
    EXPECT_EQ(aiKeyStatusText("google-gemini"), error);
    bool stored = true, removed = true;
    EXPECT_EQ(storeAiKey("google-gemini", secret, "Settings > AI", stored).rfind("not stored: Secret Service error ", 0), 0u);
    EXPECT_FALSE(stored);
    EXPECT_EQ(removeAiKey("google-gemini", "Settings > AI", removed).rfind("not removed: Secret Service error ", 0), 0u);
    EXPECT_FALSE(removed);
    for (const LogEntry& e : logLinesSince(0)) EXPECT_EQ(e.text.find(secret), std::string::npos) << e.text;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(AiKeys, ErrorTexts) {
    EXPECT_EQ(credentialErrorText(2, "No such secret item \r\n"), "Secret Service error 2: No such secret item");
    EXPECT_EQ(credentialErrorText(1168, " \n"), "Secret Service error 1168");
}
