// Drawing an export's frames on the GPU: the decoded pictures become
// textures, the compositor's pass runner composites the layers into the
// export's own target, subtitles are burnt in, and the frame is read back
// into the writer's buffer. The sheet's preview is a scaled copy. UI
// thread only.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "compat/nanovg/nanovg.h"
#include "cq/color/color_pass.h"
#include "cq/color/grade.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/log.h"
#include "quor/app/clock.h"
#include "quor/compositor/pass_runner.h"
#include "quor/export/export_gpu.h"
#include "quor/export/exporter.h"

namespace quor {

namespace {

constexpr double kPreviewEveryMs = 100;
constexpr int kSrgbSpace = 1;

void beginFlipped(NVGcontext* vg, int width, int height) {
    nvgBeginFrame(vg, float(width), float(height), 1.0f);
    nvgTranslate(vg, 0, float(height));
    nvgScale(vg, 1, -1);
}

}  // namespace

void Exporter::previewSize(int width, int height, int maxWidth, int maxHeight, int& outWidth, int& outHeight) {
    int pw = std::max(2, std::min(width, maxWidth));
    int ph = std::max(2, int(std::lround(double(height) * pw / std::max(width, 1))));
    if (ph > maxHeight) {
        ph = std::max(2, std::min(height, maxHeight));
        pw = std::max(2, int(std::lround(double(width) * ph / std::max(height, 1))));
    }
    outWidth = pw;
    outHeight = ph;
}

std::uint64_t Exporter::pixelHash(const std::uint8_t* pixels, int height, std::uint64_t stride,
                                  std::uint64_t rowBytes) {
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + stride * std::uint64_t(y);
        for (std::uint64_t k = 0; k < rowBytes / 8; ++k) {
            std::uint64_t w = 0;
            for (int b = 7; b >= 0; --b) w = w << 8 | row[k * 8 + std::uint64_t(b)];
            h = (h ^ w) * 0x100000001b3ull;
        }
    }
    return h;
}

void Exporter::logPixelHash(std::int64_t frame, const std::uint8_t* pixels, std::uint64_t stride) {
    if (!pixels) return;
    const std::uint64_t rowBytes = std::uint64_t(settings_.width) * (deepFrames_ || still_ ? 8 : 4);
    dravkit::logMessage("movie", "frame %lld (sequence frame %lld): its pixels' hash %016llx", (long long)frame,
                        (long long)settings_.sequenceFrame(frame),
                        (unsigned long long)pixelHash(pixels, settings_.height, stride, rowBytes));
}

void Exporter::renderFrame(const Input& input, std::uint8_t* pixels, int stride) {
    if (!gpu_) gpu_ = std::make_unique<Gpu>();
    Gpu& g = *gpu_;
    const double start = nowMs();
    const int W = settings_.width, H = settings_.height;
    const bool deep = deepFrames_ || still_;
    const cq::gpu::Pass saved = cq::gpu::currentPass();
    // 8-bit frames are kept in the writer's own order (B, G, R, A): the
    // read-back then lands in the lent buffer as it is, with no pass over
    // its pixels on this thread. RGBA where BGRA cannot be drawn into.
    if (!g.frameBuffer &&
        !(deep ? cq::gpu::makeFrameBuffer(g.frameBuffer, g.texture, W, H, cq::gpu::RGBA16F, false, true)
               : cq::gpu::makeFrameBuffer(g.frameBuffer, g.texture, W, H, cq::gpu::BGRA8, false, true) ||
                     cq::gpu::makeFrameBuffer(g.frameBuffer, g.texture, W, H, cq::gpu::RGBA8, false, true))) {
        fail("the movie's frame cannot be made on the GPU (" + cq::gpu::lastError() + ")");
        return;
    }
    cq::gpu::bindTarget(g.frameBuffer);
    cq::gpu::beginTargetPass(g.frameBuffer, 0, 0, 0, settings_.transparent ? 0.0f : 1.0f, true);
    drawFrame(input, g.frameBuffer, false);
    cq::gpu::bindTarget(g.frameBuffer);
    const std::int64_t sequenceFrame = settings_.sequenceFrame(input.frame);
    if (settings_.subtitles && !deepHdr_) {
        beginFlipped(vg_, W, H);
        settings_.subtitles(vg_, dravkit::ui::Rect{0, 0, float(W), float(H)}, sequenceFrame);
        nvgEndFrame(vg_);
    }
    const double readStart = nowMs();
    int format = cq::gpu::ReadBGRA8;
    if (deep) {
        if (settings_.subtitles && deepHdr_)
            drawConvertedSubtitles(dravkit::ui::Rect{0, 0, float(W), float(H)}, sequenceFrame);
        format = cq::gpu::ReadRGBA16;
    }
    if (!cancelled_ && !cq::gpu::readTexturePixels(g.texture, 0, 0, W, H, format, pixels, stride)) {
        // A recycled buffer would hold an earlier frame: never hand it on.
        const std::string why = cq::gpu::pixelsError().empty() ? cq::gpu::lastError() : cq::gpu::pixelsError();
        fail("the movie's frame could not be read back (" + why + ")");
    }
    if (previewWanted_ && !cancelled_) updatePreview(g.frameBuffer, input.frame);
    cq::gpu::setCurrentPass(saved);
    const double now = nowMs();
    readBackMs_ += now - readStart;
    compositeMs_ += now - start;
}

