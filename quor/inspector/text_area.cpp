// The inspector's text field: typing starts with a press in it, the window's
// keys then edit its text, and Return, Tab, a click elsewhere or a press in
// another field commit it while Esc drops it.
#include "quor/inspector/text_area.h"

#include <algorithm>
#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace du = dravkit::ui;
using du::Rect;
using du::theme;

namespace {

// The named-control entry of a field: the Motion Editor's fields are its own.
std::string registryName(const std::string& name) {
    const std::size_t bar = name.find('|');
    return bar == std::string::npos ? "text.text" : "motion.text." + name.substr(bar + 1);
}

Rect fieldRectOf(const TypingState& t) { return Rect{t.fieldX, t.fieldY, t.fieldW, t.fieldH}; }

void storeGeometry(TypingState& t, const Rect& field, float textX, float wrapWidth, float topY) {
    t.fieldX = field.x, t.fieldY = field.y, t.fieldW = field.w, t.fieldH = field.h;
    t.textX = textX, t.wrapWidth = wrapWidth, t.topY = topY;
}

// The word around an offset: back to just after a blank, on to just before one.
void selectWord(TypingState& t, std::size_t at) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    std::size_t from = at, to = at;
    while (from > 0 && !blank(t.text[from - 1])) --from;
    while (to < t.text.size() && !blank(t.text[to])) ++to;
    t.anchor = from;
    t.caret = to;
}

// A typing field's frame: the input's text and keys, presses and drags in
// it; answers false when the typing ended.
bool takeInput(QuorApp& app, TypingState& t, du::Ui& ui, du::Input* in, const std::string& name) {
    const Rect field = fieldRectOf(t);
    if (!in) return true;
    if (in->leftPressed && field.w > 0 && !field.contains(in->pressX, in->pressY)) {
        app.endTyping("a click elsewhere");
        return false;
    }
    bool returnPressed = false, escPressed = false;
    insertTyped(t, in->typedText);
    for (const du::KeyEvent& key : in->keyEvents) typingKey(t, ui, key, returnPressed, escPressed);
    in->typedText.clear();
    in->keyEvents.clear();
    // The same keys wait for the timeline after the frame: the field has them.
    app.controls.frameKeys.clear();
    if (in->leftPressed && field.contains(in->pressX, in->pressY)) {
        const std::vector<TextLine> lines = layoutTextLines(ui, t.text, t.wrapWidth, t.topY);
        const std::size_t at = textPositionAt(ui, t.text, lines, t.textX, in->pressX, in->pressY);
        t.selecting = false;
        if (in->clickCount <= 1) {
            t.caret = at;
            if (!(in->modifiers & du::kModShift)) t.anchor = at;
            t.selecting = true;
        } else if (in->clickCount == 2) {
            selectWord(t, at);
        } else {
            t.anchor = 0;
            t.caret = t.text.size();
        }
        t.column = -1;
    } else if (t.selecting && in->leftDown) {
        const std::vector<TextLine> lines = layoutTextLines(ui, t.text, t.wrapWidth, t.topY);
        t.caret = textPositionAt(ui, t.text, lines, t.textX, in->pointerX, in->pointerY);
    }
    if (!in->leftDown) t.selecting = false;
    if (escPressed) app.cancelTyping("Esc");
    else if (returnPressed) app.endTyping("Return");
    return t.target == name;
}

void drawField(du::Ui& ui, const TypingState& t, bool typing, bool hovered, const Rect& field,
               const std::string& shown, const std::vector<TextLine>& lines, float textX, float topY,
               const std::string& placeholder) {
    NVGcontext* vg = ui.vg;
    if (!vg) return;
    const NVGcolor textColour = theme()[6];
    nvgBeginPath(vg);
    nvgRoundedRect(vg, field.x + 0.5f, field.y + 0.5f, field.w - 1, field.h - 1, 4);
    nvgFillColor(vg, theme()[15]);
    nvgFill(vg);
    nvgStrokeColor(vg, typing ? textColour : theme()[hovered ? 13 : 14]);
    nvgStrokeWidth(vg, typing ? 1.5f : 1.f);
    nvgStroke(vg);
    const std::size_t from = std::min(t.caret, t.anchor), to = std::max(t.caret, t.anchor);
    if (typing && from != to)
        for (const TextLine& line : lines) {
            if (to < line.start || from > line.end) continue;
            const float x0 = textWidthTo(ui, shown, line, textX, std::max(from, line.start));
            float x1 = textWidthTo(ui, shown, line, textX, std::min(line.end, to));
            if (to > line.end) x1 += 4;
            nvgBeginPath(vg);
            nvgRect(vg, x0, line.y - 8, x1 - x0, 16);
            nvgFillColor(vg, du::withAlpha(textColour, 0.35f));
            nvgFill(vg);
        }
    ui.setFont("sans");
    for (const TextLine& line : lines)
        ui.literalText(textX, line.y, shown.substr(line.start, line.end - line.start), theme()[6], kTypingFontSize,
                       NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    if (typing && from == to && std::fmod(ui.clock, 1.0) < 0.6) {
        std::size_t index = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].start <= t.caret) index = i;
        const float x = std::round(textWidthTo(ui, shown, lines[index], textX, t.caret));
        nvgBeginPath(vg);
        nvgRect(vg, x, lines[index].y - 7.5f, 1, 15);
        nvgFillColor(vg, textColour);
        nvgFill(vg);
    }
    if (!typing && shown.empty())
        ui.literalText(textX, topY + 9, placeholder, theme()[8], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
}

}  // namespace

