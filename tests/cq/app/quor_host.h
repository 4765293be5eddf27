#pragma once
// A window host around the editor's application object for the shell's
// menu tests: it draws nothing but a cleared frame and runs commands through
// the app's dispatcher.

#include <memory>

#include "cq/app/app_host.h"
#include "tests/cq/app/headless_windows.h"
#include "cq/gpu/gpu.h"
#include "quor/app/quor_app.h"

namespace cq::app::testing {

class QuorHost final : public AppHost {
public:
    explicit QuorHost(const quor::QuorOptions& options) : app_(nullptr, options, false) {}
    void firstFrame() override {}
    void frame(const FrameSizes& s, bool, const std::function<void()>& present) override {
        cq::gpu::beginFrame(s.pixelWidth, s.pixelHeight, 0, 0, 0);
        cq::gpu::endFrame();
        present();
    }
    bool wantsClose() override { return false; }
    bool wantsFrames() const override { return false; }
    double frameInterval() const override { return 0.25; }
    bool scriptedRunFinished() const override { return false; }
    bool stoppedAfterError() const override { return false; }
    bool askToSave() override { return true; }
    void pointerMoved(float, float) override {}
    void mouseButton(int, bool, float, float, int, unsigned) override {}
    void wheel(float, float, unsigned) override {}
    void keyDown(const KeyPress&) override {}
    void keyUp(int) override {}
    void typed(const std::string&) override {}
    void focusChanged(bool) override {}
    void drop(const std::vector<std::string>&, float, float, unsigned) override {}
    void menuItemChosen(int id) override { app_.menuItemChosen(id); }
    std::string command(const std::string& c, const std::string& via) override { return app_.command(c, via); }
    quor::QuorApp* quorApp() override { return &app_; }

private:
    quor::QuorApp app_;
};

inline AppFactory quorHostFactory() {
    return [](const quor::QuorOptions& options) -> std::unique_ptr<AppHost> {
        return std::make_unique<QuorHost>(options);
    };
}

// Headless windows whose apps are the editor's.
class QuorWindows : public HeadlessWindows {
protected:
    void SetUp() override {
        HeadlessWindows::SetUp();
        setAppFactory(quorHostFactory());
    }
};

}  // namespace cq::app::testing
