#pragma once
// The snapshot options of the command line: the folder, the pictures' size in
// pixels and the states, one picture each.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct SnapshotState {
    std::string name;               // timeline, effects, titles, beat, motion or colour
    std::optional<double> seconds;  // "@SEC"
    std::string target;             // after ":": an item, or an item "=" an effect

    // name[@seconds][:target], the seconds written with "%g".
    std::string label() const;

    bool operator==(const SnapshotState&) const = default;
};

struct SnapshotOptions {
    std::string dir;  // absolute; empty: no snapshot run
    int width = 2880;
    int height = 1800;
    std::vector<SnapshotState> states;
    bool sizeGiven = false;
    bool statesGiven = false;

    bool operator==(const SnapshotOptions&) const = default;
};

// Takes "--snapshot", "--snapshot-size" and "--snapshot-states" with the value
// that `nextValue` fetches; false for any other argument. Throws UsageError.
bool readSnapshotOption(std::string_view arg, const std::function<std::string()>& nextValue,
                        SnapshotOptions& snapshot);

std::vector<SnapshotState> parseSnapshotStates(std::string_view text);
SnapshotState parseSnapshotState(std::string_view piece);
// Whether a state's name begins at `pos` (just after a comma) of a states list.
bool startsSnapshotState(std::string_view text, std::size_t pos);

// After all arguments: the default states, and size or states without a folder refused.
void finishSnapshotOptions(SnapshotOptions& snapshot);

// 2 for even sizes of at least 2200x1600 pixels (drawn at twice the density), else 1.
int snapshotScale(const SnapshotOptions& snapshot);

}  // namespace quor
