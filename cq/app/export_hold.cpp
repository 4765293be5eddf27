#include "cq/app/export_hold.h"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>

#include "cq/app/app_host.h"
#include "cq/app/doc_window.h"
#include "cq/app/shell.h"
#include "cq/app/tool_windows.h"
#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/export/exporter.h"

namespace cq::app {
namespace {

// The progress shown over the process's life, across windows.
struct ShownProgress {
    bool busReady = false;
    bool busTried = false;
    GDBusConnection* bus = nullptr;
    std::chrono::steady_clock::time_point start{};
    bool started = false;
    int sends = 0;
    std::string lastText;
    std::string lastResult;
    std::string loggedResult;
    bool logged = false;
};

ShownProgress& shown() {
    static ShownProgress state;
    return state;
}

// The session bus's connection, made once; none when there is no bus.
bool sessionSignal(double progress, bool visible, std::string& error) {
    ShownProgress& s = shown();
    if (!s.busTried) {
        s.busTried = true;
        GError* e = nullptr;
        s.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
        s.busReady = s.bus != nullptr;
        dravkit::logMessage("app", "taskbar progress: the launcher entry %s (the session bus%s%s)",
                            s.busReady ? "ready" : "not available", e ? ": " : "", e ? e->message : "");
        if (e) g_error_free(e);
    }
    if (!s.bus) {
        error = "no session bus";
        return false;
    }
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(progress));
    g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(visible));
    GError* e = nullptr;
    const std::string uri = launcherEntryUri();
    const bool sent = g_dbus_connection_emit_signal(s.bus, nullptr, "/com/canonical/unity/launcherentry/cadrellquor",
                                                    "com.canonical.Unity.LauncherEntry", "Update",
                                                    g_variant_new("(sa{sv})", uri.c_str(), &properties), &e);
    if (e) {
        error = e->message;
        g_error_free(e);
    }
    if (sent) g_dbus_connection_flush_sync(s.bus, nullptr, nullptr);
    return sent;
}

bool sendProgress(double progress, bool visible, std::string& error) {
    const LauncherSignal& custom = launcherSignal();
    return custom ? custom(progress, visible, error) : sessionSignal(progress, visible, error);
}

std::string windowDescription(DocWindow& document) {
    Shell* s = shell();
    char address[32];
    std::snprintf(address, sizeof address, "%p", s ? s->nativeWindow(document) : nullptr);
    return std::string("window ") + address + " (" + (s ? s->name() : "?") + ")";
}

// The document's hold and the progress last acted on, by window id.
struct HoldState {
    bool held = false;
    std::string progress;
};

HoldState& holdOf(const DocWindow& document) {
    static std::map<int, HoldState> states;
    return states[document.id];
}

}  // namespace

LauncherSignal& launcherSignal() {
    static LauncherSignal signal;
    return signal;
}

std::string launcherEntryUri() { return "application://cadrellquor.desktop"; }

TaskbarProgress taskbarProgressOf(const std::string& text) {
    TaskbarProgress p;
    if (text.empty()) return p;
    int a = 0, b = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d%%%c", &a, &tail) == 1 && text.back() == '%') {
        p = {TaskbarProgress::Normal, std::clamp(a, 0, 100), 100};
    } else if (std::sscanf(text.c_str(), "%d/%d%c", &a, &b, &tail) == 2 && b > 0) {
        p = {TaskbarProgress::Paused, std::clamp(a, 0, b), b};
    } else {
        p = {TaskbarProgress::Paused, 1, 1};  // a full paused bar
    }
    return p;
}

int setToolWindowsDisabled(DocWindow& document, bool disabled) {
    Shell* s = shell();
    ToolWindowPlatform* p = s ? s->toolWindowPlatform() : nullptr;
    int count = 0;
    bool focusInside = false;
    for (auto& w : toolWindows()) {
        if (w->document != &document || !w->frame || w->kind == ToolWindowKind::Viewer) continue;
        w->enabled = !disabled;
        if (p) p->setEnabled(*w, !disabled);
        focusInside = focusInside || w->active;
        ++count;
    }
    // A disabled palette keeps no keyboard focus: the document takes it.
    if (disabled && focusInside && s) s->focusWindow(document);
    return count;
}

void updateExportHold(DocWindow& document, bool exporting, const std::string& progress) {
    HoldState& state = holdOf(document);
    Shell* s = shell();
    ToolWindowPlatform* p = s ? s->toolWindowPlatform() : nullptr;
    if (exporting != state.held) {
        state.held = exporting;
        if (p) p->setDocumentClosable(document, !exporting);
        const int n = setToolWindowsDisabled(document, exporting);
        if (exporting)
            dravkit::logMessage("app",
                                "the window held by its export: its close button, Undo, Redo and Close off, %d panel(s) "
                                "deaf to the mouse; the other documents' windows, File > New and Open go on",
                                n);
        else
            dravkit::logMessage("app",
                                "the window free again: its close button, Undo, Redo and Close back, %d panel(s) hear "
                                "the mouse again",
                                n);
    }
    if (progress == state.progress) return;
    state.progress = progress;
    ShownProgress& shownNow = shown();
    std::string error;
    if (!progress.empty()) {
        if (!shownNow.started) {
            shownNow.started = true;
            shownNow.start = std::chrono::steady_clock::now();
            shownNow.sends = 0;
            dravkit::logMessage("app", "taskbar progress: the export began: the launcher entry's progress at each change");
        }
        const TaskbarProgress bar = taskbarProgressOf(progress);
        const double fraction = double(bar.value) / double(bar.total);
        const bool sent = sendProgress(fraction, true, error);
        ++shownNow.sends;
        shownNow.lastText = progress;
        shownNow.lastResult = sent ? "sent" : "not sent: " + error;
        if (!shownNow.logged || shownNow.lastResult != shownNow.loggedResult) {
            shownNow.logged = true;
            shownNow.loggedResult = shownNow.lastResult;
            dravkit::logMessage("app", "taskbar progress \"%s\" on the %s: %s %d of %d, %s", progress.c_str(),
                                windowDescription(document).c_str(),
                                bar.state == TaskbarProgress::Normal ? "running" : "paused", bar.value, bar.total,
                                shownNow.lastResult.c_str());
        }
        return;
    }
    const bool sent = sendProgress(0, false, error);
    if (shownNow.started) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - shownNow.start).count();
        dravkit::logMessage("app",
                            "taskbar progress: the export ended after %lld s: the progress sent %d time(s), the last "
                            "\"%s\" (%s); hidden, %s",
                            (long long)seconds, shownNow.sends, shownNow.lastText.c_str(),
                            shownNow.lastResult.c_str(), sent ? "sent" : ("not sent: " + error).c_str());
        shownNow.started = false;
    }
}

void updateExportHold(DocWindow& document) {
    AppHost* host = document.app();
    const quor::QuorApp* app = host ? host->quorApp() : nullptr;
    if (!app) return;
    updateExportHold(document, app->exportRunning(), app->exportProgressShort());
}

}  // namespace cq::app
