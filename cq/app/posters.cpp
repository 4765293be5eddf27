#include "cq/app/posters.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "cq/app/recovery_copies.h"
#include "cq/app/settings_file.h"
#include "cq/image/jpeg_writer.h"
#include "dravkit/log.h"

namespace cq::app {

namespace fs = std::filesystem;

namespace {
ViewerPicture& pictureSlot() {
    static ViewerPicture source;
    return source;
}

std::string posterPath(const std::string& projectPath) {
    const std::string folder = postersFolder();
    return folder.empty() ? std::string() : (fs::path(folder) / (pathKey(projectPath) + ".jpg")).string();
}

// Sampled every 97th pixel: nothing above 8 in red, green or blue.
bool blackFrame(const std::vector<std::uint8_t>& rgba) {
    for (std::size_t at = 0; at + 3 <= rgba.size(); at += 97 * 4)
        if (rgba[at] > 8 || rgba[at + 1] > 8 || rgba[at + 2] > 8) return false;
    return true;
}
}  // namespace

void setViewerPicture(ViewerPicture source) { pictureSlot() = std::move(source); }

std::string postersFolder() {
    const std::string data = dataFolder();
    return data.empty() ? std::string() : (fs::path(data) / "Recents").string();
}

void posterSize(int width, int height, int& posterWidth, int& posterHeight) {
    posterWidth = width < 320 ? width : 320;
    const long long h = static_cast<long long>(height) * posterWidth / (width > 0 ? width : 1);
    posterHeight = h < 2 ? 1 : static_cast<int>(h);
}

bool writePoster(quor::QuorApp& app, const std::string& projectPath) {
    if (projectPath.empty() || !pictureSlot()) return false;
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    if (!pictureSlot()(app, rgba, width, height) || width <= 0 || height <= 0) return false;
    if (rgba.size() / 4 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height)) return false;
    if (blackFrame(rgba)) return false;

    int pw = 0, ph = 0;
    posterSize(width, height, pw, ph);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph));
    for (int i = 0; i < ph; ++i) {
        const std::size_t row = static_cast<std::size_t>(static_cast<long long>(i) * height / ph);
        for (int j = 0; j < pw; ++j) {
            const std::size_t column = static_cast<std::size_t>(static_cast<long long>(j) * width / pw);
            std::memcpy(&pixels[static_cast<std::size_t>(i) * pw + j], &rgba[(row * width + column) * 4], 4);
            reinterpret_cast<std::uint8_t*>(&pixels[static_cast<std::size_t>(i) * pw + j])[3] = 255;
        }
    }
    const std::string file = posterPath(projectPath);
    if (file.empty()) return false;
    std::error_code ignored;
    fs::create_directories(fs::path(file).parent_path(), ignored);
    std::string bytes, error;
    if (!cq::writeJpeg(pixels, pw, ph, true, 0.9, bytes, error)) {
        dravkit::logMessage("app", "poster: %s not written (the JPEG encoder failed)", projectPath.c_str());
        return false;
    }
    if (!replaceFileContents(file, bytes, error)) {
        dravkit::logMessage("app", "poster: %s not written (%s)", projectPath.c_str(), error.c_str());
        return false;
    }
    dravkit::logMessage("app", "poster: %s written (%dx%d, %s)", projectPath.c_str(), pw, ph,
                        fs::path(file).filename().c_str());
    return true;
}

std::string posterOf(const std::string& projectPath) {
    if (projectPath.empty()) return {};
    const std::string file = posterPath(projectPath);
    struct stat st {};
    return !file.empty() && ::lstat(file.c_str(), &st) == 0 ? file : std::string();
}

}  // namespace cq::app
