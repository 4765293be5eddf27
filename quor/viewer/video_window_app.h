#pragma once
// The Video Window's side in the app: the shell's slots filled from the
// compositor's shared frame, the subtitles drawn over that frame, and the
// measures of the scripted still of the window's picture.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct NVGcontext;

namespace cq::gpu {
class ViewerPass;
}

namespace quor {

class QuorApp;
struct ToolWindowOwners;

// Fills the shell's Video Window slots (when given) and the scripted
// "--video-window-still" step.
void installVideoWindow(QuorApp& app, ToolWindowOwners* owners);

// The measures of a picture of 16-bit RGBA samples, each pixel's code being
// (R + G + B) / 196605: the mean over all pixels, and the mean and peak of
// the band from 80 % of the height up to 97 %.
struct PictureMeasures {
    double mean = 0, bandMean = 0, bandPeak = 0;
};
PictureMeasures measurePicture(const std::vector<std::uint16_t>& rgba, int width, int height);

// The subtitles' own picture for the window's shared surface: made at the
// surface's size on the first subtitled frame, drawn over the surface's
// frame buffer, let go when not drawn for a while or when the window closes.
class SubtitleTextures {
public:
    using Drawer = std::function<void(NVGcontext*, float x, float y, float width, float height)>;

    explicit SubtitleTextures(NVGcontext* vg) : vg_(vg) {}
    ~SubtitleTextures();
    SubtitleTextures(const SubtitleTextures&) = delete;
    SubtitleTextures& operator=(const SubtitleTextures&) = delete;

    // Draws over the surface's picture when it is frame `id`; false (and
    // nothing drawn) otherwise. `description` says what was drawn into.
    bool draw(cq::gpu::ViewerPass* surfaces, std::int64_t id, const Drawer& drawer, std::string& description);
    void release(bool closing);
    std::int64_t bytes() const;
    bool ensureTarget(int width, int height);

private:
    void failOnce(const std::string& line);

    NVGcontext* vg_ = nullptr;
    std::int32_t frameBuffer_ = 0, texture_ = 0;
    int image_ = 0, width_ = 0, height_ = 0;
    std::int64_t loggedBytes_ = 0;
    bool failed_ = false;
};

}  // namespace quor
