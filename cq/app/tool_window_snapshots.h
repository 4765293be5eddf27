#pragma once
// Scripted snapshots of a document window with its palettes and Motion
// Editors drawn in: each open one's frame painted as on screen and its
// owner's last picture read back from the GPU into the frame's content.

#include <cstdint>
#include <string>
#include <vector>

namespace cq::app {

class DocWindow;

// Draws the document's open palettes and Motion Editors into the RGBA
// picture (rows top to bottom, no padding); `account` says what was drawn.
// False, with the reason, when the picture is unusable.
bool drawToolWindowsInto(DocWindow& document, std::vector<std::uint8_t>& rgba, int width, int height,
                         std::string& account);

// The bilinear sample of an RGBA source at destination pixel (dx, dy) of a
// dw x dh destination: its red, green and blue.
void sampleBilinear(const std::uint8_t* source, int sourceWidth, int sourceHeight, int destinationWidth,
                    int destinationHeight, int dx, int dy, std::uint8_t rgb[3]);

}  // namespace cq::app
