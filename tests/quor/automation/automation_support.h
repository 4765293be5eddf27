#pragma once
// An app on a test clock over a document of three tracks (T3 first in the
// list, T1 last), and the error lines logged while a tap lives.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../app/docwin/docwin_support.h"

namespace automationtest {

namespace ds = dravkit::sequence;

// Tracks "a", "b", "c" (labels T3, T2, T1); items i1 on "a", i2 on "c", a
// title i3 on "b", an effects region i4 that is a transition on "b".
inline void loadThreeTracks(quor::QuorApp& app, ds::Rate rate = {25, 1}) {
    quor::Sequence s = docwin::sequenceOf("Main", {docwin::clip("i1", 0, 50)}, rate);
    s.tracks.front().id = "a";
    ds::Track b, c;
    b.id = "b";
    c.id = "c";
    ds::Item title;
    title.id = "i3";
    title.kind = ds::ItemKind::title;
    title.duration = 25;
    ds::Item region;
    region.id = "i4";
    region.kind = ds::ItemKind::fxregion;
    region.start = 30;
    region.duration = 10;
    region.fx.transition = "cross";
    b.items = {title, region};
    c.items = {docwin::clip("i2", 0, 100)};
    s.tracks.push_back(b);
    s.tracks.push_back(c);
    docwin::loadTimelines(app, {{"tl1", s}});
}

// Every line, errors included (tag "error" for those), while it lives.
class LineTap {
public:
    LineTap() {
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool error) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back((error ? std::string("error") : std::string(tag)) + ": " + text);
        });
    }
    ~LineTap() { dravkit::setLogListener(nullptr); }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    bool has(const std::string& line) {
        for (const std::string& l : lines())
            if (l == line) return true;
        return false;
    }
    bool holds(const std::string& part) {
        for (const std::string& l : lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace automationtest
