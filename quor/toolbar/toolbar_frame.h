#pragma once
// What the window hands its toolbar each frame.

struct NVGcontext;

namespace dravkit::ui {
class Ui;
}

namespace quor {

struct WindowControls;

struct ToolbarFrame {
    dravkit::ui::Ui* ui = nullptr;
    NVGcontext* vg = nullptr;          // null: laid out and hit-tested, nothing painted
    WindowControls* tools = nullptr;   // the tool, the chooser and the three switches
    double zoomPosition = 0.5;  // 0 the whole sequence, 1 the closest zoom
    double verticalZoom = 1.0;  // the tracks' height scale
    float levelLeft = 0, levelRight = 0;
    bool monitorOn = true;
    double monitorVolume = 1.0;
    bool scrubSound = true;
    bool soundActive = false;   // something of the window plays
};

}  // namespace quor
