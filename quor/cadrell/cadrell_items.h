#pragma once
// The runtime of a window's Auto Cadrell items as the timeline and the beat
// grid read it: each item's cut result, by item id. The items' runtime fills
// the results as it decodes, tracks and cuts; readers never change them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dravkit {
struct TrackBeatResult;
}

namespace quor {

struct CadrellResult {
    enum State : int { kWaiting = 0, kDecoding = 1, kTracking = 2, kReady = 3, kFailed = 4 };
    int state = kWaiting;
    std::string error;
    std::string songPath;   // resolved, UTF-8
    double songLength = 0;  // seconds
    std::shared_ptr<const dravkit::TrackBeatResult> beatTrack;
    double songStart = 0;   // the song time at the item's start, seconds
    // The cut plan's clips in order: the song time each begins at; every
    // clip after the first begins at a cut.
    std::vector<double> clipSongStarts;

    // What Explode makes clips of, once the item's pool has its sources
    // assigned to the plan's clips.
    enum SourcesState : int { kSourcesNone = 0, kSourcesAssigning = 1, kSourcesAssigned = 2 };
    int sourcesState = kSourcesNone;
    struct Assignment {
        int source = -1;       // an index into `pool`
        std::int64_t in = 0;   // in `unitsPerSecond`
        bool empty = false;    // a blank: the cut stays a gap
    };
    std::vector<Assignment> assignments;  // in plan order
    double unitsPerSecond = 0;
    struct Look {
        int framing = 0;  // 0 follows the item; 1 width, 2 height, 3 none
        double scale = 1, x = 0, y = 0, rotationDeg = 0;
        bool flipH = false, flipV = false;
        double desqueeze = 1;
    };
    std::map<int, Look> looks;  // manual looks by plan index
    bool framingFit = false;    // the item's framing: cover unless set to fit
    struct Source {
        std::string path;
        std::string name;
        bool video = true;  // false for a still
    };
    std::vector<Source> pool;
};

class CadrellItems {
public:
    // Null when the runtime does not know the item.
    const CadrellResult* resultOf(const std::string& itemId) const {
        auto it = results.find(itemId);
        return it == results.end() ? nullptr : it->second.get();
    }

    std::map<std::string, std::shared_ptr<const CadrellResult>> results;
};

}  // namespace quor
