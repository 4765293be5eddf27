#include "cq/platform/alert.h"

#include "dravkit/log.h"
#include "dravkit/ui/platform/alert_presenter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<cq::platform::AlertRequest> shown;

int pickSecond(const cq::platform::AlertRequest& request) {
    shown.push_back(request);
    return 1;
}

std::vector<std::string> alertLines(std::uint64_t since) {
    std::vector<std::string> lines;
    auto entries = dravkit::logLinesSince(static_cast<std::size_t>(dravkit::logCount() - since));
    for (const auto& e : entries)
        if (e.tag == "alert") lines.push_back(e.text);
    return lines;
}

TEST(Alert, GoesThroughTheInstalledPresenterAndIsLogged) {
    shown.clear();
    dravkit::ui::platform::setAlertPresenter(pickSecond);
    std::uint64_t before = dravkit::logCount();
    int answer = cq::platform::showAlert("Discard \xE2\x8C\x98Z?", "It cannot be undone.",
                                         {"Keep", "Discard"}, 0, 1);
    dravkit::ui::platform::setAlertPresenter(nullptr);

    EXPECT_EQ(answer, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Discard \xE2\x8C\x98Z?");
    EXPECT_EQ(shown[0].message, "It cannot be undone.");
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Keep", "Discard"}));
    EXPECT_EQ(shown[0].defaultButton, 0);
    EXPECT_EQ(shown[0].destructiveButton, 1);
    EXPECT_EQ(alertLines(before),
              (std::vector<std::string>{"Discard Ctrl+Z? It cannot be undone.", "answered 1"}));
}

TEST(Alert, WithoutPresenterAnswersTheDefaultButton) {
    struct Case {
        std::vector<std::string> buttons;
        int defaultButton;
        int answer;
    } cases[] = {{{"Save", "Don't Save", "Cancel"}, 2, 2},
                 {{"Save", "Cancel"}, 5, 0},
                 {{"Save", "Cancel"}, -1, 0},
                 {{}, 0, 0}};
    for (const auto& c : cases) {
        cq::platform::AlertRequest request;
        request.title = "Title";
        request.buttons = c.buttons;
        request.defaultButton = c.defaultButton;
        std::uint64_t before = dravkit::logCount();
        EXPECT_EQ(cq::platform::alert(request), c.answer);
        EXPECT_EQ(alertLines(before).back(), "answered " + std::to_string(c.answer));
    }
}

}  // namespace
