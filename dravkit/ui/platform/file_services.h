#pragma once
// File services of the desktop for the portable code: showing files in the
// file manager, opening a file or web address with its default program,
// writing PNG pictures, and the sandbox questions (security bookmarks and
// folder access), which have no counterpart here and answer so at once.
// Every string is UTF-8.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dravkit::ui::platform {

// Shows the first path's folder in the file manager with the listed files
// (those still there) selected.
void revealFile(const std::vector<std::string>& paths);
// True when the desktop reports that it opened the path or address.
bool openWithSystem(const std::string& target);

// RGBA pixels, 4 values a pixel, rows from the top. False with `error` set
// when the picture is refused or cannot be written; a file is never left
// half-written.
// 16 bits a channel, tagged HLG for hdrKind 2 and PQ otherwise.
bool writePng16(const std::string& path, int width, int height, const std::vector<std::uint16_t>& pixels,
                int hdrKind, std::string& error);
// 8 bits a channel, tagged sRGB.
bool writePng8(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels,
               std::string& error);

// Colour ids of the still writer.
enum StillColour { kStillSRGB = 1, kStillHLG = 5, kStillPQ = 6, kStillDisplayP3 = 8, kStillBT2020 = 9 };

// What the platform layer installs.
struct FileServices {
    std::function<void(const std::vector<std::string>& paths)> reveal;
    std::function<bool(const std::string& target)> open;
    // A PNG of 8 or 16 bits from 16-bit values, with the colour id's tags.
    std::function<bool(const std::string& path, int width, int height, const std::vector<std::uint16_t>& pixels,
                       int bits, int colour, std::string& error)>
        writePng;
};
void setFileServices(FileServices services);

// No sandbox: bookmarks are never made nor resolved.
struct OpenedBookmark {
    std::string path;
    std::string error;
    bool stale = false;
    void* scope = nullptr;
    bool accessible = false;
};
std::string makeBookmark(const std::string& path);
std::string makeBookmark(const std::string& path, std::string& error);
std::string makeBookmark(const std::string& path, bool& made, std::string& error);
std::string resolveBookmarkPath(const std::string& bookmark, bool& stale);
OpenedBookmark openBookmark(const std::string& bookmark, bool startAccess);
// Folders granted: always none, logged.
std::vector<std::string> accessPanel(const std::string& folder, const std::string& title, const std::string& message);

}  // namespace dravkit::ui::platform
