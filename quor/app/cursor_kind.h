#pragma once
// The app's cursor values handed to the platform; dravkit::cursorName gives
// each its name (any other value is an arrow).

namespace quor {

enum CursorKind : int {
    kCursorUnset = 0,
    kCursorArrow = 0x36001,
    kCursorIBeam = 0x36002,
    kCursorCrosshair = 0x36003,
    kCursorPointingHand = 0x36004,
    kCursorResizeLeftRight = 0x36005,
    kCursorResizeUpDown = 0x36006,
    kCursorOpenHand = 0x36009,
    kCursorOperationNotAllowed = 0x3600A,
    kCursorResizeLeft = 0x37001,
    kCursorResizeRight = 0x37002,
    kCursorSlip = 0x37003,
    kCursorSlide = 0x37004,
    kCursorDragCopy = 0x37005,
    kCursorClosedHand = 0x37006,
    kCursorOpenHandTool = 0x37007,
    kCursorZoomIn = 0x37008,
    kCursorZoomOut = 0x37009,
    kCursorBlade = 0x3700A,
    kCursorRoll = 0x3700B,
};

}  // namespace quor
