#pragma once
// Snap targets of a timeline and the choice of the nearest: while an edge is
// dragged it is pulled to an item edge, a mark, a cut inside an Auto Cadrell
// item, a beat line or the playhead within 8 points on screen. The targets are
// collected again only when what they come from changed.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace dravkit::sequence {
struct Rate;
struct Sequence;
}  // namespace dravkit::sequence

namespace quor {

class CadrellItems;
struct BeatGrid;

class Snapper {
public:
    // A lower kind wins a tie.
    enum TargetKind : int32_t {
        ItemEdge = 0,
        RegionEdge = 1,
        Cut = 2,
        Mark = 3,
        Playhead = 4,
        Beat = 5,
        Downbeat = 6,
        BeatLine = 7,
    };

    struct Target {
        int64_t frame = 0;
        TargetKind kind = ItemEdge;
        std::string name;     // empty for cuts and grid lines until chosen
        double beatTime = 0;  // grid lines: seconds in the song
        double number = 0;    // grid lines: beat number from 1; cuts: the clip that begins there
        int32_t label = -1;   // grid lines and cuts: index into `labels`
    };

    struct CollectKey {
        int64_t changeCounter = -1;
        const void* sequence = nullptr;
        std::set<std::string> excluded;
        double framesPerPoint = 0;
        int64_t rangeFirst = 0;
        int64_t rangeLast = 0;
        bool dropMode = false;
        uint64_t cadrellHash = 0;
        bool operator==(const CollectKey&) const = default;
    };

    std::vector<Target> targets;  // by frame; equal frames in collection order
    std::vector<std::string> labels;
    int64_t playhead = 0;
    bool includePlayhead = false;
    CollectKey key;
    std::string description;
    std::string lastDescription;
    std::string lastDropDescription;
    bool dropMode = false;

    // A negative change counter collects every time.
    void collect(const dravkit::sequence::Sequence& sequence, const CadrellItems* items, int64_t playheadFrame,
                 double framesPerPoint, const std::set<std::string>& excluded, bool withPlayhead, bool drop,
                 int64_t rangeFirst, int64_t rangeLast, int64_t changeCounter);
    // The nearest target within 8 points of any moving frame; the outs are
    // written only when one was chosen. A target at a moving frame minus
    // `skipDelta` (its place before the drag) does not pull that frame.
    bool snap(const std::vector<int64_t>& moving, double framesPerPoint, Target& chosen, int64_t& offset,
              int* index = nullptr, int64_t skipDelta = 0) const;
    // A new description once per mode; true when it is worth logging.
    bool takeDescription(std::string& out);

private:
    void addGridTargets(const std::string& itemId, const BeatGrid& grid, const std::string& label, double t0,
                        double t1, double fps, double framesPerPoint, int64_t rangeFirst, int64_t rangeLast,
                        std::string& spacing, const std::function<bool(double, int64_t&)>& frameOf);
};

// "%lld:%02lld.%03lld": minutes, seconds and milliseconds of a frame count.
std::string snapTimeText(int64_t frames, const dravkit::sequence::Rate& rate);

// "downbeats 96.0 pt apart and beats 24.0" and the like, after the item's id.
std::string describeGridSpacing(const std::vector<std::pair<std::string, double>>& entries);

}  // namespace quor
