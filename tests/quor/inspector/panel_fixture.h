#pragma once
// The inspector panel drawn headless into a recording context, with input
// driven through the toolkit and values read back from the saved project.
#include <unistd.h>

#include <filesystem>

#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "tests/dravkit/ui/ui_env.h"
#include "tests/quor/inspector/fixture.h"

namespace inspectortest {

using dravkit::ui::Rect;

struct PanelTest : AppTest {
    uitest::Harness h;
    Rect panel{0, 0, 320, 700};
    std::string path =
        (std::filesystem::temp_directory_path() / ("panel_" + std::to_string(::getpid()) + ".cquor")).string();

    void SetUp() override {
        quor::inspectorPrefs() = quor::InspectorPrefs();
        ensureTracks(2);
        app->ui = &h.ui;
        frame();
    }
    void TearDown() override {
        app->ui = nullptr;
        quor::inspectorPrefs() = quor::InspectorPrefs();
        std::filesystem::remove(path);
    }
    virtual void frame() {
        h.frame([&] { app->drawInspector(panel); });
    }
    // The second track's page as the nothing-selected block.
    ds::Track& showTrack() {
        ds::Track& t = app->document.live.tracks.at(1);
        app->timeline.currentTrack = t.id;
        quor::inspectorPrefs().block = "track";
        frame();
        return t;
    }
    std::string trackLabel() { return app->document.live.trackLabel(app->document.live.tracks.at(1)); }
    Rect rect(const std::string& name) { return app->namedRects.at(name).rect; }
    void click(const Rect& r, std::uint32_t modifiers = 0) {
        h.in.modifiers = modifiers;
        h.press(r.x + r.w / 2, r.y + r.h / 2);
        frame();
        h.release();
        frame();
        h.in.modifiers = 0;
    }
    // One drag over a slider from one fraction of its width to another, in steps.
    void drag(const std::string& name, float from, float to) {
        const Rect r = rect(name);
        const float y = r.y + r.h / 2;
        h.press(r.x + 7 + from * (r.w - 14), y);
        frame();
        for (int i = 1; i <= 4; ++i) {
            h.move(r.x + 7 + (from + (to - from) * float(i) / 4) * (r.w - 14), y);
            frame();
        }
        h.release();
        frame();
    }
    void typeInto(const std::string& field, const std::string& text) {
        click(rect(field));
        h.type(text);
        h.key(dravkit::ui::kKeyEnter);
        frame();
    }
    // A text field of the given control id edited to hold `text`, then Return.
    void retype(const std::string& controlId, const std::string& text) {
        h.ui.beginEdit(quor::inspectorId(controlId), text);
        frame();
        h.key(dravkit::ui::kKeyEnter);
        frame();
    }
    // The sequence as the saved project holds it.
    ds::Sequence saved() { return savedAt(path); }
};

}  // namespace inspectortest
