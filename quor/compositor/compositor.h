#pragma once
// The one way to the layers of a timeline frame (for the viewer, export,
// stills and renders) or to the segments of a range of frames (for decoding
// ahead), bottom first, with made composites of tracks and the master in
// place of their live layers. One per window, on the UI thread only; not
// re-entrant except through nests, which gather through `segments`.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quor/compositor/bus_look.h"
#include "quor/compositor/composite_span.h"
#include "quor/compositor/layer.h"
#include "quor/compositor/played_frames.h"
#include "quor/compositor/viewer_picture.h"

namespace cadrell {
struct MediaSource;
}

namespace dravkit::sequence {
struct ClipPart;
struct SourceGroup;
}  // namespace dravkit::sequence

struct NVGcontext;

namespace quor {

struct ClipRenderAsks;
struct CutTransition;
class MediaCache;
class CompositorOutputs;

struct TransitionRender {
    std::string path;
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::int32_t width = 0, height = 0;
};

// A composition to draw for a Motion Graphics, text or AI Prompt clip.
struct CompositionResult {
    std::shared_ptr<const motion::Composition> composition;
    double time = 0;
    std::string key;
    std::string error;
    double step = 0;  // composition time per timeline frame
};

// What the compositor asks of other subsystems; empty slots do nothing.
struct CompositorServices {
    // The media cache: the pool index of a movie or still, or -1 (not yet probed, not media).
    std::function<std::int32_t(const std::string& path)> probe;
    // The compositor's media pool and its index of a rendered movie.
    const cadrell::MediaPool* pool = nullptr;
    std::function<std::int32_t(const std::string& path)> indexOf;
    NativeFxPassFn nativeFxPasses;
    // A clip's input colour settings (its LUT, its space or the automatic choice).
    std::function<cq::color::PictureColour(const dravkit::sequence::Sequence&, const dravkit::sequence::ClipPart&,
                                           const cadrell::MediaSource&)>
        inputColourOf;
    // A still whose transfer is PQ or HLG.
    std::function<bool(const cadrell::MediaSource&)> isHdrStill;
    std::function<void(Layer&)> applyStabilization;
    std::function<void(const dravkit::sequence::Sequence&, const dravkit::sequence::Item&, std::int64_t, Layer&)>
        offlinePreview;
    // Zoom through, portal and shatter on one track's layers (from `first`).
    std::function<void(const std::vector<CutTransition>&, std::int64_t frame, std::vector<Layer>&, std::size_t first,
                       std::int32_t width, std::int32_t height)>
        transitionPasses;
    std::function<CompositionResult(const dravkit::sequence::Item&, std::int64_t frame, double fps, std::int32_t width,
                                    std::int32_t height)>
        clipComposition;
    std::function<CompositionResult(const dravkit::sequence::Item&, std::int64_t frame, double fps, std::int32_t width,
                                    std::int32_t height, const std::string& status, const std::string& detail)>
        promptComposition;
    // The state an AI Prompt Clip keeps in the document when no queue answers.
    std::function<void(const dravkit::sequence::Item&, std::string& status, std::string& detail)> storedPromptStatus;
    // The viewer's frame hint for Auto Cadrell items and renders (media seconds).
    std::function<void(const std::string& itemId, double seconds)> viewerFrameHint;
    // The frame of a clip's running render that the viewer wants made first
    // (media seconds in, the render's frame out; -1 when it is not running).
    std::function<std::int32_t(const std::string& clipKey, double seconds)> viewerFrameFirst;
    std::function<double()> now;  // monotonic seconds
    // Something new to show (called from the frame engine's workers).
    std::function<void()> wake;
    // The frame engine, made on the first playing frame.
    std::function<std::unique_ptr<EngineAccess>(const EngineSettings&)> makeEngine;
    // The media probe has work under way.
    std::function<bool()> probing;
};

class Compositor {
public:
    explicit Compositor(CompositorServices services = {});
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Makes the GPU side on the window's vector context (once).
    CompositorOutputs& useGpu(NVGcontext* vg);
    CompositorOutputs* gpu() const { return gpu_.get(); }
    // How much memory the compositor's pictures hold, for the app's memory report.
    std::string memoryText() const;
    // How the viewer's pictures were obtained: the producer's counters, the
    // viewer decoder's, the viewer pass's and the frame engine's statistics.
    std::string picturesText() const;
    // Logs once how a video source's colours are brought into the timeline;
    // `howChosen` says whether Auto or the clip chose its input.
    void logColourChain(const cadrell::MediaSource& source, const cq::color::PictureColour& colour,
                        const char* howChosen);
    std::set<std::string> loggedColourChains;

