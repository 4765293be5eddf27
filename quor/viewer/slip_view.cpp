// The slip and slide view's layout, labels, log line and tiles.

#include "quor/viewer/slip_view.h"

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/ui/ui.h"
#include "quor/document/timecode.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::Rect;
using ll = long long;

namespace {

constexpr float kMargin = 16, kGap = 10, kTopBottom = 24, kLabelBand = 18, kLabelRows = 36;

Rect rounded(float x, float y, float w, float h) {
    return {std::round(x), std::round(y), std::round(w), std::round(h)};
}

std::string offsetText(const Timeline::SlipView& view) {
    return dravkit::formatString(view.slide ? "slid %+lld f" : "%+lld f", ll(view.offset));
}

void tile(NVGcontext* vg, const Rect& r, bool highlighted) {
    // Black until the compositor gives the tile its picture.
    nvgBeginPath(vg);
    nvgRect(vg, r.x, r.y, r.w, r.h);
    nvgFillColor(vg, nvgRGB(0, 0, 0));
    nvgFill(vg);
    nvgBeginPath(vg);
    nvgRect(vg, r.x - 0.5f, r.y - 0.5f, r.w + 1, r.h + 1);
    nvgStrokeColor(vg, highlighted ? nvgRGB(240, 162, 52) : nvgRGB(44, 48, 55));
    nvgStrokeWidth(vg, highlighted ? 2.0f : 1.0f);
    nvgStroke(vg);
}

// 0 left, 1 centre, 2 right.
void tileLabel(dravkit::ui::Ui& ui, const std::string& text, const Rect& r, bool accent, int align, float width) {
    const NVGcolor colour = accent ? nvgRGB(240, 162, 52) : nvgRGB(146, 151, 160);
    const std::string shown = ui.elide(text, width, 11);
    const float y = r.y + r.h + kLabelBand / 2 + 2;
    const int h = align == 0 ? NVG_ALIGN_LEFT : align == 1 ? NVG_ALIGN_CENTER : NVG_ALIGN_RIGHT;
    const float x = align == 0 ? r.x : align == 1 ? r.x + r.w / 2 : r.x + r.w;
    ui.text(x, y, shown, colour, 11, h | NVG_ALIGN_MIDDLE);
}

}  // namespace

SlipViewTiles slipViewLayout(const Rect& area, std::int64_t width, std::int64_t height) {
    const double aspect = height < 1 ? 16.0 / 9.0 : double(width) / double(height);
    const double e = std::max((double(area.w) - 2 * kMargin - kGap) / 2, 1.0);
    double bigH = e / aspect, f = 0.44 * e, g = f / aspect, bigW = e;
    const double room = std::max(double(area.h) - kTopBottom - kLabelRows - kGap, 1.0);
    if (g + bigH > room) {
        const double s = room / (g + bigH);
        bigH *= s;
        g *= s;
        f *= s;
        bigW = s * e;
    }
    const double x0 = area.x + kMargin, c = (e - bigW) / 2;
    const double y0 = area.y + 12 + std::max((area.h - kTopBottom - (g + bigH + kLabelRows + kGap)) / 2, 0.0);
    SlipViewTiles t;
    const double bigY = y0 + g + kLabelBand + kGap;
    t.first = rounded(float(x0 + c), float(bigY), float(bigW), float(bigH));
    t.last = rounded(float(x0 + e + kGap + c), float(bigY), float(bigW), float(bigH));
    t.before = rounded(float(x0 + c), float(y0), float(f), float(g));
    t.after = rounded(float(x0 + e + kGap + c + bigW - f), float(y0), float(f), float(g));
    t.columnWidth = float(e);
    return t;
}

std::string cadrellClipLayerName(const std::string& itemId, std::int32_t k) {
    return itemId + "#" + std::to_string(k);
}

std::string slipTileLabel(const ds::Sequence& sequence, const Timeline::SlipView& view, const std::string& name,
                          const std::string& id, std::int64_t frame) {
    const ds::Item* item = id.empty() ? nullptr : sequence.findItem(id);
    if (!item) return name + "  a gap";
    if (item->kind != ds::ItemKind::clip) {
        std::string text = name + "  " + id;
        if (id == view.itemId && view.clipIndex >= 0)
            text += dravkit::formatString(" clip %d", frame < view.first ? view.clipIndex : view.clipIndex + 2);
        return text;
    }
    return name + "  " + id + "  " + formatTimecode(item->clip.in + frame - item->start, sequence.rate);
}

SlipViewDrawn drawSlipView(NVGcontext* vg, dravkit::ui::Ui* ui, const Rect& area, const ds::Sequence& sequence,
                           const Timeline::SlipView& view, bool monoFace, std::string& lastLogged) {
    SlipViewDrawn out;
    const char* word = view.slide ? "slide" : "slip";
    const std::string subject =
        view.clipIndex >= 0 ? dravkit::formatString("%s clip %d", view.itemId.c_str(), view.clipIndex + 1) : view.itemId;
    const std::string firstCode = formatTimecode(view.mediaFirst, sequence.rate);
    const std::string lastCode = formatTimecode(view.mediaFirst + view.last - view.first, sequence.rate);
    if (vg && ui) {
        const SlipViewTiles t = slipViewLayout(area, sequence.width, sequence.height);
        tile(vg, t.before, false);
        tile(vg, t.after, false);
        tile(vg, t.first, true);
        tile(vg, t.last, true);
        const float width = std::max(t.columnWidth, 40.0f);
        ui->setFont(monoFace ? "mono" : "sans");
        tileLabel(*ui, slipTileLabel(sequence, view, "BEFORE", view.beforeId, view.first - 1), t.before, false, 0,
                  width);
        tileLabel(*ui, slipTileLabel(sequence, view, "AFTER", view.afterId, view.last + 1), t.after, false, 2, width);
        tileLabel(*ui, "FIRST  " + firstCode + "  " + offsetText(view), t.first, true, 1, width);
        tileLabel(*ui, "LAST  " + lastCode + "  " + offsetText(view), t.last, true, 1, width);
        ui->setFont("sans");
    }
    out.description = dravkit::formatString("%s view (%s, %+lld)", word, subject.c_str(), ll(view.offset));
    const std::string key = dravkit::formatString("%s %lld", subject.c_str(), ll(view.offset));
    if (key != lastLogged) {
        lastLogged = key;
        dravkit::logMessage("viewer", "%s view: %s first %s, last %s (%+lld frame(s)); before %s, after %s", word,
                            subject.c_str(), firstCode.c_str(), lastCode.c_str(), ll(view.offset),
                            view.beforeId.empty() ? "a gap" : view.beforeId.c_str(),
                            view.afterId.empty() ? "a gap" : view.afterId.c_str());
    }
    return out;
}

}  // namespace quor
