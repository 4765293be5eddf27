#include "quor/toolbar/tools.h"

#include "dravkit/ui/key_event.h"
#include "quor/app/cursor_kind.h"

namespace quor {

const std::vector<ToolInfo>& toolbarTools() {
    static const std::vector<ToolInfo> tools = {
        {"tool.select", "A", "Select", "Select", ""},
        {"tool.trim", "T", "Trim", "Trim", ""},
        {"tool.live", "W", "Live trim", "Live trim", ""},
        {"tool.position", "P", "Position", "Position", ""},
        {"tool.range", "R", "Range Selection", "Range", ""},
        {"tool.cut", "B", "Blade", "Blade", ""},
        {"tool.slip", "Y", "Slip", "Slip", "drag inside a clip, its media moves under it; Shift: fine; Esc: as it was"},
        {"tool.slide", "U", "Slide", "Slide", ""},
        {"tool.zoom", "Z", "Zoom", "Zoom",
         "a click on the tracks: a step in around it; Option-click: a step out; a box dragged: its span"},
        {"tool.hand", "H", "Hand", "Hand", ""},
    };
    return tools;
}

namespace {
const ToolInfo& infoOf(ToolKind kind) {
    const auto& tools = toolbarTools();
    return kind >= 0 && kind < ToolKind(tools.size()) ? tools[std::size_t(kind)] : tools.front();
}
}  // namespace

const char* toolCommandId(ToolKind kind) { return infoOf(kind).command; }
const char* toolName(ToolKind kind) { return infoOf(kind).name; }
const char* toolShortName(ToolKind kind) { return infoOf(kind).shortName; }
const char* toolKey(ToolKind kind) { return infoOf(kind).letter; }

std::int32_t toolPointer(ToolKind kind, std::uint32_t modifiers) {
    switch (kind) {
        case 1:
        case 2: return kCursorResizeLeftRight;
        case 4: return kCursorCrosshair;
        case 5: return kCursorBlade;
        case 6: return kCursorSlip;
        case 7: return kCursorSlide;
        case 8: return (modifiers & dravkit::ui::kModOption) ? kCursorZoomOut : kCursorZoomIn;
        case 9: return kCursorOpenHandTool;
        default: return kCursorArrow;
    }
}

}  // namespace quor
