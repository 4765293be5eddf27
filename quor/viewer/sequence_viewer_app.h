#pragma once
// The sequence viewer's pieces that the window's drawing calls in turn:
// the top band with its two menus, the hand and Ctrl-scroll, and the
// caption row with the Play/Pause button.

#include "compat/nanovg/nanovg.h"
#include "quor/timeline/timeline.h"
#include "quor/viewer/sequence_viewer.h"

namespace quor {

class QuorApp;
class Document;
}  // namespace quor
namespace dravkit::ui {
class Ui;
}
namespace quor {

// The timeline's edit-point frames of a running trim as the viewer's tiles; none without one.
TrimPreview trimPreviewOf(const Timeline::TrimFrames& frames);

// A new document that has no path, no source path and no change yet.
bool documentUntouched(const Document& document);

void drawViewerChrome(QuorApp& app, SequenceViewer& v, const ViewerTopBar& bar, bool untouched);
// `native`: offered to the shell's popup first.
void openViewerZoomMenu(QuorApp& app, SequenceViewer& v, float x, float y, bool native);
void openViewerScopesMenu(QuorApp& app, SequenceViewer& v, float x, float y, bool untouched, bool native);
// The scripted menu step: the zoom menu or the viewer's menu opened at its
// button as the window's own popup; false while the viewer is not drawn.
bool openViewerMenuAtItsButton(QuorApp& app, bool zoomMenu);
void viewerHand(QuorApp& app, SequenceViewer& v, int viewer);
// The viewer's line some frames after a zoom: what it shows and what it holds.
void logViewerFrameMade(QuorApp& app, SequenceViewer& v, int viewer);
// A text badge at (x, y) over a viewer's picture, and its width.
void viewerBadge(dravkit::ui::Ui& ui, NVGcontext* vg, float x, float y, const std::string& text, NVGcolor colour);
float viewerBadgeWidth(dravkit::ui::Ui& ui, const std::string& text);
void drawCaptionRow(QuorApp& app, SequenceViewer& v, bool playing, bool untouched);

}  // namespace quor
