// The scripted actions: one at a time in command-line order, on the window's
// frames, before the toolkit reads the frame's input record. Each acts as a
// user would (keys, typing, waits, gestures) or hands its value to the
// subsystem that owns it; a refusal fails the run and the next action runs.
#include "quor/automation/scripted_actions.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "cq/keys/ai_keys.h"
#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/automation/wait_list.h"
#include "quor/beats/beat_analysis.h"

namespace quor {

namespace {

using K = ScriptedActionKind;
using dravkit::ui::KeyEvent;

constexpr const char* kAiService = "google-gemini";
constexpr const char* kUserKeyOwner = "com.pm.cadrell";
constexpr const char* kCheckModel = "gemini-omni-1.1-flash";
// No action stays current longer than this: an unattended run always ends.
constexpr double kLongestActionSeconds = 600;

std::vector<std::string> chordPieces(const std::string& value) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        const std::string piece = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (comma == std::string::npos) return pieces;
        start = comma + 1;
    }
}

const char* optionOf(K kind) {
    switch (kind) {
        case K::Keys: return "--keys";
        case K::Drag: return "--drag";
        case K::Drop: return "--drop";
        case K::Wait: return "--wait";
        case K::Type: return "--type";
        case K::SubtitleSet: return "--subtitle-set";
        case K::Transcribe: return "--transcribe";
        case K::ExportSubtitles: return "--export-subtitles";
        case K::ImportSubtitles: return "--import-subtitles";
        case K::AiKey: return "--ai-key-set";
        case K::GenerateSet: return "--generate-set";
        case K::Generate: return "--generate";
        case K::GenerateAdopt: return "--generate-adopt";
        case K::GenerateRequest: return "--generate-request";
        case K::ThenSet: return "--then-set";
        case K::ClipGrade: return "--clip-grade";
        case K::BeatGrid: return "--beat-grid";
        case K::Relink: return "--relink";
        case K::OfxAllow: return "--ofx-allow";
        case K::MotionEditor: return "--motion-editor";
        case K::Interchange: return "--interchange";
        case K::VideoWindowKeys: return "--video-window-keys";
        case K::VideoWindowStill: return "--video-window-still";
    }
    return "an action";
}

bool yes(const std::function<bool()>& f) { return f && f(); }

// The action as its command line gave it, for log lines: a key's text never.
std::string actionText(const ScriptedAction& action) {
    const std::string& v = action.text;
    if (action.kind == K::AiKey) {
        if (v.rfind("test=", 0) == 0) return "--ai-key-test " + v.substr(5);
        return v == "remove" ? "--ai-key-remove" : "--ai-key-set";
    }
    if (action.kind == K::Interchange) return "--" + v.substr(0, v.find('=')) + " " + v.substr(v.find('=') + 1);
    return std::string(optionOf(action.kind)) + " " + v;
}

}  // namespace

std::string describeAiKey(const std::string& key) {
    const char* kind = key.rfind("AIza", 0) == 0 ? "a Google API key" : "a key of another kind";
    return dravkit::formatString("%s, %zu characters", kind, key.size());
}

std::string QuorApp::pressScriptedKey(const KeyEvent& key) {
    const ScriptedCallees& c = scriptedCallees;
    for (const auto* offer : {&c.motionEditorKey, &c.paletteKey})
        if (*offer)
            if (std::optional<std::string> answer = (*offer)(key)) return *answer;
    return keyDown(key);
}

bool QuorApp::cadrellBusy() const {
    return scriptedCallees.cadrellSettled && !scriptedCallees.cadrellSettled();
}

bool QuorApp::windowBusy() const {
    return cadrellBusy() || !deferredActions.empty() || !topBar.pendingTopBarCommand.empty() ||
           (beatAnalysis && !beatAnalysis->idle()) || inspector.revealPages || inspector.revealFrames > 0 ||
           progress.extractStillPending;
}

std::string QuorApp::actionsWaitFor() const {
    const ScriptedActionRun& r = actionRun;
    if (r.done || r.next >= options.actions.size()) return {};
    std::string text;
    appendWaitItem(text, !(documentOpened && progress.stepsApplied), "the document opened and its steps applied");
    appendWaitItem(text, memory.dormant,
                   "the window dormant (not in front since it opened: no Cadrell item cut until it is)");
    appendWaitItem(text, memory.stopped, "the memory's hard limit (no Cadrell item cut while it holds)");
    appendWaitItem(text, cadrellBusy(), "the Cadrell items settled");
    appendWaitItem(text, beatAnalysis && !beatAnalysis->idle(), "the sounds' beats analysed");
    appendWaitItem(text, yes(scriptedCallees.transcribing), "a transcription");
    appendWaitItem(text, yes(scriptedCallees.lutsBusy), "the LUTs installed and analysed");
    const K kind = options.actions[r.next].kind;
    if (r.step < 0 && kind != K::Wait && kind != K::ThenSet && !controls.liveTrimRunning) {
        appendWaitItem(text, !deferredActions.empty() || !topBar.pendingTopBarCommand.empty(),
                       "a command after the frame");
        appendWaitItem(text, inspector.revealPages || inspector.revealFrames > 0,
                       "a Cadrell item's pages or an inspector block revealed");
        appendWaitItem(text, progress.extractStillPending, "an Extract Still written");
    }
    return text;
}

