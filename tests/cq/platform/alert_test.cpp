#include "cq/platform/alert.h"

#include "dravkit/log.h"
#include "cq/app/doc_window.h"
#include "dravkit/translation.h"
#include "dravkit/ui/platform/alert_presenter.h"
#include "dravkit/ui/platform/owner_window.h"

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
    // The presenter gets the texts as shown: translated, with key names.
    EXPECT_EQ(shown[0].title, "Discard Ctrl+Z?");
    EXPECT_EQ(shown[0].message, "It cannot be undone.");
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Keep", "Discard"}));
    EXPECT_EQ(shown[0].defaultButton, 0);
    EXPECT_EQ(shown[0].destructiveButton, 1);
    EXPECT_EQ(alertLines(before),
              (std::vector<std::string>{"Discard Ctrl+Z? It cannot be undone.", "answered 1"}));
}

// With nobody to see it (no display), an alert answers as if closed: its
// Cancel button, the OK of an alert without buttons, else no answer.
TEST(Alert, UnseenAnswersAsIfClosed) {
    struct Case {
        std::vector<std::string> buttons;
        int defaultButton;
        int answer;
    } cases[] = {{{"Save", "Don't Save", "Cancel"}, 0, 2},
                 {{"Save", "Cancel"}, 5, 1},
                 {{"Cancel", "Remove", "Cancel"}, 1, 2},
                 {{"Remove", "Keep"}, 0, -1},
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

std::string describe(const cq::platform::AlertDialog& d) {
    std::string s;
    for (std::size_t i = 0; i < d.buttons.size(); ++i)
        s += (int(i) == d.defaultButton ? "*" : "") + d.buttons[i].label + "=" + std::to_string(d.buttons[i].answer) +
             " ";
    s += d.dismissable ? "esc=" + std::to_string(d.dismissAnswer) : std::string("no-esc");
    if (d.warning) s += " warning";
    return s;
}

TEST(Alert, PlainDialogs) {
    struct Case {
        std::vector<std::string> buttons;
        int defaultButton, destructive;
        const char* shown;
    } cases[] = {
        {{}, 0, -1, "*OK=0 esc=-1"},
        {{"Save", "Don't Save", "Cancel"}, 0, 1, "*Save=0 Don't Save=1 Cancel=2 esc=2 warning"},
        {{"Cancel", "Go", "Cancel"}, 1, -1, "Cancel=0 *Go=1 Cancel=2 esc=2"},
        {{"Remove", "Keep"}, 7, 0, "*Remove=0 Keep=1 no-esc warning"},
        {{"Remove", "Keep"}, 1, -1, "Remove=0 *Keep=1 no-esc"},
    };
    for (const auto& c : cases) {
        cq::platform::AlertRequest r{"T", "", c.buttons, c.defaultButton, c.destructive};
        EXPECT_EQ(describe(cq::platform::plainDialogOf(r)), c.shown);
    }
}

TEST(Alert, WindowDialogs) {
    struct Case {
        std::vector<std::string> buttons;
        int defaultButton;
        const char* shown;  // "" when the window cannot show it
    } cases[] = {
        {{"Save", "Don't Save", "Cancel"}, 0, "*Save=0 Don't Save=1 Cancel=2 esc=2"},
        {{}, 0, "OK=0 esc=0"},
        {{"A", "B", "C", "Cancel"}, 0, ""},
        {{"Keep", "Replace"}, 1, "Keep=0 *Replace=1 esc=-1"},
        {{"Cancel", "Go"}, 0, "*Go=1 Cancel=0 esc=0"},
    };
    for (const auto& c : cases) {
        cq::platform::AlertRequest r{"T", "", c.buttons, c.defaultButton, -1};
        cq::platform::AlertDialog d;
        bool ok = cq::platform::windowDialogOf(r, d);
        EXPECT_EQ(ok ? describe(d) : "", c.shown);
    }
}

// A dialog runner that presses Esc, or a button by its label.
std::string pressing;
std::vector<int> depths;
int press(const cq::platform::AlertDialog& d) {
    depths.push_back(cq::app::modalDepth());
    if (pressing == "Esc") return d.dismissable ? d.dismissAnswer : -1;
    for (const auto& b : d.buttons)
        if (b.label == pressing) return b.answer;
    return -1;
}
void* frontWindow() { return reinterpret_cast<void*>(0x1234); }

TEST(Alert, ConfirmAndSaveQuestionsThroughADialog) {
    cq::platform::setDialogRunner(press);
    dravkit::ui::platform::setAlertPresenter(cq::platform::windowDialogAlert);
    dravkit::ui::platform::setOwnerHook(frontWindow);
    struct Case {
        const char* press;
        bool confirmed;
        int saveAnswer;
    } cases[] = {{"OK", true, 2}, {"Cancel", false, 2}, {"Esc", false, 2}, {"none", false, 2},
                 {"Save", false, 0}, {"Don't Save", false, 1}};
    for (const auto& c : cases) {
        pressing = c.press;
        EXPECT_EQ(cq::platform::confirm("Replace?", "", "OK"), c.confirmed) << c.press;
        EXPECT_EQ(cq::platform::askSaveChanges("Save?", ""), c.saveAnswer) << c.press;
    }
    // The interface in German: the translated Cancel is still the cancel button.
    dravkit::setUiLanguage("de");
    pressing = "Esc";
    EXPECT_EQ(cq::platform::showAlert("Save?", "", {"Save", "Don't Save", "Cancel"}, 0, 1), 2);
    dravkit::setUiLanguage("en");
    depths.clear();
    cq::platform::confirm("Replace?", "", "OK");
    EXPECT_EQ(depths, std::vector<int>{1});
    EXPECT_EQ(cq::app::modalDepth(), 0);
    dravkit::ui::platform::setAlertPresenter(nullptr);
    dravkit::ui::platform::setOwnerHook(nullptr);
    cq::platform::setDialogRunner(nullptr);
}

TEST(Alert, OwnerOverridesNest) {
    using namespace dravkit::ui::platform;
    setOwnerHook(frontWindow);
    int a = 0, b = 0;
    {
        OwnerOverride outer(&a);
        EXPECT_EQ(ownerWindow(), &a);
        {
            OwnerOverride inner(&b);
            EXPECT_EQ(ownerWindow(), &b);
        }
        EXPECT_EQ(ownerWindow(), &a);
    }
    EXPECT_EQ(ownerWindow(), frontWindow());
    setOwnerHook(nullptr);
    EXPECT_EQ(ownerWindow(), nullptr);
}

}  // namespace
