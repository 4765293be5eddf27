#include "cq/app/quor_host.h"

#include <glib.h>

#include "cq/app/media_cache_services.h"

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "cq/text/font_families.h"
#include "cq/text/interface_fonts.h"
#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/ui/interface_fonts.h"
#include "dravkit/ui/key_event.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/args.h"
#include "cq/platform/alert.h"
#include "cq/app/viewer_worker.h"
#include "quor/app/quor_app.h"
#include "quor/app/tool_window_owners.h"
#include "quor/automation/snapshot_run.h"
#include "quor/library/media_cache.h"
#include "quor/viewer/scope_viewer.h"
#include "quor/viewer/sequence_viewer.h"
#include "quor/viewer/video_window_app.h"

namespace cq::app {
namespace {

quor::Rgba rgbaOf(const NVGcolor& c) {
    auto byte = [](float v) { return static_cast<unsigned char>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.0f + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

class QuorHost final : public AppHost {
public:
    QuorHost(NVGcontext* vg, const quor::QuorOptions& options, const dravkit::ui::InterfaceFonts& fonts)
        : vg_(vg), fonts_(fonts), app_(std::make_unique<quor::QuorApp>(vg, options, fonts.monoFont != nullptr)) {
        app_->palette = framePalette();
        app_->mediaCache = std::make_shared<quor::MediaCache>(mediaCacheServices(vg), [] { dravkit::wakeHost(); });
        viewerWorker_ = attachViewerWorker(*app_->compositor, vg, [] { dravkit::wakeHost(); });
        if (app_->sequenceViewer) app_->sequenceViewer->scopes = quor::installScopes(*app_, vg, &toolOwners_);
        quor::installVideoWindow(*app_, &toolOwners_);
        app_->pageServices.fontFamilies = [] { return cq::text::fontFamilies(); };
        app_->pageServices.displayName = [](const std::string& path) {
            gchar* shown = g_filename_display_basename(path.c_str());
            std::string name = shown ? shown : "";
            g_free(shown);
            return name;
        };
        if (quor::SnapshotRun* run = quor::snapshotRunOf(*app_)) {
            // A snapshot run lays the window out at the snapshot's own size,
            // the palettes beside the viewer, and draws them into its pictures.
            const int scale = quor::snapshotScale(options.snapshot);
            toolOwners_.snapshotScale = [scale] { return float(scale); };
            toolOwners_.snapshotLayout = [this] {
                const quor::SnapshotSize size = quor::snapshotSize(*app_);
                quor::SnapshotLayout layout;
                layout.pixelWidth = size.pixelWidth;
                layout.pixelHeight = size.pixelHeight;
                layout.pointWidth = float(size.pointWidth);
                layout.pointHeight = float(size.pointHeight);
                if (!quor::viewerArea(*app_, layout.areaX, layout.areaY, layout.areaWidth, layout.areaHeight))
                    layout.areaX = layout.areaY = layout.areaWidth = layout.areaHeight = 0;
                return layout;
            };
            run->toolWindows = &toolOwners_;
            run->hostParts = [this](std::vector<std::uint8_t>& rgba, int width, int height, std::string& account) {
                if (toolOwners_.drawIntoSnapshot) return toolOwners_.drawIntoSnapshot(rgba, width, height, account);
                account = "the window's pixels as drawn (no palette nor Motion Editor open)";
                return true;
            };
        }
        app_->docServices.alert = [](const std::string& title, const std::string& message,
                                     const std::vector<std::string>& buttons, int defaultButton, int warningButton) {
            cq::platform::AlertRequest request;
            request.title = title;
            request.message = message;
            request.buttons = buttons;
            request.defaultButton = defaultButton;
            request.destructiveButton = warningButton;
            return cq::platform::alert(request);
        };
    }
    ~QuorHost() override {
        viewerWorker_.reset();
        toolOwners_.scopes = {};  // the scopes go with the app, while the context they draw with lives
        toolOwners_.videoWindow = {};
        app_.reset();  // the app draws into the context until it goes
        cq::gpu::deleteVgContext(vg_);
    }

    quor::QuorApp* quorApp() override { return app_.get(); }
    quor::ToolWindowOwners* toolWindowOwners() override { return &toolOwners_; }

    void firstFrame() override {
        quor::QuorApp& a = *app_;
        if (!a.options.file.empty()) a.openSequence(a.options.file);
        a.docServices.readWindow = [this](int width, int height, std::vector<std::uint8_t>& rgba,
                                          std::string& source, std::string& detail) {
            rgba.resize(std::size_t(width) * std::size_t(height) * 4);
            const bool read = cq::gpu::readWindowPixels(width, height, rgba.data());
            source = cq::gpu::pixelsLabel();
            detail = cq::gpu::pixelsError();
            if (!read && detail.empty()) detail = "no frame drawn of that size";
            return read;
        };
    }

    void frame(const FrameSizes& sizes, bool update, const std::function<void()>& present) override {
        quor::QuorApp& a = *app_;
        if (update) {
            a.update();
            a.applyPendingZoom(a.timeline.lanesWidth);
        }
        if (sizes.pointWidth >= 1 && sizes.pointHeight >= 1 && sizes.pixelWidth >= 1 && sizes.pixelHeight >= 1) {
            const float ratio = float(sizes.pixelWidth) / float(sizes.pointWidth);
            const NVGcolor& bg = dravkit::ui::theme()[0];
            cq::gpu::beginFrame(sizes.pixelWidth, sizes.pixelHeight, bg.r, bg.g, bg.b);
            input_.modifiers = modifiers_;
            nvgBeginFrame(vg_, float(sizes.pointWidth), float(sizes.pointHeight), ratio);
            // The panels take the frame's input through the window's toolkit context.
            ui_.beginPanel(vg_, &input_, sizes.now);
            a.ui = &ui_;
            a.drawWindow(float(sizes.pointWidth), float(sizes.pointHeight), ratio, sizes.now);
            ui_.endPanel();
            nvgEndFrame(vg_);
            cq::gpu::endFrame();
            if (a.sequenceViewer && a.sequenceViewer->scopes) a.sequenceViewer->scopes->drawPalettes();
            a.drawVideoWindowSubtitles();
            cq::gpu::bindTarget(0);
            a.automationChecks(sizes.pixelWidth, sizes.pixelHeight);
            input_.beginFrame();
        }
        if (present) present();
        a.runAfterFrame();
    }

    bool wantsClose() override {
        if (!app_->scriptedRunFinished()) return false;
        if (!endLogged_) {
            endLogged_ = true;
            app_->logEndOfRun();
        }
        return true;
    }
    bool wantsFrames() const override { return app_->wantsFrames(); }
    double frameInterval() const override { return app_->frameInterval(); }
    bool scriptedRunFinished() const override { return app_->scriptedRunFinished(); }
    bool stoppedAfterError() const override { return app_->progress.errorFlag; }
    bool askToSave() override { return app_->askToSave(); }

    void pointerMoved(float x, float y) override {
        input_.pointerX = x;
        input_.pointerY = y;
    }
    void mouseButton(int button, bool down, float x, float y, int clickCount, unsigned modifiers) override {
        pointerMoved(x, y);
        modifiers_ = modifiers;
        bool* held[] = {&input_.leftDown, &input_.rightDown, &input_.middleDown};
        bool* pressed[] = {&input_.leftPressed, &input_.rightPressed, &input_.middlePressed};
        bool* released[] = {&input_.leftReleased, &input_.rightReleased, &input_.middleReleased};
        if (button < 0 || button > 2) return;
        *held[button] = down;
        *(down ? pressed[button] : released[button]) = true;
        if (button == 0 && down) {
            input_.pressX = x;
            input_.pressY = y;
            input_.clickCount = clickCount;
        }
    }
    void wheel(float dx, float dy, unsigned modifiers) override {
        modifiers_ = modifiers;
        input_.wheelX += dx;
        input_.wheelY += dy;
    }
    void keyDown(const KeyPress& key) override {
        modifiers_ = key.modifiers;
        const dravkit::ui::KeyEvent event = toKeyEvent(key);
        input_.keyEvents.push_back(event);
        // The window's drawing hands the frame's keys to the timeline.
        app_->controls.frameKeys.push_back(event);
    }
    void keyUp(int key) override { app_->keyUp(key); }
    void typed(const std::string& utf8) override { input_.typedText += utf8; }
    void focusChanged(bool) override {}
    void drop(const std::vector<std::string>&, float, float, unsigned) override {}
    void menuItemChosen(int id) override { app_->menuItemChosen(id); }
    std::string command(const std::string& name, const std::string& source) override {
        // A window held by its export runs no menu command: its sheet answers.
        if (app_->exportRunning()) return {};
        return app_->command(name, source);
    }

private:
    NVGcontext* vg_;
    dravkit::ui::InterfaceFonts fonts_;  // the paths the context's text and mono faces came from
    quor::ToolWindowOwners toolOwners_;  // filled by the app's subsystems
    std::unique_ptr<quor::QuorApp> app_;
    std::shared_ptr<void> viewerWorker_;
    dravkit::ui::Input input_;
    dravkit::ui::Ui ui_;
    unsigned modifiers_ = 0;
    bool endLogged_ = false;
};

}  // namespace

quor::FramePalette framePalette() {
    const dravkit::ui::Theme& t = dravkit::ui::theme();
    quor::FramePalette p;
    p.ground = rgbaOf(t[1]);
    p.line = rgbaOf(t[2]);
    p.text = rgbaOf(t[7]);
    p.label = rgbaOf(t[8]);
    p.dragging = rgbaOf(t[9]);
    p.error = rgbaOf(t[24]);
    p.bannerText = rgbaOf(t[6]);
    return p;
}

dravkit::ui::KeyEvent toKeyEvent(const KeyPress& key) {
    dravkit::ui::KeyEvent e;
    e.key = key.key;
    e.scanCode = key.scan;
    e.modifiers = key.modifiers;
    e.repeat = key.repeat;
    e.character = key.character < 0 ? 0u : std::uint32_t(key.character);
    return e;
}

std::unique_ptr<AppHost> makeQuorHost(const quor::QuorOptions& options) {
    NVGcontext* vg = cq::gpu::createVgContext();
    if (!vg) {
        appStartRefusal() = "the interface's nanovg context could not be made: " + cq::gpu::lastError();
        return nullptr;
    }
    static const bool installed = (cq::text::installInterfaceFontFiles(), true);
    (void)installed;
    dravkit::ui::InterfaceFonts fonts;
    if (!dravkit::ui::loadInterfaceFonts(vg, fonts)) {
        cq::gpu::deleteVgContext(vg);
        return nullptr;
    }
    return std::make_unique<QuorHost>(vg, options, fonts);
}

}  // namespace cq::app
