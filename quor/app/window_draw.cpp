// The frame's own drawing: the status bar with its line of background
// work, the memory banner and the dividers' lines.

#include <algorithm>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "quor/app/memory_watchdog.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace {

constexpr float kTextSize = 11;
const char* const kEllipsis = "\xE2\x80\xA6";

NVGcolor colour(const Rgba& c) { return nvgRGBA(c.r, c.g, c.b, c.a); }

float textWidth(NVGcontext* vg, const std::string& text) {
    nvgFontFace(vg, "sans");
    nvgFontSize(vg, kTextSize);
    return nvgTextBounds(vg, 0, 0, text.data(), text.data() + text.size(), nullptr);
}

void drawText(NVGcontext* vg, float x, float y, const std::string& text, const Rgba& c, int align) {
    nvgFontFace(vg, "sans");
    nvgFontSize(vg, kTextSize);
    nvgTextAlign(vg, align);
    nvgFillColor(vg, colour(c));
    nvgText(vg, x, y, text.data(), text.data() + text.size());
}

// The start of the UTF-8 character that holds byte i.
std::size_t characterStart(const std::string& s, std::size_t i) {
    while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

// The longest start of the text that fits with an ellipsis after it.
std::string elideEnd(NVGcontext* vg, const std::string& text, float width) {
    if (textWidth(vg, text) <= width) return text;
    std::size_t lo = 0, hi = text.size();
    while (lo < hi) {
        const std::size_t mid = characterStart(text, (lo + hi + 1) / 2);
        if (mid <= lo) break;
        if (textWidth(vg, text.substr(0, mid) + kEllipsis) <= width) lo = mid;
        else hi = mid - 1;
    }
    return text.substr(0, characterStart(text, lo)) + kEllipsis;
}

// The start and the end of the text around an ellipsis.
std::string elideMiddle(NVGcontext* vg, const std::string& text, float width) {
    if (textWidth(vg, text) <= width) return text;
    std::size_t head = characterStart(text, text.size() / 2), tail = text.size() - head;
    while (head > 0 || tail > 0) {
        if (head >= tail && head > 0) {
            head = characterStart(text, head - 1);
        } else {
            std::size_t from = text.size() - tail + 1;  // the tail loses its first character
            while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
            tail = text.size() - from;
        }
        const std::string fitted = text.substr(0, head) + kEllipsis + text.substr(text.size() - tail);
        if (textWidth(vg, fitted) <= width) return fitted;
    }
    return kEllipsis;
}

void fillRect(NVGcontext* vg, const Rect& r, const Rgba& c) {
    nvgBeginPath(vg);
    nvgRect(vg, r.x, r.y, r.w, r.h);
    nvgFillColor(vg, colour(c));
    nvgFill(vg);
}

void line(NVGcontext* vg, float x0, float y0, float x1, float y1, const Rgba& c) {
    nvgBeginPath(vg);
    nvgMoveTo(vg, x0, y0);
    nvgLineTo(vg, x1, y1);
    nvgStrokeWidth(vg, 1);
    nvgStrokeColor(vg, colour(c));
    nvgStroke(vg);
}

Rgba mix(const Rgba& a, const Rgba& b, float t) {
    const auto m = [t](unsigned char x, unsigned char y) {
        return static_cast<unsigned char>(float(x) + (float(y) - float(x)) * t + 0.5f);
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

}  // namespace

Rect QuorApp::drawMemoryBanner(const Rect& strip) {
    if (!vg) return {};
    fillRect(vg, strip, kMemoryBanner);
    const std::string text = dravkit::formatString("Memory limit: rendering stopped (%s)",
                                                   formatMegabytes(watchdog().stoppedAtMb.load()).c_str());
    const float mid = strip.y + strip.h / 2;
    drawText(vg, strip.x + 12, mid, text, palette.bannerText, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    return Rect{strip.x + 12 + textWidth(vg, text) + 24, strip.y + 2, 70, strip.h - 4};
}

float QuorApp::drawStatus(const Rect& bar, float left, float right) {
    const auto width = [this](const std::string& s) { return vg ? textWidth(vg, s) : 0.0f; };
    const float edge = placeStatus(bar.x, bar.y, bar.w, bar.h, left, right, width);
    const StatusLineState& s = statusLine;
    if (!vg || s.rectW <= 0) return edge;
    const bool render = !s.renderText.empty();
    const std::string& first = render ? s.renderText : s.backgroundText;
    const float mid = bar.y + bar.h / 2;
    const float firstWidth = std::min(width(first), right - s.rectX);
    drawText(vg, s.rectX, mid, elideEnd(vg, first, firstWidth), render ? palette.secondaryText : palette.dimText,
             NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    if (render && !s.backgroundText.empty() && s.rectW > firstWidth) {
        const float x = s.rectX + firstWidth;
        drawText(vg, x, mid, elideEnd(vg, " \xC2\xB7 " + s.backgroundText, right - x), palette.dimText,
                 NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    }
    return edge;
}

Rect QuorApp::drawStatusBar(const Rect& bar, const StatusBarSources& sources) {
    if (watchdog().stopped.load()) return drawMemoryBanner(bar);
    if (!vg) return {};
    fillRect(vg, bar, palette.ground);
    line(vg, bar.x, bar.y + 0.5f, bar.right(), bar.y + 0.5f, palette.line);

    const StatusBarLeft left = statusBarLeft(sources);
    const float r = statusBarRight(bar);
    const std::string exportText = exportProgressText();
    const float e = exportText.empty() ? 0 : textWidth(vg, exportText) + 16;
    const float v = textWidth(vg, kVersionLabel);
    const float free = drawStatus(bar, bar.x + 12, r - v - 16 - e);
    const float room = free - bar.x - 12;
    const float mid = bar.y + bar.h / 2;
    if (room > 0 && !left.text.empty()) {
        const std::string fitted = left.elideAtEnd ? elideEnd(vg, left.text, room) : elideMiddle(vg, left.text, room);
        drawText(vg, bar.x + 12, mid, fitted, left.failure ? palette.error : palette.text,
                 NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    }
    if (!exportText.empty()) drawText(vg, r - 16 - v, mid, exportText, palette.text, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
    drawText(vg, r, mid, kVersionLabel, palette.label, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
    return {};
}

void QuorApp::drawSplits() {
    const LayoutState& st = layout.state;
    const auto tint = [this](const Divider& d) {
        return d.dragging ? palette.dragging : d.lit ? palette.label : mix(palette.line, palette.label, 0.35f);
    };
    if (vg) {
        for (const Divider* d : {&st.library, &st.inspector}) {
            if (d->zone.w <= 0 || d->zone.h < 1) continue;
            const float x = d->zone.x + d->zone.w / 2 + (d == &st.library ? -0.5f : 0.5f);
            line(vg, x, d->zone.y, x, d->zone.y + d->zone.h, tint(*d));
        }
        const Divider& t = st.timeline;
        if (t.zone.w >= 1) {
            const float y = t.zone.y + t.zone.h - 0.5f;
            line(vg, t.zone.x, y, t.zone.x + t.zone.w, y, tint(t));
        }
    }
    layout.splitStates();
}

}  // namespace quor
