// The Start Timecode panel: the timecode of the open timeline's first frame,
// typed into one field and stored as one undo step.
#include <climits>
#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"
#include "quor/inspector/timeline_settings.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::theme;

namespace {

constexpr int kKeyReturn = 257, kKeyTab = 258, kKeyPadEnter = 335;
// What the window's key handling reads while the panel's field types.
constexpr int kStartFieldFocus = 3;

std::uint32_t fieldId() { return dravkit::ui::widgetId("start.field"); }

bool allDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// A group's number; false when it is past what a frame count holds.
bool groupValue(const std::string& digits, __int128& out) {
    out = 0;
    for (char c : digits) {
        out = out * 10 + (c - '0');
        if (out > INT64_MAX) return false;
    }
    return true;
}

}  // namespace

bool parseStartTimecode(const std::string& typed, const ds::Rate& rate, std::int64_t& frames) {
    std::string text;
    for (char c : typed)
        if (c != ' ') text += c;
    if (text.empty()) return false;
    std::vector<std::string> groups;
    if (text.find_first_of(":;") != std::string::npos) {
        std::size_t from = 0;
        while (true) {
            const std::size_t at = text.find_first_of(":;", from);
            groups.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos) break;
            from = at + 1;
        }
        for (const std::string& g : groups)
            if (!allDigits(g)) return false;
    } else {
        if (!allDigits(text) || text.size() > 8) return false;
        text.insert(0, 8 - text.size(), '0');
        for (int i = 0; i < 4; ++i) groups.push_back(text.substr(std::size_t(i) * 2, 2));
    }
    if (groups.size() > 4) return false;
    groups.insert(groups.begin(), 4 - groups.size(), "0");
    __int128 v[4];
    for (int i = 0; i < 4; ++i)
        if (!groupValue(groups[std::size_t(i)], v[i])) return false;
    const __int128 fps = timecodeTypeBase(rate.num, rate.den);
    if (v[3] >= fps || v[2] >= 60 || v[1] >= 60) return false;
    // Hours are unbounded: a count that a frame number cannot hold is refused.
    const __int128 total = ((v[0] * 60 + v[1]) * 60 + v[2]) * fps + v[3];
    if (total > INT64_MAX) return false;
    frames = std::int64_t(total);
    return true;
}

bool QuorApp::openStartDialog(const std::string& how) {
    startDialog.text = formatTimecode(document.live.startTimecode, document.live.rate);
    startDialog.open = controls.startTimecodeOpen = true;
    if (ui) {
        ui->beginEdit(fieldId(), startDialog.text);
        controls.focusedField = kStartFieldFocus;
    }
    dravkit::logMessage("timeline", "Start Timecode... (%s): the panel, %s now", how.c_str(), startDialog.text.c_str());
    return true;
}

std::string QuorApp::closeStartDialog(bool apply, const std::string& how) {
    startDialog.open = controls.startTimecodeOpen = false;
    if (ui && ui->focusedId == fieldId()) ui->focusedId = 0;
    if (controls.focusedField == kStartFieldFocus) controls.focusedField = 0;
    if (!apply) {
        dravkit::logMessage("timeline", "Start Timecode... (%s): closed, nothing changed", how.c_str());
        return "Start Timecode: closed";
    }
    std::int64_t frames = 0;
    if (!parseStartTimecode(startDialog.text, document.live.rate, frames)) {
        showMessage("Start Timecode: a timecode, HH:MM:SS:FF (or digits: 1000000 is 01:00:00:00)", 1);
        dravkit::logMessage("timeline", "Start Timecode... (%s): \"%s\" is no timecode", how.c_str(),
                            startDialog.text.c_str());
        return "Start Timecode: no timecode";
    }
    const std::string shown = formatTimecode(frames, document.live.rate);
    if (frames == document.live.startTimecode) {
        dravkit::logMessage("timeline", "Start Timecode... (%s): %s, as it was", how.c_str(), shown.c_str());
        return "Start Timecode: as it was";
    }
    document.commitStep("Change Start Timecode", [frames](ds::Sequence& s) { s.startTimecode = frames; });
    dravkit::logMessage("timeline", "the start timecode %s (Start Timecode..., %s: an undo step)", shown.c_str(),
                        how.c_str());
    showMessage("Start Timecode: " + shown, 0);
    return "Start Timecode: " + shown;
}

void QuorApp::drawStartDialog(const Rect& window) {
    if (!startDialog.open || !ui) return;
    const float X = std::round(window.x + window.w / 2 - 160), Y = std::round(window.y + window.h / 2 - 70);
    NVGcontext* const v = ui->vg;
    const int left = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE;
    if (v) {
        nvgBeginPath(v);
        nvgRect(v, window.x, window.y, window.w, window.h);
        nvgFillColor(v, nvgRGBA(0, 0, 0, 110));
        nvgFill(v);
        nvgBeginPath(v);
        nvgRoundedRect(v, X, Y, 320, 140, 8);
        nvgFillColor(v, theme()[1]);
        nvgFill(v);
        nvgStrokeWidth(v, 1);
        nvgStrokeColor(v, theme()[2]);
        nvgStroke(v);
    }
    ui->setFont("sans-bold");
    ui->text(X + 16, Y + 22, "START TIMECODE", theme()[7], 11, left);
    ui->setFont("sans");
    const std::string& name = document.live.name;
    if (name.empty()) ui->text(X + 304, Y + 22, "this timeline", theme()[8], 11, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
    else ui->literalText(X + 304, Y + 22, name, theme()[8], 11, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
    ui->text(X + 16, Y + 54, "Start", theme()[7], 13, left);

    // The keys of a frame in which the field types are the field's.
    const bool editing = ui->focusedId == fieldId();
    bool returned = false;
    if (editing && ui->input)
        for (const dravkit::ui::KeyEvent& k : ui->input->keyEvents)
            returned = returned || k.key == kKeyReturn || k.key == kKeyTab || k.key == kKeyPadEnter;
    if (editing) controls.frameKeys.clear();
    std::string text = startDialog.text;
    const Rect field{X + 100, Y + 44, 120, 20};
    namedRects["start.field"] = {field, 1};
    if (ui->textField(fieldId(), field, text, true, 64, false)) {
        startDialog.text = text;
        if (returned) deferredActions.push_back([this] { closeStartDialog(true, "Return in its field"); });
    }
    if (ui->focusedId == fieldId()) controls.focusedField = kStartFieldFocus;
    else if (controls.focusedField == kStartFieldFocus) controls.focusedField = 0;

    std::int64_t frames = 0;
    if (parseStartTimecode(startDialog.text, document.live.rate, frames))
        ui->text(X + 16, Y + 78, "the timeline's first frame's timecode", theme()[8], 11, left);
    else
        ui->text(X + 16, Y + 78, "a timecode HH:MM:SS:FF, or digits (1000 = 10 s)", nvgRGB(255, 96, 96), 11, left);
    const Rect cancel{X + 124, Y + 104, 84, 24}, change{X + 220, Y + 104, 84, 24};
    namedRects["start.cancel"] = {cancel, 1};
    namedRects["start.done"] = {change, 1};
    if (ui->buttonAt(dravkit::ui::widgetId("start.cancel"), cancel, "Cancel"))
        deferredActions.push_back([this] { closeStartDialog(false, "Cancel"); });
    if (ui->buttonAt(dravkit::ui::widgetId("start.done"), change, "Change"))
        deferredActions.push_back([this] { closeStartDialog(true, "Change"); });
}

}  // namespace quor
