#include "cq/app/blank_app.h"

#include "cq/gpu/gpu.h"
#include "dravkit/log.h"
#include "quor/args.h"

namespace cq::app {
namespace {

class BlankApp final : public AppHost {
public:
    explicit BlankApp(bool scripted) : scripted_(scripted) {}

    void firstFrame() override {
        // Scripted work needs the editor's application: end the run as failed
        // rather than wait for work that never comes.
        if (scripted_) dravkit::logMessage("app", "%s", "this build cannot run scripted work yet");
    }
    void frame(const FrameSizes& sizes, bool, const std::function<void()>& present) override {
        cq::gpu::beginFrame(sizes.pixelWidth, sizes.pixelHeight, kBlankGrey / 255.0f, kBlankGrey / 255.0f,
                            kBlankGrey / 255.0f);
        cq::gpu::endFrame();
        if (present) present();
    }
    bool wantsClose() override { return scripted_; }
    bool wantsFrames() const override { return false; }
    double frameInterval() const override { return 0.25; }
    bool scriptedRunFinished() const override { return scripted_; }
    bool stoppedAfterError() const override { return scripted_; }
    bool askToSave() override { return true; }
    void pointerMoved(float, float) override {}
    void mouseButton(int, bool, float, float, int, unsigned) override {}
    void wheel(float, float, unsigned) override {}
    void keyDown(const KeyPress&) override {}
    void keyUp(int) override {}
    void typed(const std::string&) override {}
    void focusChanged(bool) override {}
    void drop(const std::vector<std::string>&, float, float, unsigned) override {}
    std::string command(const std::string&, const std::string&) override { return {}; }

private:
    bool scripted_;
};

}  // namespace

std::unique_ptr<AppHost> makeBlankApp(const quor::QuorOptions& options) {
    return std::make_unique<BlankApp>(options.scripted());
}

}  // namespace cq::app
