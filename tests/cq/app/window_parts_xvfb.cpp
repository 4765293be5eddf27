// Context menus and alerts of a real GTK document window, driven with
// xdotool inside a virtual X server.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "cq/app/doc_window.h"
#include "cq/app/gtk_shell.h"
#include "cq/platform/alert.h"
#include "tests/cq/app/gtk_pump.h"
#include "tests/cq/app/fake_app.h"

using namespace cq::app;

namespace {

// xdotool in the background, so that it acts while a dialog or menu runs.
void keysLater(const std::string& keys) {
    std::string command = "(sleep 0.4; xdotool key --delay 150 " + keys + ") >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// Keys for a dialog: sent once the dialog's own loop runs, and a dialog
// still open after 20 s is closed with no answer, so a lost key fails the
// test instead of hanging it. Answers the watchdog's source to remove.
guint keysForDialog(const std::string& keys) {
    static std::string pending;
    pending = keys;
    g_timeout_add(100, +[](gpointer) -> gboolean {
        keysLater(pending);
        return G_SOURCE_REMOVE;
    }, nullptr);
    return g_timeout_add_seconds(20, +[](gpointer) -> gboolean {
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next)
            if (GTK_IS_MESSAGE_DIALOG(l->data)) gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_NONE);
        g_list_free(all);
        return G_SOURCE_REMOVE;
    }, nullptr);
}

class GtkWindowParts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        gtkShell = makeGtkShell(true, error).release();
        if (!gtkShell) GTEST_LOG_(WARNING) << error;
    }
    void SetUp() override {
        ASSERT_NE(gtkShell, nullptr);
        setShell(gtkShell);
        setAppFactory(cq::app::testing::fakeFactory(log, behaviour));
        exitCode() = 0;
        quitting() = false;
        window = openWindow("", false);
        ASSERT_NE(window, nullptr);
        pump(0.3);
        log.events.clear();
    }
    void TearDown() override {
        shutdownWindows();
        pump(0.1);
        setShell(nullptr);
        setAppFactory(nullptr);
    }
    template <class Done>
    bool pumpUntil(double seconds, Done done) {
        return cq::app::testing::pumpUntil(seconds, done);
    }
    void pump(double seconds) { cq::app::testing::pump(seconds); }
    std::vector<std::string> chosen() const {
        std::vector<std::string> out;
        for (const auto& e : log.events)
            if (e.rfind("chosen", 0) == 0) out.push_back(e);
        return out;
    }

    static inline Shell* gtkShell = nullptr;
    cq::app::testing::FakeLog log;
    cq::app::testing::FakeBehaviour behaviour;
    DocWindow* window = nullptr;
};

ContextMenu sampleMenu() {
    ContextMenu menu;
    menu.items.push_back({"Greyed", "", 0, true, false, false, {}});
    menu.items.push_back({"Split", "S", 42, true, false, false, {}});
    menu.items.push_back({"", "", 0, true, false, true, {}});
    menu.items.push_back({"More", "", 0, true, false, false, {{"Deep", "", 43, true, false, false, {}}}});
    return menu;
}

TEST_F(GtkWindowParts, ContextMenuDeliversTheChosenIdOnce) {
    gtkShell->showContextMenu(*window, sampleMenu(), 40, 40);
    keysLater("Down Return");  // the greyed first item is skipped
    EXPECT_TRUE(pumpUntil(10, [&] { return !chosen().empty(); }));
    pump(0.3);
    EXPECT_EQ(chosen(), std::vector<std::string>{"chosen 42"});
}

TEST_F(GtkWindowParts, ContextMenuEscDeliversZero) {
    gtkShell->showContextMenu(*window, sampleMenu(), 40, 40);
    keysLater("Escape");
    EXPECT_TRUE(pumpUntil(10, [&] { return !chosen().empty(); }));
    pump(0.3);
    EXPECT_EQ(chosen(), std::vector<std::string>{"chosen 0"});
}

TEST_F(GtkWindowParts, AlertAnswers) {
    struct Case {
        std::vector<std::string> buttons;
        int defaultButton;
        const char* keys;
        int answer;
    } cases[] = {
        {{"Save", "Don't Save", "Cancel"}, 0, "Escape", 2},
        {{"Save", "Don't Save", "Cancel"}, 0, "Return", 0},
        {{}, 0, "Return", 0},
        {{}, 0, "Escape", 0},
        // Without a Cancel button Esc does nothing: the default button answers.
        {{"Remove", "Keep", "Other"}, 1, "Escape Return", 1},
    };
    for (const auto& c : cases) {
        const guint watchdog = keysForDialog(c.keys);
        EXPECT_EQ(cq::platform::showAlert("Question", "Details", c.buttons, c.defaultButton, -1), c.answer) << c.keys;
        g_source_remove(watchdog);
        EXPECT_EQ(modalDepth(), 0);
        pump(0.2);
    }
}

}  // namespace
