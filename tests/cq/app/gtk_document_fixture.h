#pragma once
// One GTK document window of the fake app, with the test's owners of tool
// windows, opened before each test; everything is taken down even when a
// check fails half-way.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "cq/app/doc_window.h"
#include "cq/app/gtk_shell.h"
#include "cq/app/palette_layout.h"
#include "cq/app/tool_windows.h"
#include "quor/app/args.h"
#include "quor/app/tool_window_owners.h"
#include "tests/cq/app/fake_app.h"
#include "tests/cq/app/gtk_pump.h"

namespace cq::app::testing {

// The document's drawing area: the second child of the window's box.
inline GtkWidget* documentArea(GtkWidget* top) {
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(top));
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    GtkWidget* area = GTK_WIDGET(g_list_nth_data(children, 1));
    g_list_free(children);
    return area;
}

class GtkDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        gtk = makeGtkShell(true, error);
        ASSERT_TRUE(gtk) << error;
        setShell(gtk.get());
        behaviour.toolOwners = &owners;
        setAppFactory(fakeFactory(log, behaviour));
        exitCode() = 0;
        quitting() = false;
        quor::QuorOptions options;
        options.windowWidth = 900;
        options.windowHeight = 700;
        setLaunchOptions(options);
        PaletteLayout fresh;  // nothing remembered, and no file read over it
        fresh.loaded = true;
        paletteLayout() = fresh;
        doc = openWindow("", false);
        ASSERT_NE(doc, nullptr);
        pump(0.3);
    }
    void TearDown() override {
        behaviour.onFrame = nullptr;
        shutdownWindows();
        pump(0.1);
        setShell(nullptr);
        setAppFactory(nullptr);
        setLaunchOptions(quor::QuorOptions());
    }

    std::unique_ptr<Shell> gtk;
    FakeLog log;
    FakeBehaviour behaviour;
    quor::ToolWindowOwners owners;
    DocWindow* doc = nullptr;
};

}  // namespace cq::app::testing
