#pragma once
// The runtime of a window's Auto Cadrell items as the timeline and the beat
// grid read it: each item's cut result, by item id. The items' runtime fills
// the results as it decodes, tracks and cuts; readers never change them.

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
