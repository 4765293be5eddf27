// A composite job's start: the span's layers captured frame by frame
// without the owner's plug-ins, and the exporter that writes them to a
// partial movie in the render cache.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "cq/color/space.h"
#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/app/quor_app.h"
#include "quor/compositor/composite_keys.h"
#include "quor/compositor/composite_looks.h"
#include "quor/compositor/compositor.h"
#include "quor/document/groups.h"
#include "quor/export/exporter.h"

namespace quor {

namespace ds = dravkit::sequence;

std::string compositePartialPath(const std::string& compositeFile, std::uint64_t serial) {
    const std::string base =
        compositeFile.size() < 4 ? compositeFile : compositeFile.substr(0, compositeFile.size() - 4);
    // The process id keeps windows of other processes apart, the serial the
    // jobs of this one.
    return base + dravkit::formatString(".partial-%ld-%llu.mov", static_cast<long>(::getpid()),
                                        static_cast<unsigned long long>(serial));
}

namespace {

// A layer's track as a track composite sees it: that of its outermost nest.
const std::string& compositeTrackOf(const Layer& layer) {
    if (!layer.nest) return layer.trackKey;
    const NestLook* outer = layer.nest.get();
    while (outer->parent) outer = outer->parent.get();
    return outer->trackKey;
}

void noteWait(std::string& wait, const Layer& layer) {
    QuorApp::noteCompositeWait(wait, layer);
    if (!wait.empty()) return;
    if (layer.renderState == 1) {
        wait = "the effects render of " + layer.label;
    } else if (layer.warning.rfind("NOT STABILIZED", 0) == 0 && layer.warning != "NOT STABILIZED (FAILED)") {
        wait = "the stabilized render of " + layer.label;
    }
}

// The first frame of the range, its last, and where each item on the
// owner's tracks begins within it.
std::set<std::int64_t> probeFrames(const ds::Sequence& timeline, const std::string& trackId, bool master,
                                   std::int64_t first, std::int64_t end) {
    std::set<std::int64_t> frames{first, end - 1};
    for (const ds::Track& track : timeline.tracks) {
        if (!master && track.id != trackId) continue;
        for (const ds::Item& item : track.items)
            if (item.start < end && item.start + item.duration > first)
                frames.insert(std::clamp(item.start, first, end - 1));
    }
    return frames;
}

}  // namespace

bool QuorApp::startComposite(CompositeJob& job) {
    const double t0 = now();
    const ds::Sequence* timeline = job.nestedTimeline.empty() ? &document.live : document.timeline(job.nestedTimeline);
    if (!timeline) {
        job.state = 5;
        job.reason = "its timeline is gone";
        return false;
    }
    const std::string folder = mediaFolderOf(document);
    const std::string trackId =
        job.nestedTimeline.empty() ? job.owner : job.owner.substr(std::min(job.owner.size(), job.nestedTimeline.size() + 1));
    const bool viewerJob = job.frame >= 0;
    const std::int64_t first = viewerJob ? job.frame : job.start;
    const std::int64_t end = viewerJob ? job.frame + 1 : job.end;
    const bool master = job.isMaster();
    if (end <= first) {
        job.state = 5;
        job.reason = "its span is empty";
        return false;
    }

    Compositor& c = *compositor;
    c.renderKey = job.owner;
    c.viewerFrameJob = viewerJob;
    c.renderScope = job.nestedTimeline;
    auto layersAt = [&](std::int64_t frame) { return c.compositeFrame(*timeline, folder, cadrellItems, frame, false, true, true); };
    auto belongs = [&](const Layer& layer) { return master || compositeTrackOf(layer) == job.trackLabel; };

    std::string wait;
    for (std::int64_t frame : probeFrames(*timeline, trackId, master, first, end)) {
        for (const Layer& layer : layersAt(frame))
            if (belongs(layer)) noteWait(wait, layer);
        if (!wait.empty()) break;
    }

    std::vector<std::vector<Layer>> frames;
    std::vector<BusLookPtr> masterLooks;
    if (wait.empty()) {
        frames.reserve(std::size_t(end - first));
        for (std::int64_t frame = first; frame < end && wait.empty(); ++frame) {
            std::vector<Layer> layers = layersAt(frame);
            CompositeNestLooks looks;
            std::vector<Layer> kept;
            kept.reserve(layers.size());
            for (Layer& layer : layers) {
                if (!belongs(layer)) continue;
                noteWait(wait, layer);
                if (!master) {
                    if (layer.nest) layer.nest = looks.copy(layer.nest);
                    layer.bus = looks.bus(layer.bus);
                }
                kept.push_back(std::move(layer));
            }
            if (master) masterLooks.push_back(busLookForComposite(c.masterLookNow));
            frames.push_back(std::move(kept));
        }
    }
    c.renderKey.clear();
    c.viewerFrameJob = false;
    c.renderScope.clear();

    if (!wait.empty()) {
        // A job that waits again for the same picture after a plan says nothing new.
        if (job.reason != wait)
            dravkit::logMessage("render", "composite %s%s waits for %s", job.name.c_str(),
                                viewerJob ? dravkit::formatString(" (frame %lld)", static_cast<long long>(job.frame)).c_str()
                                          : "",
                                wait.c_str());
        job.state = 1;
        job.reason = wait;
        return false;
    }

    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(job.compositeFile).parent_path(), ignored);
    job.partialFile = compositePartialPath(job.compositeFile, ++compositeDriver.partialSerial);
    // Whatever an earlier process of the same id left there goes first.
    ::unlink(job.partialFile.c_str());

