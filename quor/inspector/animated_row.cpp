// The inspector's keyframable rows: a clip parameter's label, slider, number
// field, unit and keyframe diamond, editing every clip the row names.
#include <algorithm>
#include <cmath>

#include "dravkit/folders.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/anim/describe.h"
#include "quor/anim/keys.h"
#include "quor/anim/values.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::theme;

namespace {

constexpr float kRowHeight = 24, kRowGap = 5, kLabelWidth = 76;
constexpr float kDiamondBox = 16, kUnitBox = 18, kFieldBox = 58;

bool playheadOver(const ds::Item& item, std::int64_t playhead) {
    return playhead >= item.start && playhead - item.start < item.duration;
}

}  // namespace

bool QuorApp::inspectorSlider(const std::string& name, const Rect& r, double& value, double min, double max,
                              double step, double defaultValue) {
    namedRects[name] = {r, 1};
    if (!ui) return false;
    return ui->slider(dravkit::ui::widgetId("inspector." + name), r, &value, min, max, step, step / 10, defaultValue,
                      true);
}

void QuorApp::drawAnimatedRow(Rect& area, const std::string& label, const std::string& name, ds::AnimParam asked,
                              const std::string& what, const std::vector<std::string>& ids, double step,
                              double defaultShown) {
    if (ids.empty() || !ui) return;
    const ds::Item* first = document.live.findItem(ids.front());
    if (!first) return;
    // A number outside the six channels is taken as the volume's row.
    const ds::AnimParam param = int(asked) >= 0 && int(asked) < 6 ? asked : ds::AnimParam::gainDb;
    const int p = int(param);
    const ValueSpec& range = animParamSpec(param);
    const bool over = playheadOver(*first, playhead);
    const std::size_t keyCount = first->clip.keyframes[p].size();
    const bool animated = keyCount > 0;
    const bool keyHere = animated && over && keyIndexAt(first->clip, param, first->sourceFrameAt(playhead)) >= 0;
    const double value = animated ? animParamValueAt(*first, param, double(playhead)) : paramStatic(first->clip, param);
    double shown = value * range.scale;
    const double shownMin = range.min * range.scale, shownMax = range.max * range.scale;
    const std::string timecode = keyTimecode(document.live, playhead);

    Rect row = area.takeTop(kRowHeight);
    area.takeTop(kRowGap);
    const Rect labelBox = row.takeLeft(kLabelWidth * float(dravkit::textWidthFactor()));
    const Rect diamondBox = row.takeRight(kDiamondBox);
    row.takeRight(4);
    const Rect unitBox = row.takeRight(kUnitBox);
    const Rect fieldBox = row.takeRight(kFieldBox);
    row.takeRight(8);
    const Rect sliderBox = row;

    const bool atDefault = std::fabs(shown - defaultShown) < 0.5 * std::pow(10.0, -range.decimals);
    ui->text(labelBox.x, labelBox.y + labelBox.h / 2, label, atDefault ? theme()[6] : theme()[21], 13,
             NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);

    // Sets the value of every clip: their fixed value, or a key at the
    // playhead once a clip has keys.
    auto setValue = [&](double newShown, bool dragStep, const char* origin) {
        const double v = newShown / range.scale;
        if (animated && !over) {
            showMessage(what + " is animated: put the playhead over the clip to set a keyframe there", 1);
            return;
        }
        const std::string stepLabel = animated
                                          ? dravkit::formatString("%s Keyframe at %s", what.c_str(), timecode.c_str())
                                          : "Change " + what;
        const std::uint64_t before = document.changeCounter;
        const std::int64_t at = playhead;
        editClips(ids, stepLabel, [&](ds::Item& item) {
            if (item.clip.keyframes[p].empty()) {
                const double old = paramStatic(item.clip, param);
                setParamStatic(item.clip, param, v);
                return !(paramStatic(item.clip, param) == old);
            }
            return playheadOver(item, at) && setParamKey(item.clip, param, item.sourceFrameAt(at), v);
        }, dragStep);
        if (animated && document.changeCounter != before)
            for (const std::string& id : ids)
                if (const ds::Item* item = document.live.findItem(id))
                    dravkit::logMessage("automation", "%s (%s)", keyframesSummary(document.live, *item, param).c_str(),
                                        origin);
    };

    if (inspectorSlider(name, sliderBox, shown, shownMin, shownMax, step, defaultShown)) {
        const bool dragStep = sameControl(name);
        setValue(roundToDecimals(shown, range.decimals), dragStep, "the inspector's slider");
    }

    namedRects[name + ".field"] = {fieldBox, 1};
    double typed = value * range.scale;
    if (ui->scrubField("inspector." + name + ".field", fieldBox, &typed, shownMin, shownMax, range.decimals, true, step))
        setValue(typed, false, "the inspector's field");

    ui->text(unitBox.right(), unitBox.y + unitBox.h / 2, range.unit, theme()[7], 13, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);

    // The keyframe diamond.
    namedRects[name + ".key"] = {diamondBox, 1};
    const bool enabled = animated || over;
    const dravkit::ui::Ui::Interaction it =
        ui->interactRect(dravkit::ui::widgetId("inspector." + name + ".key"), diamondBox, enabled);
    const NVGcolor colour = animated ? theme()[9] : !enabled ? theme()[8] : it.hovered ? theme()[6] : theme()[7];
    drawKeyDiamond(ui->vg, diamondBox.x + diamondBox.w / 2, diamondBox.y + diamondBox.h / 2, it.hovered ? 5.5f : 5.f, colour,
                   keyHere);
    if (animated) {
        const char* click = keyHere ? "this keyframe removed (the last one: animation off)"
                            : over  ? "a keyframe here"
                                    : "a keyframe at the playhead once it is over the clip";
        hovered(diamondBox, what + " animated (" + std::to_string(keyCount) +
                                " keyframes, its Automation lane under the track): the slider and the field set the "
                                "keyframe at the playhead; click: " + click +
                                "; Option-click: every keyframe removed (the value at the playhead kept)");
    } else if (over) {
        hovered(diamondBox, "Animate " + what +
                                ": a keyframe at the playhead, the value as it is; then each value set at another "
                                "frame is a keyframe there");
    } else {
        hovered(diamondBox, "Animate " + what + ": put the playhead over the clip first");
    }

    const bool option = ui->input && (ui->input->modifiers & dravkit::ui::kModOption);
    const KeyCommand command = keyCommandFor(animated, keyHere, option);
    if (!it.clicked || !enabled || !(over || command == KeyCommand::stopAnimating)) return;
    std::string stepLabel;
    if (command == KeyCommand::keyframe || command == KeyCommand::removeKeyframe)
        stepLabel = dravkit::formatString("%s %s at %s", command == KeyCommand::keyframe ? "Add" : "Remove",
                                          (what + " Keyframe").c_str(), timecode.c_str());
    else
        stepLabel = dravkit::formatString("%s %s", keyCommandLabel(command), what.c_str());
    const std::uint64_t before = document.changeCounter;
    const std::int64_t at = playhead;
    editClips(ids, stepLabel, [&](ds::Item& item) {
        if (!playheadOver(item, at) && command != KeyCommand::stopAnimating) return false;
        // Beyond the clip its last frame stands for the playhead.
        const std::int64_t inside = std::clamp(at, item.start, item.start + std::max<std::int64_t>(item.duration, 1) - 1);
        const double v = animParamValueAt(item, param, double(at));
        return keyCommand(item.clip, AnimChannel{param, "", ""}, item.sourceFrameAt(inside), command, v);
    }, false);
    if (document.changeCounter == before) return;
    for (const std::string& id : ids)
        if (const ds::Item* item = document.live.findItem(id)) {
            const bool keysLeft = !item->clip.keyframes[p].empty();
            dravkit::logMessage(
                "automation", "%s %s (the inspector's diamond at %s%s)%s",
                keyframesSummary(document.live, *item, param).c_str(), keyCommandStatus(command), timecode.c_str(),
                command == KeyCommand::stopAnimating ? ", Option" : "",
                keysLeft ? "" : (": the field " + animParamValueText(param, paramStatic(item->clip, param))).c_str());
        }
}

}  // namespace quor