bool Exporter::drawFrame(const Input& input, std::int32_t target, bool flag) {
    Gpu& g = *gpu_;
    const Settings& s = settings_;
    const int W = s.width, H = s.height;
    if (g.slots.size() < input.pictures.size()) g.slots.resize(input.pictures.size());
    for (std::size_t k = 0; k < input.pictures.size(); ++k) {
        const Picture& p = input.pictures[k];
        if (!p.pixels || p.pixels->empty() || p.width <= 0 || p.height <= 0) continue;
        Gpu::Slot& slot = g.slots[k];
        if (slot.image && slot.width == p.width && slot.height == p.height && slot.premultiplied == p.premultiplied &&
            slot.tenBit == p.tenBit && slot.sixteenBit == p.sixteenBit) {
            cq::gpu::updateImage(vg_, slot.image, p.width, p.height, p.pixels->data(), p.tenBit, p.sixteenBit);
            continue;
        }
        if (slot.image) nvgDeleteImage(vg_, slot.image);
        slot.image = cq::gpu::createImage(vg_, p.width, p.height, p.pixels->data(), p.tenBit,
                                          p.premultiplied ? NVG_IMAGE_PREMULTIPLIED : 0, p.sixteenBit);
        slot.width = p.width;
        slot.height = p.height;
        slot.premultiplied = p.premultiplied;
        slot.tenBit = p.tenBit;
        slot.sixteenBit = p.sixteenBit;
    }

    cq::gpu::bindTarget(target);
    PassRunner runner;
    runner.nvg = vg_;
    runner.targets = &g.targets;
    runner.gradePasses = g.gradePasses;
    runner.gradePassCount = PassRunner::kPassesLent;
    runner.colourPasses = g.colourPasses;
    runner.colourPassCount = PassRunner::kPassesLent;
    runner.fxSlotBase = 256;
    runner.sdrDisplay = false;
    if (deepHdr_) {
        runner.hdrDisplay = true;
        runner.hdrColourSpace = s.outputSpace;
    }
    FrameSpec frame;
    frame.frameRect = {0, 0, float(W), float(H)};
    frame.pixelWidth = W;
    frame.pixelHeight = H;
    frame.colour.working = s.workingSpace;
    frame.colour.output = s.outputSpace;
    frame.colour.toneTarget = s.toneMap;
    frame.forceLinear = s.convert;
    frame.transparent = s.transparent;
    frame.masterLook = input.frame >= 0 && std::size_t(input.frame) < s.masterLooks.size()
                           ? s.masterLooks[std::size_t(input.frame)]
                           : s.masterLook;
    frame.time = s.rateNum >= 1 ? double(s.sequenceFrame(input.frame)) * double(s.rateDen) / double(s.rateNum) : 0;
    NVGcontext* vg = vg_;
    frame.flushHook = [vg](std::int32_t width, std::int32_t height) { beginFlipped(vg, width, height); };
    frame.presentSixteenBit = flag;
    runner.begin(frame);

    static const std::vector<Layer> kNone;
    const std::vector<Layer>& layers =
        input.frame >= 0 && std::size_t(input.frame) < frames_.size() ? frames_[std::size_t(input.frame)] : kNone;
    const std::int32_t canvasWidth = s.canvasWidth > 0 ? s.canvasWidth : W;
    int firstWidth = -1, firstHeight = -1;
    for (std::size_t k = 0; k < input.pictures.size() && k < layers.size(); ++k) {
        const Layer& layer = layers[k];
        const Picture& p = input.pictures[k];
        // Same-size pictures share the first passes and targets; another size keeps slots of its own.
        const bool shares = firstWidth < 0 || (p.width == firstWidth && p.height == firstHeight);
        if (firstWidth < 0 && p.pixels) {
            firstWidth = p.width;
            firstHeight = p.height;
        }
        const std::int32_t used = shares ? 0 : std::int32_t(std::min<std::size_t>(k, PassRunner::kPassesLent - 1));
        runner.gradePassesUsed = runner.colourPassesUsed = used;
        runner.fxSlotsUsed = shares ? 0 : std::int32_t(k);
        if (layer.solid) {
            runner.drawColour(frame.frameRect, layer);
        } else if (layer.motion) {
            // Motion Graphics draw nothing here until their renderer exists.
        } else if (p.pixels && k < g.slots.size() && g.slots[k].image) {
            runner.drawPicture(g.slots[k].image, p.width, p.height, frame.frameRect, layer, canvasWidth);
        }
    }
    runner.end();
    return runner.presentedDirectly;
}

