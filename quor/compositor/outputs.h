#pragma once
// The compositor's GPU side: the four pass runners (the viewer's and, chained
// behind it, the scopes' copy, the standard-range copy and the output copy),
// their targets and lent passes, the viewer pass, and the hand-out and
// read-back of their pictures. One per document window, UI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "quor/compositor/pass_runner.h"

namespace quor {

struct OutputPicture {
    std::int32_t texture = 0;  // plus one
    std::int32_t width = 0, height = 0;
    std::int32_t format = 0;  // 5: half float
    FrameRect rect;
    std::int32_t kind = 0;  // output copy: 0 none, 1 standard, 2 half float
};

class CompositorOutputs {
public:
    static constexpr std::int32_t kHalfFloatFormat = 5;

    explicit CompositorOutputs(NVGcontext* vg);
    ~CompositorOutputs();
    CompositorOutputs(const CompositorOutputs&) = delete;
    CompositorOutputs& operator=(const CompositorOutputs&) = delete;

    void setScopes(std::int32_t mode, std::int32_t largestWidth, bool wanted, std::int32_t workingSpace,
                   std::int32_t outputSpace);
    void setSdrCopy(bool wanted);
    bool hdrPicture(OutputPicture& out) const;
    bool outputCopyPicture(OutputPicture& out) const;
    bool readViewerPixels(bool halfFloat, std::vector<std::uint8_t>& pixels, std::int32_t& width,
                          std::int32_t& height);
    bool readSdrCopyPixels(std::vector<std::uint8_t>& pixels, std::int32_t& width, std::int32_t& height);
    void releaseScopesPasses();
    void releaseOutputCopyPasses();
    // The next target set of the pool for a picture of this UI frame.
    TargetSet& poolSet(std::size_t index);
    // GPU memory of the viewer pass, the spare pass, every target set and every lent pass.
    std::int64_t gpuBytes() const;

    enum Runner { Viewer = 0, Scopes = 1, SdrCopy = 2, OutputCopy = 3 };

    NVGcontext* nvg = nullptr;
    std::vector<std::unique_ptr<TargetSet>> targetSetPool;
    TargetSet scopesTargets, sdrCopyTargets, outputCopyTargets;
    PassRunner runners[4];
    cq::color::GradePass gradePasses[4][PassRunner::kPassesLent];
    cq::color::ColorPass colourPasses[4][PassRunner::kPassesLent];
    cq::color::ColorPass spareColourPass;
    std::unique_ptr<cq::gpu::ViewerPass> viewerPass;
    std::int32_t mainTarget = -1, scopesTarget = -1, sdrCopyTarget = -1, outputCopyTarget = -1;
    std::int32_t scopesMode = 0;
    std::int32_t scopesMaxWidth = 0;
    bool scopesWanted = false;
    std::int32_t scopesWorkingSpace = 0, scopesOutputSpace = 0;
    std::int64_t scopesCopies = 0;
    bool sdrCopyWanted = false;
    bool outputCopyMade = false;
    bool shownThroughHdr = false;
    bool outputCopyReady = false;
    FrameRect hdrRect;

private:
    void releaseRunnerPasses(std::int32_t runner);
    bool readTarget(std::int32_t index, bool halfFloat, std::vector<std::uint8_t>& pixels, std::int32_t& width,
                    std::int32_t& height);
    bool layerPicture(std::int32_t layer, OutputPicture& out) const;
};

// "viewer pictures …, segment readers …, held frames …, the viewers' GPU textures … MB"
std::string compositorMemoryText(std::size_t viewerPictures, std::int64_t viewerPictureBytes,
                                 std::size_t segmentReaders, std::size_t heldFrames, std::int64_t gpuBytes);

}  // namespace quor
