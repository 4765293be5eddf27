#include "quor/automation/snapshot_options.h"

#include <array>
#include <cmath>

#include "quor/app/args.h"
#include "quor/app/typed_text.h"

namespace quor {
namespace {

constexpr std::array<std::string_view, 6> kStateNames = {"timeline", "effects", "titles",
                                                         "beat",     "motion",  "colour"};

constexpr std::string_view kStatesForm =
    "--snapshot-states expects NAME[@SEC][:SPEC] (timeline, effects, titles, beat, motion, colour), "
    "comma-separated";

}  // namespace

std::string SnapshotState::label() const {
    std::string text = name;
    if (seconds) text.append("@").append(formatG(*seconds));
    if (!target.empty()) text.append(":").append(target);
    return text;
}

bool startsSnapshotState(std::string_view text, std::size_t pos) {
    const std::string_view rest = text.substr(std::min(pos, text.size()));
    for (const std::string_view name : kStateNames) {
        if (!rest.starts_with(name)) continue;
        if (rest.size() == name.size()) return true;
        const char after = rest[name.size()];
        if (after == '@' || after == ':' || after == ',') return true;
    }
    return false;
}

SnapshotState parseSnapshotState(std::string_view piece) {
    const std::string start = "--snapshot-states: " + std::string(piece);
    SnapshotState state;
    std::string_view head = piece;
    if (const auto colon = piece.find(':'); colon != std::string_view::npos) {
        head = piece.substr(0, colon);
        state.target = std::string(piece.substr(colon + 1));
        if (state.target.empty()) throw UsageError(start + ": nothing after ':'");
    }
    if (const auto at = head.find('@'); at != std::string_view::npos) {
        const auto seconds = readWholeDouble(head.substr(at + 1));
        if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
            throw UsageError(start + ": @SEC expects seconds (@41.5)");
        state.seconds = *seconds;
        head = head.substr(0, at);
    }
    bool known = false;
    for (const std::string_view name : kStateNames) known = known || head == name;
    if (!known)
        throw UsageError(start + ": a state is timeline, effects, titles, beat, motion or colour");
    state.name = std::string(head);
    return state;
}

std::vector<SnapshotState> parseSnapshotStates(std::string_view text) {
    if (text.empty()) throw UsageError(std::string(kStatesForm));
    std::vector<SnapshotState> states;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // A comma splits only where a state begins: effect parameters keep theirs.
        if (i < text.size() && !(text[i] == ',' && startsSnapshotState(text, i + 1))) continue;
        states.push_back(parseSnapshotState(text.substr(begin, i - begin)));
        begin = i + 1;
    }
    for (std::size_t i = 0; i < states.size(); ++i)
        for (std::size_t j = i + 1; j < states.size(); ++j)
            if (states[i].name == states[j].name)
                throw UsageError("--snapshot-states: " + states[i].name +
                                 " twice (one picture each: NAME.png)");
    return states;
}

bool readSnapshotOption(std::string_view arg, const std::function<std::string()>& nextValue,
                        SnapshotOptions& snapshot) {
    if (arg == "--snapshot") {
        const std::string dir = nextValue();
        if (dir.empty()) throw UsageError("--snapshot expects a folder");
        snapshot.dir = absoluteNormalPath(dir);
        return true;
    }
    if (arg == "--snapshot-size") {
        const std::string value = nextValue();
        const auto x = value.find('x');
        std::optional<int> w, h;
        if (x != std::string::npos) {
            w = readWholeInt(std::string_view(value).substr(0, x));
            h = readWholeInt(std::string_view(value).substr(x + 1));
        }
        if (!w || !h || *w < 1100 || *w > 8192 || *h < 800 || *h > 8192)
            throw UsageError("--snapshot-size expects WxH pixels (2880x1800), 1100x800 at least");
        snapshot.width = *w;
        snapshot.height = *h;
        snapshot.sizeGiven = true;
        return true;
    }
    if (arg == "--snapshot-states") {
        snapshot.states = parseSnapshotStates(nextValue());
        snapshot.statesGiven = true;
        return true;
    }
    return false;
}

void finishSnapshotOptions(SnapshotOptions& snapshot) {
    if (!snapshot.dir.empty() && snapshot.states.empty())
        snapshot.states = parseSnapshotStates("timeline,effects,titles");
    if (snapshot.dir.empty() && (snapshot.sizeGiven || snapshot.statesGiven))
        throw UsageError("--snapshot-size and --snapshot-states need --snapshot DIR");
}

int snapshotScale(const SnapshotOptions& snapshot) {
    const bool even = snapshot.width % 2 == 0 && snapshot.height % 2 == 0;
    return even && snapshot.width >= 2200 && snapshot.height >= 1600 ? 2 : 1;
}

}  // namespace quor