void Exporter::drawConvertedSubtitles(const dravkit::ui::Rect& rect, std::int64_t sequenceFrame) {
    Gpu& g = *gpu_;
    const int W = settings_.width, H = settings_.height;
    if (!g.subtitleFrameBuffer) {
        if (!cq::gpu::makeFrameBuffer(g.subtitleFrameBuffer, g.subtitleTexture, W, H, cq::gpu::RGBA8, false, true)) {
            fail("the subtitles' frame cannot be made on the GPU (" + cq::gpu::lastError() + ")");
            return;
        }
        g.subtitleImage =
            cq::gpu::wrapTexture(vg_, g.subtitleTexture, W, H, NVG_IMAGE_PREMULTIPLIED | cq::gpu::kImageBorrowed);
    }
    cq::gpu::bindTarget(g.subtitleFrameBuffer);
    cq::gpu::beginTargetPass(g.subtitleFrameBuffer, 0, 0, 0, 0, true);
    beginFlipped(vg_, W, H);
    settings_.subtitles(vg_, rect, sequenceFrame);
    nvgEndFrame(vg_);
    cq::color::PictureColour colour;
    colour.input = kSrgbSpace;
    colour.working = kSrgbSpace;
    colour.output = settings_.outputSpace;
    colour.flag = true;
    const int picture = g.subtitlePass.render(vg_, g.subtitleImage, W, H, W, H, colour,
                                              dravkit::ui::ColorGrade{}, 0, false, true, false);
    cq::gpu::bindTarget(g.frameBuffer);
    if (!picture) {
        if (!g.subtitlePass.error().empty())
            fail("the subtitles in the output's codes: " + g.subtitlePass.error());
        return;
    }
    beginFlipped(vg_, W, H);
    const NVGpaint paint = nvgImagePattern(vg_, rect.x, rect.y, rect.w, rect.h, 0, picture, 1.0f);
    nvgBeginPath(vg_);
    nvgRect(vg_, rect.x, rect.y, rect.w, rect.h);
    nvgFillPaint(vg_, paint);
    nvgFill(vg_);
    nvgEndFrame(vg_);
}

