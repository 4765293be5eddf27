// The viewer's picture of a timeline frame: made at the size the viewer
// shows (only the visible view when zoomed in), each layer's picture found
// and drawn by the main pass runner into a viewer target, then shown in the
// window through nanovg or, for an HDR output, through a hole.
#include <algorithm>
#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "cq/color/space.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/viewer_pass.h"
#include "dravkit/log.h"
#include "quor/anim/blend_modes.h"
#include "quor/compositor/compositor.h"
#include "quor/compositor/outputs.h"

namespace quor {

namespace {

bool moves(const BusLookPtr& look) { return look && !look->identityTransform(); }

std::int32_t atLeast2(double v) {
    const auto n = std::int32_t(std::lround(v));
    return n < 3 ? 2 : n;
}

void startRunner(PassRunner& r, double scale, bool standardRange, bool hdr, std::int32_t space) {
    r.pixelsPerUnit = float(scale);
    r.gradePassesUsed = r.colourPassesUsed = r.fxSlotsUsed = 0;
    r.sdrDisplay = standardRange;
    r.hdrDisplay = hdr;
    r.hdrColourSpace = space;
}

// Appends `r` to the chain that ends at `last`.
void link(PassRunner*& last, PassRunner& r) {
    last->next = &r;
    last = &r;
}

// The viewer pass says why it could not make a target of a size it takes;
// one too large for the GPU is said here, once until the size changes
// (the viewer asks again every frame). An empty frame has nothing to say.
void sayTooLarge(std::int32_t width, std::int32_t height) {
    static std::int32_t saidWidth = 0, saidHeight = 0;
    constexpr std::int32_t kLargestSide = 16384;
    if (width < 1 || height < 1 || (width <= kLargestSide && height <= kLargestSide)) return;
    if (width == saidWidth && height == saidHeight) return;
    saidWidth = width;
    saidHeight = height;
    dravkit::logError("viewer pass: a %dx%d target cannot be made: the viewer draws with nanovg", width, height);
}

}  // namespace

bool Compositor::producePicture(const std::vector<Layer>& layers, const FrameRect& frame,
                                std::int32_t sequenceWidth, float ppp, bool playing) {
    const FrameRect view = viewRect;
    viewRect = {};
    bool lookMoves = moves(masterLookNow);
    for (const Layer& layer : layers) {
        lookMoves = lookMoves || moves(layer.bus);
        if (layer.motion && layer.composition && pictures.readsBelow && pictures.readsBelow(*layer.composition))
            lookMoves = true;
    }
    const ViewPlan plan =
        planView(frame, view, ppp, lookMoves, outputCopyWanted ? outputCopyWidth : 0, sequenceWidth);
    viewText = plan.viewText;

    CompositorOutputs* out = gpu_.get();
    PassRunner* runner = out ? &out->runners[CompositorOutputs::Viewer] : nullptr;
    mainTarget = -1;
    const cq::gpu::Pass window = cq::gpu::currentPass();
    // Copies for the scopes, a standard-range picture and other windows.
    std::int32_t scopesTarget = -1, sdrTarget = -1, copyTarget = -1;
    bool copyForView = false, copyHdr = false;
    const bool conversion = frameColour.output != frameColour.working || frameColour.toneTarget != 0;
    if (runner) {
        startRunner(*runner, plan.scale, !hdrOutput, hdrOutput, outputMode);
        runner->viewerPass = out->viewerPass.get();
        runner->targets = &out->poolSet(poolSetsUsed_++);
        if (!hdrOutput) out->viewerPass->releaseLayer(0);
        if (!outputCopyWanted) out->viewerPass->releaseLayer(1);
        mainTarget = out->viewerPass->acquireTarget(plan.width, plan.height, hdrOutput, plan.mips);
        if (mainTarget < 0) sayTooLarge(plan.width, plan.height);
        runner->viewerTarget = mainTarget;
        out->mainTarget = mainTarget;

        cq::gpu::ViewerPass& pass = *out->viewerPass;
        const bool withMain = mainTarget >= 0 && frame.w > 0;
        PassRunner* last = runner;
        out->scopesTarget = -1;
        if (out->scopesMode != 0 && out->scopesWanted && withMain) {
            const std::int32_t wide = plan.viewAlone ? std::int32_t(std::lround(plan.scale * frame.w)) : plan.width;
            const std::int32_t n = atLeast2(std::min(wide, out->scopesMaxWidth));
            const std::int32_t h = atLeast2(double(n) / frame.w * frame.h);
            scopesTarget = pass.acquireTarget(n, h, false, false);
            if (scopesTarget >= 0) {
                const std::int32_t space = out->scopesMode == 2 ? out->scopesWorkingSpace : out->scopesOutputSpace;
                const float black = float(cq::color::fromLinear(space, 0));
                pass.fillTarget(scopesTarget, black, black, black, 1, blendNormal);
                PassRunner& r = out->runners[CompositorOutputs::Scopes];
                startRunner(r, double(n) / frame.w, false, false, space);
                r.maxPictureSide = n;
                r.keepWorkingSpace = out->scopesMode == 2;
                r.clearViewRect = plan.viewAlone;
                r.viewerPass = &pass;
                r.viewerTarget = scopesTarget;
                if (!conversion || plan.viewAlone) link(last, r);
                out->scopesTarget = scopesTarget;
                ++out->scopesCopies;
            }
        }
        out->scopesWanted = false;
        out->sdrCopyTarget = -1;
        if (out->sdrCopyWanted && hdrOutput && withMain) {
            sdrTarget = pass.acquireTarget(atLeast2(plan.madeWidth), atLeast2(plan.madeHeight), false, false);
            if (sdrTarget >= 0) {
                PassRunner& r = out->runners[CompositorOutputs::SdrCopy];
                startRunner(r, plan.madeScale, true, false, outputMode);
                r.viewerPass = &pass;
                r.viewerTarget = sdrTarget;
                if (!conversion) link(last, r);
                out->sdrCopyTarget = sdrTarget;
            }
        }
        copyForView = plan.viewAlone || plan.wholeForLook;
        if (outputCopyWanted && withMain && (copyForView || (hdrOutput && !outputCopyHdr))) {
            std::int32_t w = plan.width, h = plan.height;
            double scale = plan.scale;
            if (copyForView) {
                std::int32_t wanted = outputCopyWidth;
                if (sequenceWidth >= 1) wanted = std::min(wanted, sequenceWidth);
                w = atLeast2(wanted >= 1 ? wanted : std::lround(plan.scale * frame.w));
                scale = double(w) / frame.w;
                h = atLeast2(scale * frame.h);
                copyHdr = hdrOutput && outputCopyHdr;
            }
            copyTarget = pass.acquireTarget(w, h, copyHdr, false);
            if (copyTarget >= 0) {
                PassRunner& r = out->runners[CompositorOutputs::OutputCopy];
                startRunner(r, scale, !copyHdr, copyHdr, outputMode);
                r.viewerPass = &pass;
                r.viewerTarget = copyTarget;
                if (!conversion || copyForView) link(last, r);
                out->outputCopyMade = true;
                out->outputCopyTarget = copyTarget;
            }
        }
        if (copyTarget < 0 && out->outputCopyMade) {
            out->outputCopyTargets.release(out->nvg);
            out->outputCopyMade = false;
            out->outputCopyTarget = -1;
        }
    }

    FrameSpec start;
    start.frameRect = plan.viewAlone ? plan.view : frame;
    if (plan.viewAlone) start.viewRect = plan.view;
    start.pixelWidth = plan.width;
    start.pixelHeight = plan.height;
    start.colour = frameColour;
    start.masterLook = masterLookNow;
    start.time = frameTime;
    ++framesProduced;
    proxyBadge.clear();
    frameExact = playing;
    bool complete = true;
    if (runner) runner->begin(start);

    framePixelWidth_ = plan.width;
    framePixelHeight_ = plan.height;
    enginePicturesThisCall_ = 0;
    LayerDraw draw;
    if (runner) {
        draw.picture = [runner](int image, std::int32_t w, std::int32_t h, const FrameRect& rect, const Layer& layer,
                                std::int32_t ref) { runner->drawPicture(image, w, h, rect, layer, ref); };
        draw.colour = [runner](const FrameRect& rect, const Layer& layer) { runner->drawColour(rect, layer); };
    }
    std::int32_t slot = 0;
    for (const Layer& layer : layers) {
        const bool isMotion = layer.motion && layer.composition;
        drawLayer(layer, frame, sequenceWidth, ppp, playing, slot, complete, draw, &layers);
        if (isMotion) ++slot;
    }
    framePixelWidth_ = framePixelHeight_ = 0;
    if (runner) {
        runner->end();
        if (conversion && mainTarget >= 0) {
            // The composite was made once: the copies take it as it is.
            cq::gpu::ViewerPass& pass = *out->viewerPass;
            auto copyInto = [&](std::int32_t index, bool standardRange, bool asIs) {
                if (index < 0) return;
                const auto& t = pass.targets[std::size_t(index)];
                if (t.texture && t.width >= 1 && t.height >= 1)
                    runner->copyCompositeTo(t.frameBuffer, t.width, t.height, standardRange, t.halfFloat, asIs,
                                            &pass);
            };
            if (!plan.viewAlone) copyInto(scopesTarget, false, out->scopesMode == 2);
            copyInto(sdrTarget, true, false);
            if (!copyForView) copyInto(copyTarget, true, false);
        }
        for (PassRunner& r : out->runners) {
            r.next = nullptr;
            r.viewerTarget = -1;
        }
    }
    cq::gpu::setCurrentPass(window);

    if (enginePicturesThisCall_ == 0)
        for (const Layer& layer : layers)
            if (!layer.solid && !layer.motion && !layer.still && layer.speed > 0) frameExact = false;

    if (!out || mainTarget < 0) return complete;
    out->shownThroughHdr = false;
    out->outputCopyReady = false;
    const FrameRect shown = plan.viewAlone ? plan.view : frame;
    const FrameRect visible = plan.viewAlone || plan.wholeForLook ? plan.view : frame;
    cq::gpu::ViewerPass& pass = *out->viewerPass;
    NVGcontext* vg = out->nvg;
    bool drawn = false;
    if (hdrOutput && pass.publishHdr(0, mainTarget, outputMode)) {
        nvgSave(vg);
        nvgGlobalCompositeOperation(vg, NVG_COPY);
        nvgShapeAntiAlias(vg, 0);
        nvgBeginPath(vg);
        nvgRect(vg, visible.x, visible.y, visible.w, visible.h);
        nvgFillColor(vg, nvgRGBA(0, 0, 0, 0));
        nvgFill(vg);
        nvgRestore(vg);
        out->shownThroughHdr = true;
        out->hdrRect = shown;
        drawn = true;
    }
    if (!drawn) {
        nvgSave(vg);
        if (plan.wholeForLook) nvgScissor(vg, visible.x, visible.y, visible.w, visible.h);
        const NVGpaint paint = nvgImagePattern(vg, shown.x, shown.y, shown.w, shown.h, 0, pass.targetImage(mainTarget), 1);
        nvgBeginPath(vg);
        nvgRect(vg, shown.x, shown.y, shown.w, shown.h);
        nvgFillPaint(vg, paint);
        nvgFill(vg);
        nvgRestore(vg);
    }
    if (outputCopyWanted) {
        if (copyTarget >= 0)
            out->outputCopyReady = copyHdr ? pass.publishHdr(1, copyTarget, outputMode) : pass.publishSdr(1, copyTarget);
        else if (copyForView || (hdrOutput && !outputCopyHdr))
            out->outputCopyReady = false;  // its copy could not be made
        else if (!hdrOutput)
            out->outputCopyReady = pass.publishSdr(1, mainTarget);
        else
            out->outputCopyReady = pass.publishHdr(1, mainTarget, outputMode);
    }
    return complete;
}

}  // namespace quor
