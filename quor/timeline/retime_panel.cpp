// The Custom Speed panel's state and keys, the "retime." commands and the
// scripted "--retime" option.
#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "quor/document/document.h"
#include "quor/document/timecode.h"
#include "quor/music/music_tags.h"
#include "quor/timeline/retime.h"

namespace quor {

// The leading decimal number of a command's value, 0 when none (the window's commands).
double leadingReal(const std::string& value);

namespace ds = dravkit::sequence;

namespace {

constexpr int kEsc = 256, kReturn = 257, kKeypadEnter = 335;

const char* onOff(bool on) { return on ? "on" : "off"; }

}  // namespace

bool ClipRetime::openRetimeDialog(const std::string& why) {
    const std::vector<std::string> targets = retimeTargets();
    if (targets.empty()) {
        if (showMessage) showMessage("Custom Speed: no clip selected nor under the playhead", 1);
        return false;
    }
    const ds::Item& first = *live().findItem(targets.front());
    const double speed = first.clip.speed > 0 ? first.clip.speed : 1.0;
    RetimeDialog fresh;
    fresh.clips = targets;
    fresh.percent = speed * 100;
    fresh.reverse = first.clip.reverse;
    fresh.keepPitch = first.clip.keepPitch;
    fresh.sourceFrames = double(first.duration) * speed;
    fresh.durationText = formatTimecode(first.duration, live().rate);
    dialog = fresh;
    setOpen(true);
    std::string ids;
    for (const std::string& id : targets) ids += (ids.empty() ? "" : ", ") + id;
    dravkit::logMessage("retime", "Custom Speed (%s): the panel for %s: %s, duration %s, reverse %s, keep pitch %s",
                        why.c_str(), ids.c_str(), speedPercentText(dialog.percent / 100).c_str(),
                        dialog.durationText.c_str(), onOff(dialog.reverse), onOff(dialog.keepPitch));
    return true;
}

void ClipRetime::setDialogPercent(double percent) {
    dialog.percent = std::clamp(percent, 5.0, 2000.0);
    dialog.byDuration = false;
    const std::int64_t frames = std::max<std::int64_t>(1, std::llrint(dialog.sourceFrames / (dialog.percent / 100)));
    dialog.durationText = formatTimecode(frames, live().rate);
}

bool ClipRetime::setDialogDuration(const std::string& text) {
    std::int64_t frames = 0;
    if (!parseTimecodeText(trimSpaces(text), live().rate, 0, frames) || frames <= 0) return false;
    dialog.durationText = formatTimecode(frames, live().rate);
    dialog.byDuration = true;
    dialog.percent = std::clamp(dialog.sourceFrames / double(frames) * 100, 5.0, 2000.0);
    return true;
}

std::string ClipRetime::closeRetimeDialog(bool apply, const std::string& why) {
    const RetimeDialog state = dialog;
    setOpen(false);
    if (!apply) {
        dravkit::logMessage("retime", "Custom Speed (%s): closed, nothing changed", why.c_str());
        return "Custom Speed: closed";
    }
    double factor = std::clamp(state.percent, 5.0, 2000.0) / 100;
    if (state.byDuration) {
        std::int64_t frames = 0;
        if (!parseTimecodeText(state.durationText, live().rate, 0, frames) || frames < 1) {
            if (showMessage) showMessage("Custom Speed: a duration as a timecode (HH:MM:SS:FF)", 1);
            return "Custom Speed: no duration";
        }
        factor = std::clamp(state.sourceFrames / double(frames), 0.05, 20.0);
    }
    dravkit::logMessage("retime", "Custom Speed (%s): %s%s, reverse %s, keep pitch %s", why.c_str(),
                        speedPercentText(factor).c_str(),
                        state.byDuration ? (" (for a duration of " + state.durationText + ")").c_str() : "",
                        onOff(state.reverse), onOff(state.keepPitch));
    return retimeSpeed(factor, state.reverse, state.keepPitch, why, &state.clips);
}

std::string ClipRetime::retimeDialogKey(const dravkit::ui::KeyEvent& key) {
    if (!dialog.open || (fieldEditing && fieldEditing())) return "";
    if (key.key == kEsc) return closeRetimeDialog(false, "Esc");
    if (key.key == kReturn || key.key == kKeypadEnter) return closeRetimeDialog(true, "Return");
    return "";
}

std::string ClipRetime::retimeCommand(const std::string& name, const std::string& why) {
    static const std::string speedPrefix = "retime.speed=";
    if (name.rfind(speedPrefix, 0) == 0)
        return retimeSpeed(leadingReal(name.substr(speedPrefix.size())) / 100, std::nullopt, std::nullopt, why,
                           nullptr);
    if (name == "retime.normal") return retimeNormal(why);
    if (name == "retime.hold") return retimeHold(why);
    if (name == "retime.blade") return retimeBlade(why);
    if (name == "retime.custom")
        return openRetimeDialog(why) ? "the Custom Speed panel" : "Custom Speed: no clip selected nor under the playhead";
    return "no command " + name;
}

bool ClipRetime::applyRetimeOption(const std::string& option) {
    if (!openRetimeDialog("--retime")) {
        dravkit::logError("--retime %s: no clip selected nor under the playhead", option.c_str());
        return false;
    }
    std::vector<std::string> pieces;
    for (std::size_t from = 0;;) {
        const std::size_t comma = option.find(',', from);
        pieces.push_back(option.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    // A trailing comma leaves nothing after it: that is no piece.
    if (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
    for (const std::string& piece : pieces) {
        const std::size_t eq = piece.find('=');
        const std::string key = piece.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : piece.substr(eq + 1);
        const bool onOrOff = value == "on" || value == "off";
        if (key == "speed") {
            dialog.percent = leadingReal(value);
            dialog.byDuration = false;
        } else if (key == "duration") {
            dialog.durationText = value;
            dialog.byDuration = true;
        } else if (key == "reverse" && onOrOff) {
            dialog.reverse = value == "on";
        } else if (key == "pitch" && onOrOff) {
            dialog.keepPitch = value == "on";
        } else {
            dravkit::logError("--retime %s: %s is not speed=P, duration=TC, reverse=on|off or pitch=on|off",
                              option.c_str(), piece.c_str());
            setOpen(false);
            return false;
        }
    }
    const std::string text = closeRetimeDialog(true, "--retime");
    dravkit::logMessage("menu", "Clip > Retime > Custom Speed... (--retime %s): %s", option.c_str(), text.c_str());
    return text.rfind("Retime ", 0) == 0;
}

}  // namespace quor
