// Number scrub fields: drag sideways to change a number, click to type one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"

namespace dravkit::ui {
namespace {

// Identifies the drag in progress so that its undo steps merge into one.
uint64_t gScrubCounter = 0;

double roundTo(double v, int decimals) {
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

bool hasEscape(const Input& in) {
    return std::any_of(in.keyEvents.begin(), in.keyEvents.end(), [](const KeyEvent& e) { return e.key == kKeyEscape; });
}

}  // namespace

double scrubStepPerPoint(double step, double min, double max, int decimals) {
    if (step > 0) return step;
    if (decimals <= 0) return 1;
    const double range = max - min;
    const double r = (std::isfinite(range) && range > 0 && range < 10000) ? range / 100 : 0.1;
    return std::max(std::pow(10.0, -decimals), r);
}

std::string formatFixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

void Ui::setScrubbing(bool on, const std::string& tag) {
    scrubbingOn = on;
    scrubLogTag = tag;
}

namespace {

std::string displayLabel(const std::string& label, const std::string& tag) {
    if (!tag.empty() && label.size() > tag.size() + 1 && label.compare(0, tag.size(), tag) == 0 &&
        label[tag.size()] == '.')
        return label.substr(tag.size() + 1);
    return label;
}

}  // namespace

void Ui::endScrub() {
    if (scrubMoved && !scrubCancelled)
        logMessage(scrubLogTag.c_str(), "scrub %s %s \xE2\x86\x92 %s (%g a point)",
                   displayLabel(scrubLabel, scrubLogTag).c_str(), formatFixed(scrubStartValue, scrubDecimals).c_str(),
                   formatFixed(scrubShown, scrubDecimals).c_str(), scrubPerPoint);
    if (scrubMoved) scrubEnded = true;
    scrubId = 0;
}

bool Ui::scrubField(const std::string& label, const Rect& r, double* value, double min, double max, int decimals,
                    bool enabled, double stepPerPoint) {
    return scrubNumber(widgetId(label), label.c_str(), r, value, min, max, decimals, enabled, stepPerPoint);
}

bool Ui::scrubFieldById(uint32_t id, const Rect& r, double* value, double min, double max, int decimals,
                        bool enabled, double stepPerPoint) {
    return scrubNumber(id, nullptr, r, value, min, max, decimals, enabled, stepPerPoint);
}

bool Ui::scrubNumber(uint32_t id, const char* label, const Rect& r, double* value, double min, double max,
                     int decimals, bool enabled, double stepPerPoint) {
    if (!value) return false;
    bool changed = false;
    bool typing = focusedId == id;
    if (typing && !enabled) {
        focusedId = 0;
        typing = false;
    }
    if (typing && input) {
        focusedDrawn = true;
        bool commit = input->leftPressed && !r.contains(input->pointerX, input->pointerY);
        bool cancel = false;
        for (char c : input->typedText) {
            if (c == ',') c = '.';
            const bool accepted = (c >= '0' && c <= '9') || c == '.' || (c == '-' && min < 0);
            if (!accepted) continue;
            if (allSelected) {
                editBuffer.clear();
                allSelected = false;
            }
            if (c == '-') {
                if (editBuffer.empty()) editBuffer = "-";
            } else if (c == '.' && editBuffer.find('.') != std::string::npos) {
            } else if (editBuffer.size() < 10) {
                editBuffer += c;
            }
        }
        for (const KeyEvent& ev : input->keyEvents) {
            if (ev.key == kKeyBackspace) {
                if (allSelected) {
                    editBuffer.clear();
                    allSelected = false;
                } else if (!editBuffer.empty()) {
                    editBuffer.pop_back();
                }
            } else if (ev.key == kKeyEnter || ev.key == kKeyTab || ev.key == kKeyPadEnter) {
                commit = true;
            } else if (ev.key == kKeyEscape) {
                cancel = true;
            } else if (ev.key == 'A' && (ev.modifiers & kCtrl) && !(ev.modifiers & (kShift | kAlt))) {
                if (!editBuffer.empty()) allSelected = true;
            }
        }
        input->typedText.clear();
        input->keyEvents.clear();
        if (cancel) {
            focusedId = 0;
        } else if (commit) {
            focusedId = 0;
            char* end = nullptr;
            const double number = editBuffer.empty() ? 0 : std::strtod(editBuffer.c_str(), &end);
            if (!editBuffer.empty() && end == editBuffer.c_str() + editBuffer.size() && std::isfinite(number)) {
                const double v = roundTo(std::clamp(number, min, max), decimals);
                if (v != *value) {
                    *value = v;
                    changed = true;
                }
            }
        }
    } else {
        Interaction it = interact(id, r, enabled);
        if (scrubbingOn && it.pressed && input) {
            scrubId = id;
            scrubLabel = label ? std::string(label) : formatString("#%08x", id);
            scrubStartX = scrubLastX = input->pressX >= 0 ? input->pressX : input->pointerX;
            scrubStartValue = scrubRunning = scrubShown = *value;
            scrubPerPoint = scrubStepPerPoint(stepPerPoint, min, max, decimals);
            scrubDecimals = decimals;
            scrubMoved = scrubCancelled = false;
        }
        if (scrubbingOn && scrubId == id && it.active && input) {
            const float px = input->pointerX;
            if (!scrubMoved && std::fabs(px - scrubStartX) >= 3) {
                scrubMoved = true;
                scrubEnded = false;
                scrubSerial = ++gScrubCounter;
            }
            if (scrubMoved && !scrubCancelled) {
                if (!hasEscape(*input)) {
                    const double fine = (input->modifiers & kShift) ? 0.1 : 1;
                    const double coarse = (input->modifiers & (kAlt | kCtrl)) ? 10 : 1;
                    scrubRunning =
                        std::clamp(scrubRunning + scrubPerPoint * fine * coarse * double(px - scrubLastX), min, max);
                    scrubShown = roundTo(scrubRunning, scrubDecimals);
                    scrubLastX = px;
                    if (scrubShown != *value) {
                        *value = scrubShown;
                        changed = true;
                    }
                } else {
                    auto& keys = input->keyEvents;
                    keys.erase(std::find_if(keys.begin(), keys.end(),
                                            [](const KeyEvent& e) { return e.key == kKeyEscape; }));
                    scrubCancelled = true;
                    logMessage(scrubLogTag.c_str(), "scrub %s %s \xE2\x86\x92 %s, Esc: %s again",
                               displayLabel(scrubLabel, scrubLogTag).c_str(),
                               formatFixed(scrubStartValue, decimals).c_str(), formatFixed(scrubShown, decimals).c_str(),
                               formatFixed(scrubStartValue, decimals).c_str());
                    if (*value != scrubStartValue) {
                        *value = scrubStartValue;
                        changed = true;
                    }
                }
            }
            if (input->leftReleased) {
                const bool moved = scrubMoved;
                endScrub();
                if (moved) it.clicked = false;
            }
        }
        const bool dragging = scrubId == id && scrubMoved && !scrubCancelled;
        if (scrubbingOn && enabled && (it.hovered || dragging)) scrubHovered = true;
        if (it.clicked) {
            focusedId = id;
            editBuffer = formatFixed(*value, decimals);
            allSelected = true;
            focusedDrawn = true;
        }
    }
    if (!vg) return changed;
    const Theme& t = theme();
    const bool typingNow = focusedId == id;
    const bool dragging = scrubId == id && scrubMoved && !scrubCancelled;
    fillRoundedRect(vg, r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1, 4, enabled ? t[15] : withAlpha(t[15], 0.5f));
    nvgBeginPath(vg);
    nvgRoundedRect(vg, r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1, 4);
    const bool over = input && r.contains(input->pointerX, input->pointerY);
    nvgStrokeColor(vg, typingNow ? t[9] : dragging ? t[7] : (enabled && over) ? t[13] : t[14]);
    nvgStrokeWidth(vg, typingNow || dragging ? 1.5f : 1.f);
    nvgStroke(vg);
    const std::string shown = typingNow ? editBuffer : formatFixed(dragging ? scrubShown : *value, decimals);
    const float right = r.x + r.w - 8, midY = r.y + r.h / 2 + 0.5f;
    if (typingNow && allSelected && !editBuffer.empty()) {
        const float width = literalWidth(shown, 15);
        nvgBeginPath(vg);
        nvgRect(vg, right - width - 2, r.y + 4, width + 4, r.h - 8);
        nvgFillColor(vg, withAlpha(t[9], 0.35f));
        nvgFill(vg);
    }
    literalText(right, midY, shown, enabled ? t[6] : t[8], 15, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
    if (typingNow && !allSelected && clock - std::floor(clock) < 0.6) {
        nvgBeginPath(vg);
        nvgRect(vg, right + 1, r.y + 5, 1, r.h - 10);
        nvgFillColor(vg, t[9]);
        nvgFill(vg);
    }
    return changed;
}

}  // namespace dravkit::ui
