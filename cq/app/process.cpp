#include "cq/app/process.h"
#include "cq/app/format_clipboard_gtk.h"

#include "cq/app/quor_host.h"
#include "cq/app/settings_file.h"
#include "cq/app/service_openers.h"
#include "cq/app/service_slots.h"
#include "cq/app/single_instance.h"
#include "cq/platform/user_socket.h"

#include <cstdlib>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <fstream>


#include "cq/app/app_host.h"
#include "cq/app/doc_window.h"
#include "cq/app/graphics.h"
#include "cq/gpu/gpu.h"
#include "cq/media/mxf_rewrap.h"
#include "cq/app/gtk_shell.h"
#include "cq/app/headless_shell.h"
#include "cq/app/main_loop.h"
#include "cq/app/app_commands.h"
#include "cq/app/desktop_files.h"
#include "cq/app/document_files.h"
#include "cq/app/recovery_copies.h"
#include "cq/app/menu_bar_gtk.h"
#include "cq/app/menu_states.h"
#include "cq/app/video_window.h"
#include "cq/media/movie_sound.h"
#include "cq/platform/file_services.h"
#include "dravkit/keynames.h"
#include "dravkit/ui/menu.h"
#include "dravkit/folders.h"
#include "dravkit/host.h"
#include "dravkit/log.h"
#include "quor/app/app_services.h"
#include "quor/app/args.h"
#include "quor/app/quor_app.h"
#include "quor/beats/beat_grid.h"

