#include "cq/app/video_window.h"

#include <cmath>
#include <cstdlib>

#include "cq/app/app_commands.h"
#include "cq/app/app_host.h"
#include "cq/app/doc_window.h"
#include "cq/app/shell.h"
#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/app/tool_window_owners.h"

namespace cq::app {
namespace {

ToolWindowPlatform* platform() {
    Shell* s = shell();
    return s ? s->toolWindowPlatform() : nullptr;
}

ToolWindow* videoWindowOf(const DocWindow* document) {
    return findToolWindow(document, ToolWindowKind::Viewer, "video");
}

// Reads "screen:N"'s number as the leading decimal digits; anything else 0.
int screenNumber(const std::string& mode) {
    const char* digits = mode.c_str() + 7;
    if (*digits < '0' || *digits > '9') return 0;
    const long n = std::strtol(digits, nullptr, 10);
    return n > 1000000 ? 0 : int(n);
}

void tellViewer(DocWindow* document, bool open, int width) {
    quor::ToolWindowOwners* o = toolWindowOwners(document);
    if (o && o->videoWindow.shown) o->videoWindow.shown(open, width, false);
}

struct VideoMenuRow {
    const char* label;
    const char* command;  // null: a submenu row
    bool inSubmenu;
};

// The menu's table; a row of label null is the separator.
const std::vector<VideoMenuRow>& videoMenuRows() {
    static const std::vector<VideoMenuRow> rows = {
        {"Scopes", nullptr, false},
        {"Waveform", "view.scope", true},
        {"Vectorscope", "view.scope.vectorscope", true},
        {"Histogram", "view.scope.histogram", true},
        {"RGB Parade", "view.scope.parade", true},
        {"Preview Quality", nullptr, false},
        {"Full", "viewer.quality=full", true},
        {"Half", "viewer.quality=half", true},
        {"Quarter", "viewer.quality=quarter", true},
        {nullptr, nullptr, false},
        {"Export Still Frame\u2026", "viewer.still", false},
    };
    return rows;
}

}  // namespace

std::vector<DisplayInfo> listDisplays() {
    ToolWindowPlatform* p = platform();
    return p ? p->displays() : std::vector<DisplayInfo>{};
}

int videoPictureRect(int bodyWidth, int bodyHeight, int sequenceWidth, int sequenceHeight, ToolRect* rect) {
    // The shape as a ratio of whole numbers, so that a half pixel stays exact.
    const bool sized = sequenceWidth >= 1 && sequenceHeight >= 1;
    const double sw = sized ? sequenceWidth : 16, sh = sized ? sequenceHeight : 9;
    const double w = bodyWidth, h = bodyHeight;
    double pw = w, ph = w * sh / sw;
    if (ph > h) {
        pw = h * sw / sh;
        ph = h;
    }
    if (rect) {
        rect->x = int(std::lround((w - pw) / 2));
        rect->y = int(std::lround((h - ph) / 2));
        rect->width = int(std::lround(pw));
        rect->height = int(std::lround(ph));
    }
    return int(std::lround(pw));
}

int videoPictureRect(const ToolWindow& window, ToolRect* rect) {
    AppHost* host = window.document ? window.document->app() : nullptr;
    quor::QuorApp* app = host ? host->quorApp() : nullptr;
    const int sw = app ? app->document.live.width : 0;
    const int sh = app ? app->document.live.height : 0;
    return videoPictureRect(window.bodyWidth, window.bodyHeight, sw, sh, rect);
}

void placeVideoWindow(ToolWindow& window, int displayNumber) {
    ToolWindowPlatform* p = platform();
    if (!p || !window.frame) return;
    const std::vector<DisplayInfo> displays = p->displays();
    const float s = window.scale();
    if (displayNumber < 1 || displayNumber > int(displays.size())) {
        p->placeVideoWindow(window, nullptr, int(std::lround(kVideoWindowWidth * s)),
                            int(std::lround(kVideoWindowHeight * s)));
        window.fullScreen = false;
        window.displayNumber = 0;
        dravkit::logMessage("viewer", "video window: in a window (960x540 pt), black around the picture; the "
                                      "sequence's window keeps the keys");
    } else {
        const DisplayInfo& d = displays[std::size_t(displayNumber - 1)];
        p->placeVideoWindow(window, &d, d.area.width, d.area.height);
        window.fullScreen = true;
        window.displayNumber = displayNumber;
        dravkit::logMessage("viewer",
                            "video window: full screen on display %d (%s, %dx%d px), black around the picture, over "
                            "the taskbar (topmost); the sequence's window keeps the keys, Esc there closes it",
                            displayNumber, d.name.c_str(), d.area.width, d.area.height);
    }
    window.updateBodySize();
}

bool setVideoWindow(DocWindow* document, const std::string& mode, const std::string& reason) {
    if (!document || !document->hasApp()) return false;
    int number = 0;
    if (mode.rfind("screen:", 0) == 0) {
        number = screenNumber(mode);
        const int count = int(listDisplays().size());
        if (number < 1 || number > count) {
            dravkit::logMessage("viewer", "video window: no display %s (%d here) (%s)", mode.c_str(), count,
                                reason.c_str());
            return false;
        }
    } else if (mode != "toggle" && mode != "window") {
        return false;
    }
    ToolWindow* w = videoWindowOf(document);
    if (mode == "toggle" && w) {
        w->closeByUser(reason);
        w->destroy(false);
        auto& list = toolWindows();
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->get() == w) {
                list.erase(it);
                break;
            }
        return true;
    }
    if (!w) {
        w = createToolWindow(*document, ToolWindowKind::Viewer, "video", "Video", kVideoWindowWidth,
                             kVideoWindowHeight, 0);
        if (!w) return false;
    }
    w->closed = false;
    placeVideoWindow(*w, number);
    dravkit::logMessage("viewer", "View > Video Window: %s (%s)", mode.c_str(), reason.c_str());
    tellViewer(document, true, videoPictureRect(*w));
    document->dirty = true;
    if (Shell* s = shell()) s->wake();
    return true;
}

