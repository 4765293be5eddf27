// A panel with every widget drawn on the GPU into an offscreen target and
// compared with a reference picture.
#include <gtest/gtest.h>

#include <vector>

#include "dravkit/ui/menu.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "dravkit/ui/waveform.h"
#include "tests/dravkit/ui/ui_env.h"
#include "tests/picture_check.h"

namespace uitest {
namespace {

using namespace dravkit::ui;

constexpr int kW = 480, kH = 320;

void drawPanel(Ui& ui, Input& in, NVGcontext* vg) {
    const Theme& t = theme();
    ui.beginPanel(vg, &in, 0.25);
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, kW, kH);
    nvgFillColor(vg, t[0]);
    nvgFill(vg);
    ui.text(12, 16, "Widgets", t[7], 13, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    ui.buttonAt(1, Rect{12, 30, 90, 24}, "Render");
    ui.buttonAt(2, Rect{108, 30, 90, 24}, "Play", true, true, 1);
    ui.buttonAt(3, Rect{204, 30, 90, 24}, "Off", false);
    ui.buttonAt(4, Rect{300, 30, 28, 24}, "", true, false, 2);
    ui.buttonAt(5, Rect{334, 30, 28, 24}, "", true, false, 3);
    const char* labels[] = {"Cut", "Trim", "Blade", "Zoom"};
    int selected = 1;
    ui.segmented(10, Rect{12, 64, 240, 24}, labels, 4, &selected, true, 1u << 3, 0);
    double a = 0.5, b = 0.3;
    ui.slider(20, Rect{12, 98, 220, 20}, &a, -1, 1, 0, 0, 0, true);
    ui.slider(21, Rect{240, 98, 220, 20}, &b, 0, 1, 0, 0, 0, false);
    std::string name = "A clip name that is far too long for the field";
    ui.textField(30, Rect{12, 128, 200, 24}, name, true, 512, false);
    std::string editing = "edit me";
    ui.beginEdit(31, editing);
    ui.caret = 4;
    ui.anchor = 0;
    ui.textField(31, Rect{220, 128, 140, 24}, editing, true, 512, false);
    double gain = 0.75;
    ui.scrubField("Gain", Rect{368, 128, 96, 24}, &gain, 0, 1, 2, true);

    dravkit::AudioBuffer sound(48000, 2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 48000; ++i)
            sound.samples[c][i] = std::sin(0.02f * float(i)) * (0.2f + 0.7f * float(i % 12000) / 12000.f) * (c ? 0.5f : 1);
    const Peaks peaks = peaksOf(sound);
    WaveColumns cache;
    nvgBeginPath(vg);
    nvgRect(vg, 12, 162, 200, 80);
    nvgFillColor(vg, t[26]);
    nvgFill(vg);
    drawBufferWaveform(vg, WaveView{12, 162, 200, 80, 1, 0, 1.0 / 200}, sound, peaks, 1, cache,
                       nvgRGBA(255, 255, 255, 215), nvgRGBA(0, 0, 0, 60));

    Menu menu;
    menu.title = "Clip";
    MenuItem check;
    check.label = "Snapping";
    check.shortcut = "N";
    check.id = 1;
    check.checked = true;
    MenuItem tag;
    tag.label = "Blue";
    tag.colorTag = "Blue";
    tag.id = 2;
    MenuItem sep;
    sep.separator = true;
    MenuItem off;
    off.label = "Paste";
    off.shortcut = "\xE2\x8C\x98V";
    off.enabled = false;
    MenuItem sub;
    sub.label = "More";
    sub.submenu.resize(1);
    sub.submenu[0].label = "Inner";
    menu.items = {check, tag, sep, off, sub};
    PopupMenu popup;
    popup.open(menu, 240, 170, Rect{0, 0, kW, kH});
    popup.draw(ui);
    ui.endPanel();
}

TEST(UiPicture, APanelOfWidgetsMatchesTheReference) {
    Ui ui;
    Input in;
    in.pointerX = 150, in.pointerY = 40;  // over the selected button
    const std::vector<uint8_t> px = picturetest::drawnOffscreen(kW, kH, [&](NVGcontext* vg) { drawPanel(ui, in, vg); });
    ASSERT_FALSE(px.empty());
    if (picturetest::writeReferenceInstead(px, kW, kH, "ui/widgets.png")) GTEST_SKIP() << "wrote the reference";
    picturetest::expectMatchesReference(px, kW, kH, "ui/widgets.png");
}

}  // namespace
}  // namespace uitest