void QuorApp::finishAction() {
    ++actionRun.next;
    actionRun.step = -1;
    actionRun.currentSince = -1;
    docwin.lastActionAt = now();
}

void QuorApp::runActions() {
    ScriptedActionRun& r = actionRun;
    const std::vector<ScriptedAction>& list = options.actions;
    docwin.actionsDone = list.empty() || r.done;
    if (r.heldAtEnd) holdDragAtEnd();
    if (r.done || list.empty() || !progress.stepsApplied || !docwin.ready) return;
    if (r.next >= list.size()) {
        if (layout.state.inspectorShown && (inspector.revealPages || inspector.revealFrames > 0)) return;
        endActions();
        return;
    }
    if (r.currentSince < 0) r.currentSince = now();
    // A started wait ends at its own time, however long the run asked for.
    const bool ownTime = list[r.next].kind == K::Wait && r.step >= 0;
    if (!progress.errorFlag && !ownTime && now() - r.currentSince > kLongestActionSeconds) {
        const std::string waited = actionsWaitFor();
        failStep(dravkit::formatString("%s: %.0f s waiting for %s: stopped", actionText(list[r.next]).c_str(),
                                       now() - r.currentSince,
                                       waited.empty() ? "its work to finish" : waited.c_str()));
        finishAction();
        return;
    }
    const ScriptedAction& action = list[r.next];
    const bool started = r.step >= 0;
    if (!started && windowBusy() && action.kind != K::Wait && action.kind != K::ThenSet &&
        !controls.liveTrimRunning)
        return;
    if (runAction(action)) finishAction();
}

void QuorApp::endActions() {
    actionRun.done = true;
    actionRun.endTime = now();
    docwin.actionsDone = true;
    progress.stepListState = 3;
}

bool QuorApp::runAction(const ScriptedAction& action) {
    ScriptedActionRun& r = actionRun;
    const std::string& v = action.text;
    const ScriptedCallees& c = scriptedCallees;
    switch (action.kind) {
        case K::Keys: runKeys(v); return true;
        case K::VideoWindowKeys: runVideoWindowKeys(v); return true;
        case K::Type: return runTyping(v);
        case K::Wait:
            if (r.step < 0) {
                r.step = 0;
                r.waitDeadline = now() + std::strtod(v.c_str(), nullptr);
                dravkit::logMessage("wait", "%s s", v.c_str());
            }
            return !(now() < r.waitDeadline);
        case K::AiKey: return runAiKey(v);
        case K::Drag: return runDrag(v);
        case K::Drop: return runDrop(v);
        case K::SubtitleSet:
        case K::Transcribe:
        case K::ExportSubtitles:
        case K::ImportSubtitles:
            if (!c.subtitlesAction) return missingCallee(optionOf(action.kind), v), true;
            return c.subtitlesAction(int(action.kind), v);
        case K::GenerateSet:
        case K::Generate:
        case K::GenerateAdopt:
        case K::GenerateRequest:
            if (!c.generatorAction) return missingCallee(optionOf(action.kind), v), true;
            return c.generatorAction(int(action.kind), v);
        case K::ThenSet:
            if (!applyItemSet(v, "--then-set")) progress.errorFlag = true;
            return true;
        case K::ClipGrade:
            if (!runClipGrade(v)) progress.errorFlag = true;
            return true;
        case K::BeatGrid:
            if (!applyBeatGridOption(v)) progress.errorFlag = true;
            return true;
        case K::Relink:
            if (!c.runRelink) missingCallee("--relink", v);
            else if (!c.runRelink(v)) progress.errorFlag = true;
            return true;
        case K::OfxAllow:
            failStep("--ofx-allow " + v +
                     ": OFX plugins are not hosted on Linux yet (they come after parity, in the site's copy)");
            return true;
        case K::MotionEditor: {
            if (!c.motionEditorAction) return missingCallee("--motion-editor", v), true;
            const int answer = c.motionEditorAction(v, "--motion-editor");
            if (answer == 0) progress.errorFlag = true;
            return answer != 2;
        }
        case K::Interchange: {
            if (!c.runInterchange) return failStep(actionText(action) + ": " + kNotInThisBuild), true;
            bool failed = false;
            const bool finished = c.runInterchange(v, failed);
            if (failed) progress.errorFlag = true;
            return finished;
        }
        case K::VideoWindowStill:
            if (!c.videoWindowStill) return missingCallee("--video-window-still", v), true;
            if (r.step < 0) {
                r.step = 0;
                r.stillStart = now();
            }
            return c.videoWindowStill(v, r.stillStart);
    }
    return true;
}