    std::vector<Layer> compositeFrame(const dravkit::sequence::Sequence& timeline, const std::string& projectFolder,
                                      const CadrellItems& items, std::int64_t frame, bool useClipRenders,
                                      bool notViewer, bool stabilize);
    std::vector<Layer> compositeForRender(const dravkit::sequence::Sequence& timeline,
                                          const std::string& projectFolder, const CadrellItems& items,
                                          std::int64_t frame);
    std::vector<Layer> segments(const dravkit::sequence::Sequence& timeline, const std::string& projectFolder,
                                const CadrellItems& items, std::int64_t first, std::int64_t last);
    std::vector<Layer> segmentsLive(const dravkit::sequence::Sequence& timeline, const std::string& projectFolder,
                                    const CadrellItems& items, std::int64_t first, std::int64_t last);

    const std::vector<CompositeSpan>* compositeSpansOf(const std::string& owner) const;
    std::string scopedKey(const std::string& owner) const;
    std::string pendingCompositeKey(const std::vector<CompositeSpan>* spans, const std::string& owner,
                                    std::int64_t first, std::int64_t last) const;
    bool compositeLayer(const dravkit::sequence::Sequence& timeline, const std::string& path, std::int64_t start,
                        std::int64_t end, std::int64_t frame, const std::string& label, const std::string& trackKey,
                        const BusLookPtr& look, std::int32_t alpha, double changedAt, Layer& out) const;
    bool viewerFrameLayer(const dravkit::sequence::Sequence& timeline, const std::vector<CompositeSpan>* spans,
                          std::int64_t frame, const std::string& name, const std::string& trackKey,
                          const BusLookPtr& look, Layer& out) const;

    // Probes and pool of the window's media cache (none: no media is known).
    void useMediaCache(MediaCache* cache);

    CompositorServices services;

    // Kept by the application and the composite driver.
    bool showEffects = true;
    std::set<std::string> offlineMedia, deniedMedia;
    std::function<const dravkit::sequence::SourceGroup*(const dravkit::sequence::Item&)> groupLookOf;
    std::function<const dravkit::sequence::Sequence*(const std::string& id)> timelineById;
    std::function<void(const dravkit::sequence::Item&, std::string& status, std::string& detail)> promptStatusOf;
    const std::map<std::string, TransitionRender>* transitionRenders = nullptr;
    const CompositeSpanMap* compositeStatus = nullptr;
    std::string renderKey;
    bool viewerFrameJob = false;
    bool stillViewerFrames = false;
    std::string renderScope;
    bool scripted = false;

    // Left by the last call for the frame producer.
    cq::color::PictureColour frameColour;
    BusLookPtr masterLookNow;
    double frameTime = 0;

    // The viewer's composite status, rewritten by viewer calls only.
    bool spanPending = false;
    bool spanFailed = false;
    bool viewerFrameUsed = false;
    double spanProgress = -1;
    std::string pendingNames;

    double generatingAt = -1;

    // Once per app frame: keeps the effects renders of every clip with
    // plug-ins in the open timeline and the timelines nested in it asked,
    // lets go of the others; true while all of them are made or given up.
    void keepClipRenders(const dravkit::sequence::Sequence& open, const std::string& projectFolder,
                         CadrellItems& items);
    bool allClipRendersReady = true;

    // File frames each retimed clip showed in the viewer, by clip key.
    PlayedFramesMap playedFrames;

