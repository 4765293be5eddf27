#include "quor/beats/grid_settings.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/app/app_commands.h"
#include "quor/app/quor_app.h"
#include "quor/beats/beat_grid.h"

namespace quor {

namespace ds = dravkit::sequence;
using ds::Item;
using ds::ItemKind;
using ds::Sequence;

namespace {

constexpr const char* kDivisionCommand = "beatgrid.division=";
constexpr const char* kNoGridSound = "Grid Division: no sound with beats selected nor in the grid (Analyse Beats first)";

const Item* clipItem(const Sequence& s, const std::string& id) {
    const Item* item = s.findItem(id);
    return item && item->kind == ItemKind::clip ? item : nullptr;
}

std::vector<const Item*> clipsOf(const Sequence& s, const std::vector<std::string>& ids) {
    std::vector<const Item*> clips;
    for (const std::string& id : ids)
        if (const Item* item = clipItem(s, id)) clips.push_back(item);
    return clips;
}

std::string idsOf(const std::vector<const Item*>& clips) {
    std::vector<std::string> ids;
    for (const Item* clip : clips) ids.push_back(clip->id);
    return joinedIds(ids);
}

void addOnce(std::vector<std::string>& list, const std::string& id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

// The label, "(N clips)" added for two clips or more.
std::string countedLabel(const char* label, std::size_t clips) {
    return clips < 2 ? std::string(label) : dravkit::formatString("%s (%zu clips)", label, clips);
}

void removeAutoGridMark(ds::Json& settings) {
    while (settings.erase("beatGridAuto")) {
    }
}

bool divisionCommand(const std::string& command, std::string& text) {
    if (!startsWith(command, kDivisionCommand)) return false;
    text = command.substr(std::string(kDivisionCommand).size());
    return true;
}

}  // namespace

std::vector<std::string> QuorApp::beatSoundsAmong(const std::vector<std::string>& ids) const {
    const Sequence& s = document.live;
    std::vector<std::string> kept;
    for (const std::string& id : ids)
        if (const Item* item = s.findItem(id); item && BeatGrid::gridOf(s, *item, &cadrellItems).hasBeats())
            addOnce(kept, id);
    return kept;
}

std::vector<std::string> QuorApp::gridSounds(std::string* description) const {
    const Sequence& s = document.live;
    std::vector<std::string> sounds;
    std::set<std::string> pictures;
    for (const std::string& id : timeline.selection) {
        const Item* item = clipItem(s, id);
        if (!item || !s.trackOfItem(id)) continue;
        if (item->clip.sound)
            sounds.push_back(id);
        else
            pictures.insert(id);
    }
    std::vector<std::string> found = beatSoundsAmong(sounds);
    const char* what = "the selected sounds";
    if (found.empty()) {
        found = beatSoundsAmong(soundsOfClips(pictures));
        what = "the selected pictures' sounds";
    }
    if (found.empty()) {
        std::vector<std::string> spanned;
        for (const BeatSpan& span : BeatGrid::beatSpansOf(s, &cadrellItems, nullptr, true))
            spanned.push_back(span.item->id);
        found = beatSoundsAmong(spanned);
        what = "the grids' sounds";
    }
    if (description) *description = what;
    return found;
}

std::string QuorApp::setBeatDivision(const std::vector<std::string>& ids, double division,
                                     const std::string& origin) {
    const std::string wanted = dravkit::formatString("%g", division);
    double checked = 0;
    if (!parseBeatDivision(wanted, checked) || checked != division) return "no grid division " + wanted;
    const std::vector<const Item*> clips = clipsOf(document.live, ids);
    if (clips.empty()) return "no sound";
    const std::string names = idsOf(clips);
    std::vector<std::pair<std::string, double>> changed;
    for (const Item* clip : clips)
        if (clip->clip.beatDivision != division) changed.emplace_back(clip->id, clip->clip.beatDivision);
    if (changed.empty()) {
        const std::string text = "the grid of " + names + ": " + beatDivisionText(division) + " already";
        dravkit::logMessage("beats", "%s (%s): no step", text.c_str(), origin.c_str());
        return text;
    }
    std::string was;
    for (const auto& [id, old] : changed)
        was += (was.empty() ? "" : ", ") + (changed.size() > 1 ? id + " " : std::string()) + beatDivisionText(old);
    editClips(ids, "Change Grid Division", [division](Item& item) {
        if (item.kind != ItemKind::clip || item.clip.beatDivision == division) return false;
        item.clip.beatDivision = division;
        return true;
    }, false);
    const std::string text = "the grid of " + names + ": " + beatDivisionText(division) + " (was " + was + ")";
    dravkit::logMessage("beats", "%s (%s)", text.c_str(), origin.c_str());
    return text;
}

std::string QuorApp::setUseAsGrid(const std::vector<std::string>& ids, bool on, const std::string& origin) {
    const Sequence& live = document.live;
    const std::vector<const Item*> clips = clipsOf(live, ids);
    if (clips.empty()) return "no sound";
    const bool differ = std::any_of(clips.begin(), clips.end(),
                                    [on](const Item* clip) { return clip->clip.beatSource != on; });
    const bool marked = live.state.kind == ds::Json::Object && live.state.find("beatGridAuto");
    std::vector<std::string> clipIds;
    for (const Item* clip : clips) clipIds.push_back(clip->id);
    std::string text = joinedIds(clipIds) + ": Use as Grid " + (on ? "on" : "off");
    const std::string label = countedLabel(on ? "Use as Grid" : "Stop Using as Grid", clips.size());
    const auto setAll = [clipIds, on](Sequence& s) {
        for (const std::string& id : clipIds)
            if (Item* item = s.findItem(id)) item->clip.beatSource = on;
    };
    // Turning off the last clip chosen leaves the automatic grid off too, so
    // that the grid does not jump to the first music clip.
    const bool allowed = !on && autoGridOn(live);
    if (!(differ || (on ? marked : allowed))) {
        dravkit::logMessage("beats", "%s (%s): as it was, no step", text.c_str(), origin.c_str());
        return text + ", as it was";
    }
    bool autoOff = false;
    const CadrellItems* items = &cadrellItems;
    document.commitStep(label, [&](Sequence& s) {
        setAll(s);
        if (on) {
            if (s.state.kind == ds::Json::Object) removeAutoGridMark(s.state);
        } else if (allowed && !hasUsedGrid(s, items)) {
            s.state.set("beatGridAuto", ds::Json::makeBool(false));
            autoOff = true;
        }
    });
    if (on && marked) text += "; this timeline's automatic grid on again";
    if (autoOff) text += "; none left chosen: the automatic grid off for this timeline";
    dravkit::logMessage("beats", "%s (%s)", text.c_str(), origin.c_str());
    return text;
}

bool QuorApp::applyBeatGridOption(const std::string& argument) {
    static constexpr const char* kOrigin = "--beat-grid";
    const std::size_t colon = argument.rfind(':');
    const std::string targets = colon == std::string::npos ? std::string() : argument.substr(0, colon);
    const std::string divisionText = colon == std::string::npos ? argument : argument.substr(colon + 1);
    const char* arg = argument.c_str();
    double division = 0;
    if (!parseBeatDivision(divisionText, division))
        return failStep(dravkit::formatString("--beat-grid %s: %s is not a division (1/4, 1/2, 1, 2, 4, 8, 16, 32, 48)",
                                              arg, divisionText.c_str()));
    if (colon == std::string::npos) {
        const std::string answer = command(kDivisionCommand + divisionText, kOrigin);
        if (answer.rfind("the grid of ", 0) != 0)
            return failStep(dravkit::formatString("--beat-grid %s: %s", arg, answer.c_str()));
        return true;
    }
    const Sequence& s = document.live;
    std::vector<std::string> sounds;
    std::size_t from = 0;
    while (from <= targets.size()) {
        std::size_t comma = targets.find(',', from);
        if (comma == std::string::npos) comma = targets.size();
        const std::string token = targets.substr(from, comma - from);
        from = comma + 1;
        if (token.empty()) continue;
        std::set<std::string> clips;
        if (s.findItem(token)) {
            clips.insert(token);
        } else {
            const ds::Track* found = nullptr;
            for (const ds::Track& track : s.tracks)
                if (track.id == token || s.trackLabel(track) == token) found = &track;
            if (!found)
                return failStep(dravkit::formatString("--beat-grid %s: no item nor track %s", arg, token.c_str()));
            for (const Item& item : found->items) clips.insert(item.id);
        }
        for (const std::string& id : soundsOfClips(clips)) addOnce(sounds, id);
    }
    const std::vector<std::string> withBeats = beatSoundsAmong(sounds);
    std::vector<std::string> others;
    for (const std::string& id : sounds)
        if (std::find(withBeats.begin(), withBeats.end(), id) == withBeats.end()) others.push_back(id);
    const std::string otherIds = joinedIds(others);
    if (withBeats.empty())
        return failStep(dravkit::formatString("--beat-grid %s: no sound with beats in %s%s (Analyse Beats first)", arg,
                                              targets.c_str(), others.empty() ? "" : (": " + otherIds).c_str()));
    if (!others.empty())
        dravkit::logMessage("beats", "--beat-grid %s: %s without beats: left as they are", arg, otherIds.c_str());
    setBeatDivision(withBeats, division, kOrigin);
    return true;
}

std::optional<std::string> beatDivisionCommand(QuorApp& app, const CommandCall& call) {
    std::string value;
    if (!divisionCommand(call.name, value)) return std::nullopt;
    double division = 0;
    if (!parseBeatDivision(value, division)) return "no grid division " + value;
    std::string description;
    const std::vector<std::string> ids = app.gridSounds(&description);
    if (ids.empty()) return std::string(kNoGridSound);
    dravkit::logMessage("beats", "Grid Division %s: %s (%s)", beatDivisionText(division).c_str(),
                        description.c_str(), call.via.c_str());
    return app.setBeatDivision(ids, division, call.via);
}

std::optional<bool> beatDivisionEnabled(const QuorApp& app, const std::string& command) {
    std::string value;
    if (!divisionCommand(command, value)) return std::nullopt;
    return !app.gridSounds(nullptr).empty();
}

std::optional<bool> beatDivisionChecked(const QuorApp& app, const std::string& command) {
    std::string value;
    if (!divisionCommand(command, value)) return std::nullopt;
    double division = 0;
    if (!parseBeatDivision(value, division)) return false;
    const std::vector<std::string> ids = app.gridSounds(nullptr);
    return !ids.empty() && std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
        const Item* item = app.document.live.findItem(id);
        return item && item->clip.beatDivision == division;
    });
}

}  // namespace quor
