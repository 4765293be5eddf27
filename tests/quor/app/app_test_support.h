#pragma once
// Shared pieces of the app tests: an app on a clock the test moves, and the
// log lines of chosen tags.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"

namespace apptest {

struct FakeClock {
    double t = 1000.0;
};

inline std::unique_ptr<quor::QuorApp> makeApp(FakeClock& clock, quor::QuorOptions options = {}) {
    auto app = std::make_unique<quor::QuorApp>(nullptr, std::move(options), false);
    app->clock = [&clock] { return clock.t; };
    return app;
}

// Collects the lines logged under one tag while it lives.
class LogTap {
public:
    explicit LogTap(std::string tag) : tag_(std::move(tag)) {
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool) {
            if (tag_ != tag) return;
            // The decoding device is chosen once per process on a detached
            // thread; its line may land inside any test's tap.
            if (tag_ == "app" && text.rfind("video decoding: ", 0) == 0) return;
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(text);
        });
    }
    ~LogTap() { dravkit::setLogListener(nullptr); }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    std::string tag_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace apptest