float textArea(QuorApp& app, const std::string& name, const Rect& r, const std::string& value,
               const std::string& placeholder, const TypingCommit& commit, du::Ui& ui, du::Input* in) {
    TypingState& t = app.typing;
    const float textX = r.x + 8, wrapWidth = std::max(r.w - 16, 20.f), topY = r.y + 8;
    bool typing = t.target == name;
    if (typing) {
        t.drawn = true;
        t.textX = textX, t.wrapWidth = wrapWidth, t.topY = topY;
        t.commit = commit;
        typing = takeInput(app, t, ui, in, name);
    }
    const std::string& shown = typing ? t.text : value;
    const std::vector<TextLine> lines = layoutTextLines(ui, shown, wrapWidth, topY);
    const float height = float(std::max<std::size_t>(lines.size(), 3)) * kTypingLineHeight + 16;
    const Rect field{r.x, r.y, r.w, height};
    if (name.rfind("ME|", 0) != 0) app.namedRects[registryName(name)] = {field, 1};
    bool hovered = false;
    if (typing) {
        storeGeometry(t, field, textX, wrapWidth, topY);
        hovered = in && field.contains(in->pointerX, in->pointerY);
    } else {
        const du::Ui::Interaction it = ui.interact(du::widgetId("inspector.text." + name), field, true);
        hovered = it.hovered;
        if (it.pressed) {
            if (!t.target.empty()) app.endTyping("another text typed");
            t.reset();
            t.target = name;
            t.text = value;
            t.commit = commit;
            t.drawn = true;
            storeGeometry(t, field, textX, wrapWidth, topY);
            const float px = in ? in->pressX : textX, py = in ? in->pressY : topY;
            t.caret = t.anchor = textPositionAt(ui, value, lines, textX, px, py);
            dravkit::logMessage("inspector", "typing %s's text (a click in it)", name.c_str());
            typing = true;
        }
    }
    drawField(ui, t, typing, hovered, field, typing ? t.text : value, lines, textX, topY, placeholder);
    return height;
}

float QuorApp::textArea(const std::string& name, const Rect& r, const std::string& value,
                        const std::string& placeholder, const TypingCommit& commit) {
    if (!ui) return 0;
    return quor::textArea(*this, name, r, value, placeholder, commit, *ui, ui->input);
}

void QuorApp::endTyping(const std::string& how) {
    const std::string message = quor::endTyping(typing, how);
    if (!message.empty()) showMessage(message, 1);
}

void QuorApp::cancelTyping(const std::string& how) {
    if (typing.target.empty()) return;
    dravkit::logMessage("inspector", "%s's text left as it was (%s)", typing.target.c_str(), how.c_str());
    typing.reset();
}

std::string QuorApp::routeTypingKey(const du::KeyEvent& key) {
    const std::string text = "typed in " + typing.target + "'s text";
    // The Motion Editor's fields take keys in their own windows.
    if (typing.target.rfind("ME|", 0) == 0) return text;
    if (ui && ui->input) ui->input->keyEvents.push_back(key);
    return text;
}

void QuorApp::typeText(const std::string& text) {
    dravkit::logMessage("type", "\"%s\" into %s's text, then Return", text.c_str(), typing.target.c_str());
    if (typing.target.empty()) return;
    insertTyped(typing, text);
    endTyping("--type");
}

void QuorApp::closeUnseenTyping() {
    const std::string message = endAbandonedTyping(typing);
    if (!message.empty()) showMessage(message, 1);
}

}  // namespace quor
