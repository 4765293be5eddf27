#include "quor/timeline/peak_meters.h"

#include <algorithm>
#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "dravkit/ui/theme.h"
#include "quor/audio/peak_slots.h"
#include "quor/timeline/paint.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::theme;

namespace {

float dbOf(float peak) { return peak > 0.000001f ? 20 * std::log10(peak) : PeakMeters::kSilence; }

void empty(PeakMeters::Meter& m) {
    for (int c = 0; c < 2; ++c) {
        m.level[c] = m.hold[c] = PeakMeters::kFloor;
        m.holdTime[c] = 0;
        m.clipTime[c] = -1;
    }
}

// The share of the -60..0 dBFS scale a value reaches.
float scaleFraction(float db) { return std::clamp((db + 60) / 60, 0.0f, 1.0f); }

}  // namespace

std::string dbText(float db) { return db <= -60 ? "under -60" : dravkit::formatString("%.1f", double(db)); }

PeakMeters::Meter& PeakMeters::meterOf(const std::string& trackId) { return meters[trackId]; }

void PeakMeters::update(PeakSlots* slots, const ds::Sequence& sequence, bool isPlaying,
                        const std::string& documentPath, const std::string& timelineId, double now) {
    if (documentPath != documentKey || timelineId != timelineKey) {
        documentKey = documentPath;
        timelineKey = timelineId;
        meters.clear();
        shown.clear();
        playingFrames = 0;
    }
    const double dt = lastTime > 0 ? std::clamp(now - lastTime, 0.0, kMaxStep) : 0.0;
    lastTime = now;
    playing = isPlaying;
    if (playing) ++playingFrames;
    const float fall = float(kFall * dt);
    if (slots)
        for (int i = 0; i < kSlots; ++i) {
            // Taken every frame, also while stopped, so no stale peak waits in a slot.
            const float taken[2] = {slots->take(i, 0), slots->take(i, 1)};
            if (!playing || std::size_t(i) >= sequence.tracks.size()) continue;
            Meter& m = meterOf(sequence.tracks[std::size_t(i)].id);
            for (int c = 0; c < 2; ++c) {
                const float p = taken[c];
                m.level[c] = std::max({dbOf(p), m.level[c] - fall, kFloor});
                if (m.level[c] >= m.hold[c]) {
                    m.hold[c] = m.level[c];
                    m.holdTime[c] = now;
                } else if (now - m.holdTime[c] > kHold) {
                    m.hold[c] = std::max(m.hold[c] - fall, m.level[c]);
                }
                if (p >= 1.0f) {
                    m.clipTime[c] = now;
                    m.reached = true;
                }
                m.loudest[c] = std::max(m.loudest[c], p);
            }
        }
    if (!playing)
        for (auto& [id, m] : meters) empty(m);
}

void PeakMeters::draw(NVGcontext* vg, const dravkit::ui::Rect& r, const ds::Track& track, const std::string& label,
                      bool silenced) {
    if (shown.insert(track.id).second)
        dravkit::logMessage("meter",
                            "%s: peak meter shown (%s; x %.0f-%.0f y %.0f-%.0f, after its lock: its sound after its "
                            "effects, volume and pan, left and right, -60 to 0 dBFS)",
                            label.c_str(), track.id.c_str(), double(r.x), double(r.right()), double(r.y),
                            double(r.bottom()));
    Meter& m = meterOf(track.id);
    if (silenced) empty(m);
    if (!vg) return;
    const auto& t = theme();
    const float bw = (r.w - 1) / 2;
    const NVGpaint gradient = nvgLinearGradient(vg, r.x, r.y + 0.2f * r.h, r.x, r.y + 0.05f * r.h, t[22], t[9]);
    for (int c = 0; c < 2; ++c) {
        const float bx = c == 0 ? r.x : r.x + bw + 1;
        fillRect(vg, {bx, r.y, bw, r.h}, nvgTransRGBAf(t[6], 0.08f));
        if (m.level[c] > -60) {
            const float top = r.bottom() - r.h * scaleFraction(m.level[c]);
            nvgBeginPath(vg);
            nvgRect(vg, bx, top, bw, r.bottom() - top);
            nvgFillPaint(vg, gradient);
            nvgFill(vg);
        }
        if (m.hold[c] > -60) {
            const float line = r.bottom() - r.h * scaleFraction(m.hold[c]);
            fillRect(vg, {bx, std::max(line, r.y + 1) - 1, bw, 1}, t[6]);
        }
        if (m.clipTime[c] >= 0 && lastTime - m.clipTime[c] < kClipMark) fillRect(vg, {bx, r.y, bw, 2}, t[24]);
    }
}

std::string PeakMeters::describe(const ds::Track& track, const std::string& label, bool silenced) const {
    std::string text = label +
                       "'s peak meter: its sound after its effects, volume and pan, left and right, -60 to 0 dBFS "
                       "(red at the top: 0 dBFS reached)";
    if (silenced)
        return text + ": empty (" + (track.mute ? "muted" : track.enabled ? "soloed out" : "disabled") + ")";
    const auto it = meters.find(track.id);
    if (playing && it != meters.end())
        return text + ": its peaks held " + dbText(it->second.hold[0]) + " and " + dbText(it->second.hold[1]) +
               " dBFS";
    return text + ": empty while stopped";
}

std::string PeakMeters::loudestSummary(const ds::Sequence& sequence) const {
    std::string entries;
    for (const ds::Track& track : sequence.tracks) {
        if (!shown.count(track.id)) continue;
        if (!entries.empty()) entries += ", ";
        entries += sequence.trackLabel(track);
        const auto it = meters.find(track.id);
        if (it == meters.end() || (it->second.loudest[0] <= 0 && it->second.loudest[1] <= 0)) {
            entries += " silent";
            continue;
        }
        const Meter& m = it->second;
        entries += dravkit::formatString(" %s / %s dBFS%s", dbText(dbOf(m.loudest[0])).c_str(),
                                         dbText(dbOf(m.loudest[1])).c_str(), m.reached ? " (0 dBFS reached)" : "");
    }
    if (entries.empty()) return {};
    return dravkit::formatString(
        "the tracks' meters, the loudest each was while playing (left / right, %lld frame(s) taken playing): %s",
        static_cast<long long>(playingFrames), entries.c_str());
}

}  // namespace quor