    cq::color::Space space = 0;
    if (!cq::color::findSpace(timeline->workingSpace, space)) space = 0;
    Exporter::Settings settings;
    settings.path = job.partialFile;
    settings.codec = job.alpha ? 5 : 0;
    settings.sound = 0;
    settings.width = timeline->width & ~1;
    settings.height = timeline->height & ~1;
    settings.rateNum = timeline->rate.num;
    settings.rateDen = timeline->rate.den;
    settings.startFrame = first;
    settings.frameCount = end - first;
    settings.outputSpace = settings.workingSpace = space;
    settings.deep = true;
    settings.transparent = job.alpha;
    if (master && !masterLooks.empty()) {
        settings.masterLook = masterLooks.front();
        settings.masterLooks = std::move(masterLooks);
    }
    settings.framesInFlight = 1;
    // The run's choices ("--movie-frame", "--movie-pictures"), as for a movie export.
    settings.logFramesPath = options.movieFrameDirect;
    settings.gpuCopies = options.moviePicturesGpu;

    compositeDriver.rssBefore = compositeDriver.rssMax = Exporter::rssMb();
    const std::int64_t frameCount = settings.frameCount;
    const int width = settings.width, height = settings.height;
    compositeExport.reset();
    compositeExport = std::make_unique<Exporter>(vg, std::move(settings), std::move(frames), nullptr);
    if (compositeExport->state() == 2) {
        job.state = 5;
        job.reason = compositeExport->message();
        dravkit::logError("render: composite %s: %s", job.name.c_str(), job.reason.c_str());
        compositeExport.reset();
        ::unlink(job.partialFile.c_str());
        return false;
    }

    renderingCompositeKey = compositeJobKey(job);
    compositeDriver.startedAt = now();
    job.state = 2;
    job.startedAt = compositeDriver.startedAt;
    dravkit::logMessage("render",
                        "composite %s %s: %lld frame(s) %dx%d from %lld (its inputs #%016llx) written in %s's "
                        "codes%s into %s; its start %.0f ms of the main thread; RSS %.0f MB before (%s)",
                        job.name.c_str(), viewerJob ? "(the viewer's frame)" : renderingCompositeKey.c_str(),
                        static_cast<long long>(frameCount), width, height, static_cast<long long>(first),
                        static_cast<unsigned long long>(job.inputsKey), cq::color::spaceName(space),
                        job.alpha ? " in 16 bits, its alpha with them (ProRes 4444)" : " in 16 bits (ProRes 422 HQ)",
                        job.compositeFile.c_str(), (compositeDriver.startedAt - t0) * 1000, compositeDriver.rssBefore,
                        memoryReport().c_str());
    return true;
}

}  // namespace quor
