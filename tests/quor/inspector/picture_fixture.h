#pragma once
// The inspector drawn on the GPU into an offscreen target and compared with
// a reference picture kept in the tests (CQ_WRITE_REFERENCE=1 writes it).

#include <functional>
#include <string>

#include "dravkit/ui/ui.h"
#include "tests/picture_check.h"
#include "tests/quor/inspector/fixture.h"

namespace inspectortest {

struct InspectorPicture : AppTest {
    void SetUp() override { quor::inspectorPrefs() = quor::InspectorPrefs(); }
    void TearDown() override { quor::inspectorPrefs() = quor::InspectorPrefs(); }
    // Drawn once, and again after `between` when it is given.
    void expectInspectorPicture(int w, int h, const std::string& name, const std::function<void()>& between = {}) {
        const dravkit::ui::Rect panel{0, 0, float(w), float(h)};
        const std::vector<uint8_t> px = picturetest::drawnOffscreen(w, h, [&](NVGcontext* vg) {
            // Titles are bold: the face the window loads for them.
            nvgCreateFont(vg, "sans-bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
            dravkit::ui::Ui ui;
            dravkit::ui::Input input;
            app->ui = &ui;
            ui.beginPanel(vg, &input, 0);
            app->drawInspector(panel);
            if (between) {
                between();
                app->drawInspector(panel);
            }
            ui.endPanel();
            app->ui = nullptr;
        });
        ASSERT_FALSE(px.empty());
        if (picturetest::writeReferenceInstead(px, w, h, name)) GTEST_SKIP() << "wrote";
        picturetest::expectMatchesReference(px, w, h, name);
    }
};

}  // namespace inspectortest
