// The viewer's picture of a timeline frame: made at the size the viewer
// shows (only the visible view when zoomed in), each layer's picture found
// and drawn by the main pass runner into a viewer target, then shown in the
// window through nanovg or, for an HDR output, through a hole.
#include <algorithm>
#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/viewer_pass.h"
#include "quor/compositor/compositor.h"
#include "quor/compositor/outputs.h"

namespace quor {

namespace {

bool moves(const BusLookPtr& look) { return look && !look->identityTransform(); }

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
    if (runner) {
        runner->pixelsPerUnit = float(plan.scale);
        runner->gradePassesUsed = runner->colourPassesUsed = runner->fxSlotsUsed = 0;
        runner->sdrDisplay = !hdrOutput;
        runner->hdrDisplay = hdrOutput;
        runner->hdrColourSpace = outputMode;
        runner->viewerPass = out->viewerPass.get();
        runner->targets = &out->poolSet(poolSetsUsed_++);
        if (!hdrOutput) out->viewerPass->releaseLayer(0);
        if (!outputCopyWanted) out->viewerPass->releaseLayer(1);
        mainTarget = out->viewerPass->acquireTarget(plan.width, plan.height, hdrOutput, plan.mips);
        runner->viewerTarget = mainTarget;
        out->mainTarget = mainTarget;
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
        runner->next = nullptr;
        runner->viewerTarget = -1;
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
        if (!hdrOutput)
            out->outputCopyReady = pass.publishSdr(1, mainTarget);
        else if (outputCopyHdr)
            out->outputCopyReady = pass.publishHdr(1, mainTarget, outputMode);
    }
    return complete;
}

}  // namespace quor