    // --- The viewer's picture ---------------------------------------------
    // Once per viewer frame: which clip segments the frame engine reads ahead
    // while playing; at a stop the engine's last pictures are kept.
    void syncEngine(const dravkit::sequence::Sequence& timeline, const std::string& projectFolder,
                    const CadrellItems& items, double playhead, bool playing, std::int32_t defaultWidth);
    // Drops the readers and held pictures (the media is read again).
    void clearCaches();
    void releaseHeld(HeldPicture& held);
    bool allReadersReady(const std::vector<Layer>& layers) const;
    bool decoding() const;
    // Once per app frame.
    void beginFrame();
    // Draws a frame's layers for a viewer; true when the frame was shown complete.
    bool producePicture(const std::vector<Layer>& layers, const FrameRect& frame, std::int32_t sequenceWidth,
                        float pixelsPerPoint, bool playing);
    // One source at one time for the clip view; true when nothing better will come.
    bool produceSourcePicture(const std::string& path, std::int64_t value, std::int32_t scale, std::int32_t width,
                              std::int32_t height, const FrameRect& frame, float pixelsPerPoint,
                              const std::optional<PictureImage>& poolPicture,
                              const cq::color::PictureColour& colour,
                              const std::optional<cq::color::PictureColour>& poolColour);

    // How one layer's picture reaches the frame (the pass runner's calls).
    struct LayerDraw {
        std::function<void(int image, std::int32_t width, std::int32_t height, const FrameRect& rect,
                           const Layer& layer, std::int32_t referenceWidth)>
            picture;
        std::function<void(const FrameRect& rect, const Layer& layer)> colour;
    };
    // Finds and draws one layer's picture; false when it was left out.
    // Clears `complete` when the layer has neither its exact picture nor one on its way.
    bool drawLayer(const Layer& layer, const FrameRect& frame, std::int32_t referenceWidth, float pixelsPerPoint,
                   bool playing, std::int32_t motionSlot, bool& complete, const LayerDraw& draw,
                   const std::vector<Layer>* frameLayers = nullptr);

    PictureSources pictures;
    // A picture's colour work into the timeline's settings from `input`
    // (a colour space); the clip view's stopped picture takes it too.
    cq::color::PictureColour pictureColourOf(const dravkit::sequence::Sequence& timeline, std::int32_t input,
                                             bool fullRange) const;

    std::unique_ptr<EngineAccess> engine;
    std::map<std::string, std::unique_ptr<dravkit::ui::ClipFrames>> segmentReaders;
    std::map<std::string, std::int32_t> readerIds;
    std::int32_t nextReaderId = 1;
    std::map<std::string, bool> proxyReaders;
    std::map<std::string, bool> readerColourManaged;
    std::map<std::string, double> readerStarts;
    std::set<std::string> engineNotes;
    std::map<std::string, HeldPicture> heldAfterStop, heldAtCut;
    std::map<std::string, std::string> trackLastClip;
    std::map<std::string, Layer> trackLastLayer;
    bool playbackProxies = false;
    std::vector<double> lateFrameTimes;
    float previewQuality = 1;
    std::int32_t lastEngineSide = 0;
    std::int32_t largestDecodeWidth = 0, largestDecode = 0;
    std::int32_t proxySegments = 0;

    struct ExactRecord {
        Layer layer;
        std::string mediaPath;
        std::int64_t value = 0;
        std::int32_t scale = 0;
        bool colourWork = false;
        FrameRect rect;
        double shownAt = 0, recordedAt = 0;
    };
    struct FreshTexture {
        int image = 0;
        std::int32_t width = 0, height = 0;
        std::string text;
    };
    std::map<std::string, FreshTexture> freshTextures;
    std::map<std::string, ExactRecord> lastExact;
    std::set<std::string> noPictureLogged;
    std::int32_t picturesExact = 0, picturesAtViewerSize = 0, picturesStandingIn = 0, picturesNearest = 0,
                 heldShown = 0, noPictureStopped = 0, noPicturePlaying = 0;
    std::int32_t lateFrames = 0, proxySwitches = 0, picturesFromEngine = 0;