std::vector<ContextItem> videoWindowMenu(DocWindow* document, std::vector<std::string>& commands) {
    std::vector<ContextItem> top;
    commands.clear();
    ContextItem* submenu = nullptr;
    for (const VideoMenuRow& row : videoMenuRows()) {
        if (!row.label) {
            ContextItem separator;
            separator.separator = true;
            top.push_back(separator);
            submenu = nullptr;
            continue;
        }
        ContextItem item;
        item.label = row.label;
        if (!row.command) {
            top.push_back(item);
            submenu = &top.back();
            continue;
        }
        const CommandState state = commandState(document, row.command);
        commands.push_back(row.command);
        item.id = int(commands.size());
        item.enabled = state.enabled;
        item.checked = state.checked;
        if (row.inSubmenu && submenu) submenu->items.push_back(item);
        else top.push_back(item);
    }
    return top;
}

void showVideoWindowMenu(ToolWindow& window, int x, int y) {
    ToolWindowPlatform* p = platform();
    if (!p || !window.document || !window.frame) return;
    auto commands = std::make_shared<std::vector<std::string>>();
    const std::vector<ContextItem> items = videoWindowMenu(window.document, *commands);
    dravkit::logMessage("viewer", "video window's menu: Scopes > Waveform, Vectorscope, Histogram, RGB Parade; "
                                  "Preview Quality > Full, Half, Quarter; Export Still Frame...");
    const int documentId = window.document->id;
    p->popupMenu(window, items, PopupAnchor{x, y, false}, [commands, documentId](int id) {
        DocWindow* doc = windowById(documentId);
        if (doc && id >= 1 && id <= int(commands->size())) runCommand(doc, (*commands)[std::size_t(id - 1)]);
    });
}

std::vector<DynamicMenuItem> videoWindowMenuItems(DocWindow* document) {
    const bool enabled = document && document->hasApp();
    std::vector<DynamicMenuItem> items;
    items.push_back({"Show Video Window", "app:videoWindow=toggle", enabled, videoWindowOpen(document)});
    DynamicMenuItem window{"In a Window", "app:videoWindow=window", enabled};
    window.separatorBefore = true;
    items.push_back(window);
    const std::vector<DisplayInfo> displays = listDisplays();
    for (std::size_t i = 0; i < displays.size(); ++i)
        items.push_back({"Full Screen on " + displays[i].name, "app:videoWindow=screen:" + std::to_string(i + 1),
                         enabled});
    return items;
}

bool videoWindowOpen(const DocWindow* document) { return document && videoWindowOf(document); }

std::string videoWindowMode(const DocWindow* document) {
    const ToolWindow* w = document ? videoWindowOf(document) : nullptr;
    if (!w || w->closed) return {};
    if (w->fullScreen && w->displayNumber > 0) return "screen:" + std::to_string(w->displayNumber);
    return "window";
}

void installVideoWindowCommands() {
    hostWindows().videoWindow = [](DocWindow& window, const std::string& mode, const std::string& reason,
                                   std::string& state) {
        const bool done = setVideoWindow(&window, mode, reason);
        state = videoWindowMode(&window);
        return done;
    };
}

void applyVideoWindowOption(DocWindow& document, const std::string& value) {
    if (value.empty() || value == "off") return;
    setVideoWindow(&document, value == "window" ? "window" : "screen:" + value, "--video-window");
}

}  // namespace cq::app
