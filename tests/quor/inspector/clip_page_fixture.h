#pragma once
// The clip page drawn headless into a recording context, its fields and
// sliders driven through the toolkit, values read back from the saved project.
#include <map>

#include "tests/quor/inspector/panel_fixture.h"

namespace inspectortest {

struct ClipPageTest : PanelTest {
    std::vector<std::string> ids{"c1"};
    bool sound = false, clipBlock = true;
    float used = 0;

    // Media lengths in seconds by file name; other files are unknown.
    void mediaSeconds(std::map<std::string, double> lengths) {
        app->services.mediaDuration = [lengths](const std::string& file, double& seconds) {
            const auto it = lengths.find(std::filesystem::path(file).filename().string());
            if (it == lengths.end()) return false;
            seconds = it->second;
            return true;
        };
    }
    void frame() override {
        app->namedRects.clear();
        h.frame([&] { used = app->drawClipNode(Rect{20, 0, 360, 3000}, sound, ids, clipBlock); });
    }
    void showClip() { sound = false, clipBlock = true, frame(); }
    void showVideo(int tab) { app->clipPage.tab = tab, sound = false, clipBlock = false, frame(); }
    void showSound() { sound = true, clipBlock = false, frame(); }
    bool named(const std::string& name) const { return app->namedRects.count(name) > 0; }
    void clickNamed(const std::string& name) { click(rect(name)); }
    // A text field or number field given `text` and Return.
    void enter(const std::string& control, const std::string& text) { retype(control, text); }
    bool drawnWith(char kind, NVGcolor colour, const Rect& within) const {
        for (const uitest::Drawn& d : h.rec.drawn)
            if (d.kind == kind && uitest::sameColor(d.color, colour) && d.bounds[0] >= within.x &&
                d.bounds[2] <= within.right() && d.bounds[1] >= within.y && d.bounds[3] <= within.bottom())
                return true;
        return false;
    }
};

}  // namespace inspectortest
