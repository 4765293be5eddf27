#include "cq/app/process.h"
#include "cq/app/format_clipboard_gtk.h"

#include "cq/app/quor_host.h"
#include "cq/app/settings_file.h"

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
    cq::platform::installFileServices();
    if (shell() && std::string(shell()->name()) == "GTK 3") {
        installGtkDisplayNames();
        installGtkFormatClipboard();
    }
}

}  // namespace

int finalExitCode(int startCode, int shellCode) { return startCode != 0 ? startCode : shellCode; }

bool launch() {
    const quor::QuorOptions& options = launchOptions();
    std::vector<std::string> recovered;
    if (!automationRun()) {
        registerFileTypes();
        recovered = reopenRecoveryCopies();
    }
    if (!openWindow(options.file, options.hideWindow)) return false;
    // The first window opens FILE itself; recovered projects take windows of
    // their own unless it has none.
    const bool firstIsFree = options.file.empty() && options.templateName.empty();
    for (std::size_t i = 0; i < recovered.size(); ++i) {
        const std::string path = recovered[i];
        queueLater([path, reuse = firstIsFree && i == 0] {
            if (reuse)
                openDocument(path);
            else
                openInNewWindow(path);
        });
    }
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
    const int code = runWithShell(*s);
    s.reset();
    return code;
}

}  // namespace cq::app
