#pragma once
// Posters: small JPEG pictures of projects, taken from what the window's
// viewer shows, that the Welcome panel draws beside its recent projects.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quor {
class QuorApp;
}

namespace cq::app {

// "Recents" in the data folder.
std::string postersFolder();
// Writes the project's poster from the app's viewer picture; false for no
// path, no picture, a black frame or a failed write.
bool writePoster(quor::QuorApp& app, const std::string& projectPath);
// The poster file of a project when one exists, else empty.
std::string posterOf(const std::string& projectPath);

// A poster's size: at most 320 pixels wide, the picture's proportions, at
// least 1 high.
void posterSize(int width, int height, int& posterWidth, int& posterHeight);

// What the viewer shows now as 8-bit RGBA rows from the top; false when it
// shows nothing yet. The compositor installs the real one.
using ViewerPicture =
    std::function<bool(quor::QuorApp& app, std::vector<std::uint8_t>& rgba, int& width, int& height)>;
void setViewerPicture(ViewerPicture source);

}  // namespace cq::app
