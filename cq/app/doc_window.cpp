#include "cq/app/doc_window.h"
#include "cq/app/export_hold.h"
#include "cq/app/interface_start.h"
#include "cq/app/single_instance.h"
#include "quor/app/typed_text.h"

#include <algorithm>
#include <cmath>

#include "cq/app/app_host.h"
#include "cq/app/doc_input.h"
#include "cq/app/document_files.h"
#include "cq/app/graphics.h"
#include "cq/gpu/gpu.h"
#include "cq/app/input_translate.h"
#include "cq/app/main_loop.h"
#include "cq/app/tool_windows.h"
#include "dravkit/log.h"
#include "quor/app/args.h"
#include "quor/app/clock.h"
#include "quor/automation/snapshot_run.h"

namespace cq::app {
namespace {

struct CoreState {
    std::vector<DocWindow*> windows;
    DocWindow* current = nullptr;
    Shell* shell = nullptr;
    int exitCode = 0;
    bool quitting = false;
    bool automation = false;
    int nextId = 1;
    bool firstWindowStarted = false;
    quor::QuorOptions launch;
    quor::QuorOptions next;
    unsigned modifiers = 0;
    double doubleClickSeconds = 0.4;
    float doubleClickDistance = 5.0f;
    std::vector<std::function<void()>> later;
    AppFactory factory;
};

CoreState& core() {
    static CoreState* s = new CoreState();
    return *s;
}

std::atomic<int> modalCount{0};

bool inList(const DocWindow* w) {
    const auto& list = core().windows;
    return std::find(list.begin(), list.end(), w) != list.end();
}

int roundedPoints(int pixels, float scale) {
    const int v = int(std::lround(double(pixels) / double(scale)));
    return v < 1 ? 1 : v;
}

}  // namespace

void setAppFactory(AppFactory factory) { core().factory = std::move(factory); }
const AppFactory& appFactory() { return core().factory; }

std::vector<DocWindow*>& documentWindows() { return core().windows; }
DocWindow* currentWindow() { return core().current; }
void setCurrentWindow(DocWindow* w) {
    if (!w || inList(w)) core().current = w;
}
DocWindow* windowById(int id) {
    for (DocWindow* w : core().windows)
        if (w->id == id) return w;
    return nullptr;
}
Shell* shell() { return core().shell; }
void setShell(Shell* s) { core().shell = s; }
int& exitCode() { return core().exitCode; }
bool& quitting() { return core().quitting; }
bool& automationRun() { return core().automation; }
void setLaunchOptions(const quor::QuorOptions& o) { core().launch = o; }
const quor::QuorOptions& launchOptions() { return core().launch; }
quor::QuorOptions& nextWindowOptions() { return core().next; }
void setModifierState(unsigned bits) { core().modifiers = bits; }
unsigned modifierBits() { return core().modifiers; }
void setDoubleClick(double seconds, float distance) {
    core().doubleClickSeconds = seconds;
    core().doubleClickDistance = distance;
}

int modalDepth() { return modalCount.load(); }
ModalScope::ModalScope() { ++modalCount; }
ModalScope::~ModalScope() { --modalCount; }

void queueLater(std::function<void()> callback) {
    core().later.push_back(std::move(callback));
    if (Shell* s = shell()) s->wake();
}

// --- the window record -----------------------------------------------------

DocWindow::DocWindow() : graphics(std::make_unique<WindowGraphics>()) {}
DocWindow::~DocWindow() = default;

bool DocWindow::hasApp() const { return graphics && graphics->host; }
AppHost* DocWindow::app() const { return graphics ? graphics->host.get() : nullptr; }

void DocWindow::mouseButton(int button, bool down, float x, float y) {
    setCurrentWindow(this);
    const float px = x / scale, py = y / scale;
    int clicks = 0;
    if (button == 0) {
        leftDown_ = down;
        if (down) {
            WindowGraphics& g = *graphics;
            const double now = quor::nowSeconds();
            // The system's distance is in pixels.
            const bool again = continuesClick(now - g.lastClickTime, px - g.lastClickX, py - g.lastClickY,
                                              core().doubleClickSeconds, core().doubleClickDistance / scale);
            g.clickCount = again ? g.clickCount + 1 : 1;
            g.lastClickTime = now;
            g.lastClickX = px;
            g.lastClickY = py;
            clicks = g.clickCount;
        }
    }
    if (AppHost* a = app()) a->mouseButton(button, down, px, py, clicks, modifierBits());
    dirty = true;
}

void DocWindow::mouseMoved(float x, float y) {
    if (AppHost* a = app()) a->pointerMoved(x / scale, y / scale);
    dirty = true;
}

void DocWindow::mouseLeft() {
    if (!leftDown_)
        if (AppHost* a = app()) a->pointerMoved(-1, -1);
    dirty = true;
}

void DocWindow::wheel(float dx, float dy) {
    if (AppHost* a = app()) a->wheel(dx, dy, modifierBits());
    dirty = true;
}

void DocWindow::resize(int width, int height, float newScale) {
    const float s = newScale > 0 ? newScale : scale;
    const int w = width < 2 ? 1 : width, h = height < 2 ? 1 : height;
    if (w == pixelWidth && h == pixelHeight && s == scale) return;
    pixelWidth = w;
    pixelHeight = h;
    scale = s;
    cq::gpu::resizeTarget(graphics->swapChain, w, h, s);
    dirty = true;
}

bool DocWindow::keyDown(const PhysicalKey& key, bool repeat, const KeyState& state, std::uint32_t character) {
    AppHost* a = app();
    if (!a) return false;
    setCurrentWindow(this);
    // Esc closes the scope window used last before the app sees it.
    if (key.virtualKey == 27 && !repeat && !state.alt && !state.ctrl && closeToolWindowOnEsc(*this)) return true;
    const KeyDecision d = decideKeyDown(key, repeat, state, menuAccelerators(), menuAccessKeyCheck());
    altUsed_ = altUsed_ || d.altUsed;
    switch (d.kind) {
    case KeyDecision::LeaveToSystem: return false;
    case KeyDecision::RunCommand: runCommand(this, d.command); return true;
    case KeyDecision::Swallow: return true;
    case KeyDecision::Deliver: break;
    }
    KeyPress press;
    press.key = d.keyCode;
    press.scan = key.scan;
    press.modifiers = modifierBits();
    press.repeat = repeat;
    press.character = int(character);
    a->keyDown(press);
    dirty = true;
    return true;
}

bool DocWindow::keyUp(const PhysicalKey& key) {
    AppHost* a = app();
    if (!a) return false;
    const int code = keyCodeOf(key.virtualKey, key.scan, key.extended);
    if (code != -1) a->keyUp(code);
    dirty = true;
    return keyUpTaken(key.virtualKey, altUsed_);
}

void DocWindow::character(std::uint32_t codePoint, bool ctrlChord) {
    AppHost* a = app();
    if (!a || !takesCodePoint(codePoint) || ctrlChord) return;
    std::string text;
    appendUtf8(text, codePoint);
    a->typed(text);
    dirty = true;
}

void DocWindow::focusChanged(bool hasFocus) {
    AppHost* a = app();
    if (!hasFocus && a) a->keyUp(-1);
    if (hasFocus) setCurrentWindow(this);
    if (a) a->focusChanged(hasFocus);
    dirty = true;
}

void DocWindow::drop(const std::vector<std::string>& paths, float x, float y) {
    AppHost* a = app();
    if (!a || paths.empty()) return;
    setCurrentWindow(this);
    a->drop(paths, x / scale, y / scale, modifierBits());
    dirty = true;
}

void DocWindow::dragHover(const std::vector<std::string>& paths, float x, float y) {
    AppHost* a = app();
    if (!a || paths.empty()) return;
    a->dragHover(paths, x / scale, y / scale, modifierBits());
    dirty = true;
}

void DocWindow::dragLeft() {
    if (AppHost* a = app()) a->dragLeft();
    dirty = true;
}

void DocWindow::contextChosen(int id) {
    AppHost* a = app();
    if (!a) return;
    setCurrentWindow(this);
    a->menuItemChosen(id);
    dirty = true;
}

void DocWindow::render(bool update) {
    WindowGraphics* g = graphics.get();
    if (!g || !g->host || !g->swapChain || g->rendering || g->closing || modalDepth() > 0) return;
    g->rendering = true;
    if (inList(this)) setCurrentWindow(this);
    if (!g->firstFrameDone) {
        g->firstFrameDone = true;
        g->host->firstFrame();
    }
    const quor::QuorApp* q = g->host->quorApp();
    const quor::SnapshotSize snapshot = q ? quor::snapshotSize(*q) : quor::SnapshotSize{};
    const bool snapshotRun =
        snapshot.pixelWidth > 0 && snapshot.pixelHeight > 0 && snapshot.pointWidth > 0 && snapshot.pointHeight > 0;
    // A swap chain that is itself an offscreen frame buffer of the pictures'
    // size (a window never shown) is the snapshot's target already.
    const bool ownTarget = snapshotRun && !(g->swapChain->isOffscreen && g->swapChain->width == snapshot.pixelWidth &&
                                            g->swapChain->height == snapshot.pixelHeight);
    if (ownTarget && !g->snapshotTarget) {
        g->snapshotTarget = cq::gpu::offscreenFrameBuffer(snapshot.pixelWidth, snapshot.pixelHeight);
        if (g->snapshotTarget)
            dravkit::logMessage("app",
                                "--snapshot: the window drawn into an offscreen frame buffer %dx%d px (%dx%d pt), "
                                "whatever the screen; the window on screen shows it scaled down",
                                snapshot.pixelWidth, snapshot.pixelHeight, snapshot.pointWidth, snapshot.pointHeight);
        else
            dravkit::logMessage("app",
                                "--snapshot: no offscreen frame buffer %dx%d could be made (%s): the window's swap "
                                "chain is read instead",
                                snapshot.pixelWidth, snapshot.pixelHeight, cq::gpu::lastError().c_str());
    }
    gpu::Target* target = g->snapshotTarget ? g->snapshotTarget : g->swapChain;
    if (cq::gpu::useTarget(target)) {
        FrameSizes sizes;
        sizes.pixelWidth = pixelWidth;
        sizes.pixelHeight = pixelHeight;
        sizes.pointWidth = roundedPoints(pixelWidth, scale);
        sizes.pointHeight = roundedPoints(pixelHeight, scale);
        if (g->snapshotTarget) {
            sizes.pixelWidth = snapshot.pixelWidth;
            sizes.pixelHeight = snapshot.pixelHeight;
            sizes.pointWidth = snapshot.pointWidth;
            sizes.pointHeight = snapshot.pointHeight;
        }
        sizes.now = quor::nowSeconds();
        g->host->frame(sizes, update, [this, g] {
            if (g->snapshotTarget && cq::gpu::useTarget(g->swapChain))
                drawPictureFitted(cq::gpu::targetTexture(g->snapshotTarget), g->snapshotTarget->width,
                                  g->snapshotTarget->height, *g->swapChain, pixelWidth, pixelHeight);
            presentToolWindows(*this);
            cq::gpu::present();
        });
        if (update) {
            syncToolWindows(*this);
            updateExportHold(*this);
        }
    }
    g->lastDraw = quor::nowSeconds();
    dirty = false;
    g->rendering = false;
    if (g->contextMenuPending) {
        g->contextMenuPending = false;
        // A palette's or Motion Editor's own menu opens over its window.
        if (Shell* s = shell();
            s && !showToolWindowContextMenu(*this, g->contextMenu, g->contextMenuX, g->contextMenuY))
            s->showContextMenu(*this, g->contextMenu, g->contextMenuX, g->contextMenuY);
    }
    if (g->host->wantsClose()) {
        exitCode() = g->host->stoppedAfterError() ? 1 : 0;
        g->closing = true;
        close();
        return;
    }
    documentAfterFrame(*this);
    if (inList(this) && graphics && graphics->host && graphics->host->scriptedRunFinished()) closeAll();
}

void DocWindow::releaseSwapChain() {
    if (!graphics) return;
    cq::gpu::releaseTarget(graphics->snapshotTarget);
    graphics->snapshotTarget = nullptr;
    cq::gpu::releaseTarget(graphics->swapChain);
    graphics->swapChain = nullptr;
}

void DocWindow::close() {
    auto& list = core().windows;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    forgetWindowFiles(id);
    closeToolWindowsOf(*this);
    if (core().current == this) core().current = list.empty() ? nullptr : list.back();
    if (Shell* s = shell()) s->destroyWindow(*this);
    destroy();
    if (list.empty()) {
        core().quitting = true;
        if (Shell* s = shell()) s->quit(core().exitCode);
    }
}

void DocWindow::destroy() {
    // No tool window may outlive its document, however it goes.
    closeToolWindowsOf(*this);
    if (graphics) {
        graphics->host.reset();
        releaseSwapChain();
    }
    delete this;
}

void fitPicture(int pictureWidth, int pictureHeight, int width, int height, int& x, int& y, int& w, int& h) {
    x = y = 0;
    w = std::max(width, 0);
    h = std::max(height, 0);
    if (pictureWidth < 1 || pictureHeight < 1 || width < 1 || height < 1) return;
    // The narrower fit wins; the other side is centred.
    if (std::int64_t(width) * pictureHeight > std::int64_t(height) * pictureWidth)
        w = std::max(1, int(std::lround(double(height) * pictureWidth / pictureHeight)));
    else
        h = std::max(1, int(std::lround(double(width) * pictureHeight / pictureWidth)));
    x = (width - w) / 2;
    y = (height - h) / 2;
}

void drawPictureFitted(std::int32_t texture, int pictureWidth, int pictureHeight, gpu::Target& target, int width,
                       int height) {
    cq::gpu::beginFrame(width, height, 0, 0, 0);
    cq::gpu::nextView();  // the frame cleared to black
    int x = 0, y = 0, w = 0, h = 0;
    fitPicture(pictureWidth, pictureHeight, width, height, x, y, w, h);
    // Drawn into the target's own frame buffer: the current target's view
    // would cover it whole.
    if (texture > 0 && pictureWidth > 0 && pictureHeight > 0 && w > 0 && h > 0)
        cq::gpu::blit(texture, float(pictureWidth), float(pictureHeight), 0, 0, float(pictureWidth),
                      float(pictureHeight), std::int32_t(target.frameBuffer) + 1, x, y, w, h, true, false);
    cq::gpu::endFrame();
}

// --- the tick ----------------------------------------------------------------

int windowWait(bool wantsFrames, double interval, double sinceLastDraw) {
    if (wantsFrames) return 0;
    const double left = interval - sinceLastDraw;
    if (left <= 0) return 0;
    return int(std::ceil(left * 1000.0 - 1e-9));
}

int tick() {
    CoreState& c = core();
    if (c.quitting) return 250;
    if (!c.later.empty() && modalDepth() == 0) {
        std::vector<std::function<void()>> run;
        run.swap(c.later);
        for (auto& callback : run) callback();
        if (c.quitting) return 250;
    }
    if (modalDepth() > 0) return 50;
    int result = 250;
    const std::vector<DocWindow*> pass = c.windows;
    for (DocWindow* w : pass) {
        if (!inList(w) || !w->hasApp()) continue;
        WindowGraphics& g = *w->graphics;
        if (!g.closing) {
            const double since = quor::nowSeconds() - g.lastDraw;
            if (w->dirty || g.host->wantsFrames() || since >= g.host->frameInterval()) w->render(true);
        }
        if (!inList(w)) continue;
        int wait = 250;
        if (w->hasApp())
            wait = windowWait(g.host->wantsFrames(), g.host->frameInterval(), quor::nowSeconds() - g.lastDraw);
        result = std::min(result, wait);
    }
    releaseDeviceContext();
    return result;
}

// --- windows -------------------------------------------------------------------

DocWindow* openWindow(const std::string& path, bool hidden) {
    // The first window's app opens the command line's FILE; a later window's
    // caller opens its file itself once the window runs.
    CoreState& c = core();
    auto* w = new DocWindow();
    w->id = c.nextId++;
    c.windows.push_back(w);
    c.current = w;
    Shell* s = shell();
    // A handover arriving meanwhile waits for the window (served once the
    // last making ends).
    windowMakingStarted();
    const bool made = s && s->createWindow(*w, hidden);
    windowMakingEnded();
    if (!made) {
        dravkit::logMessage("app", "%s", "a document window could not be made");
        auto it = std::find(c.windows.begin(), c.windows.end(), w);
        if (it != c.windows.end()) c.windows.erase(it);
        if (c.current == w) c.current = c.windows.empty() ? nullptr : c.windows.back();
        if (s) s->destroyWindow(*w);
        w->destroy();
        return nullptr;
    }
    // A command line's FILE may be relative; the list keeps absolute paths.
    addRecent(path.empty() ? path : quor::absoluteNormalPath(path));
    return w;
}

bool startGraphics(DocWindow& w, const std::function<gpu::Target*(int, int)>& makeTarget, int pixelWidth,
                   int pixelHeight, float scale) {
    w.pixelWidth = pixelWidth < 2 ? 1 : pixelWidth;
    w.pixelHeight = pixelHeight < 2 ? 1 : pixelHeight;
    w.scale = scale > 0 ? scale : 1.0f;
    if (!cq::gpu::ensureRunning()) {
        dravkit::logMessage("app", "no GPU device: %s", cq::gpu::lastError().c_str());
        return false;
    }
    w.graphics->swapChain = makeTarget ? makeTarget(w.pixelWidth, w.pixelHeight) : nullptr;
    if (!w.graphics->swapChain) return false;
    CoreState& c = core();
    quor::QuorOptions options = c.launch;
    if (c.firstWindowStarted) {
        options = c.next;
        options.file.clear();
    }
    c.next = quor::QuorOptions();
    c.firstWindowStarted = true;
    return startInterface(w, options);
}

void closeAll() {
    const std::vector<DocWindow*> all = core().windows;
    for (DocWindow* w : all)
        if (inList(w)) w->close();
}

void shutdownWindows() {
    CoreState& c = core();
    const std::vector<DocWindow*> all = c.windows;
    c.windows.clear();
    c.current = nullptr;
    for (DocWindow* w : all) {
        if (Shell* s = shell()) s->destroyWindow(*w);
        w->destroy();
    }
}

}  // namespace cq::app