void QuorApp::runKeys(const std::string& value) {
    for (const std::string& piece : chordPieces(value)) {
        KeyEvent key;
        if (!parseKeyChord(piece, key)) {
            failStep("--keys: " + piece + " is not a key chord (cmd+shift+left, home, =)");
            continue;
        }
        // A number field being scrubbed is the toolkit's: its Escape cancels
        // the scrub as a user's does.
        dravkit::ui::Input* input = ui ? ui->input : nullptr;
        if (key.key == dravkit::ui::kKeyEscape && input && ui->scrubId != 0 && ui->activeId == ui->scrubId) {
            input->keyEvents.push_back(key);
            dravkit::logMessage("keys", "%s: the number field's scrub's", piece.c_str());
            continue;
        }
        const std::string answer = pressScriptedKey(key);
        keyUp(key.key);
        dravkit::logMessage("keys", "%s: %s", piece.c_str(), answer.empty() ? "nothing (no binding)" : answer.c_str());
    }
}

void QuorApp::runVideoWindowKeys(const std::string& value) {
    for (const std::string& piece : chordPieces(value)) {
        KeyEvent key;
        if (!parseKeyChord(piece, key))
            failStep("--video-window-keys: " + piece + " is not a key chord (space, l, shift+left)");
        else if (!dravkit::callHook(dravkit::formatString("videowindow.key:%d:%u", key.key, key.modifiers)))
            failStep("--video-window-keys: " + piece + ": no Video Window open (--video-window window)");
    }
}

bool QuorApp::runTyping(const std::string& value) {
    ScriptedActionRun& r = actionRun;
    const ScriptedCallees& c = scriptedCallees;
    if (r.step < 0) {
        if (yes(c.subtitleTyping) && c.subtitlesAction) return c.subtitlesAction(int(K::Type), value);
        if (yes(c.promptTyping) && c.generatorAction) return c.generatorAction(int(K::Type), value);
        if (isTypingText()) {
            typeText(value);
            return true;
        }
        // Through the toolkit: the field that takes typing in this frame
        // gets the text and the Enter.
        const bool fieldEdited = activeTextField != 0 || controls.focusedField != 0;
        if (ui && ui->input) {
            ui->input->typedText += value;
            KeyEvent enter;
            enter.key = dravkit::ui::kKeyEnter;
            ui->input->keyEvents.push_back(enter);
        }
        dravkit::logMessage("type", "\"%s\" typed, then Enter%s", value.c_str(),
                            fieldEdited ? "" : " (no field was being edited)");
        r.step = 0;
        return false;
    }
    if (r.step == 0) {
        r.step = 1;
        return false;
    }
    return true;
}

bool QuorApp::runAiKey(const std::string& value) {
    ScriptedActionRun& r = actionRun;
    if (value.rfind("test=", 0) != 0) {
        bool ok = false;
        if (value == "remove") dravkit::removeAiKey(kAiService, "--ai-key-remove", ok);
        else dravkit::storeAiKey(kAiService, value.substr(std::min<std::size_t>(4, value.size())), "--ai-key-set", ok);
        if (!ok) progress.errorFlag = true;
        return true;
    }
    const bool user = value == "test=user";
    const char* word = user ? "user" : "run";
    if (r.keyTest) {
        GeminiKeyCheck result;
        {
            std::lock_guard<std::mutex> lock(r.keyTest->mutex);
            if (!r.keyTest->done) return false;
            result = r.keyTest->result;
        }
        r.keyTest.reset();
        for (const std::string& line : result.lines) dravkit::logMessage("ai", "Settings > AI: Test: %s", line.c_str());
        dravkit::logMessage("ai", "Settings > AI: Test: %s", result.message.c_str());
        return true;
    }
    std::string key, error;
    const bool read = user ? dravkit::readUserAiKey(kAiService, key, error) : dravkit::readAiKey(kAiService, key, error);
    const std::string owner = user ? std::string(kUserKeyOwner) : dravkit::aiKeyService();
    if (!read) {
        failStep(dravkit::formatString("Settings > AI: Test (--ai-key-test %s): service %s: %s; nothing sent", word,
                                       owner.c_str(), error.c_str()));
        return true;
    }
    if (key.empty()) {
        dravkit::logMessage("ai", "Settings > AI: Test (--ai-key-test %s): service %s: no API key: nothing sent (Save one first)",
                            word, owner.c_str());
        return true;
    }
    if (!scriptedCallees.checkGeminiKey) {
        explicit_bzero(key.data(), key.size());
        missingCallee("--ai-key-test", word);
        return true;
    }
    dravkit::logMessage("ai", "Settings > AI: Test (--ai-key-test %s): service %s, the key (%s): checked with Google at no "
                        "cost (GETs, never a generation)",
                        word, owner.c_str(), describeAiKey(key).c_str());
    auto test = std::make_shared<AiKeyTest>();
    r.keyTest = test;
    r.step = 0;
    scriptedCallees.checkGeminiKey(key, kCheckModel, true, [test](const GeminiKeyCheck& answer) {
        {
            std::lock_guard<std::mutex> lock(test->mutex);
            test->result = answer;
            test->done = true;
        }
        dravkit::wakeHost();
    });
    // The runner's copy of the key goes as soon as the check has it.
    explicit_bzero(key.data(), key.size());
    return false;
}

}  // namespace quor
