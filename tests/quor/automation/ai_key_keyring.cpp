// The AI service key actions against a real Secret Service on a private
// session bus, with a stand-in key check answering on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "actions_support.h"

namespace {

using automationtest::ActionRun;
using automationtest::K;
using automationtest::LineTap;

const std::string kKey = "AIzaSyTEST-0123456789abcdefghijklmnopqr";  // 39 characters

TEST(ScriptedAiKey, SetTestAndRemoveNeverShowTheKey) {
    ActionRun w({{K::AiKey, "test=user"}, {K::AiKey, "set=" + kKey}, {K::AiKey, "test=run"}, {K::AiKey, "remove"}});
    std::atomic<bool> answer{false};
    std::string checked, model;
    std::thread checker;
    w.app->scriptedCallees.checkGeminiKey = [&](const std::string& key, const std::string& m, bool,
                                                std::function<void(const quor::GeminiKeyCheck&)> reply) {
        checked = key;
        model = m;
        checker = std::thread([&answer, reply] {
            while (!answer) std::this_thread::yield();
            quor::GeminiKeyCheck result;
            result.ok = true;
            result.lines = {"GET models: 200, 12 models"};
            result.message = "the key works";
            reply(result);
        });
    };
    LineTap tap;
    w.frames(3);
    EXPECT_TRUE(tap.holds("Settings > AI: Test (--ai-key-test user): service com.pm.cadrell: no API key: nothing sent "
                          "(Save one first)"));
    EXPECT_TRUE(tap.holds("Settings > AI: Save (--ai-key-set): google-gemini's key (39 characters)"));
    EXPECT_TRUE(tap.holds("the key (a Google API key, 39 characters): checked with Google at no cost"));
    EXPECT_EQ(checked, kKey);
    EXPECT_EQ(model, "gemini-omni-1.1-flash");
    w.frames(3);
    EXPECT_EQ(w.run().next, 2u) << "the test waits for its answer";
    answer = true;
    checker.join();
    w.untilDone();
    EXPECT_TRUE(tap.has("ai: Settings > AI: Test: GET models: 200, 12 models"));
    EXPECT_TRUE(tap.has("ai: Settings > AI: Test: the key works"));
    EXPECT_TRUE(tap.holds("Settings > AI: Remove (--ai-key-remove): service "));
    EXPECT_TRUE(tap.holds("removed: no key in the keychain"));
    EXPECT_FALSE(w.app->progress.errorFlag);
    for (const std::string& line : tap.lines()) EXPECT_EQ(line.find(kKey.substr(4)), std::string::npos) << line;
}

}  // namespace
