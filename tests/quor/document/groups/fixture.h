#pragma once
// A window's app on a small timeline, and the lines logged under one tag.

#include <memory>
#include <string>
#include <vector>

#include "../../app/app_test_support.h"
#include "quor/app/quor_app.h"

namespace groupstest {

namespace ds = dravkit::sequence;

inline ds::Item clip(const std::string& id, std::int64_t start, std::int64_t duration, const std::string& file = "a.mov") {
    ds::Item item;
    item.id = id;
    item.start = start;
    item.duration = duration;
    item.clip.source.path = "/media/" + file;
    item.name = file;
    return item;
}

inline ds::Item ofKind(const std::string& id, ds::ItemKind kind, std::int64_t start, std::int64_t duration) {
    ds::Item item = clip(id, start, duration);
    item.kind = kind;
    return item;
}

// Tracks top first, "t1" … "tN" in that order.
inline void setTracks(ds::Sequence& s, std::vector<std::vector<ds::Item>> tracks) {
    s.tracks.clear();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        ds::Track t;
        t.id = "t" + std::to_string(i + 1);
        t.items = std::move(tracks[i]);
        s.tracks.push_back(std::move(t));
    }
}

struct App {
    double now = 100;
    std::unique_ptr<quor::QuorApp> app;
    explicit App(quor::QuorOptions options = {}) {
        app = std::make_unique<quor::QuorApp>(nullptr, std::move(options), false);
        app->clock = [this] { return now; };
    }
    quor::QuorApp* operator->() { return app.get(); }
    ds::Sequence& live() { return app->document.live; }
    void select(std::set<std::string> ids) { app->timeline.setSelection(ids, ids.empty() ? "" : *ids.begin()); }
    std::size_t steps() const { return app->document.undoSteps.size(); }
};

using apptest::LogTap;

}  // namespace groupstest
