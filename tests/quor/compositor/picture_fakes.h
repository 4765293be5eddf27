#pragma once
// Stand-ins for the frame engine, its segment readers and the picture
// sources, recording what the compositor asks of them.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "dravkit/log.h"
#include "quor/compositor/compositor.h"

namespace quor::test {

struct FakeReader : dravkit::ui::ClipFrames {
    int stateNow = 1;
    int imageNow = 0, w = 0, h = 0;
    double shown = -1;
    int decoded = 0;
    bool ready = false;
    double askedAt = -1;
    std::vector<int>* deleted = nullptr;

    int state() const override { return stateNow; }
    std::string error() const override { return {}; }
    bool available() const override { return ready; }
    bool frameAt(double seconds) override {
        askedAt = seconds;
        return false;
    }
    int image() const override { return imageNow; }
    bool takeImage(int& image, int& flags, int& width, int& height) override {
        if (!imageNow) return false;
        image = imageNow;
        flags = 0;
        width = w;
        height = h;
        imageNow = 0;
        return true;
    }
    int width() const override { return w; }
    int height() const override { return h; }
    double shownTime() const override { return shown; }
    double firstFrameDelay() const override { return -1; }
    int framesDecoded() const override { return decoded; }
};

struct EngineCall {
    std::int32_t id;
    std::string path;
    double mediaIn, seekStart, duration, timelineStart;
    bool ownColour;
    double speed;
    bool proxy;
};

// What the engine was asked, shared by the test and the engine it makes.
struct EngineLog {
    std::vector<EngineSettings> made;
    std::vector<EngineCall> clips;
    std::vector<std::int32_t> sides;
    std::vector<double> playheads;
    // The readers handed out, by source path (the last one of each).
    std::map<std::string, FakeReader*> readers;
    int nextImage = 100;
};

struct FakeEngine : EngineAccess {
    EngineLog* log;
    explicit FakeEngine(EngineLog* l) : log(l) {}
    std::unique_ptr<dravkit::ui::ClipFrames> clip(std::int32_t id, const std::string& path, double mediaIn,
                                                 double seekStart, double duration, double timelineStart,
                                                 bool ownColour, double speed, bool proxy) override {
        log->clips.push_back({id, path, mediaIn, seekStart, duration, timelineStart, ownColour, speed, proxy});
        auto reader = std::make_unique<FakeReader>();
        log->readers[path] = reader.get();
        return reader;
    }
    void setPlayhead(double seconds) override { log->playheads.push_back(seconds); }
    void setMaxSide(std::int32_t pixels) override { log->sides.push_back(pixels); }
    double aheadSeconds() const override { return 1.5; }
};

inline std::function<std::unique_ptr<EngineAccess>(const EngineSettings&)> fakeEngine(EngineLog& log) {
    return [&log](const EngineSettings& s) -> std::unique_ptr<EngineAccess> {
        log.made.push_back(s);
        return std::make_unique<FakeEngine>(&log);
    };
}

// One drawn picture: its image and the layer key it was drawn as.
struct Drawn {
    int image;
    std::string key;
    bool operator==(const Drawn&) const = default;
};

struct DrawLog {
    std::vector<Drawn> drawn;
    std::vector<Layer> layers;
    Compositor::LayerDraw draw() {
        Compositor::LayerDraw d;
        d.picture = [this](int image, std::int32_t, std::int32_t, const FrameRect&, const Layer& layer,
                           std::int32_t) {
            drawn.push_back({image, layer.key});
            layers.push_back(layer);
        };
        d.colour = [this](const FrameRect&, const Layer& layer) { drawn.push_back({-1, layer.key}); };
        return d;
    }
};

// Lines logged after the count `since` holding the text.
inline std::size_t logLinesWith(std::uint64_t since, const std::string& text) {
    const std::uint64_t added = dravkit::logCount() - since;
    if (added == 0) return 0;
    std::size_t n = 0;
    for (const auto& e : dravkit::logLinesSince(std::size_t(added)))
        if (e.text.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace quor::test
