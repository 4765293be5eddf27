// Push buttons, segmented controls, sliders and one-line text fields.
#include <algorithm>
#include <cmath>

#include "dravkit/host.h"
#include "dravkit/translation.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"

namespace dravkit::ui {
namespace {

constexpr int kLeftMiddle = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE;
constexpr int kCentreMiddle = NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE;

void buttonPath(NVGcontext* vg, const Rect& r) {
    nvgBeginPath(vg);
    nvgRoundedRect(vg, r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1, 4);
}

void strokeWith(NVGcontext* vg, NVGcolor color, float width) {
    nvgStrokeColor(vg, color);
    nvgStrokeWidth(vg, width);
    nvgStroke(vg);
}

void fillWith(NVGcontext* vg, NVGcolor color) {
    nvgFillColor(vg, color);
    nvgFill(vg);
}

bool wordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

std::size_t nextBoundary(const std::string& s, std::size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && continuation(s[i])) ++i;
    return i;
}

std::size_t prevBoundary(const std::string& s, std::size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && continuation(s[i])) --i;
    return i;
}

std::size_t previousWordStart(const std::string& s, std::size_t i) {
    while (i > 0 && !wordByte(s[i - 1])) --i;
    while (i > 0 && wordByte(s[i - 1])) --i;
    return i;
}

std::size_t nextWordEnd(const std::string& s, std::size_t i) {
    while (i < s.size() && !wordByte(s[i])) ++i;
    while (i < s.size() && wordByte(s[i])) ++i;
    return i;
}

