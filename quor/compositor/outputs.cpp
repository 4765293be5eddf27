#include "quor/compositor/outputs.h"

#include "cq/gpu/gpu.h"
#include "cq/gpu/surface.h"
#include "cq/gpu/viewer_pass.h"
#include "dravkit/log.h"

namespace quor {

CompositorOutputs::CompositorOutputs(NVGcontext* vg) : nvg(vg), viewerPass(std::make_unique<cq::gpu::ViewerPass>(vg)) {
    TargetSet* sets[4] = {nullptr, &scopesTargets, &sdrCopyTargets, &outputCopyTargets};
    for (int i = 0; i < 4; ++i) {
        PassRunner& r = runners[i];
        r.nvg = vg;
        r.targets = sets[i];
        r.gradePasses = gradePasses[i];
        r.gradePassCount = PassRunner::kPassesLent;
        r.colourPasses = colourPasses[i];
        r.colourPassCount = PassRunner::kPassesLent;
        r.fxSlotBase = 64 * i;
    }
}

CompositorOutputs::~CompositorOutputs() {
    for (auto& set : targetSetPool)
        if (set) set->release(nvg);
    scopesTargets.release(nvg);
    sdrCopyTargets.release(nvg);
    outputCopyTargets.release(nvg);
    releaseRunnerPasses(Viewer);
    releaseScopesPasses();
    if (sdrCopyWanted) setSdrCopy(false);
    releaseOutputCopyPasses();
    spareColourPass.release(nvg);
}

void CompositorOutputs::releaseRunnerPasses(std::int32_t runner) {
    for (auto& g : gradePasses[runner]) g.release(nvg);
    for (auto& c : colourPasses[runner]) c.release(nvg);
}

void CompositorOutputs::releaseScopesPasses() {
    releaseRunnerPasses(Scopes);
    scopesTarget = -1;
}

void CompositorOutputs::releaseOutputCopyPasses() {
    releaseRunnerPasses(OutputCopy);
    outputCopyMade = false;
    outputCopyTarget = -1;
}

void CompositorOutputs::setScopes(std::int32_t mode, std::int32_t largestWidth, bool wanted,
                                  std::int32_t workingSpace, std::int32_t outputSpace) {
    if (mode == 0 && scopesMode != 0) releaseScopesPasses();
    scopesMode = mode;
    scopesMaxWidth = largestWidth;
    scopesWorkingSpace = workingSpace;
    scopesOutputSpace = outputSpace;
    scopesWanted = mode != 0 && wanted;
}

void CompositorOutputs::setSdrCopy(bool wanted) {
    if (!wanted) {
        releaseRunnerPasses(SdrCopy);
        sdrCopyTarget = -1;
    }
    sdrCopyWanted = wanted;
}

bool CompositorOutputs::layerPicture(std::int32_t layer, OutputPicture& out) const {
    std::int32_t w = 0, h = 0, tag = 0;
    bool half = false;
    IOSurfaceRef surface = viewerPass->layerSurface(layer, &w, &h, &half, &tag);
    if (!surface) return false;
    out.texture = cq::gpu::surfaceTexture(surface);
    out.width = w;
    out.height = h;
    out.format = half ? kHalfFloatFormat : 1;
    return out.texture != 0;
}

bool CompositorOutputs::hdrPicture(OutputPicture& out) const {
    if (!shownThroughHdr || !layerPicture(0, out)) return false;
    out.rect = hdrRect;
    return true;
}

bool CompositorOutputs::outputCopyPicture(OutputPicture& out) const {
    if (!outputCopyReady) return false;
    const bool has = layerPicture(1, out);
    out.kind = !has ? 0 : out.format == kHalfFloatFormat ? 2 : 1;
    return has;
}

bool CompositorOutputs::readTarget(std::int32_t index, bool halfFloat, std::vector<std::uint8_t>& px,
                                   std::int32_t& w, std::int32_t& h) {
    if (index < 0 || index >= std::int32_t(viewerPass->targets.size())) return false;
    const auto& t = viewerPass->targets[std::size_t(index)];
    if (!t.texture || t.width <= 0 || t.height <= 0) return false;
    const std::int32_t bytes = halfFloat ? 8 : 4;
    px.resize(std::size_t(t.width) * t.height * bytes);
    if (!cq::gpu::readTexturePixels(t.texture, 0, 0, t.width, t.height,
                                    halfFloat ? cq::gpu::ReadRGBA16F : cq::gpu::ReadRGBA8, px.data(),
                                    t.width * bytes))
        return false;
    w = t.width;
    h = t.height;
    return true;
}

bool CompositorOutputs::readViewerPixels(bool halfFloat, std::vector<std::uint8_t>& px, std::int32_t& w,
                                         std::int32_t& h) {
    return readTarget(mainTarget, halfFloat, px, w, h);
}

bool CompositorOutputs::readSdrCopyPixels(std::vector<std::uint8_t>& px, std::int32_t& w, std::int32_t& h) {
    return readTarget(sdrCopyTarget, false, px, w, h);
}

TargetSet& CompositorOutputs::poolSet(std::size_t index) {
    while (targetSetPool.size() <= index) targetSetPool.push_back(std::make_unique<TargetSet>());
    return *targetSetPool[index];
}

std::int64_t CompositorOutputs::gpuBytes() const {
    std::int64_t total = viewerPass->memoryBytes() + spareColourPass.gpuBytes() + scopesTargets.gpuBytes() +
                         sdrCopyTargets.gpuBytes() + outputCopyTargets.gpuBytes();
    for (const auto& set : targetSetPool)
        if (set) total += set->gpuBytes();
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < PassRunner::kPassesLent; ++i)
            total += gradePasses[r][i].gpuBytes() + colourPasses[r][i].gpuBytes();
    return total;
}

std::string compositorMemoryText(std::size_t viewerPictures, std::int64_t viewerPictureBytes,
                                 std::size_t segmentReaders, std::size_t heldFrames, std::int64_t gpuBytes) {
    constexpr double kMiB = 1024.0 * 1024.0;
    return dravkit::formatString(
        "viewer pictures %zu (%.0f MB), segment readers %zu, held frames %zu, the viewers' GPU textures %.1f MB",
        viewerPictures, double(viewerPictureBytes) / kMiB, segmentReaders, heldFrames, double(gpuBytes) / kMiB);
}

}  // namespace quor
