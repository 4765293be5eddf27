// Scripted drags and drops: the pointer's state written into the frame's
// input record one step a frame, before the panels draw, so that every panel
// sees an ordinary gesture; a gesture ends with a report of what it changed.
#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/automation/scripted_actions.h"
#include "quor/document/project_file.h"
#include "quor/document/timecode.h"
#include "quor/toolbar/tools.h"

namespace quor {

namespace {

namespace du = dravkit::ui;

// Twelve moves from the press to the release.
constexpr int kDragMoves = 12;
// Frames a drag waits for an effect palette's picture before it fails.
constexpr int kPaletteWaitFrames = 300;
constexpr float kQuickMove = 10;
constexpr std::uint32_t kToolkitModifiers = 0xFFFF;

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::vector<std::string>& texts, const char* separator) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : separator) + t;
    return out;
}

std::string windowName(const std::string& palette) { return palette.empty() ? "the main window" : palette; }

}  // namespace

bool parseActionModifiers(const std::string& text, std::uint32_t& flags, bool& hold) {
    struct Word {
        const char* word;
        std::uint32_t bit;
    };
    static const Word words[] = {
        {"shift", du::kModShift},   {"ctrl", du::kModControl},    {"control", du::kModControl},
        {"alt", du::kModOption},    {"option", du::kModOption},   {"cmd", du::kModCmd},
        {"command", du::kModCmd},   {"hold", 0},                  {"double", kActionDouble},
        {"n", kActionKeyN},         {"opt", kActionFlipAlt},      {"z", kActionZoomHeld},
        {"hover", kActionHover},    {"quick", kActionQuick},
    };
    flags = 0;
    hold = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("+,", start), text.size());
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        const Word* found = std::find_if(std::begin(words), std::end(words), [&](const Word& w) { return word == w.word; });
        if (found == std::end(words)) return false;
        if (found->bit == 0) hold = true;
        flags |= found->bit;
    }
    return true;
}

void splitActionPoint(const std::string& piece, std::string& point, std::string& rest) {
    const bool numbers = !piece.empty() && (std::isdigit(static_cast<unsigned char>(piece[0])) || piece[0] == '-');
    std::size_t comma = piece.find(',');
    if (numbers && comma != std::string::npos) comma = piece.find(',', comma + 1);
    point = piece.substr(0, comma);
    rest = comma == std::string::npos ? std::string() : piece.substr(comma + 1);
}

ActionPoint dragPointAt(const ActionPoint& from, const ActionPoint& to, const ActionPoint* via, double t) {
    const auto lerp = [](const ActionPoint& a, const ActionPoint& b, double f) {
        return ActionPoint{float(a.x + (b.x - a.x) * f), float(a.y + (b.y - a.y) * f)};
    };
    if (!via) return lerp(from, to, t);
    return t <= 0.5 ? lerp(from, *via, 2 * t) : lerp(*via, to, 2 * t - 1);
}

