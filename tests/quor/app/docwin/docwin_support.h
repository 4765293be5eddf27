#pragma once
// An app with a document of chosen timelines, a scratch folder, and the
// newest log lines of a tag.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../app_test_support.h"
#include "../../document/clip_fixture.h"
#include "dravkit/log.h"
#include "quor/app/quor_app.h"

namespace docwin {

namespace ds = dravkit::sequence;
namespace fs = std::filesystem;

using quortest::clip;

inline quor::Sequence sequenceOf(const std::string& name, std::vector<ds::Item> items, ds::Rate rate = {25, 1}) {
    quor::Sequence s;
    s.name = name;
    s.rate = rate;
    ds::Track t;
    t.id = "t1";
    t.items = std::move(items);
    s.tracks.push_back(std::move(t));
    return s;
}

// Loads the timelines into the app's document, the first one open.
inline void loadTimelines(quor::QuorApp& app, std::vector<std::pair<std::string, quor::Sequence>> list) {
    ds::Project p;
    for (auto& [id, s] : list) p.timelines.push_back({id, std::move(s)});
    p.open = p.timelines.front().id;
    app.document.load(std::move(p));
}

// A step that adds a clip to the open timeline's first track.
inline void addClip(quor::QuorApp& app, const std::string& label, const std::string& id) {
    app.document.commitStep(label, [&](quor::Sequence& s) { s.tracks.front().items.push_back(clip(id, 0, 10)); });
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        path = fs::temp_directory_path() / ("docwin_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    static int& counter() {
        static int n = 0;
        return n;
    }
};

}  // namespace docwin
