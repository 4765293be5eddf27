#pragma once
// The immediate-mode interface toolkit: every panel draws itself anew each
// frame through a Ui bound to the window's nanovg context and input record.
// Widgets keep nothing between frames; what must outlive a frame (the widget
// holding the pointer, the text being edited, the number being scrubbed)
// lives in the Ui, keyed by a 32-bit widget id.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "dravkit/font_face_info.h"
#include "dravkit/ui/key_event.h"
#include "dravkit/ui/rect.h"

namespace dravkit::ui {

// One window's input in points, filled by the shell between frames.
struct Input {
    float pointerX = -1, pointerY = -1;
    bool leftDown = false;
    bool leftPressed = false;
    float pressX = -1, pressY = -1;
    bool leftReleased = false;
    int32_t clickCount = 0;
    bool middleDown = false, middlePressed = false, middleReleased = false;
    bool rightDown = false, rightPressed = false, rightReleased = false;
    uint32_t modifiers = 0;
    float wheelX = 0, wheelY = 0;
    std::string typedText;
    std::vector<KeyEvent> keyEvents;

    // Clears this frame's events; position, held buttons and modifiers stay.
    void beginFrame();
};

// Size scale and baseline shifts that make a substitute face sit like the
// face the layout was designed for.
struct FaceMetrics {
    float scale = 1;
    float ascentShift = 0;
    float middleShift = 0;
    float descentShift = 0;
    float lineHeightRatio = 1;
};

// The 32-bit FNV-1a hash of a name as a widget id (never 0).
uint32_t widgetId(std::string_view name);

class Ui {
public:
    struct Interaction {
        bool hovered = false;      // over it and no other widget holds the pointer
        bool pressed = false;      // took the pointer this frame
        bool active = false;       // holds the pointer
        bool clicked = false;      // released over it while holding the pointer
        bool doubleClick = false;  // the press was a second or later click
    };

    // Frame binding.
    NVGcontext* vg = nullptr;
    Input* input = nullptr;
    double clock = 0;
    FaceMetrics metrics;
    uint32_t activeId = 0;
    Rect clipRect;
    bool clipOn = false;
    bool buttonHovered = false;
    NVGcolor accentOverride{};
    bool accentOverrideOn = false;
    // Slider drag.
    double dragValue = 0;
    float dragX = 0;
    bool justReset = false;
    // Scrub settings and state.
    bool scrubbingOn = false;
    std::string scrubLogTag;
    uint32_t scrubId = 0;
    std::string scrubLabel;
    float scrubStartX = 0, scrubLastX = 0;
    double scrubStartValue = 0, scrubRunning = 0, scrubShown = 0, scrubPerPoint = 0;
    int32_t scrubDecimals = 0;
    bool scrubMoved = false, scrubCancelled = false, scrubEnded = false;
    uint64_t scrubSerial = 0;
    bool scrubHovered = false;
    // Text editing.
    uint32_t focusedId = 0;
    std::string editBuffer;
    bool allSelected = false;
    bool focusedDrawn = false;
    std::size_t caret = 0, anchor = 0;
    float scroll = 0;
    bool dragSelecting = false;

    // --- frame -----------------------------------------------------------------
    void beginPanel(NVGcontext* context, Input* frameInput, double clockSeconds);
    void endPanel();
    Interaction interact(uint32_t id, const Rect& r, bool enabled);
    Interaction interactRect(uint32_t id, const Rect& r, bool enabled);

    // --- text ------------------------------------------------------------------
    void setFont(const char* face);
    void setFontSize(float size);
    void text(float x, float y, const std::string& text, NVGcolor color, float size, int align);
    float textWidth(const std::string& text, float size);
    std::string elide(const std::string& text, float maxWidth, float size);
    std::string elideMiddle(const std::string& text, float maxWidth, float size);
    NVGcolor accentColor() const;

    // --- widgets ---------------------------------------------------------------
    bool button(uint32_t id, const Rect& r, const char* label, bool enabled, bool selected, int icon,
                Interaction* out = nullptr);
    bool buttonAt(uint32_t id, const Rect& r, const char* label, bool enabled = true, bool selected = false,
                  int icon = 0);
    Interaction buttonInteraction(uint32_t id, const Rect& r, const char* label, bool enabled, bool selected);
    void drawIcon(int kind, float cx, float cy, float size, NVGcolor color);
    bool segmentedWidths(uint32_t id, const Rect& r, const char* const* labels, const float* widths, int count,
                         int* selected, bool enabled, uint32_t disabledBits, uint32_t dimmedBits);
    bool segmented(uint32_t id, const Rect& r, const char* const* labels, int count, int* selected, bool enabled,
                   uint32_t disabledBits = 0, uint32_t dimmedBits = 0);
    bool slider(uint32_t id, const Rect& r, double* value, double min, double max, double step, double fineStep,
                double defaultValue, bool enabled);
    bool textField(uint32_t id, const Rect& r, std::string& value, bool enabled, std::size_t maxLength,
                   bool refuseEmpty);
    void beginEdit(uint32_t id, const std::string& text);

    // --- number scrub fields ---------------------------------------------------
    bool scrubField(const std::string& label, const Rect& r, double* value, double min, double max, int decimals,
                    bool enabled, double stepPerPoint = 0);
    bool scrubFieldById(uint32_t id, const Rect& r, double* value, double min, double max, int decimals,
                        bool enabled, double stepPerPoint = 0);
    bool scrubNumber(uint32_t id, const char* label, const Rect& r, double* value, double min, double max,
                     int decimals, bool enabled, double stepPerPoint);
    void setScrubbing(bool on, const std::string& tag);
    void endScrub();

    // Text that is not translated nor rewritten (numbers, what the user typed).
    float literalWidth(const std::string& text, float size);
    void literalText(float x, float y, const std::string& text, NVGcolor color, float size, int align);

private:
    std::string elideWith(const std::string& translated, float maxWidth, float size, bool middle, bool literal);
    float measure(const std::string& shown, float size);
    void draw(float x, float y, const std::string& shown, NVGcolor color, float size, int align);
    void insertText(const std::string& text, std::size_t maxLength);
};

// The metrics record of every face that has one, by name (UI thread).
std::map<std::string, FaceMetrics>& faceMetricsTable();
void setFaceMetrics(const std::string& face, const FaceMetrics& metrics);
// The record that makes a face sit like the reference face; widthScale is
// the ratio of one calibration text's widths in the two faces.
FaceMetrics faceMetricsFor(const FontFaceInfo& face, const FontFaceInfo& reference, float widthScale);

double snapValue(double value, double min, double max, double step);
double scrubStepPerPoint(double step, double min, double max, int decimals);
std::string formatFixed(double value, int decimals);

// Paths filled or stroked in one colour (shared by the widgets, menus and
// waveforms).
void fillRoundedRect(NVGcontext* vg, float x, float y, float w, float h, float radius, NVGcolor color);
NVGcolor withAlpha(NVGcolor color, float factor);

}  // namespace dravkit::ui
