#pragma once
// A document window's app with a small timeline built item by item, the
// status line and the "edit" log lines the commands leave.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../app/app_test_support.h"
#include "dravkit/sequence/records.h"
#include "quor/app/quor_app.h"

namespace cmdtest {

using dravkit::sequence::Item;
using dravkit::sequence::ItemKind;
using dravkit::sequence::Sequence;
using dravkit::sequence::Track;

struct Window {
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app = apptest::makeApp(clock);

    // Files ending in .mov are movies, .wav sounds, .png stills.
    Window() {
        app->editServices.mediaKind = [](const std::string& path) {
            auto ends = [&](const char* tail) {
                const std::string t = tail;
                return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
            };
            if (ends(".mov")) return quor::MediaKind::video;
            if (ends(".wav")) return quor::MediaKind::audio;
            if (ends(".png")) return quor::MediaKind::image;
            return quor::MediaKind::unknown;
        };
    }

    Sequence& seq() { return app->document.live; }
    // Track t1 is the top one ("T2" of two).
    Track& track(const std::string& id) { return *seq().findTrack(id); }
    Item& add(const std::string& trackId, const std::string& id, std::int64_t start, std::int64_t duration,
              ItemKind kind = ItemKind::clip, const std::string& file = "/m/a.mov") {
        Item item;
        item.id = id;
        item.kind = kind;
        item.start = start;
        item.duration = duration;
        if (kind == ItemKind::clip) item.clip.source.path = file;
        Track& t = track(trackId);
        t.items.push_back(item);
        std::stable_sort(t.items.begin(), t.items.end(), [](const Item& a, const Item& b) { return a.start < b.start; });
        return *seq().findItem(id);
    }
    Item& item(const std::string& id) { return *seq().findItem(id); }
    void select(std::initializer_list<const char*> ids) {
        app->timeline.selection.clear();
        for (const char* id : ids) app->timeline.selection.insert(id);
    }
    std::size_t steps() const { return app->document.undoSteps.size(); }
    std::string status() const { return app->status.text; }
    int statusKind() const { return app->status.kind; }
    std::string lastStep() const { return app->document.lastStepLabel(); }
};

}  // namespace cmdtest
