#include "quor/compositor/pass_runner.h"

#include <algorithm>
#include <cmath>

#include "cadrell/fit_scale.h"
#include "compat/nanovg/nanovg.h"
#include "cq/gpu/fx_runner.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "cq/gpu/viewer_pass.h"
#include "dravkit/log.h"
#include "quor/anim/blend_modes.h"
#include "quor/anim/blend_state.h"
#include "quor/effects/fx_pass.h"

namespace quor {

namespace {

constexpr double kPi = 3.14159265358979323846;
const dravkit::ui::ColorGrade kNeutralGrade{};

double fitOf(const PictureLook& look, bool cover, const FrameRect& rect, double w, double h, double native) {
    return cadrell::fitScale(cadrell::Fit(std::clamp(look.fitMode, 0, 3)), cover, rect.w, rect.h, w, h, look.rotation,
                             native);
}

std::int32_t atLeast2(double v) { return std::max<std::int32_t>(2, std::int32_t(std::lround(v))); }

}  // namespace

bool plainColour(const cq::color::PictureColour& c) {
    return c.input == 0 && c.lutGamut == -1 && !c.lut && c.working == 0 && c.output == 0;
}

void reducedSize(std::int32_t w, std::int32_t h, std::int32_t limit, std::int32_t& ow, std::int32_t& oh) {
    ow = w;
    oh = h;
    const std::int32_t larger = std::max(w, h);
    if (limit <= 0 || larger <= limit) return;
    ow = std::max<std::int32_t>(1, std::int32_t(std::lround(double(w) * limit / larger)));
    oh = std::max<std::int32_t>(1, std::int32_t(std::lround(double(h) * limit / larger)));
}

Placement placePicture(const Layer& layer, std::int32_t width, std::int32_t height, std::int32_t sw, std::int32_t sh,
                       const FrameRect& rect, std::int32_t referenceWidth, double S) {
    const double nw = layer.nominalWidth, nh = layer.nominalHeight;
    double o = sw, t = sh;
    bool sameAspect = false;
    if (sw > 0 && sh > 0 && nw > 0 && nh > 0) {
        // Within rounding of either size the two are one picture at two resolutions.
        sameAspect = 2.0 / sw + 2.0 / sh + 2.0 / nw + 2.0 / nh >= std::abs((double(sw) / sh) / (nw / nh) - 1);
        if (sameAspect) o = nw, t = nh;
    }
    double A = 1;
    if (layer.fitMode == 3 && referenceWidth > 0) {
        const double B = layer.width > 0 || layer.height > 0 ? std::max(layer.width, layer.height) : std::max(o, t);
        A = rect.w / referenceWidth * B / std::max(o, t);
    }
    const double k = fitOf(layer, layer.cover, rect, o * layer.desqueeze, t, A);
    Placement p;
    p.w = o * layer.desqueeze * k * layer.scale * layer.zoom;
    p.h = t * k * layer.scale * layer.zoom;
    if (sameAspect && (sw != nw || sh != nh)) {
        const double J = double(sw) * layer.desqueeze / sh;
        const double I = std::log(p.w / std::max<double>(rect.w, 1)), L = std::log(p.h / std::max<double>(rect.h, 1));
        if (std::abs(L) >= std::abs(I))
            p.h = p.w / J;
        else
            p.w = J * p.h;
    }
    p.x = (layer.zoom * layer.offsetX / 100 + layer.panX) * rect.w + rect.w * 0.5 + rect.x;
    p.y = (layer.panY - layer.zoom * layer.offsetY / 100) * rect.h + rect.h * 0.5 + rect.y;
    if (layer.rotation == 0 && S > 0) {
        if (std::abs(S * p.w - width) <= 1 && std::abs(S * p.h - height) <= 1) {
            p.w = width / S;
            p.h = height / S;
        }
        p.x = std::round((p.x - p.w / 2) * S) / S + p.w / 2;
        p.y = std::round((p.y - p.h / 2) * S) / S + p.h / 2;
    }
    return p;
}

void nestTargetSize(const NestLook& nest, const FrameRect& rect, double S, std::int32_t referenceWidth,
                    std::int32_t& ow, std::int32_t& oh) {
    const double A = nest.fitMode == 3 && referenceWidth > 0 ? rect.w / referenceWidth : 1;
    const double k = fitOf(nest, nest.cover, rect, nest.width * nest.desqueeze, nest.height, A);
    const double scale = std::max(nest.scale, 0.0);
    // Never above the nest's own resolution, smaller when it is shown smaller.
    const double E = std::clamp(k * scale * S, 0.01, 1.0);
    ow = atLeast2(E * nest.width);
    oh = atLeast2(E * nest.height);
    const bool exact = E < 1 && nest.rotation == 0 && nest.offsetX == 0 && nest.offsetY == 0 &&
                       std::abs(nest.desqueeze * nest.width * k * nest.scale * S - rect.w * S) <= 1.5 &&
                       std::abs(k * nest.height * scale * S - rect.h * S) <= 1.5;
    if (exact) {
        // Pixel-aligned with its parent.
        ow = atLeast2(rect.w * S / std::max(nest.desqueeze, 0.01));
        oh = atLeast2(rect.h * S);
    }
}

// --- targets -----------------------------------------------------------------

bool CompositeTarget::prepare(NVGcontext* vg, std::int32_t w, std::int32_t h, bool half, bool mips, float clear) {
    if (!vg || w < 1 || h < 1) return false;
    if (!frameBuffer || width != w || height != h || halfFloat != half || mipmapped != mips) {
        release(vg);
        if (!cq::gpu::makeFrameBuffer(frameBuffer, texture, w, h, half ? cq::gpu::RGBA16F : cq::gpu::RGBA8, mips,
                                      false)) {
            dravkit::logMessage("video", "a %dx%d composite cannot be made (bgfx): the frame drawn without it", w, h);
            release(vg);
            return false;
        }
        const int flags =
            NVG_IMAGE_PREMULTIPLIED | cq::gpu::kImageBorrowed | (mips ? NVG_IMAGE_GENERATE_MIPMAPS : 0);
        image = cq::gpu::wrapTexture(vg, texture, w, h, flags);
        width = w;
        height = h;
        halfFloat = half;
        mipmapped = mips;
    }
    if (clear >= 0)
        cq::gpu::beginTargetPass(frameBuffer, clear, clear, clear, 1, false);
    else
        cq::gpu::beginTargetPass(frameBuffer, 0, 0, 0, 0, false);
    return true;
}

void CompositeTarget::release(NVGcontext* vg) {
    if (image && vg) nvgDeleteImage(vg, image);
    if (frameBuffer || texture) cq::gpu::releaseFrameBuffer(frameBuffer, texture);
    *this = CompositeTarget{};
}

std::int64_t CompositeTarget::bytes() const {
    if (!frameBuffer) return 0;
    return std::int64_t(halfFloat ? 8 : 4) * (mipmapped ? 4 : 3) * width * height / 3;
}

TargetSet& TargetSet::nestSet(std::size_t depth) {
    if (nestSets.size() <= depth) nestSets.resize(depth + 1);
    if (!nestSets[depth]) nestSets[depth] = std::make_unique<TargetSet>();
    return *nestSets[depth];
}

std::int64_t TargetSet::gpuBytes() const {
    std::int64_t total = colourPassA.gpuBytes() + colourPassB.gpuBytes();
    auto targetsOf = [](const TargetSet& s) { return s.working.bytes() + s.bus.bytes() + s.lookInput.bytes(); };
    total += targetsOf(*this);
    for (const auto& nested : nestSets)
        if (nested) total += targetsOf(*nested);
    return total;
}

void TargetSet::release(NVGcontext* vg) {
    working.release(vg);
    bus.release(vg);
    lookInput.release(vg);
    for (auto& nested : nestSets)
        if (nested) nested->release(vg);
    nestSets.clear();
    colourPassA.release(vg);
    colourPassB.release(vg);
    gradePass.release(vg);
}

// --- the frame ---------------------------------------------------------------

cq::color::PictureColour PassRunner::outputSettings() const {
    cq::color::PictureColour s;
    s.input = colour.working;
    s.flag = true;
    s.working = colour.working;
    s.output = colour.output;
    s.toneTarget = colour.toneTarget;
    return s;
}

bool PassRunner::viewerOutput() const { return (viewerPass && viewerTarget >= 0) || flushHook; }

void PassRunner::dropFrame() {
    frameBus.reset();
    nestStack_.clear();
    baseTarget = currentTarget = nullptr;
    active = false;
    linear = false;
}

bool PassRunner::begin(const FrameSpec& frame) {
    if (next) {
        next->begun_ = false;
        cq::gpu::ViewerPass* nv = next->viewerPass;
        const std::int32_t i = next->viewerTarget;
        if (viewerPass && nv && i >= 0 && i < std::int32_t(nv->targets.size()) &&
            nv->targets[std::size_t(i)].frameBuffer && nv->targets[std::size_t(i)].width > 0 &&
            nv->targets[std::size_t(i)].height > 0) {
            FrameSpec own = frame;
            own.pixelWidth = nv->targets[std::size_t(i)].width;
            own.pixelHeight = nv->targets[std::size_t(i)].height;
            next->begin(own);
        }
    }
    frameRect = frame.frameRect;
    viewRect = frame.viewRect;
    pixelWidth = frame.pixelWidth;
    pixelHeight = frame.pixelHeight;
    colour = frame.colour;
    masterLook = frame.masterLook;
    time = frame.time;
    forceLinear = frame.forceLinear;
    transparent = frame.transparent;
    flushHook = frame.flushHook;
    presentSixteenBit = frame.presentSixteenBit;
    presentedDirectly = false;
    if (clearViewRect) viewRect = {};
    dropFrame();
    viewSaved_ = false;

    const bool output = viewerOutput();
    begun_ = output;
    if (!targets || !output || pixelWidth <= 0 || pixelHeight <= 0) return output;
    if (flushHook) {
        savedView_ = cq::gpu::currentPass();
        viewSaved_ = true;
    }
    active = true;
    linear = colour.output != colour.working || colour.toneTarget != 0 || forceLinear;
    // Black of a log working space is not code 0.
    const float clear = transparent ? -1.0f : float(cq::color::fromLinear(colour.working, 0));
    if (linear) {
        if (targets->working.prepare(nvg, pixelWidth, pixelHeight, true, viewerPass != nullptr, clear))
            baseTarget = &targets->working;
        else
            linear = false;
    }
    if (masterLook && targets->lookInput.prepare(nvg, pixelWidth, pixelHeight, linear || hdrDisplay,
                                                  needsMips(*masterLook), linear ? clear : -1.0f))
        baseTarget = &targets->lookInput;
    currentTarget = baseTarget;
    return output;
}

void PassRunner::end() {
    if (next && next->begun_) next->end();
    begun_ = false;
    if (!active) return;
    while (!nestStack_.empty()) popNest();
    closeBus();
    if (masterLook && baseTarget == &targets->lookInput) {
        currentTarget = linear ? &targets->working : nullptr;
        drawLook(targets->lookInput, *masterLook, true);
    }
    if (linear) {
        CompositeTarget& w = targets->working;
        const cq::color::PictureColour settings = outputSettings();
        const FrameRect r = shownRect();
        const bool covers = r.x == 0 && r.y == 0 && r.w == float(w.width) && r.h == float(w.height);
        const bool keep = keepWorkingSpace && maxPictureSide > 0;
        currentTarget = nullptr;
        bool presented = false;
        if (flushHook && !viewerPass && !keep && w.width == pixelWidth && w.height == pixelHeight && covers &&
            viewSaved_)
            presented = targets->colourPassB.renderInto(nvg, savedView_.frameBuffer, w.image, w.width, w.height,
                                                        settings, kNeutralGrade, sdrDisplay, presentSixteenBit);
        if (presented) {
            presentedDirectly = true;
        } else {
            const int picture = keep ? w.image
                                     : targets->colourPassB.render(nvg, w.image, w.width, w.height, w.width, w.height,
                                                                   settings, kNeutralGrade, 0, sdrDisplay,
                                                                   hdrDisplay, true);
            if (picture) {
                Layer frame;
                frame.label = "the frame";
                frame.width = frame.nominalWidth = w.width;
                frame.height = frame.nominalHeight = w.height;
                place(picture, w.width, w.height, w.width, w.height, r, frame, 0);
            } else if (!targets->colourPassB.error().empty()) {
                dravkit::logMessage("color", "the frame's output conversion cannot run (%s)",
                                    targets->colourPassB.error().c_str());
            }
        }
    }
    dropFrame();
    if (flushHook && viewSaved_) cq::gpu::setCurrentPass(savedView_);
}

void PassRunner::copyCompositeTo(std::int32_t frameBuffer, std::int32_t width, std::int32_t height,
                                 bool standardRange, bool halfFloat, bool asIs, cq::gpu::ViewerPass* pass) {
    if (!targets || !targets->working.texture || !pass || width <= 0 || height <= 0) return;
    const CompositeTarget& w = targets->working;
    int picture = w.image;
    if (!asIs)
        picture = targets->colourPassB.render(nvg, picture, w.width, w.height, w.width, w.height, outputSettings(),
                                              kNeutralGrade, 1, standardRange, halfFloat, true);
    if (!picture) return;
    const float m[6] = {float(w.width) / width, 0, 0, float(w.height) / height, 0, 0};
    pass->drawImage(frameBuffer, width, height, true, picture, w.width, w.height, m, 1, blendNormal);
}

bool PassRunner::beginFlush(CompositeTarget* target) {
    if (!flushHook || !active) return false;
    std::int32_t w = pixelWidth, h = pixelHeight;
    if (target) {
        if (target->width != pixelWidth || target->height != pixelHeight) viewportChanged = true;
        cq::gpu::bindTarget(target->frameBuffer);
        w = target->width;
        h = target->height;
    } else {
        cq::gpu::setCurrentPass(savedView_);
    }
    cq::gpu::setPassRect(0, 0, w, h);
    flushHook(w, h);
    return true;
}

void PassRunner::endFlush(std::int32_t blendMode) {
    if (!flushHook || !active) return;
    setBlendEquation(blendMode);
    nvgFlush(nvg);
    setBlendEquationWord(0);
    if (viewportChanged) {
        cq::gpu::setPassRect(0, 0, pixelWidth, pixelHeight);
        viewportChanged = false;
    }
}

// --- pictures ----------------------------------------------------------------

void PassRunner::drawPicture(int image, std::int32_t width, std::int32_t height, const FrameRect& rect,
                             const Layer& layer, std::int32_t refWidth) {
    if (!image || width < 1 || height < 1) return;
    if (next && next->begun_) next->drawPicture(image, width, height, rect, layer, refWidth);
    if (!layer.nest) referenceWidth = refWidth;
    syncNesting(layer);
    FrameRect r = rect;
    if (!nestStack_.empty()) {
        r = nestStack_.back().rect;
        refWidth = nestStack_.back().referenceWidth;
    }
    std::int32_t limit = maxPictureSide;
    if (!layer.fxPasses.empty() && pixelWidth > 0 && pixelHeight > 0) {
        // Effects never work on more than the composite shows.
        const std::int32_t side = std::max(pixelWidth, pixelHeight);
        if (limit <= 0 || side < limit) limit = side;
    }
    std::int32_t rw, rh;
    reducedSize(width, height, limit, rw, rh);

    // Mip levels only for a picture drawn smaller than it is: making them is
    // one more pass over the whole picture each frame on a software rasterizer.
    std::int32_t tw, th;
    cq::color::targetSize(width, height, rw, rh, tw, th);
    const double S = nestStack_.empty() ? pixelsPerUnit : 1.0;
    const Placement shown = placePicture(layer, tw, th, width, height, r, refWidth, S);
    const bool mips = !layer.fxPasses.empty() || layer.rotation != 0 || !(S > 0) || shown.w * S < tw - 0.5 ||
                      shown.h * S < th - 0.5;

    int picture = image;
    std::int32_t pw = width, ph = height;
    const std::int32_t colourLimit = 2 * colourPassCount, gradeLimit = 2 * gradePassCount;
    if (!plainColour(layer.colour) && colourPasses && colourPassCount > 0) {
        if (colourPassesUsed < colourLimit) {
            const std::int32_t n = colourPassesUsed++;
            cq::color::PictureColour settings = layer.colour;
            if (keepWorkingSpace || linear) {
                settings.output = settings.working;
                settings.toneTarget = 0;
            }
            cq::color::ColorPass& pass = colourPasses[n / 2];
            const int out = pass.render(nvg, image, width, height, rw, rh, settings, layer.grade, n % 2,
                                        linear ? false : sdrDisplay, linear || hdrDisplay, mips);
            if (out) {
                picture = out;
                cq::color::targetSize(width, height, rw, rh, pw, ph);
            } else if (!pass.error().empty() && !colourLogged) {
                colourLogged = true;
                dravkit::logMessage("color", "the colour management cannot run (%s): the pictures as they are",
                                    pass.error().c_str());
            }
        } else if (!colourLogged) {
            colourLogged = true;
            dravkit::logMessage("color", "more than %d colour-managed pictures in a frame: the next ones as they are",
                                colourLimit);
        }
    } else if (!layer.grade.isNeutral() && gradePasses && gradePassCount > 0) {
        if (gradePassesUsed < gradeLimit) {
            const std::int32_t n = gradePassesUsed++;
            const int out = gradePasses[n / 2].render(nvg, image, width, height, rw, rh, layer.grade, n % 2, mips);
            if (out) {
                picture = out;
                cq::color::targetSize(width, height, rw, rh, pw, ph);
            }
        } else if (!gradeLimitLogged) {
            gradeLimitLogged = true;
            dravkit::logMessage("color", "more than %d graded pictures in a frame: the next ones as shot", gradeLimit);
        }
    }
    if (!layer.fxPasses.empty())
        picture = runNativeFx(picture, pw, ph, layer.fxPasses, layer.fxTime, layer.fxWidth, layer.label);
    lastPictureWidth = pw;
    lastPictureHeight = ph;
    place(picture, pw, ph, width, height, r, layer, refWidth);
}

int PassRunner::runNativeFx(int image, std::int32_t width, std::int32_t height, const FxPassList& passes,
                            double fxTime, float refWidth, const std::string& label) {
    if (passes.empty() || !image || width <= 0 || height <= 0) return image;
    const std::int32_t texture = cq::gpu::imageTexture(nvg, image);
    if (!texture) return image;
    std::vector<FxPass> copies;
    copies.reserve(passes.size());
    for (const auto& p : passes) {
        if (!p) continue;
        copies.push_back(*p);
        // Native sizes of the effects are measured against the planned width.
        copies.back().fx[14] = refWidth > 0 ? float(width) / refWidth : 1.0f;
    }
    std::string error;
    const int out = cq::gpu::applyFx(nvg, fxSlotBase + fxSlotsUsed, texture, width, height, copies, fxTime, error);
    ++fxSlotsUsed;
    if (out) return out;
    if (!fxLogged) {
        fxLogged = true;
        dravkit::logMessage("fx", "%s: its native effects cannot run (%s): its picture as it is", label.c_str(),
                            error.c_str());
    }
    return image;
}

void PassRunner::place(int image, std::int32_t width, std::int32_t height, std::int32_t sourceWidth,
                       std::int32_t sourceHeight, const FrameRect& rect, const Layer& layer,
                       std::int32_t refWidth) {
    const bool inNest = !nestStack_.empty();
    const double S = inNest ? 1.0 : pixelsPerUnit;
    const Placement p = placePicture(layer, width, height, sourceWidth, sourceHeight, rect, refWidth, S);
    if (viewerPass && (viewerTarget >= 0 || currentTarget) && S > 0 && p.w > 0 && p.h > 0) {
        const double a = -layer.rotation * kPi / 180, ca = std::cos(a), sa = std::sin(a);
        const double sx = width / p.w * (layer.flipH ? -1 : 1), sy = height / p.h * (layer.flipV ? -1 : 1);
        const FrameRect origin = inNest ? nestStack_.back().rect : viewRect.sized() ? viewRect : rect;
        const double X = origin.x, Y = origin.y;
        const float m[6] = {float(sx * ca / S),
                            float(-sy * sa / S),
                            float(sx * sa / S),
                            float(sy * ca / S),
                            float(((Y - p.y) * sa + (X - p.x) * ca) * sx + width * 0.5),
                            float(((Y - p.y) * ca - (X - p.x) * sa) * sy + height * 0.5)};
        if (currentTarget)
            viewerPass->drawImage(currentTarget->frameBuffer, currentTarget->width, currentTarget->height, true,
                                  image, width, height, m, layer.opacity, layer.blend);
        else
            viewerPass->drawIntoTarget(viewerTarget, image, width, height, m, layer.opacity, layer.blend);
        return;
    }
    if (!nvg) return;
    const bool flushing = beginFlush(currentTarget);
    nvgSave(nvg);
    nvgScissor(nvg, rect.x, rect.y, rect.w, rect.h);
    nvgTranslate(nvg, float(p.x), float(p.y));
    nvgRotate(nvg, float(-layer.rotation * kPi / 180));
    nvgScale(nvg, layer.flipH ? -1.0f : 1.0f, layer.flipV ? -1.0f : 1.0f);
    const float w = float(p.w), h = float(p.h);
    const NVGpaint paint = nvgImagePattern(nvg, -w / 2, -h / 2, w, h, 0, image, layer.opacity);
    if (flushing) {
        setCanvasBlend(nvg, layer.blend);
        if (layer.blend == blendDarken) nvgShapeAntiAlias(nvg, 0);
    }
    nvgBeginPath(nvg);
    nvgRect(nvg, -w / 2, -h / 2, w, h);
    nvgFillPaint(nvg, paint);
    nvgFill(nvg);
    nvgRestore(nvg);
    endFlush(layer.blend);
}

void PassRunner::drawColour(const FrameRect& rect, const Layer& layer) {
    if (!(layer.opacity > 0)) return;
    if (next && next->begun_) next->drawColour(rect, layer);
    syncNesting(layer);
    const FrameRect r = nestStack_.empty() ? rect : nestStack_.back().rect;
    float rgb[3] = {layer.solidColour[0], layer.solidColour[1], layer.solidColour[2]};
    std::int32_t space = -1;
    if (linear)
        space = colour.working;
    else if (colourLayerSpaceSet)
        space = colourLayerSpace;
    else if (hdrDisplay)
        space = hdrColourSpace;
    if (space >= 0) {
        cq::color::PictureColour srgb;
        cq::color::findSpace("srgb", srgb.input);
        srgb.flag = true;
        const cq::color::Mat3 m = cq::color::gamutMatrix(srgb.input, space);
        double lin[3];
        for (int i = 0; i < 3; ++i) lin[i] = cq::color::toLinear(srgb, rgb[i]);
        for (int i = 0; i < 3; ++i) {
            const double v = m[3 * i] * lin[0] + m[3 * i + 1] * lin[1] + m[3 * i + 2] * lin[2];
            rgb[i] = float(cq::color::fromLinear(space, std::max(v, 0.0)));
        }
    }
    if (viewerPass) {
        if (currentTarget)
            viewerPass->fillFrameBuffer(currentTarget->frameBuffer, currentTarget->width, currentTarget->height,
                                        rgb[0], rgb[1], rgb[2], layer.opacity, layer.blend);
        else if (viewerTarget >= 0)
            viewerPass->fillTarget(viewerTarget, rgb[0], rgb[1], rgb[2], layer.opacity, layer.blend);
        return;
    }
    if (!nvg) return;
    const bool flushing = beginFlush(currentTarget);
    nvgSave(nvg);
    if (flushing) setCanvasBlend(nvg, layer.blend);
    nvgBeginPath(nvg);
    nvgRect(nvg, r.x, r.y, r.w, r.h);
    nvgFillColor(nvg, nvgRGBAf(rgb[0], rgb[1], rgb[2], layer.opacity));
    nvgFill(nvg);
    nvgRestore(nvg);
    endFlush(layer.blend);
}

// --- nests and buses ---------------------------------------------------------

bool PassRunner::needsMips(const BusLook& look) const {
    if (viewerPass) return true;
    if (look.scale >= 1 && look.rotation == 0) return false;
    // A graded or effected look gets its mip levels from the pass that makes it.
    return look.grade.isNeutral() && look.passes.empty();
}

void PassRunner::syncNesting(const Layer& layer) {
    if (!active) return;
    openNests(layer);
    if (nestStack_.empty())
        openBus(layer.bus);
    else
        matchNestBus(nestStack_.back(), layer.bus);
}

void PassRunner::matchNestBus(NestEntry& entry, const BusLookPtr& look) {
    const bool same = look ? entry.bus && entry.bus->id == look->id : !entry.bus;
    if (!same) {
        closeNestBus(entry);
        if (look && entry.current &&
            entry.set->bus.prepare(nvg, entry.current->width, entry.current->height, targetHalf(), false, -1))
            entry.bus = look;
    }
    currentTarget = entry.bus ? &entry.set->bus : entry.current;
}

void PassRunner::openNests(const Layer& layer) {
    std::vector<NestLookPtr> chain;
    for (NestLookPtr n = layer.nest; n; n = n->parent) chain.push_back(n);
    std::reverse(chain.begin(), chain.end());
    std::size_t common = 0;
    while (common < nestStack_.size() && common < chain.size() && nestStack_[common].look->id == chain[common]->id)
        ++common;
    while (nestStack_.size() > common) popNest();
    if (nestStack_.empty() && chain.size() > nestStack_.size()) openBus(chain[0]->trackBus);
    for (std::size_t i = nestStack_.size(); i < chain.size(); ++i) {
        const NestLook& nest = *chain[i];
        if (nest.width <= 0 || nest.height <= 0) break;
        FrameRect rect;
        double S;
        std::int32_t ref;
        if (!nestStack_.empty()) {
            matchNestBus(nestStack_.back(), nest.trackBus);
            rect = nestStack_.back().rect;
            S = 1;
            ref = nestStack_.back().referenceWidth;
        } else {
            rect = frameRect;
            S = pixelsPerUnit > 0 ? pixelsPerUnit : 1;
            ref = referenceWidth;
        }
        std::int32_t tw, th;
        nestTargetSize(nest, rect, S, ref, tw, th);
        TargetSet& set = targets->nestSet(i);
        if (!set.working.prepare(nvg, tw, th, targetHalf(), false, -1)) break;
        NestEntry entry;
        entry.look = chain[i];
        entry.set = &set;
        entry.current = &set.working;
        entry.rect = {0, 0, float(tw), float(th)};
        entry.referenceWidth = nest.width;
        if (nest.masterLook && set.lookInput.prepare(nvg, tw, th, targetHalf(), false, -1))
            entry.current = &set.lookInput;
        nestStack_.push_back(entry);
        currentTarget = entry.current;
    }
}

void PassRunner::popNest() {
    closeNestBus(nestStack_.back());
    NestEntry entry = nestStack_.back();
    if (entry.current == &entry.set->lookInput && entry.look->masterLook) {
        currentTarget = &entry.set->working;
        drawLook(entry.set->lookInput, *entry.look->masterLook, true);
    }
    nestStack_.pop_back();
    if (!nestStack_.empty()) {
        const NestEntry& parent = nestStack_.back();
        currentTarget = parent.bus ? &parent.set->bus : parent.current;
    } else {
        currentTarget = frameBus ? &targets->bus : baseTarget;
    }
    drawNest(entry.set->working, *entry.look);
}

void PassRunner::openBus(const BusLookPtr& look) {
    if (look ? frameBus && frameBus->id == look->id : !frameBus) return;
    closeBus();
    if (look && targets->bus.prepare(nvg, pixelWidth, pixelHeight, targetHalf(), needsMips(*look), -1)) {
        frameBus = look;
        currentTarget = &targets->bus;
    }
}

void PassRunner::closeBus() {
    if (!frameBus) return;
    currentTarget = baseTarget;
    const BusLookPtr look = std::move(frameBus);
    frameBus.reset();
    drawLook(targets->bus, *look, false);
}

void PassRunner::closeNestBus(NestEntry& entry) {
    if (!entry.bus) return;
    currentTarget = entry.current;
    const BusLookPtr look = std::move(entry.bus);
    entry.bus.reset();
    drawLook(entry.set->bus, *look, false);
}

int PassRunner::gradeForLook(CompositeTarget& target, const dravkit::ui::ColorGrade& grade, std::int32_t slot,
                             bool mips) {
    if (grade.isNeutral()) return target.image;
    int out;
    if (linear) {
        cq::color::PictureColour working;
        working.input = working.working = working.output = colour.working;
        working.flag = true;
        out = targets->colourPassA.render(nvg, target.image, target.width, target.height, target.width,
                                          target.height, working, grade, slot, false, true, mips);
    } else {
        out = targets->gradePass.render(nvg, target.image, target.width, target.height, target.width, target.height,
                                        grade, slot);
    }
    return out ? out : target.image;
}

void PassRunner::drawLook(CompositeTarget& target, const BusLook& look, bool final) {
    if (!target.image || !(look.opacity > 0)) return;
    const bool mips = viewerPass || (look.passes.empty() && (look.scale < 1 || look.rotation != 0));
    int picture = gradeForLook(target, look.grade, final ? 1 : 0, mips);
    picture = runNativeFx(picture, target.width, target.height, look.passes, time, look.referenceWidth, look.label);
    Layer l;
    static_cast<PictureLook&>(l) = look;
    l.label = look.label;
    l.width = l.nominalWidth = target.width;
    l.height = l.nominalHeight = target.height;
    l.cover = false;
    l.opacity = look.opacity;
    l.blend = look.blend;
    const FrameRect rect = nestStack_.empty() ? shownRect() : nestStack_.back().rect;
    place(picture, target.width, target.height, target.width, target.height, rect, l, 0);
}

void PassRunner::drawNest(CompositeTarget& target, const NestLook& nest) {
    if (!target.image || !(nest.opacity > 0)) return;
    const int picture = gradeForLook(target, nest.grade, 0, true);
    Layer l;
    static_cast<PictureLook&>(l) = nest;
    l.label = nest.label;
    l.width = nest.width;
    l.height = nest.height;
    l.nominalWidth = target.width;
    l.nominalHeight = target.height;
    l.cover = nest.cover;
    l.opacity = nest.opacity;
    l.blend = nest.blend;
    const bool inNest = !nestStack_.empty();
    const FrameRect rect = inNest ? nestStack_.back().rect : frameRect;
    place(picture, target.width, target.height, target.width, target.height, rect, l,
          inNest ? nestStack_.back().referenceWidth : referenceWidth);
}

}  // namespace quor