DropParts splitDropValue(const std::string& value) {
    DropParts parts;
    std::string rest = value;
    const std::size_t comma = rest.rfind(',');
    if (comma != std::string::npos) {
        std::uint32_t flags = 0;
        bool hold = false;
        if (parseActionModifiers(rest.substr(comma + 1), flags, hold)) {
            parts.modifiers = rest.substr(comma + 1);
            rest.resize(comma);
        }
    }
    std::size_t at = rest.rfind('@');
    if (at == std::string::npos) {
        parts.point = rest;
        return parts;
    }
    const std::string last = rest.substr(at + 1);
    const bool time = (!last.empty() && (last.back() == 's' || last.back() == 'f')) ||
                      std::count(last.begin(), last.end(), ':') == 3;
    if (time && at > 0) {
        const std::size_t earlier = rest.rfind('@', at - 1);
        if (earlier != std::string::npos) at = earlier;
    }
    parts.point = rest.substr(at + 1);
    std::size_t start = 0;
    const std::string paths = rest.substr(0, at);
    while (start <= paths.size()) {
        const std::size_t end = std::min(paths.find(';', start), paths.size());
        if (end > start) parts.paths.push_back(paths.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

du::Input* QuorApp::actionInput() const { return ui ? ui->input : nullptr; }

void QuorApp::holdDragAtEnd() {
    du::Input* in = actionInput();
    if (!in) return;
    const ScriptedActionRun& r = actionRun;
    in->pointerX = r.to.x;
    in->pointerY = r.to.y;
    in->leftDown = true;
    in->modifiers = r.modifiers & kToolkitModifiers;
}

std::string QuorApp::finishPointerAction(const std::string& description, const char* tag) {
    const ScriptedActionRun& r = actionRun;
    const std::string change = document.changeCounter == r.changeCountAtStart
                                   ? std::string("the sequence unchanged")
                                   : "the sequence changed: " + document.lastStepLabel();
    const std::vector<std::string> ids(timeline.selection.begin(), timeline.selection.end());
    const std::string selection = ids.empty() ? std::string("none") : joined(ids, ",");
    const std::string line = dravkit::formatString(
        "%s: %s; selection %s; playhead %s; tool %s", description.c_str(), change.c_str(), selection.c_str(),
        formatTimecode(document.live.startTimecode + playhead, document.live.rate).c_str(),
        toolName(ToolKind(controls.tool)));
    dravkit::logMessage(tag, "%s", line.c_str());
    controls.zHeld = false;
    return line;
}

bool QuorApp::resolveActionPoint(const std::string& name, ActionPoint& point, std::string& reason) {
    if (name == "library") {
        const Rect& lib = regions.library;
        if (!(lib.w > 0) || !(lib.h > 0)) {
            reason = "the library panel is not shown";
            return false;
        }
        point = {lib.x + lib.w / 2, lib.y + lib.h / 2};
        pointWindow.clear();
        pointWaiting = false;
        return true;
    }
    return scriptedPoint(name, point.x, point.y, reason);
}

bool QuorApp::runDrop(const std::string& value) {
    ScriptedActionRun& r = actionRun;
    const DropParts parts = splitDropValue(value);
    std::uint32_t flags = 0;
    bool hold = false;
    parseActionModifiers(parts.modifiers, flags, hold);
    std::vector<std::string> paths, names;
    for (const std::string& p : parts.paths) {
        paths.push_back(absolutePathOf(p));
        names.push_back(fileNameOf(paths.back()));
    }
    ActionPoint at;
    std::string reason;
    if (paths.empty()) return failStep("--drop " + value + ": no file before the @"), true;
    if (!scriptedCallees.dragFilesOver || !scriptedCallees.runScriptedAction) return missingCallee("--drop", value), true;
    if (!resolveActionPoint(parts.point, at, reason)) return failStep("--drop " + value + ": " + reason), true;
    if (r.step < 0) {
        r.changeCountAtStart = document.changeCounter;
        const std::string what = paths.size() == 1 ? paths.front() : std::to_string(paths.size()) + " files: " + joined(names, ", ");
        dravkit::logMessage("drop", "%s over %.0f,%.0f (%s)%s", what.c_str(), at.x, at.y, parts.point.c_str(),
                            flags != 0 ? " with modifiers" : "");
        r.step = 0;
    }
    if (du::Input* in = actionInput()) {
        in->pointerX = at.x;
        in->pointerY = at.y;
        in->modifiers = flags & kToolkitModifiers;
    }
    if (r.step < 3) {
        scriptedCallees.dragFilesOver(paths, at.x, at.y, flags);
        ++r.step;
        return false;
    }
    scriptedCallees.runScriptedAction(paths, at.x, at.y, flags, "--drop");
    finishPointerAction(dravkit::formatString("%s at %.0f,%.0f (%s)", joined(names, ", ").c_str(), at.x, at.y,
                                              parts.point.c_str()),
                        "drop");
    return true;
}

// False while the drag waits for a palette's picture; a failure finishes it.
bool QuorApp::startDrag(const std::string& value, bool& failed) {
    ScriptedActionRun& r = actionRun;
    const auto fail = [&](const std::string& reason) {
        failStep("--drag " + value + ": " + reason);
        r.retries = 0;
        failed = true;
        return false;
    };
    r.hold = r.hasVia = false;
    r.modifiers = 0;
    const std::size_t first = value.find('>');
    const std::size_t second = value.find('>', first + 1);
    std::vector<std::string> pieces{value.substr(0, first)};
    if (second != std::string::npos) pieces.push_back(value.substr(first + 1, second - first - 1));
    pieces.push_back(value.substr((second != std::string::npos ? second : first) + 1));
    std::vector<std::string> names(pieces.size());
    std::string modifierText;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string rest;
        splitActionPoint(pieces[i], names[i], rest);
        if (i + 1 == pieces.size()) modifierText = rest;
    }
    if (!parseActionModifiers(modifierText, r.modifiers, r.hold))
        return fail("modifiers are cmd, shift, alt, ctrl, hold");

    std::vector<ActionPoint> points(names.size());
    std::vector<std::string> windows(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string reason;
        if (resolveActionPoint(names[i], points[i], reason)) {
            windows[i] = pointWindow;
            continue;
        }
        if (!pointWaiting) return fail(reason);
        if (++r.retries == 1) dravkit::logMessage("drag", "%s: %s", value.c_str(), reason.c_str());
        if (r.retries > kPaletteWaitFrames) return fail(reason);
        return false;
    }
    r.retries = 0;
    const std::size_t last = names.size() - 1;
    if (windows.front() != windows.back() || windows[1] != windows.front())
        return fail("its points are in different windows (" + windowName(windows.front()) + ", " +
                    windowName(windows.back()) + ")");
    r.palette = windows.front();
    r.from = points.front();
    r.to = points.back();
    r.hasVia = last == 2;
    if (r.hasVia) r.via = points[1];
    const auto named = [&](std::size_t i) {
        return dravkit::formatString("%s (%.0f,%.0f)", names[i].c_str(), points[i].x, points[i].y);
    };
    r.description = named(0) + " > " + (r.hasVia ? named(1) + " > " : std::string()) + named(last) +
                    (r.palette.empty() ? std::string() : " in the palette " + r.palette);
    r.changeCountAtStart = document.changeCounter;
    r.step = 0;
    dravkit::logMessage("drag", "%s%s%s", r.description.c_str(), modifierText.empty() ? "" : ", ",
                        modifierText.c_str());
    return true;
}

bool QuorApp::runDrag(const std::string& value) {
    ScriptedActionRun& r = actionRun;
    if (r.step < 0) {
        bool failed = false;
        if (!startDrag(value, failed)) return failed;
        if (!r.palette.empty() && !scriptedCallees.palettePointer) return missingCallee("--drag", value), true;
        if (!(r.modifiers & kActionHover) && r.palette.empty() && onFeedbackBubble(r.from.x, r.from.y)) {
            pressFeedbackBubble(r.to.x, r.to.y, r.hold, "--drag");
            finishPointerAction(r.description, "drag");
            return true;
        }
    }
    const ActionPoint* via = r.hasVia ? &r.via : nullptr;
    const auto along = [&](int moves) { return dragPointAt(r.from, r.to, via, double(moves) / kDragMoves); };
    const int step = r.step++;
    const int clicks = (r.modifiers & kActionDouble) ? 2 : 1;

    if (!r.palette.empty()) {
        const std::uint32_t mods = r.modifiers & kToolkitModifiers;
        const auto send = [&](int event, const ActionPoint& p) {
            scriptedCallees.palettePointer(r.palette, event, p.x, p.y, mods, clicks);
        };
        if (step == 0) send(0, r.from);
        else if (step == 1) send(1, r.from);
        else if (step <= kDragMoves + 1) send(0, along(step - 1));
        else if (step == kDragMoves + 2) send(2, r.to);
        else {
            finishPointerAction(r.description, "drag");
            r.palette.clear();
            return true;
        }
        return false;
    }

    du::Input scratch;
    du::Input& in = actionInput() ? *actionInput() : scratch;
    const bool flipAlt = (r.modifiers & kActionFlipAlt) && step >= 7;
    in.modifiers = (r.modifiers & kToolkitModifiers) ^ (flipAlt ? du::kModOption : 0u);
    controls.zHeld = (r.modifiers & kActionZoomHeld) != 0;
    const auto put = [&](const ActionPoint& p) {
        in.pointerX = p.x;
        in.pointerY = p.y;
    };

    if (r.modifiers & kActionHover) {
        in.leftDown = false;
        if (step == 0) put(r.from);
        else if (step <= kDragMoves) put(along(step));
        else return finishPointerAction(r.description, "drag"), true;
        return false;
    }
    if (step == 0) {
        put(r.from);
    } else if (step == 1) {
        put(r.from);
        in.leftDown = in.leftPressed = true;
        in.pressX = r.from.x;
        in.pressY = r.from.y;
        in.clickCount = clicks;
        if (r.modifiers & kActionQuick) {
            const ActionPoint toward = via ? *via : r.to;
            const float dx = toward.x - r.from.x, dy = toward.y - r.from.y;
            const float length = std::hypot(dx, dy);
            if (length > 0) put({r.from.x + dx / length * kQuickMove, r.from.y + dy / length * kQuickMove});
        }
    } else if (step <= kDragMoves + 1) {
        put(along(step - 1));
        in.leftDown = true;
        if (step == 7) halfwayThroughDrag();
    } else if (step == kDragMoves + 2 && r.hold) {
        put(r.to);
        in.leftDown = true;
        dravkit::logMessage("drag", "%s: held at the end (not released)", r.description.c_str());
        r.heldAtEnd = true;
        // Finished here, without a report: the runner keeps it held.
        finishAction();
        if (actionRun.next >= options.actions.size()) endActions();
        return false;
    } else if (step == kDragMoves + 2) {
        put(r.to);
        in.leftDown = false;
        in.leftReleased = true;
    } else {
        return finishPointerAction(r.description, "drag"), true;
    }
    return false;
}

void QuorApp::halfwayThroughDrag() {
    const ScriptedActionRun& r = actionRun;
    if (r.modifiers & kActionKeyN) {
        du::KeyEvent n;
        n.key = 'N';
        const std::string answer = keyDown(n);
        dravkit::logMessage("keys", "n (halfway through the drag): %s",
                            answer.empty() ? "nothing (no binding)" : answer.c_str());
    }
    if (r.modifiers & kActionFlipAlt)
        dravkit::logMessage("keys", "option (halfway through the drag): %s",
                            (r.modifiers & du::kModOption) ? "let go" : "held");
}

}  // namespace quor