namespace cq::app {
namespace {

ContextItem toContextItem(const dravkit::ui::MenuItem& item) {
    ContextItem c;
    c.label = item.label;
    c.keyText = dravkit::windowsKeyNames(item.shortcut);
    c.id = item.id;
    c.enabled = item.enabled;
    c.checked = item.checked;
    c.separator = item.separator;
    for (const dravkit::ui::MenuItem& sub : item.submenu) c.items.push_back(toContextItem(sub));
    return c;
}

// The window's render shows the menu after its frame.
bool showPopupMenu(const dravkit::ui::Menu& menu, float x, float y) {
    DocWindow* w = currentWindow();
    if (!w || !w->graphics) return false;
    ContextMenu pending;
    for (const dravkit::ui::MenuItem& item : menu.items) pending.items.push_back(toContextItem(item));
    w->graphics->contextMenu = std::move(pending);
    w->graphics->contextMenuX = x;
    w->graphics->contextMenuY = y;
    w->graphics->contextMenuPending = true;
    return true;
}

// The system clipboard needs a window on a display; otherwise the process
// keeps its own text.
bool systemClipboard() { return currentWindow() && shell() && std::string(shell()->name()) == "GTK 3"; }

void installHost() {
    dravkit::PlatformHooks hooks;
    hooks.wake = [] {
        if (Shell* s = shell()) s->wake();
    };
    hooks.focusWindow = [] {
        if (DocWindow* w = currentWindow(); w && shell()) shell()->focusWindow(*w);
    };
    hooks.setTitle = [](const std::string& title) {
        if (DocWindow* w = currentWindow(); w && shell()) shell()->setTitle(*w, title);
    };
    hooks.setCursor = [](int cursor) {
        DocWindow* w = currentWindow();
        if (!w || !shell() || w->cursor == cursor) return;
        w->cursor = cursor;
        shell()->setCursor(*w, cursor);
    };
    hooks.refreshRate = [] {
        const double rate = shell() ? gtkRefreshRate(*shell(), currentWindow()) : 0;
        return rate > 1 ? rate : 60.0;
    };
    hooks.hostCommand = [](const std::string& command) { return hostCommand(command); };
    hooks.contextMenu = showPopupMenu;
    hooks.clipboardText = [] { return systemClipboard() ? gtkClipboardText() : dravkit::localClipboard(); };
    hooks.setClipboardText = [](const std::string& text) {
        if (systemClipboard()) setGtkClipboardText(text);
        else dravkit::localClipboard() = text;
    };
    hooks.findMenuCommand = [](const std::string& path, std::string& title) { return findMenuCommand(path, title); };
    hooks.menuBarMenu = [](const std::string& name, int firstId, dravkit::ui::Menu& menu,
                           std::vector<std::string>& commands) { return menuBarMenu(name, firstId, menu, commands); };
    hooks.menuBarEntries = [] { return menuBarEntries(); };
    dravkit::setPlatformHooks(std::move(hooks));
    cq::media::installSoundServices();
    cq::gpu::installGyroServices();
    installMenuShortcuts();
    installVideoWindowCommands();
    cq::platform::installFileServices();
    if (shell() && std::string(shell()->name()) == "GTK 3") {
        installGtkFormatClipboard();
    }
}

}  // namespace

int finalExitCode(int startCode, int shellCode) { return startCode != 0 ? startCode : shellCode; }

bool launch() {
    const quor::QuorOptions& options = launchOptions();
    if (!automationRun()) registerFileTypes();
    DocWindow* first = openWindow(options.file, options.hideWindow);
    if (!first) return false;
    // The first window's app opens FILE itself; making the window put FILE
    // first on the recent list.
    const ServiceSlots& slots = serviceSlots();
    if ((options.feedbackOpen || !options.feedbackAttach.empty() || !options.feedbackSend.empty() ||
         !options.feedbackScreenshot.empty()) &&
        slots.feedbackFromCommandLine)
        slots.feedbackFromCommandLine(*first, options.feedbackOpen, options.feedbackAttach, options.feedbackSend,
                                      options.feedbackScreenshot, automationRun());
    if (automationRun()) return true;
    startUpdater(*first);
    // Recovered projects open once the loop runs: the first into the empty
    // first window, the others in windows of their own.
    const std::vector<std::string> recovered = reopenRecoveryCopies();
    for (const std::string& path : recovered) queueLater([path] { openDocument(path); });
    greetAtLaunch(!options.file.empty() || !options.templateName.empty(), !recovered.empty());
    return true;
}

int runWithShell(Shell& s) {
    setShell(&s);
    exitCode() = 0;
    quitting() = false;
    if (!appFactory()) setAppFactory(makeQuorHost);
    installHost();
    dravkit::logMessage("app", "Cadrell Quor 27.0 build 4, x64, %s shell; log file %s", s.name(),
                        dravkit::logFilePath().c_str());
    int startCode = 0;
    {
        MainLoop loop(tick);
        if (launch()) {
            loop.scheduleTick(1);
            loop.run();
        } else {
            // No window could be made: the run failed, whatever else happened.
            startCode = 1;
        }
        shutdownWindows();
    }
    // The copies of windows left open are written before the process ends.
    flushRecoveryWrites();
    dravkit::setPlatformHooks({});
    cq::platform::uninstallFileServices();
    setShell(nullptr);
    return finalExitCode(startCode, s.exitCode);
}

int runProcess(int argc, char** argv) {
    dravkit::setProgramName("cadrell-quor");
    bool usageOnly = false;
    quor::QuorOptions options;
    try {
        // A refused command line ends the run before anything else happens.
        options = quor::parseArgs(argc, argv, usageOnly);
    } catch (const quor::UsageError& e) {
        std::fprintf(stderr, "cadrellquor: %s\n", e.what());
        quor::printUsage(stderr);
        return 2;
    }
    if (usageOnly) {
        quor::printUsage(stdout);
        return 0;
    }
    setLaunchOptions(options);
    quor::setProcessLaunchOptions(options);
    quor::processServices().setMxfRewrapFolder = cq::media::setMxfRewrapFolder;
    automationRun() = options.scripted() || options.hideWindow;
    readSettings();
    if (options.autoBeatGrid >= 0) quor::setAutoBeatGridFromArgs(options.autoBeatGrid == 1);
    quor::setAutoBeatGrid(settings().autoBeatGrid);
    cq::gpu::setRendererPreference(rendererPreference(settings().graphicsEngine));

    // An interactive launch meets the running instance first: its FILE goes
    // there and this process ends.
    std::unique_ptr<InstanceListener> listener;
    const char* separate = std::getenv("CQ_DEV_SEPARATE_INSTANCE");
    std::string instanceFolder;
    if (!automationRun() && !(separate && std::string(separate) == "1")) {
        std::string error;
        if (!cq::platform::userSocketFolder(instanceFolder, error)) {
            dravkit::logMessage("app", "single instance: %s: this instance runs on its own", error.c_str());
            instanceFolder.clear();
        } else {
            switch (handOver(instanceFolder, handoverText(options.file), error)) {
            case Handover::HandedOver:
                return 0;
            case Handover::Failed:
                std::fprintf(stderr, "cadrell-quor: the running Cadrell Quor did not take the file: %s\n",
                             error.c_str());
                return 1;
            case Handover::Alone:
                dravkit::logMessage("app", "single instance: %s: this instance runs on its own",
                                    error.empty() ? "no running instance answered" : error.c_str());
                instanceFolder.clear();
                break;
            case Handover::First:
                break;
            }
        }
    }

    const bool software = softwareWanted(rendererPreference(settings().graphicsEngine));
    std::unique_ptr<Shell> s;
    // "--show-window" puts a scripted run's window on the display.
    if (automationRun() && !options.showWindow) {
        s = std::make_unique<HeadlessShell>();
    } else {
        std::string error;
        s = makeGtkShell(software, error);
        if (!s) {
            std::fprintf(stderr, "cadrell-quor: %s\n", error.c_str());
            return 1;
        }
    }
    // Numbers in files and logs keep a decimal point whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    if (!instanceFolder.empty()) {
        listener = std::make_unique<InstanceListener>(instanceSocketPath(instanceFolder), receiveHandover, ::getuid());
        std::string error;
        if (!listener->start(error)) {
            dravkit::logMessage("app", "single instance: later launches cannot hand over files: %s", error.c_str());
            listener.reset();
        }
    }
    const int code = runWithShell(*s);
    listener.reset();
    s.reset();
    return code;
}

}  // namespace cq::app
