// The slip overlay: while clips are slipped, a ghost of the media left
// before and after each of them, with a pill giving that length (or "no
// more media"), and one log line whenever the slip's room changes.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/stroke_line.h"
#include "quor/timeline/item_paint.h"
#include "quor/timeline/paint.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::Rect;
using dravkit::ui::withAlpha;
using ll = long long;

std::string formatSeconds(double rate, std::int64_t frames) {
    if (frames >= Timeline::kUnlimitedRoom) return "? s";
    return dravkit::formatString("%.2f s", double(frames) / rate);
}

std::string slipRoomText(std::int64_t frames, std::int64_t fps, bool before) {
    const char* sign = before ? "\u2212" : "+";
    fps = std::max<std::int64_t>(fps, 1);
    const ll s = ll(frames / fps), f = ll(frames % fps);
    if (s < 60) return dravkit::formatString("%s%lld:%02lld", sign, s, f);
    return dravkit::formatString("%s%lld:%02lld:%02lld", sign, s / 60, s % 60, f);
}

void Timeline::drawSlipOverlay(TimelineFrame& frame, const Sequence& shown, const std::vector<Row>& drawn) {
    const std::vector<SlipRoom> rooms = slipRooms(frame, shown);
    if (rooms.empty()) {
        slipText.clear();
        return;
    }
    const double rate = shown.rate.den < 1 ? 25.0 : double(shown.rate.num) / double(shown.rate.den);
    const std::int64_t fps = std::max<std::int64_t>(1, std::llround(rate));
    NVGcontext* vg = frame.vg;
    if (vg && frame.ui) {
        const auto& t = dravkit::ui::theme();
        dravkit::ui::Ui& ui = *frame.ui;
        for (const SlipRoom& room : rooms) {
            const auto row = std::find_if(drawn.begin(), drawn.end(),
                                          [&](const Row& r) { return r.track && r.track->id == room.trackId; });
            const Item* item = shown.findItem(room.itemId);
            if (row == drawn.end() || !item) continue;
            const NVGcolor c = itemColour(*item, groupColourOf(frame, *item)).colour;
            const float xs = xOfFrame(double(room.first)), xe = xOfFrame(double(room.end));
            const float top = row->y + 2, e = std::max(row->height - 4, 4.0f), ly = row->y + 10;
            for (const bool before : {true, false}) {
                const std::int64_t g = before ? room.mediaFirst : room.roomAfter;
                if (g >= kUnlimitedRoom) continue;
                const float anchor = before ? xs : xe;
                std::string text = "no more media";
                NVGcolor ink = t[23];
                if (g > 0) {
                    const float bx = xOfFrame(double(before ? room.first - g : room.end + g));
                    const float gx = before ? bx : xe, w = std::max(before ? xs - bx : bx - xe, 1.0f);
                    fillRect(vg, {gx, top, w, e}, nvgRGBA(8, 8, 10, 110), 3);
                    fillRect(vg, {gx, top, w, e}, withAlpha(c, 0.35f), 3);
                    nvgBeginPath(vg);
                    nvgRoundedRect(vg, gx + 0.75f, top + 0.75f, w - 1.5f, e - 1.5f, 3);
                    nvgStrokeColor(vg, withAlpha(nvgLerpRGBA(c, nvgRGB(255, 255, 255), 0.45f), 0.9f));
                    nvgStrokeWidth(vg, 1.5f);
                    nvgStroke(vg);
                    // Where the media ends.
                    const float lx = std::round(bx) + 0.5f;
                    strokeLine(vg, lx, top, lx, top + e, nvgLerpRGBA(c, nvgRGB(255, 255, 255), 0.6f), 2);
                    text = slipRoomText(g, fps, before);
                    ink = t[7];
                }
                const float pw = ui.textWidth(text, 11) + 8;
                const float px = before ? anchor - 3 - pw : anchor + 3;
                fillRect(vg, {px, ly - 7, pw, 14}, nvgRGBA(18, 18, 20, 200), 3);
                ui.text(px + 4, ly, text, ink, 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
            }
        }
    }
    const SlipRoom& first = rooms.front();
    const std::string name =
        first.clipIndex >= 0 ? dravkit::formatString("%s clip %d", first.itemId.c_str(), first.clipIndex + 1)
                             : first.itemId;
    const std::string text = dravkit::formatString("slip %s: %s before, %s after", name.c_str(),
                                                   formatSeconds(rate, first.mediaFirst).c_str(),
                                                   formatSeconds(rate, first.roomAfter).c_str());
    if (text == slipText) return;
    slipText = text;
    dravkit::logMessage("edit", "%s", text.c_str());
}

}  // namespace quor
