#pragma once
// A window's application object with clips placed straight into its open
// timeline, for the inspector's edits.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/quor/app/app_test_support.h"

namespace inspectortest {

namespace ds = dravkit::sequence;

struct AppTest : ::testing::Test {
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app = apptest::makeApp(clock);

    // At least `count` tracks in the open timeline.
    void ensureTracks(std::size_t count) {
        auto& tracks = app->document.live.tracks;
        while (tracks.size() < count) {
            ds::Track t;
            t.id = app->document.live.newTrackId();
            tracks.push_back(t);
        }
    }
    ds::Item& addClip(const std::string& id, std::int64_t start, std::int64_t duration, const std::string& media = "",
                      std::size_t track = 0) {
        ds::Item item;
        item.id = id;
        item.start = start;
        item.duration = duration;
        item.clip.source.path = media;
        auto& items = app->document.live.tracks.at(track).items;
        items.push_back(item);
        return items.back();
    }
    ds::Item& item(const std::string& id) { return *app->document.live.findItem(id); }
    std::size_t steps() const { return app->document.undoSteps.size(); }
    std::string lastLabel() const { return app->document.lastStepLabel(); }
    // The open timeline as the project written to `path` reads back.
    ds::Sequence savedAt(const std::string& path) {
        std::string why;
        EXPECT_TRUE(app->document.write(path, why)) << why;
        quor::Document reread;
        EXPECT_TRUE(reread.openFile(path, why)) << why;
        return reread.live;
    }
};

}  // namespace inspectortest
