#pragma once
// A document of many clips over 20 tracks, as the benchmarks on large
// projects use it.

#include <cstdint>
#include <string>

#include "dravkit/sequence/records.h"
#include "quor/document/document.h"

namespace benchdoc {

namespace ds = dravkit::sequence;

constexpr int kTracks = 20;

inline quor::Document documentWithItems(int items) {
    quor::Document doc;
    doc.live.tracks.clear();
    for (int t = 0; t < kTracks; ++t) {
        ds::Track track;
        track.id = "t" + std::to_string(t + 1);
        doc.live.tracks.push_back(std::move(track));
    }
    for (int i = 0; i < items; ++i) {
        ds::Item item;
        item.id = "i" + std::to_string(i + 1);
        item.start = static_cast<int64_t>(i / kTracks) * 50;
        item.duration = 50;
        item.name = "Shot " + std::to_string(i + 1);
        item.clip.source.path = "/media/shots/shot" + std::to_string(i % 300) + ".mov";
        item.clip.in = i % 97;
        item.clip.keyframes[static_cast<int>(ds::AnimParam::opacity)] = {{0, 1.0}, {25, 0.5}};
        doc.live.tracks[static_cast<std::size_t>(i % kTracks)].items.push_back(std::move(item));
    }
    return doc;
}

}  // namespace benchdoc
