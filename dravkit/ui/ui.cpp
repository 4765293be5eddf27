#include "dravkit/ui/ui.h"

#include <algorithm>

#include "dravkit/keynames.h"
#include "dravkit/translation.h"
#include "dravkit/ui/theme.h"

namespace dravkit::ui {

// --- rectangles ------------------------------------------------------------------

namespace {

// Cuts a strip off the start or end of one axis; the other axis is kept.
Rect cut(Rect& r, float amount, bool horizontal, bool fromStart) {
    float& pos = horizontal ? r.x : r.y;
    float& size = horizontal ? r.w : r.h;
    amount = std::min(amount, size);
    Rect strip = r;
    (horizontal ? strip.w : strip.h) = amount;
    size -= amount;
    if (fromStart)
        pos += amount;
    else
        (horizontal ? strip.x : strip.y) = pos + size;
    return strip;
}

}  // namespace

Rect Rect::takeLeft(float width) { return cut(*this, width, true, true); }
Rect Rect::takeRight(float width) { return cut(*this, width, true, false); }
Rect Rect::takeTop(float height) { return cut(*this, height, false, true); }
Rect Rect::takeBottom(float height) { return cut(*this, height, false, false); }

// --- input -------------------------------------------------------------------------

int KeyEvent::plusMinus() const {
    if (key == kKeyPadPlus) return 1;
    if (key == kKeyPadMinus) return -1;
    if (character == '+' || character == '=') return 1;
    if (character == '-') return -1;
    if (character == 0) {
        if (key == '=') return 1;
        if (key == '-') return -1;
    }
    return 0;
}

void Input::beginFrame() {
    leftPressed = leftReleased = false;
    clickCount = 0;
    middlePressed = middleReleased = false;
    rightPressed = rightReleased = false;
    wheelX = wheelY = 0;
    typedText.clear();
    keyEvents.clear();
    pressX = pressY = -1;
}

uint32_t widgetId(std::string_view name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h ? h : 1;
}

// --- frame -------------------------------------------------------------------------

void Ui::beginPanel(NVGcontext* context, Input* frameInput, double clockSeconds) {
    vg = context;
    input = frameInput;
    clock = clockSeconds;
    clipOn = false;
    buttonHovered = false;
    accentOverrideOn = false;
    scrubHovered = false;
    focusedDrawn = false;
    if (scrubEnded) {
        scrubEnded = false;
        scrubSerial = 0;
    }
    setFont("sans");
}

void Ui::endPanel() {
    bool down = input && input->leftDown;
    if (!down) activeId = 0;
    if (scrubId != 0 && !down) endScrub();
    if (focusedId != 0 && !focusedDrawn) focusedId = 0;
}

Ui::Interaction Ui::interact(uint32_t id, const Rect& r, bool enabled) {
    Interaction it;
    if (!enabled) {
        if (activeId == id) activeId = 0;
        return it;
    }
    if (!input) return it;
    auto within = [&](float px, float py) { return r.contains(px, py) && (!clipOn || clipRect.contains(px, py)); };
    bool inside = within(input->pointerX, input->pointerY);
    it.hovered = inside && (activeId == 0 || activeId == id);
    float px = input->pressX, py = input->pressY;
    if (px < 0 || py < 0) {
        px = input->pointerX;
        py = input->pointerY;
    }
    if (input->leftPressed && activeId == 0 && within(px, py)) {
        activeId = id;
        it.pressed = true;
        it.doubleClick = input->clickCount > 1;
    }
    if (activeId == id) {
        it.active = true;
        if (input->leftReleased) {
            it.clicked = inside;
            activeId = 0;
        }
    }
    return it;
}

Ui::Interaction Ui::interactRect(uint32_t id, const Rect& r, bool enabled) {
    Interaction it = interact(id, r, enabled);
    if (enabled && it.hovered) buttonHovered = true;
    return it;
}

// --- text --------------------------------------------------------------------------

std::map<std::string, FaceMetrics>& faceMetricsTable() {
    static std::map<std::string, FaceMetrics> table;
    return table;
}

void setFaceMetrics(const std::string& face, const FaceMetrics& metrics) { faceMetricsTable()[face] = metrics; }

FaceMetrics faceMetricsFor(const FontFaceInfo& face, const FontFaceInfo& ref, float x) {
    FaceMetrics m;
    if (x <= 0) return m;
    m.scale = x;
    m.ascentShift = ref.ascender - face.ascender * x;
    m.middleShift = (ref.ascender + ref.descender) / 2 - (face.ascender + face.descender) / 2 * x;
    m.descentShift = ref.descender - face.descender * x;
    m.lineHeightRatio = (ref.lineGap + 1) / ((face.lineGap + 1) * x);
    return m;
}

void Ui::setFont(const char* face) {
    if (vg) nvgFontFace(vg, face);
    auto& table = faceMetricsTable();
    auto it = table.find(face);
    metrics = it == table.end() ? FaceMetrics{} : it->second;
}

void Ui::setFontSize(float size) {
    if (vg) nvgFontSize(vg, size * metrics.scale);
}

NVGcolor Ui::accentColor() const { return accentOverrideOn ? accentOverride : theme()[9]; }

namespace {

std::string withKeyNames(const std::string& s) { return hasMacKeys(s) ? windowsKeyNames(s) : s; }

}  // namespace

float Ui::measure(const std::string& shown, float size) {
    if (!vg) return 0;
    nvgFontSize(vg, size * metrics.scale);
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    return nvgTextBounds(vg, 0, 0, shown.data(), shown.data() + shown.size(), nullptr);
}

void Ui::draw(float x, float y, const std::string& shown, NVGcolor color, float size, int align) {
    if (!vg) return;
    nvgFontSize(vg, size * metrics.scale);
    nvgTextAlign(vg, align);
    nvgFillColor(vg, color);
    float shift = 0;
    if (align & NVG_ALIGN_TOP)
        shift = metrics.ascentShift;
    else if (align & NVG_ALIGN_MIDDLE)
        shift = metrics.middleShift;
    else if (align & NVG_ALIGN_BOTTOM)
        shift = metrics.descentShift;
    nvgText(vg, x, y + shift * size, shown.data(), shown.data() + shown.size());
}

void Ui::text(float x, float y, const std::string& s, NVGcolor color, float size, int align) {
    draw(x, y, withKeyNames(translate(s)), color, size, align);
}

float Ui::textWidth(const std::string& s, float size) { return measure(withKeyNames(translate(s)), size); }

float Ui::literalWidth(const std::string& s, float size) { return measure(s, size); }

void Ui::literalText(float x, float y, const std::string& s, NVGcolor color, float size, int align) {
    draw(x, y, s, color, size, align);
}

namespace {

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

}  // namespace

std::string Ui::elideWith(const std::string& t, float maxWidth, float size, bool middle, bool literal) {
    NoTranslate paused;
    auto width = [&](const std::string& c) { return literal ? measure(c, size) : textWidth(c, size); };
    if (width(t) <= maxWidth) return t;
    const std::size_t n = t.size();
    auto candidate = [&](std::size_t k) {
        static const std::string kEllipsis = "\xE2\x80\xA6";
        if (!middle) {
            std::size_t cut = k;
            while (cut > 0 && cut < n && continuation(t[cut])) --cut;
            std::size_t end = cut;
            while (end > 0 && t[end - 1] == ' ') --end;
            return t.substr(0, end) + kEllipsis;
        }
        std::size_t head = k / 2;
        if (k >= 2)
            while (head > 0 && head < n && continuation(t[head])) --head;
        std::size_t tail = n - k + k / 2;
        while (tail < n && continuation(t[tail])) ++tail;
        return t.substr(0, head) + kEllipsis + t.substr(tail);
    };
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
        std::size_t mid = (lo + hi + 1) / 2;
        if (width(candidate(mid)) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    return candidate(lo);
}

std::string Ui::elide(const std::string& s, float maxWidth, float size) {
    return elideWith(translate(s), maxWidth, size, false, false);
}

std::string Ui::elideMiddle(const std::string& s, float maxWidth, float size) {
    return elideWith(translate(s), maxWidth, size, true, false);
}

// --- drawing helpers -----------------------------------------------------------------

NVGcolor withAlpha(NVGcolor c, float factor) {
    c.a *= factor;
    return c;
}

void fillRoundedRect(NVGcontext* vg, float x, float y, float w, float h, float radius, NVGcolor color) {
    nvgBeginPath(vg);
    nvgRoundedRect(vg, x, y, w, h, radius);
    nvgFillColor(vg, color);
    nvgFill(vg);
}

}  // namespace dravkit::ui
