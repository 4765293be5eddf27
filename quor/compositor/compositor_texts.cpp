// The compositor explaining itself: how a clip's colours reach the timeline
// (logged once per chain) and how the viewer's pictures were obtained.

#include "cadrell/media_pool.h"
#include "cq/gpu/viewer_pass.h"
#include "dravkit/log.h"
#include "dravkit/ui/lut.h"
#include "quor/colour/source_colour.h"
#include "quor/compositor/compositor.h"
#include "quor/compositor/outputs.h"

namespace quor {

void Compositor::logColourChain(const cadrell::MediaSource& source, const cq::color::PictureColour& colour,
                                const char* howChosen) {
    if (source.isVideo == 0 || plainColour(colour)) return;
    const std::string tone = toneMapText(colour);
    std::string key = source.path + "|" + (colour.lut ? colour.lut->name : std::string()) + "|" +
                      cq::color::spaceKey(colour.input) + (colour.flag ? "/full" : "") + "|" +
                      cq::color::spaceKey(colour.working) + "|" + cq::color::spaceKey(colour.output) + "|" + tone;
    if (!loggedColourChains.insert(std::move(key)).second) return;
    const char* toneSeparator = tone.empty() ? "" : ", ";
    if (colour.lut) {
        dravkit::logMessage("color", "%s: input LUT %s (%s) into %s -> %s -> %s%s%s", source.name.c_str(),
                            colour.lut->name.c_str(), lutDescription(*colour.lut).c_str(),
                            cq::color::spaceName(colour.input), cq::color::spaceName(colour.working),
                            cq::color::spaceName(colour.output), toneSeparator, tone.c_str());
    } else {
        dravkit::logMessage("color", "%s: %s (%s %s) -> %s -> %s%s%s", source.name.c_str(),
                            cq::color::spaceName(colour.input), howChosen, describeSourceColour(source).c_str(),
                            cq::color::spaceName(colour.working), cq::color::spaceName(colour.output), toneSeparator,
                            tone.c_str());
    }
}

std::string Compositor::picturesText() const {
    const auto ask = [](const std::function<std::string()>& f) { return f ? f() : std::string(); };
    const std::string decoder = ask(pictures.decoderStats);
    std::string pass = "0 Lanczos, 0 mipmapped draws", extra;
    if (gpu_ && gpu_->viewerPass) {
        const cq::gpu::ViewerPass& v = *gpu_->viewerPass;
        pass = dravkit::formatString("%d Lanczos, %d mipmapped draws%s", v.pointDraws, v.mipDraws,
                                     v.disabled ? " (failed: nanovg draws)" : "");
    }
    if (gpu_ && gpu_->scopesCopies > 0)
        extra += dravkit::formatString("; the scope's measure: %lld frames drawn again", (long long)gpu_->scopesCopies);
    if (engine) extra += "; " + engine->statsText();
    std::string text = dravkit::formatString(
        "pictures drawn: %d exact (%d at the viewer's size), %d standing in (%d another frame the viewer decoded), %d "
        "from the frame engine (%d segments from proxies; %d late frames, %d switch(es) to the proxies), %d last "
        "frames held across a late cut; none to draw yet: %d stopped (decoding), %d playing; the viewer's pictures: "
        "%s; its pass: %s%s",
        picturesExact, picturesAtViewerSize, picturesStandingIn, picturesNearest, picturesFromEngine, proxySegments,
        lateFrames, proxySwitches, heldShown, noPictureStopped, noPicturePlaying,
        decoder.empty() ? "none" : decoder.c_str(), pass.c_str(), extra.c_str());
    if (pictures.motionStats) text += "; motion: " + pictures.motionStats();
    if (!playedFrames.empty()) text += "; retimed clips' frames played: " + playedFramesText(playedFrames);
    return text;
}

}  // namespace quor