std::string trimSpaces(const std::string& s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

// --- buttons --------------------------------------------------------------------------

bool Ui::button(uint32_t id, const Rect& r, const char* label, bool enabled, bool selected, int icon,
                Interaction* out) {
    Interaction it = interact(id, r, enabled);
    if (enabled && it.hovered) buttonHovered = true;
    if (out) *out = it;
    if (!vg) return enabled && it.clicked;
    const Theme& t = theme();
    const NVGcolor accent = accentColor();
    const bool held = it.hovered && it.active;
    NVGcolor fill, border, content;
    if (!enabled) {
        fill = withAlpha(t[11], 0.5f);
        border = withAlpha(t[14], 0.5f);
        content = t[8];
    } else if (!selected) {
        fill = held ? t[13] : it.hovered ? t[12] : t[11];
        border = t[14];
        content = t[6];
    } else {
        fill = withAlpha(accent, held ? 0.45f : it.hovered ? 0.36f : 0.28f);
        border = accent;
        content = accent;
    }
    buttonPath(vg, r);
    fillWith(vg, fill);
    strokeWith(vg, border, 1);

    const std::string text = label ? label : "";
    const float labelWidth = text.empty() ? 0 : textWidth(text, 13);
    const float iconWidth = (icon >= 1 && icon <= 3) ? 10.f : 0.f;
    const float gap = iconWidth > 0 && !text.empty() ? 7.f : 0.f;
    const float start = r.x + r.w / 2 - (iconWidth + gap + labelWidth) / 2;
    if (iconWidth > 0) drawIcon(icon, start + 5, r.y + r.h / 2, 10, content);
    if (!text.empty()) this->text(start + iconWidth + gap, r.y + r.h / 2 + 0.5f, text, content, 13, kLeftMiddle);
    return enabled && it.clicked;
}

bool Ui::buttonAt(uint32_t id, const Rect& r, const char* label, bool enabled, bool selected, int icon) {
    return button(id, r, label, enabled, selected, icon, nullptr);
}

Ui::Interaction Ui::buttonInteraction(uint32_t id, const Rect& r, const char* label, bool enabled, bool selected) {
    Interaction it;
    button(id, r, label, enabled, selected, 0, &it);
    return it;
}

void Ui::drawIcon(int kind, float cx, float cy, float size, NVGcolor color) {
    if (!vg) return;
    const float r = size / 2;
    switch (kind) {
    case 1:
        nvgBeginPath(vg);
        nvgMoveTo(vg, cx - 0.7f * r, cy - r);
        nvgLineTo(vg, cx + r, cy);
        nvgLineTo(vg, cx - 0.7f * r, cy + r);
        nvgClosePath(vg);
        fillWith(vg, color);
        break;
    case 2:
        nvgBeginPath(vg);
        nvgRect(vg, cx - 0.8f * r, cy - 0.8f * r, 1.6f * r, 1.6f * r);
        fillWith(vg, color);
        break;
    case 3: {
        const float radius = 0.85f * r;
        nvgBeginPath(vg);
        nvgArc(vg, cx, cy, radius, 0.35f, 2 * float(M_PI) - 0.35f, NVG_CW);
        strokeWith(vg, color, 1.6f);
        const float px = cx + radius * std::cos(-0.35f), py = cy + radius * std::sin(-0.35f);
        nvgBeginPath(vg);
        nvgMoveTo(vg, px + 3.2f, py + 0.6f);
        nvgLineTo(vg, px - 1.2f, py + 3.6f);
        nvgLineTo(vg, px - 1.6f, py - 2.4f);
        nvgClosePath(vg);
        fillWith(vg, color);
        break;
    }
    default:
        break;
    }
}

// --- segmented controls ---------------------------------------------------------------

bool Ui::segmentedWidths(uint32_t id, const Rect& r, const char* const* labels, const float* widths, int count,
                         int* selected, bool enabled, uint32_t disabledBits, uint32_t dimmedBits) {
    if (count <= 0) return false;
    const Theme& t = theme();
    const int chosen = selected ? *selected : -1;
    if (vg) {
        buttonPath(vg, r);
        fillWith(vg, enabled ? t[11] : withAlpha(t[11], 0.5f));
    }
    bool changed = false;
    float sx = r.x;
    for (int i = 0; i < count; ++i) {
        const float sw = widths ? widths[i] : r.w / float(count);
        const bool disabledBit = i < 32 && (disabledBits >> i & 1u);
        const bool dimmedBit = i < 32 && (dimmedBits >> i & 1u);
        const bool interactive = enabled && !disabledBit;
        const Rect seg{sx, r.y, sw, r.h};
        Interaction it = interact(id + uint32_t(i) + 1, seg, interactive);
        if (interactive && it.hovered) buttonHovered = true;
        const bool isSelected = i == chosen;
        if (vg) {
            if (isSelected || it.hovered) {
                const float left = i == 0 ? 4.f : 0.f, right = i == count - 1 ? 4.f : 0.f;
                nvgBeginPath(vg);
                nvgRoundedRectVarying(vg, sx + 0.5f, r.y + 0.5f, sw - 1, r.h - 1, left, right, right, left);
                NVGcolor accent = accentColor();
                fillWith(vg, isSelected ? (enabled ? accent : withAlpha(accent, 0.3f)) : t[12]);
            }
            if (i > 0 && i != chosen && i - 1 != chosen) {
                nvgBeginPath(vg);
                nvgRect(vg, sx, r.y + 6, 1, r.h - 12);
                fillWith(vg, t[14]);
            }
            NVGcolor color = isSelected ? t[10] : t[6];
            if (!interactive || dimmedBit) color = isSelected ? withAlpha(t[10], 0.6f) : t[8];
            if (labels && labels[i]) text(sx + sw / 2, r.y + r.h / 2 + 0.5f, labels[i], color, 13, kCentreMiddle);
        }
        if (interactive && it.clicked && !isSelected && selected) {
            *selected = i;
            changed = true;
        }
        sx += sw;
    }
    if (vg) {
        buttonPath(vg, r);
        strokeWith(vg, enabled ? t[14] : withAlpha(t[14], 0.5f), 1);
    }
    return changed;
}

bool Ui::segmented(uint32_t id, const Rect& r, const char* const* labels, int count, int* selected, bool enabled,
                   uint32_t disabledBits, uint32_t dimmedBits) {
    return segmentedWidths(id, r, labels, nullptr, count, selected, enabled, disabledBits, dimmedBits);
}

// --- sliders --------------------------------------------------------------------------

double snapValue(double value, double min, double max, double step) {
    if (step > 0) value = min + std::round((value - min) / step) * step;
    return std::clamp(value, min, max);
}

bool Ui::slider(uint32_t id, const Rect& r, double* value, double min, double max, double step, double fineStep,
                double defaultValue, bool enabled) {
    if (!value) return false;
    const double before = *value;
    const float left = r.x + 7, right = r.x + r.w - 7, cy = r.y + r.h / 2;
    const bool fine = input && (input->modifiers & kShift);
    const double snapStep = fine ? fineStep : step;
    Interaction it = interact(id, r, enabled);
    const float px = input ? input->pointerX : 0;
    auto fromPointer = [&] {
        double t = right > left ? std::clamp(double(px - left) / double(right - left), 0.0, 1.0) : 0.0;
        return min + (max - min) * t;
    };
    if (it.doubleClick) {
        *value = defaultValue;
        dragValue = defaultValue;
        dragX = px;
        justReset = true;
    } else if (it.pressed) {
        justReset = false;
        double v = fine ? *value : fromPointer();
        dragValue = v;
        dragX = px;
        *value = snapValue(v, min, max, snapStep);
    } else if (it.active && input && input->leftDown) {
        if (!(justReset && std::fabs(px - dragX) < 4)) {
            justReset = false;
            const double span = right > left ? double(right - left) : 1.0;
            double v = fine ? std::clamp(dragValue + double(px - dragX) / span * (max - min) * 0.1, min, max)
                            : fromPointer();
            dragValue = v;
            dragX = px;
            *value = snapValue(v, min, max, snapStep);
        }
    }
    if (vg) {
        const Theme& t = theme();
        const float a = enabled ? 1.f : 0.4f;
        fillRoundedRect(vg, left - 2, cy - 2, right - left + 4, 4, 2, withAlpha(t[11], a));
        auto xOf = [&](double v) {
            double f = max > min ? (v - min) / (max - min) : 0.0;
            return left + float(std::clamp(f, 0.0, 1.0)) * (right - left);
        };
        const double anchorValue = (min < 0 && 0 < max) ? 0.0 : min;
        float x1 = xOf(anchorValue), x2 = xOf(*value);
        if (x1 > x2) std::swap(x1, x2);
        fillRoundedRect(vg, x1 - 1, cy - 2, x2 - x1 + 2, 4, 2, withAlpha(accentColor(), enabled ? 0.85f : 0.3f));
        nvgBeginPath(vg);
        nvgCircle(vg, xOf(*value), cy, it.active || it.hovered ? 7.f : 6.f);
        fillWith(vg, !enabled ? withAlpha(t[7], 0.5f) : it.active ? accentColor() : t[6]);
    }
    return *value != before;
}

// --- text fields ----------------------------------------------------------------------

void Ui::beginEdit(uint32_t id, const std::string& text) {
    focusedId = id;
    editBuffer = text;
    anchor = 0;
    caret = editBuffer.size();
    scroll = 0;
    dragSelecting = false;
    focusedDrawn = true;
}

void Ui::insertText(const std::string& text, std::size_t maxLength) {
    std::string kept;
    for (unsigned char c : text) {
        if (c == '\t' || c == '\n')
            kept += ' ';
        else if ((c >= 32 && c <= 126) || c >= 0x80)
            kept += char(c);
    }
    if (kept.empty()) return;
    std::size_t a = std::min(caret, anchor), b = std::max(caret, anchor);
    editBuffer.erase(a, b - a);
    caret = anchor = a;
    std::size_t room = editBuffer.size() < maxLength ? maxLength - editBuffer.size() : 0;
    std::size_t cut = std::min(kept.size(), room);
    while (cut > 0 && cut < kept.size() && continuation(kept[cut])) --cut;
    editBuffer.insert(caret, kept, 0, cut);
    caret = anchor = caret + cut;
}

bool Ui::textField(uint32_t id, const Rect& r, std::string& value, bool enabled, std::size_t maxLength,
                   bool refuseEmpty) {
    NoTranslate paused;
    const float x0 = r.x + 8, d = std::max(r.w - 16, 1.f);
    auto xAt = [&](std::size_t i) { return x0 - scroll + literalWidth(editBuffer.substr(0, i), 13); };
    auto nearest = [&](float px) {
        std::size_t best = 0;
        float bestDistance = std::fabs(xAt(0) - px);
        for (std::size_t i = 0; i < editBuffer.size();) {
            i = nextBoundary(editBuffer, i);
            float distance = std::fabs(xAt(i) - px);
            if (distance < bestDistance) bestDistance = distance, best = i;
        }
        return best;
    };
    bool changed = false;
    if (!enabled && focusedId == id) focusedId = 0;
    if (!enabled || focusedId != id) {
        Interaction it = interact(id, r, enabled);
        if (enabled && it.clicked) {
            beginEdit(id, value);
            scroll = std::max(literalWidth(editBuffer, 13) - d, 0.f);
        }
    } else if (input) {
        focusedDrawn = true;
        bool commit = input->leftPressed && !r.contains(input->pointerX, input->pointerY);
        bool cancel = false;
        caret = std::min(caret, editBuffer.size());
        anchor = std::min(anchor, editBuffer.size());
        const bool shiftHeld = input->modifiers & kShift;
        if (input->leftPressed && r.contains(input->pointerX, input->pointerY)) {
            std::size_t i = nearest(input->pointerX);
            dragSelecting = false;
            if (input->clickCount >= 3) {
                anchor = 0;
                caret = editBuffer.size();
            } else if (input->clickCount == 2) {
                std::size_t a = i, b = i;
                while (a > 0 && wordByte(editBuffer[a - 1])) --a;
                while (b < editBuffer.size() && wordByte(editBuffer[b])) ++b;
                if (a == b) b = nextBoundary(editBuffer, b);
                anchor = a;
                caret = b;
            } else {
                caret = i;
                if (!shiftHeld) anchor = i;
                dragSelecting = true;
            }
            if (!input->leftDown) dragSelecting = false;
        } else if (dragSelecting) {
            if (input->leftDown)
                caret = nearest(input->pointerX);
            else
                dragSelecting = false;
        }
        insertText(input->typedText, maxLength);
        for (const KeyEvent& ev : input->keyEvents) {
            const bool ctrl = ev.modifiers & kCtrl, alt = ev.modifiers & kAlt, shift = ev.modifiers & kShift;
            const bool hasSelection = caret != anchor;
            const std::size_t lo = std::min(caret, anchor), hi = std::max(caret, anchor);
            auto eraseSelection = [&] {
                editBuffer.erase(lo, hi - lo);
                caret = anchor = lo;
            };
            auto moveTo = [&](std::size_t to) {
                caret = to;
                if (!shift) anchor = to;
            };
            switch (ev.key) {
            case 'A':
            case 'C':
            case 'X':
            case 'V':
                if (!ctrl) break;
                if (ev.key == 'A') {
                    anchor = 0;
                    caret = editBuffer.size();
                } else if (ev.key == 'V') {
                    insertText(clipboardText(), maxLength);
                } else if (hasSelection) {
                    setClipboardText(editBuffer.substr(lo, hi - lo));
                    if (ev.key == 'X') eraseSelection();
                }
                break;
            case kKeyEscape:
                cancel = true;
                break;
            case kKeyEnter:
            case kKeyTab:
            case kKeyPadEnter:
                commit = true;
                break;
            case kKeyBackspace:
                if (hasSelection) {
                    eraseSelection();
                } else if (caret > 0) {
                    std::size_t to = ctrl ? 0 : alt ? previousWordStart(editBuffer, caret) : prevBoundary(editBuffer, caret);
                    editBuffer.erase(to, caret - to);
                    caret = anchor = to;
                }
                break;
            case kKeyDelete:
                if (hasSelection) {
                    eraseSelection();
                } else if (caret < editBuffer.size()) {
                    std::size_t to = ctrl  ? editBuffer.size()
                                     : alt ? nextWordEnd(editBuffer, caret)
                                           : nextBoundary(editBuffer, caret);
                    editBuffer.erase(caret, to - caret);
                    anchor = caret;
                }
                break;
            case kKeyRight:
                if (!shift && !ctrl && !alt && hasSelection)
                    caret = anchor = hi;
                else
                    moveTo(ctrl ? editBuffer.size() : alt ? nextWordEnd(editBuffer, caret) : nextBoundary(editBuffer, caret));
                break;
            case kKeyLeft:
                if (ctrl)
                    moveTo(0);
                else if (!shift && !alt && hasSelection)
                    caret = anchor = lo;
                else
                    moveTo(alt ? previousWordStart(editBuffer, caret) : prevBoundary(editBuffer, caret));
                break;
            case kKeyDown:
            case kKeyEnd:
                moveTo(editBuffer.size());
                break;
            case kKeyUp:
            case kKeyHome:
                moveTo(0);
                break;
            default:
                break;
            }
        }
        input->typedText.clear();
        input->keyEvents.clear();
        const float total = literalWidth(editBuffer, 13);
        const float c = literalWidth(editBuffer.substr(0, caret), 13);
        if (c - scroll > d) scroll = c - d;
        if (c < scroll) scroll = c;
        scroll = std::clamp(scroll, 0.f, std::max(total - d, 0.f));
        if (cancel) {
            focusedId = 0;
        } else if (commit) {
            focusedId = 0;
            std::string trimmed = trimSpaces(editBuffer);
            if ((!refuseEmpty || !trimmed.empty()) && trimmed != value) {
                value = trimmed;
                changed = true;
            }
        }
    }
    if (!vg) return changed;
    const Theme& t = theme();
    const bool editing = enabled && focusedId == id;
    buttonPath(vg, r);
    fillWith(vg, enabled ? t[15] : withAlpha(t[15], 0.5f));
    if (editing)
        strokeWith(vg, t[9], 1.5f);
    else
        strokeWith(vg, input && r.contains(input->pointerX, input->pointerY) ? t[13] : t[14], 1);
    const float midY = r.y + r.h / 2 + 0.5f;
    if (editing) {
        nvgSave(vg);
        nvgIntersectScissor(vg, r.x + 2, r.y, r.w - 4, r.h);
        if (caret != anchor) {
            float a = xAt(std::min(caret, anchor)) - 1, b = xAt(std::max(caret, anchor)) + 1;
            nvgBeginPath(vg);
            nvgRect(vg, a, r.y + 4, b - a, r.h - 8);
            fillWith(vg, withAlpha(t[9], 0.35f));
        }
        literalText(x0 - scroll, midY, editBuffer, t[6], 13, kLeftMiddle);
        if (caret == anchor && clock - std::floor(clock) < 0.6) {
            nvgBeginPath(vg);
            nvgRect(vg, std::round(xAt(caret)), r.y + 5, 1, r.h - 10);
            fillWith(vg, t[9]);
        }
        nvgRestore(vg);
    } else {
        literalText(x0, midY, elideWith(value, d, 13, false, true), enabled ? t[6] : t[8], 13, kLeftMiddle);
    }
    return changed;
}

}  // namespace dravkit::ui
