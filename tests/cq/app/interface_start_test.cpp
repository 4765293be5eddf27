// A window's interface start and the About panel's facts.
#include <gtest/gtest.h>

#include "cq/app/app_host.h"
#include "cq/app/doc_window.h"
#include "cq/app/interface_start.h"
#include "cq/app/service_slots.h"
#include "cq/gpu/gpu.h"
#include "cq/media/codecs.h"
#include "cq/media/environment.h"
#include "dravkit/log.h"
#include "tests/quor/app/app_test_support.h"
#include "tests/cq/app/headless_windows.h"

using namespace cq::app;

namespace {

class InterfaceStart : public cq::app::testing::HeadlessWindows {
protected:
    void SetUp() override {
        HeadlessWindows::SetUp();
        restartLog();
    }
    void TearDown() override {
        serviceSlots() = ServiceSlots();
        automationRun() = false;
        HeadlessWindows::TearDown();
    }
    std::vector<std::string> appLines() { return tap->lines(); }
    // Lines from now on only.
    void restartLog() {
        tap.reset();  // one listener at a time
        tap = std::make_unique<apptest::LogTap>("app");
    }
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::unique_ptr<apptest::LogTap> tap;
};

TEST_F(InterfaceStart, OnlyTheFirstStartLogsTheGraphicsLines) {
    detail::forgetFirstInterfaceStart();
    ASSERT_NE(openWindow("", true), nullptr) << cq::gpu::lastError();
    ASSERT_TRUE(cq::gpu::isWarp());  // llvmpipe in tests
    const std::vector<std::string> first = appLines();
    restartLog();
    EXPECT_TRUE(has(first, "graphics: " + cq::gpu::describeDevice()));
    EXPECT_TRUE(has(first, "software rendering: yes"));
    ASSERT_NE(openWindow("", true), nullptr);
    const std::vector<std::string> second = appLines();
    for (const std::string& line : second) {
        EXPECT_NE(line.rfind("graphics: ", 0), 0u) << line;
        EXPECT_NE(line.rfind("software rendering: ", 0), 0u) << line;
    }
}

TEST_F(InterfaceStart, AFailedAppStartSaysWhyAndMakesNoWindow) {
    struct Case {
        std::string refusal;
        std::string line;
    };
    const Case cases[] = {
        {"", "no interface font could be loaded"},
        {"the interface's nanovg context could not be made: no device",
         "the interface's nanovg context could not be made: no device"},
    };
    for (const Case& c : cases) {
        setAppFactory([&](const quor::QuorOptions&) {
            appStartRefusal() = c.refusal;
            return std::unique_ptr<AppHost>();
        });
        EXPECT_EQ(openWindow("", true), nullptr) << c.line;
        const std::vector<std::string> lines = appLines();
        EXPECT_TRUE(has(lines, c.line)) << c.line;
        EXPECT_TRUE(documentWindows().empty());
    }
}

TEST_F(InterfaceStart, AboutLinesInOrderAndSendFeedbackOnlyInteractive) {
    std::vector<std::string> shown;
    bool offered = false;
    std::function<void()> action;
    serviceSlots().openAbout = [&](void*, const std::vector<std::string>& lines, std::function<void()> send) {
        shown = lines;
        offered = bool(send);
        action = std::move(send);
    };
    std::string chatSource;
    serviceSlots().openFeedbackChat = [&](DocWindow&, const std::string& source) {
        chatSource = source;
        return std::string();
    };
    showAbout();  // no window yet
    EXPECT_FALSE(offered);
    const std::vector<std::string> expected = {
        "The headless shell", "Graphics: " + cq::gpu::describeDevice(),
        "Video decoding: " + cq::media::decodingDeviceText(), "Codecs: " + cq::media::codecSupportText()};
    EXPECT_EQ(shown, expected);

    ASSERT_NE(openWindow("", true), nullptr);
    automationRun() = true;
    showAbout();
    EXPECT_FALSE(offered);
    automationRun() = false;
    runCommand(nullptr, "app:about");
    ASSERT_TRUE(offered);
    action();
    EXPECT_EQ(chatSource, "About > Send Feedback");
}

}  // namespace
