#pragma once
// A window application for the shell's tests: it clears the window to a
// colour of its own, records what reaches it and can end the run.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cq/app/app_host.h"
#include "cq/gpu/gpu.h"

namespace cq::app::testing {

struct FakeLog {
    std::vector<std::string> events;
    std::vector<KeyPress> keys;
    std::string typed;
    int frames = 0;
    int lastPixelWidth = 0;
    int lastPixelHeight = 0;
};

struct FakeBehaviour {
    std::uint32_t colour = 0x3366CCFFu;
    bool wantsClose = false;
    bool error = false;
    bool mayClose = true;
    std::function<void(int frame)> onFrame;
    quor::ToolWindowOwners* toolOwners = nullptr;  // the test's owners of tool windows
};

class FakeApp final : public AppHost {
public:
    FakeApp(FakeLog& log, FakeBehaviour& b) : log_(log), b_(b) {}
    void firstFrame() override { log_.events.push_back("firstFrame"); }
    void frame(const FrameSizes& s, bool, const std::function<void()>& present) override {
        ++log_.frames;
        log_.lastPixelWidth = s.pixelWidth;
        log_.lastPixelHeight = s.pixelHeight;
        cq::gpu::beginFrame(s.pixelWidth, s.pixelHeight, ((b_.colour >> 24) & 255) / 255.0f,
                            ((b_.colour >> 16) & 255) / 255.0f, ((b_.colour >> 8) & 255) / 255.0f);
        cq::gpu::endFrame();
        present();
        if (b_.onFrame) b_.onFrame(log_.frames);
    }
    quor::ToolWindowOwners* toolWindowOwners() override { return b_.toolOwners; }
    bool wantsClose() override { return b_.wantsClose; }
    bool wantsFrames() const override { return false; }
    double frameInterval() const override { return 0.25; }
    bool scriptedRunFinished() const override { return false; }
    bool stoppedAfterError() const override { return b_.error; }
    bool askToSave() override { return b_.mayClose; }
    void pointerMoved(float x, float y) override { add("move", x, y); }
    void mouseButton(int button, bool down, float x, float y, int clicks, unsigned) override {
        log_.events.push_back("button " + std::to_string(button) + (down ? " down " : " up ") + num(x) + " " + num(y) +
                              " clicks " + std::to_string(clicks));
    }
    void wheel(float dx, float dy, unsigned) override { add("wheel", dx, dy); }
    void keyDown(const KeyPress& k) override { log_.keys.push_back(k); }
    void keyUp(int key) override { log_.events.push_back("keyUp " + std::to_string(key)); }
    void typed(const std::string& utf8) override { log_.typed += utf8; }
    void focusChanged(bool has) override { log_.events.push_back(has ? "focus in" : "focus out"); }
    void drop(const std::vector<std::string>& paths, float x, float y, unsigned) override {
        add("drop " + std::to_string(paths.size()), x, y);
    }
    void dragHover(const std::vector<std::string>& paths, float x, float y, unsigned) override {
        add("hover " + std::to_string(paths.size()), x, y);
    }
    void dragLeft() override { log_.events.push_back("drag left"); }
    void menuItemChosen(int id) override { log_.events.push_back("chosen " + std::to_string(id)); }
    std::string command(const std::string& c, const std::string&) override {
        log_.events.push_back("command " + c);
        return {};
    }

private:
    static std::string num(float v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    }
    void add(const std::string& what, float a, float b) { log_.events.push_back(what + " " + num(a) + " " + num(b)); }
    FakeLog& log_;
    FakeBehaviour& b_;
};

inline AppFactory fakeFactory(FakeLog& log, FakeBehaviour& b) {
    return [&log, &b](const quor::QuorOptions&) -> std::unique_ptr<AppHost> { return std::make_unique<FakeApp>(log, b); };
}

}  // namespace cq::app::testing