    // Requests of the viewer, read by the producer.
    FrameRect viewRect;
    std::string viewText;
    bool hdrOutput = false;
    std::int32_t outputMode = 0;
    bool outputCopyWanted = false;
    std::int32_t outputCopyWidth = 0;
    bool outputCopyHdr = false;
    // Left by the producer.
    bool frameExact = false;
    std::int32_t mainTarget = -1;
    std::string proxyBadge;
    std::int64_t framesProduced = 0;

private:
    struct TrackWalk;

    void liveInto(const dravkit::sequence::Sequence& timeline, const std::string& projectFolder,
                  const CadrellItems& items, const std::vector<CompositeSpan>* spans, std::int64_t first,
                  std::int64_t last, std::vector<Layer>& out);
    void plainClip(TrackWalk& walk, const dravkit::sequence::Item& item, std::int64_t lead, std::int64_t tail,
                   std::int64_t aE, std::int64_t aF);
    void placeholder(TrackWalk& walk, const dravkit::sequence::Item& item, bool denied, double opacity,
                     std::int64_t f0);
    // A plain clip's plug-in effects render: its made movie, the frame it
    // hands over for the viewer while it renders, or the render before.
    void showClipRender(const TrackWalk& walk, const dravkit::sequence::Item& item, double clipMediaStart,
                        Layer& layer);
    // The media pool's source of a movie when it has read it.
    const cadrell::MediaSource* readyInPool(const std::string& path, std::int32_t& index) const;
    void compoundClip(TrackWalk& walk, const dravkit::sequence::Item& item, std::int64_t lead, std::int64_t tail,
                      std::int64_t aE, std::int64_t aF);
    void motionClip(TrackWalk& walk, const dravkit::sequence::Item& item);
    void cadrellItem(TrackWalk& walk, const dravkit::sequence::Item& item);
    void promptClip(TrackWalk& walk, const dravkit::sequence::Item& item);
    Layer compositionLayer(const TrackWalk& walk, const dravkit::sequence::Item& item, const CompositionResult& r,
                           const char* suffix) const;
    void trackTail(TrackWalk& walk);
    void noteViewerSpan(const CompositeSpan& span, const std::string& name);
    bool viewersCall() const { return (forViewer_ && !notViewer_) || viewerFrameJob; }
    // A clip's picture colour in `timeline`: its input settings completed with the timeline's.
    cq::color::PictureColour clipColourOf(const dravkit::sequence::Sequence& timeline,
                                          const dravkit::sequence::ClipPart& clip,
                                          const cadrell::MediaSource& source) const;

    std::unique_ptr<CompositorOutputs> gpu_;
    std::unique_ptr<ClipRenderAsks> renderAsks_;
    MediaCache* mediaCache_ = nullptr;
    bool useClipRenders_ = true;
    bool forRender_ = false;
    bool notViewer_ = false;
    bool stabilize_ = true;
    bool forViewer_ = false;
    const dravkit::sequence::Sequence* topSequence_ = nullptr;
    std::string scope_;
    NestLookPtr currentNest_;
    std::int32_t nestDepth_ = 0;
    std::set<std::string> loggedOnce_, motionLogged_, promptLogged_;
    double now() const;
    bool enginePicture(const Layer& layer, const FrameRect& rect, std::int32_t referenceWidth, const LayerDraw& draw,
                       bool& fromEngine);
    void holdCurrent(std::map<std::string, HeldPicture>& into, const std::string& clipKey);
    void deleteImage(int image);
    std::int32_t enginePicturesThisCall_ = 0;
    std::size_t poolSetsUsed_ = 0;
    std::int32_t framePixelWidth_ = 0, framePixelHeight_ = 0;
    std::int32_t spinnerLogCount_ = 0;
    double spinnerPhaseLogged_ = -1;
};

// The nested timeline's frame that shows at `frame` of a compound clip.
std::int64_t nestedFrameOf(const dravkit::sequence::Item& item, double fps, double nestedFps, std::int64_t frame);

}  // namespace quor
