// The clip page's timing rows: typed timecodes for In, Out and Duration, the
// media line, Speed and Reverse, the sound's own In and Out, pan and fades;
// and the two edits behind them, slipping clips in their media and moving
// their ends (refused when there is no room).
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "dravkit/folders.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"
#include "quor/library/media_cache.h"
#include "quor/library/media_kind.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::theme;

namespace {

constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();

std::int64_t clampedSum(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    return b > 0 ? kUnlimited : std::numeric_limits<std::int64_t>::min();
}

double fpsOf(const ds::Rate& rate) { return rate.den > 0 ? double(rate.num) / double(rate.den) : 25.0; }

// The frame rates of the page's movies, " · 25 fps" or " · 24-30 fps"; empty
// while one of them is not probed yet.
std::string mediaRates(QuorApp& app, const std::vector<std::string>& ids) {
    if (!app.mediaCache) return {};
    double lowest = 0, highest = 0;
    for (const std::string& id : ids) {
        const ds::Item* item = app.document.live.findItem(id);
        if (!item || item->kind != ds::ItemKind::clip || !item->clip.timeline.empty()) continue;
        const std::string path = app.itemMediaPath(*item);
        if (mediaKind(path) != kVideoMedia) continue;
        const cadrell::MediaSource* source = app.mediaCache->pool().source(app.mediaCache->probe(path));
        if (!source || source->status == 2 || !source->isVideo) continue;
        if (source->status == 0) return {};
        const sound::MediaInfo& info = source->info;
        const double fps = info.frameDuration >= 1 && info.frameScale >= 1
                               ? double(info.frameScale) / double(info.frameDuration)
                               : info.fps;
        if (!(fps > 0)) continue;
        lowest = lowest > 0 ? std::min(lowest, fps) : fps;
        highest = std::max(highest, fps);
    }
    if (!(highest > 0)) return {};
    std::string text = " \xC2\xB7 " + fpsText(lowest);
    if (fpsText(highest) != fpsText(lowest)) text += "-" + fpsText(highest);
    return text + " fps";
}

void queueRetime(QuorApp& app, double factor, std::optional<bool> reverse, const char* reason) {
    app.deferredActions.push_back([&app, factor, reverse, reason, ids = app.clipPage.ids] {
        app.retime.retimeSpeed(factor, reverse, std::nullopt, reason, &ids);
    });
}

void drawSpeedRow(QuorApp& app, Rect& area, const std::string& prefix, const ds::Item& item) {
    dravkit::ui::Ui& ui = *app.ui;
    Rect row = area.takeTop(kClipRowHeight);
    area.takeTop(kClipRowGap);
    const double speed = item.clip.speed;
    const bool reversed = item.clip.reverse;
    drawRowText(ui, row.takeLeft(clipLabelWidth()), "Speed",
                speed > 0 && std::fabs(speed * 100 - 100) < 0.05 && !reversed);
    const Rect field = row.takeLeft(70);
    if (!(speed > 0)) {
        ui.buttonAt(inspectorId(prefix + "speed"), field, "Hold", false, false);
        app.hovered(field, "A hold: its picture held for its length (Clip > Retime > Normal takes it out)");
        return;
    }
    double percent = speed * 100;
    if (ui.scrubField("inspector." + prefix + "speed", field, &percent, 5, 2000, 1, true, 1))
        queueRetime(app, percent / 100, std::nullopt, "the inspector's Speed");
    app.hovered(field, "Speed (5-2000 %): its media played faster or slower, its length following, what comes after "
                       "it moving");
    ui.text(field.right() + 4, field.y + field.h / 2, "%", theme()[8], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    row.takeLeft(18);
    const Rect toggle = row.takeLeft(76);
    if (ui.buttonAt(inspectorId(prefix + "reverse"), toggle, "Reverse", true, reversed))
        queueRetime(app, speed, !reversed, "the inspector's Reverse");
    app.hovered(toggle, "Reverse: the clip played backward (the same frames)");
}

}  // namespace

std::string fpsText(double fps) {
    std::string text = dravkit::formatString("%.3f", fps);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

float clipLabelWidth() { return 76 * float(dravkit::textWidthFactor()); }

void drawRowText(dravkit::ui::Ui& ui, const Rect& box, const std::string& label, bool atDefault) {
    ui.text(box.x, box.y + box.h / 2, label, atDefault ? theme()[6] : theme()[21], 13,
            NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
}

void QuorApp::drawTimecodeRow(Rect& area, const std::string& label, const std::string& name, std::int64_t frames,
                              bool editable, const std::function<void(std::int64_t)>& onSet) {
    Rect row = area.takeTop(kClipRowHeight);
    area.takeTop(kClipRowGap);
    drawRowText(*ui, row.takeLeft(clipLabelWidth()), label, true);
    const Rect field = row.takeLeft(120);
    namedRects[name] = {field, 1};
    std::string text = formatTimecode(frames, document.live.rate);
    if (ui->textField(inspectorId(name), field, text, editable, 32, false)) {
        std::int64_t typed = 0;
        if (parseTimecodeText(text, document.live.rate, frames, typed))
            onSet(typed);
        else
            showMessage("A timecode: HH:MM:SS:FF, digits (1000 = 10 s), or +N / -N frames", 1);
    }
    hovered(field, label + ": a timecode (HH:MM:SS:FF), digits filled from the right (1000 = 10 s), or +N / -N frames");
}

void QuorApp::drawNumberRow(Rect& area, const std::string& label, const std::string& name, double value, double min,
                            double max, double step, double defaultValue, const std::string& unit, int decimals,
                            const std::function<void(double, bool)>& setter) {
    Rect row = area.takeTop(kClipRowHeight);
    area.takeTop(kClipRowGap);
    drawRowText(*ui, row.takeLeft(clipLabelWidth()), label,
                std::fabs(value - defaultValue) < 0.5 * std::pow(10.0, -decimals));
    const Rect unitBox = row.takeRight(18);
    const Rect fieldBox = row.takeRight(58);
    row.takeRight(8);
    double slid = value;
    if (inspectorSlider(name, row, slid, min, max, step, defaultValue)) {
        const bool dragStep = sameControl(name);
        setter(roundToDecimals(slid, decimals), dragStep);
    }
    namedRects[name + ".field"] = {fieldBox, 1};
    double typed = value;
    if (ui->scrubField("inspector." + name + ".field", fieldBox, &typed, min, max, decimals, true, step))
        setter(typed, false);
    if (!unit.empty())
        ui->text(unitBox.right(), unitBox.y + unitBox.h / 2, unit, theme()[7], 13, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
}

void QuorApp::drawFadeRow(Rect& area, const std::string& label, const std::string& name, std::int64_t frames,
                          bool fadeIn) {
    Rect row = area.takeTop(kClipRowHeight);
    area.takeTop(kClipRowGap);
    drawRowText(*ui, row.takeLeft(clipLabelWidth()), label, frames == 0);
    const Rect unitBox = row.takeRight(18);
    const Rect field = row.takeRight(70);
    namedRects[name] = {field, 1};
    const double fps = fpsOf(document.live.rate);
    double ms = double(frames) / fps * 1000;
    if (ui->scrubField("inspector." + name, field, &ms, 0, 600000, 0, true, 1000 / fps)) {
        std::int64_t asked = std::llrint(ms / 1000 * fps);
        if (asked < 1) asked = 0;
        editClips(clipPage.ids, fadeIn ? "Change Fade In" : "Change Fade Out", [&](ds::Item& item) {
            std::int64_t& fade = fadeIn ? item.clip.fadeIn : item.clip.fadeOut;
            const std::int64_t f = std::max<std::int64_t>(0, std::min(asked, item.duration));
            if (fade == f) return false;
            fade = f;
            return true;
        }, false);
    }
    ui->text(unitBox.right(), unitBox.y + unitBox.h / 2, "ms", theme()[7], 13, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
    hovered(field, label + ": milliseconds (whole frames of the sequence)");
}

void QuorApp::slipClips(std::int64_t delta, const std::string& label, bool withPartners) {
    const std::vector<std::string> targets = editTargets(document.live, clipPage.ids, withPartners);
    // Media lengths are read before the step: the edit runs inside it.
    std::map<std::string, std::int64_t> lengths;
    for (const std::string& id : targets)
        if (const ds::Item* item = document.live.findItem(id)) lengths[id] = itemMediaFrames(*item);
    editClips(targets, label, [&](ds::Item& item) {
        const std::int64_t length = lengths.count(item.id) ? lengths[item.id] : -1;
        std::int64_t first = 0, last = 0;
        item.sourceSpan(first, last);
        const std::int64_t in = item.clip.in;
        std::int64_t to = std::max<std::int64_t>(0, clampedSum(in, delta));
        if (length > 0) to = std::min(to, clampedSum(in, std::max<std::int64_t>(0, length - last)));
        to = std::max(to, in - first);
        if (to == in) return false;
        item.clip.in = to;
        return true;
    }, false);
}

void QuorApp::changeClipEnds(std::int64_t delta, const std::string& label, bool withPartners) {
    const std::vector<std::string> targets = editTargets(document.live, clipPage.ids, withPartners);
    std::int64_t allowed = delta;
    for (const std::string& id : targets) {
        const ds::Item* item = document.live.findItem(id);
        if (!item) continue;
        const std::int64_t end = clampedSum(item->start, item->duration);
        // The nearest clip that starts at or after its end, whatever the
        // track's order.
        std::int64_t room = kUnlimited;
        if (const ds::Track* track = document.live.trackOfItem(id))
            for (const ds::Item& other : track->items)
                if (other.id != id && other.start >= end) room = std::min(room, other.start - item->start);
        const std::int64_t length = itemMediaFrames(*item);
        if (length >= 1 && mediaKind(itemMediaPath(*item)) != kStillMedia) {
            std::int64_t left = 0, right = 0;
            item->extendLimits(length, left, right);
            room = std::min(room, clampedSum(item->duration, right));
        }
        allowed = std::min(allowed, clampedSum(room, -item->duration));
        allowed = std::max(allowed, 1 - item->duration);
    }
    if (allowed == 0) {
        showMessage("No room: the next clip or the media's end is there", 1);
        return;
    }
    editClips(targets, label, [allowed](ds::Item& item) {
        item.duration = std::max<std::int64_t>(1, clampedSum(item.duration, allowed));
        return true;
    }, false);
}

void drawClipTimingRows(QuorApp& app, Rect& area, const std::string& prefix, bool isStill) {
    const ds::Item* found = app.document.live.findItem(app.clipPage.ids.front());
    if (!found) return;
    const ds::Item item = *found;  // the rows may change the sequence
    const bool editable = !item.clip.reverse && item.clip.speed > 0;
    const double s = item.clip.speed > 0 ? item.clip.speed : 1;
    std::int64_t first = 0, last = 0;
    item.sourceSpan(first, last);
    if (!isStill) {
        app.drawTimecodeRow(area, "In", prefix + "in", first, editable, [&](std::int64_t typed) {
            app.slipClips(typed - first, "Slip Clip", true);
        });
        app.drawTimecodeRow(area, "Out", prefix + "out", last, editable, [&](std::int64_t typed) {
            app.changeClipEnds(std::llrint(double(typed - last) / s), "Change Clip Out", true);
        });
    }
    app.drawTimecodeRow(area, "Duration", prefix + "duration", item.duration, true, [&](std::int64_t typed) {
        app.changeClipEnds(typed - item.duration, "Change Clip Duration", true);
    });
    if (!isStill) {
        const std::int64_t length = app.itemMediaFrames(item);
        if (length >= 1) {
            const Rect line = area.takeTop(16);
            app.ui->text(line.x + clipLabelWidth(), line.y + line.h / 2,
                         dravkit::formatString("the media: %s%s", formatTimecode(length, app.document.live.rate).c_str(),
                                               mediaRates(app, app.clipPage.ids).c_str()),
                         theme()[8], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
            area.takeTop(kClipRowGap);
        }
    }
    drawSpeedRow(app, area, prefix, item);
}

void drawSoundInOut(QuorApp& app, Rect& area) {
    const std::vector<std::string>& ids = app.clipPage.ids;
    if (ids.size() != 1) return;
    const ds::Sequence& seq = app.document.live;
    const ds::Item* found = seq.findItem(ids.front());
    if (!found || found->link.empty() || !(found->clip.speed > 0) || found->clip.reverse) return;
    const ds::Item item = *found;
    const ds::Item* picture = nullptr;
    for (const std::string& id : linkedPartners(seq, item))
        if (const ds::Item* partner = seq.findItem(id); partner && partner->clip.picture) picture = partner;
    if (!picture) return;
    std::int64_t first = 0, last = 0, pictureFirst = 0, pictureLast = 0;
    item.sourceSpan(first, last);
    picture->sourceSpan(pictureFirst, pictureLast);
    if (first == pictureFirst && last == pictureLast) return;
    app.drawTimecodeRow(area, "In", "sound.in", first, true, [&](std::int64_t typed) {
        app.slipClips(typed - first, "Slip Sound", false);
    });
    app.drawTimecodeRow(area, "Out", "sound.out", last, true, [&](std::int64_t typed) {
        app.changeClipEnds(std::llrint(double(typed - last) / item.clip.speed), "Change Sound Out", false);
    });
}

void drawPanAndFades(QuorApp& app, Rect& area, const ds::Item& item) {
    app.drawNumberRow(area, "Pan", "clip.audio.pan", item.clip.pan * 100, -100, 100, 1, 0, "", 0,
                      [&app](double v, bool dragStep) {
                          const double pan = std::clamp(v / 100, -1.0, 1.0);
                          app.editClips(app.clipPage.ids, "Change Pan", [pan](ds::Item& target) {
                              if (target.clip.pan == pan) return false;
                              target.clip.pan = pan;
                              return true;
                          }, dragStep);
                      });
    app.drawFadeRow(area, "Fade in", "clip.audio.fadein", item.clip.fadeIn, true);
    app.drawFadeRow(area, "Fade out", "clip.audio.fadeout", item.clip.fadeOut, false);
}

}  // namespace quor