bool Exporter::updatePreview(std::int32_t target, std::int64_t frame) {
    Gpu& g = *gpu_;
    const double now = nowMs();
    if (previewLastMs_ >= 0 && now - previewLastMs_ < kPreviewEveryMs) return false;
    previewLastMs_ = now;
    const int W = settings_.width, H = settings_.height;
    const bool first = !g.previewFrameBuffer;
    if (first) {
        previewSize(W, H, previewMaxWidth_, previewMaxHeight_, previewWidth_, previewHeight_);
        const char* why = nullptr;
        if (!cq::gpu::makeFrameBuffer(g.previewFrameBuffer, g.previewTexture, previewWidth_, previewHeight_,
                                      cq::gpu::RGBA8, false, false))
            why = "no target on the GPU";
        else if (!(g.previewImage = cq::gpu::wrapTexture(vg_, g.previewTexture, previewWidth_, previewHeight_,
                                                          cq::gpu::kImageBorrowed)))
            why = "no nanovg image of its texture";
        if (why) {
            previewWanted_ = false;
            g.previewImage = 0;
            dravkit::logMessage("export", "the sheet's preview cannot be made here (%s): the export goes on without it",
                                why);
            return false;
        }
        dravkit::logMessage("export", "the sheet's preview: %dx%d RGBA8, %.2f MB, one texture made once (the movie %dx%d%s)",
                            previewWidth_, previewHeight_, double(previewWidth_) * previewHeight_ * 4 / 1048576.0, W,
                            H, deepHdr_ ? ", an HDR movie: its codes shown as an SDR picture's, flatter than the movie"
                                        : "");
    }
    const std::int32_t texture = cq::gpu::frameBufferTexture(target);
    if (!texture) return false;
    if (!cq::gpu::blit(texture, float(W), float(H), 0, 0, float(W), float(H), g.previewFrameBuffer, 0, 0,
                       previewWidth_, previewHeight_, true, false))
        return false;
    previewFrame_ = frame;
    ++previewUpdates_;
    const double took = nowMs() - now;
    previewTotalMs_ += took;
    previewMostMs_ = std::max(previewMostMs_, took);
    if (previewUpdates_ == 1) {
        const std::size_t n = std::size_t(previewWidth_) * std::size_t(previewHeight_);
        std::vector<std::uint8_t> px(n * 4);
        if (cq::gpu::readTexturePixels(g.previewTexture, 0, 0, previewWidth_, previewHeight_, cq::gpu::ReadRGBA8,
                                       px.data(), previewWidth_ * 4)) {
            double sum[3] = {0, 0, 0}, lit = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t* p = &px[i * 4];
                for (int c = 0; c < 3; ++c) sum[c] += p[c];
                lit += int(p[0]) + p[1] + p[2] > 24;
            }
            const double d = double(std::max<std::size_t>(n, 1));
            dravkit::logMessage("export",
                                "the sheet's first frame (the movie's frame %lld): its codes' means R %.0f G %.0f B "
                                "%.0f of 255, %.0f %% of it not black (%.3f ms the scaled draw; %s)",
                                (long long)frame, sum[0] / d, sum[1] / d, sum[2] / d, lit * 100 / d, took,
                                cq::gpu::gpuTimeNote());
        }
    }
    return true;
}

void Exporter::releaseGpu() {
    if (!gpu_) return;
    Gpu& g = *gpu_;
    for (Gpu::Slot& slot : g.slots)
        if (slot.image) nvgDeleteImage(vg_, slot.image);
    g.slots.clear();
    g.targets.release(vg_);
    for (auto& p : g.gradePasses) p.release(vg_);
    for (auto& p : g.colourPasses) p.release(vg_);
    g.subtitlePass.release(vg_);
    if (g.subtitleImage) nvgDeleteImage(vg_, g.subtitleImage);
    if (g.previewImage) nvgDeleteImage(vg_, g.previewImage);
    if (g.subtitleFrameBuffer) cq::gpu::releaseFrameBuffer(g.subtitleFrameBuffer, g.subtitleTexture);
    if (g.previewFrameBuffer) cq::gpu::releaseFrameBuffer(g.previewFrameBuffer, g.previewTexture);
    if (g.frameBuffer) cq::gpu::releaseFrameBuffer(g.frameBuffer, g.texture);
    gpu_.reset();
}

}  // namespace quor
