#include "cq/app/window_records.h"

#include "cq/app/doc_window.h"
#include "cq/app/app_host.h"
#include "cq/app/main_loop.h"
#include "quor/app/quor_app.h"

namespace cq::app {

ShellRecord& ShellRecords::add(DocWindow& window) {
    auto record = std::make_unique<ShellRecord>();
    record->id = nextId_++;
    record->docWindow = &window;
    window.shellWindow = record.get();
    ShellRecord& r = *record;
    records_[r.id] = std::move(record);
    return r;
}

ShellRecord* ShellRecords::find(int id) {
    auto it = records_.find(id);
    if (it == records_.end() || it->second->closed) return nullptr;
    return it->second.get();
}

ShellRecord* ShellRecords::of(DocWindow& window) { return static_cast<ShellRecord*>(window.shellWindow); }

void ShellRecords::remove(DocWindow& window) {
    ShellRecord* r = of(window);
    if (!r) return;
    r->closed = true;
    r->docWindow = nullptr;
    window.shellWindow = nullptr;
    records_.erase(r->id);
}

void ShellRecords::pressed(int id, int button, float x, float y) {
    ShellRecord* r = find(id);
    if (!r || button < 0 || button > 2) return;
    r->pressedButton = button;
    r->docWindow->mouseButton(button, true, x, y);
    scheduleTick(1);
}

void ShellRecords::released(int id, float x, float y) {
    ShellRecord* r = find(id);
    if (!r || r->pressedButton < 0) return;
    const int button = r->pressedButton;
    r->pressedButton = -1;
    r->docWindow->mouseButton(button, false, x, y);
    scheduleTick(1);
}

void ShellRecords::moved(int id, float x, float y) {
    ShellRecord* r = find(id);
    if (!r) return;
    r->docWindow->mouseMoved(x, y);
    scheduleTick(1);
}

void ShellRecords::left(int id) {
    if (ShellRecord* r = find(id)) r->docWindow->mouseLeft();
}

void ShellRecords::wheel(int id, WheelNotches n) {
    ShellRecord* r = find(id);
    if (!r || (n.dx == 0 && n.dy == 0)) return;
    r->docWindow->wheel(n.dx, n.dy);
    scheduleTick(1);
}

void ShellRecords::resized(int id, double width, double height, float scale) {
    ShellRecord* r = find(id);
    if (!r) return;
    const int w = int(scale * width + 0.5);
    if (w <= 0) return;
    const int h = int(scale * height + 0.5);
    if (h <= 0) return;
    r->docWindow->resize(w, h, scale);
    scheduleTick(1);
}

bool ShellRecords::keyDown(int id, unsigned sym, unsigned code, unsigned state) {
    ShellRecord* r = find(id);
    if (!r) return false;
    setModifierState(modifierBits(state));
    const bool repeat = !r->keysDown.insert(code).second;
    const PhysicalKey key = physicalKeyOf(sym, code);
    const std::uint32_t character = keyCharacter(layoutKeySymbol(code, sym), key.scan);
    if (!r->docWindow->keyDown(key, repeat, keyStateOf(state), character)) return false;
    scheduleTick(1);
    return true;
}

bool ShellRecords::keyUp(int id, unsigned sym, unsigned code, unsigned state) {
    ShellRecord* r = find(id);
    if (!r) return false;
    setModifierState(modifierBits(state));
    r->keysDown.erase(code);
    return r->docWindow->keyUp(physicalKeyOf(sym, code));
}

void ShellRecords::typed(int id, const std::string& utf8, unsigned state) {
    ShellRecord* r = find(id);
    if (!r) return;
    for (std::uint32_t c : decodeUtf8(utf8)) r->docWindow->character(c, isCtrlChord(state));
    scheduleTick(1);
}

void ShellRecords::focus(int id, bool hasFocus) {
    ShellRecord* r = find(id);
    if (!r) return;
    if (!hasFocus) r->keysDown.clear();
    r->docWindow->focusChanged(hasFocus);
    scheduleTick(1);
}

void ShellRecords::presence(int id, bool visible, bool inFront) {
    ShellRecord* r = find(id);
    AppHost* host = r && r->docWindow ? r->docWindow->app() : nullptr;
    if (quor::QuorApp* app = host ? host->quorApp() : nullptr) app->setWindowPresence(visible, inFront);
}

void ShellRecords::drop(int id, const std::vector<std::string>& paths, float x, float y) {
    ShellRecord* r = find(id);
    if (!r) return;
    r->docWindow->drop(paths, x, y);
    scheduleTick(1);
}

void ShellRecords::closeRequested(int id) {
    ShellRecord* r = find(id);
    if (!r) return;
    const int windowId = r->docWindow->id;
    queueLater([windowId] {
        if (DocWindow* w = windowById(windowId)) runCommand(w, "app:close");
    });
}

}  // namespace cq::app
