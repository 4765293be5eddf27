#pragma once
// The texture a clip's decoded picture is drawn from: two nanovg images
// written in turn, so that the one the frame being built draws from is not
// overwritten while its drawing is still pending. Pictures come as CPU
// pixels or as GPU frames from the decoders. UI thread only.

#include <cstdint>
#include <memory>

struct NVGcontext;

namespace cq::media {

struct GpuFrame;

class PictureTexture {
public:
    explicit PictureTexture(NVGcontext* vg) : vg(vg) {}
    // Deletes both images.
    ~PictureTexture();
    PictureTexture(const PictureTexture&) = delete;
    PictureTexture& operator=(const PictureTexture&) = delete;

    // 8-bit RGBA pixels, or packed 10-bit words when `wide`; true when the
    // picture is in an image.
    bool upload(const void* pixels, int width, int height, bool isWide);
    // A GPU picture, opened as a texture of the GPU layer the first time it
    // is shown and copied on the GPU; true when it is in an image.
    bool uploadGpu(const std::shared_ptr<GpuFrame>& frame);
    // Gives the image written last away (the caller then owns it); false,
    // outputs untouched, when there is none.
    bool take(int& image, int& second, int& width, int& height);

    struct Size {
        int width = 0, height = 0;
    };

    NVGcontext* vg = nullptr;  // not owned
    int images[2] = {0, 0};
    Size sizes[2];
    bool wide[2] = {false, false};  // made for 10-bit words
    int current = -1;               // the image written last
    int currentWidth = 0, currentHeight = 0;
    std::int64_t uploads = 0;
    double longestMs = 0, totalMs = 0;

private:
    int nextSlot() const { return current == -1 ? 0 : 1 - current; }
    void dropImage(int slot);
    void written(int slot, int width, int height, double ms);
};

}  // namespace cq::media
