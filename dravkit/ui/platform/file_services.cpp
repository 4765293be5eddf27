#include "dravkit/ui/platform/file_services.h"

#include "dravkit/log.h"

namespace dravkit::ui::platform {
namespace {

FileServices& services() {
    static FileServices installed;
    return installed;
}

bool sizeFits(int width, int height, std::size_t values) {
    return width > 0 && height > 0 && values / 4 / std::size_t(width) >= std::size_t(height);
}

bool writeStill(const std::string& path, int width, int height, const std::vector<std::uint16_t>& pixels, int bits,
                int colour, std::string& error) {
    error.clear();
    const bool written = services().writePng && services().writePng(path, width, height, pixels, bits, colour, error);
    if (!written && error.empty()) error = "cannot write " + path;
    return written;
}

}  // namespace

void setFileServices(FileServices installed) { services() = std::move(installed); }

void revealFile(const std::vector<std::string>& paths) {
    if (!paths.empty() && services().reveal) services().reveal(paths);
}

bool openWithSystem(const std::string& target) { return !target.empty() && services().open && services().open(target); }

bool writePng16(const std::string& path, int width, int height, const std::vector<std::uint16_t>& pixels,
                int hdrKind, std::string& error) {
    if (!sizeFits(width, height, pixels.size())) {
        error = "invalid image size";
        return false;
    }
    return writeStill(path, width, height, pixels, 16, hdrKind == 2 ? kStillHLG : kStillPQ, error);
}

bool writePng8(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels,
               std::string& error) {
    if (!sizeFits(width, height, pixels.size())) {
        error = "invalid image size";
        return false;
    }
    const std::size_t count = std::size_t(width) * std::size_t(height) * 4;
    std::vector<std::uint16_t> wide(count);
    for (std::size_t i = 0; i < count; ++i) wide[i] = std::uint16_t(pixels[i] * 257u);
    return writeStill(path, width, height, wide, 8, kStillSRGB, error);
}

std::string makeBookmark(const std::string&) { return {}; }

std::string makeBookmark(const std::string&, std::string& error) {
    error = "no security bookmarks on Linux (no sandbox): the path is used as it is";
    return {};
}

std::string makeBookmark(const std::string&, bool& made, std::string& error) {
    made = false;
    error = "no security bookmarks on Linux (no sandbox)";
    return {};
}

std::string resolveBookmarkPath(const std::string&, bool& stale) {
    stale = false;
    return {};
}

OpenedBookmark openBookmark(const std::string&, bool) {
    OpenedBookmark opened;
    opened.error = "a macOS security bookmark: not resolved on Linux (kept in the file as it is)";
    return opened;
}

std::vector<std::string> accessPanel(const std::string&, const std::string& title, const std::string&) {
    dravkit::logMessage("platform", "access panel \"%s\": not needed on Linux (no sandbox)", title.c_str());
    return {};
}

}  // namespace dravkit::ui::platform
