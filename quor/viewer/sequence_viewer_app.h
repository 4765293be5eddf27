#pragma once
// The sequence viewer's pieces that the window's drawing calls in turn:
// the top band with its two menus, the hand and Ctrl-scroll, and the
// caption row with the Play/Pause button.

#include "quor/viewer/sequence_viewer.h"

namespace quor {

class QuorApp;

void drawViewerChrome(QuorApp& app, SequenceViewer& v, const ViewerTopBar& bar, bool untouched);
void openViewerZoomMenu(QuorApp& app, SequenceViewer& v, float x, float y);
void openViewerScopesMenu(QuorApp& app, SequenceViewer& v, float x, float y, bool untouched);
void viewerHand(QuorApp& app, SequenceViewer& v, int viewer);
void drawCaptionRow(QuorApp& app, SequenceViewer& v, bool playing, bool untouched);

}  // namespace quor
