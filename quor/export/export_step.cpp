// The UI thread's share of an export: decoded frames composited into the
// writer's lent buffers within a time budget, the watchdog on the writer,
// and a still's composite handed to its own writer thread.

#include <system_error>

#include "cq/image/still_writer.h"
#include "cq/media/frame_reader.h"
#include "cq/media/movie_writer.h"
#include "dravkit/log.h"
#include "dravkit/sys/shims.h"
#include "quor/app/clock.h"
#include "quor/export/export_gpu.h"
#include "quor/export/exporter.h"

namespace quor {

namespace {

struct Peaks {
    double rss = 0, footprint = 0;
};

Peaks processPeaks() {
    dravkit::VmMemoryInfo vm{};
    std::uint32_t words = dravkit::kMemoryInfoWords;
    if (dravkit::processMemoryInfo(dravkit::kCurrentTask, dravkit::kVmInfo, &vm, &words) != 0) return {};
    return {double(vm.peakResidentBytes) / 1048576.0, double(vm.peakFootprintBytes) / 1048576.0};
}

}  // namespace

void Exporter::dropPictures(Input& input) { input.pictures.clear(); }

void Exporter::step(double budgetMs) {
    if (still_) {
        stepStill();
        return;
    }
    if (!writer_) return;
    const double now = clockMs ? clockMs() : nowMs();
    const std::int64_t w = written;
    if (w != lastWritten_) {
        lastWritten_ = w;
        lastProgressMs_ = now;
    } else if (w < settings_.frameCount && state() == 0 && now - lastProgressMs_ > kWatchdogMs) {
        fail(dravkit::formatString("nothing written for %.0f s, at frame %lld of %lld (%s): the encoder or a decoder "
                                   "stopped",
                                   kWatchdogMs / 1000, (long long)w, (long long)settings_.frameCount,
                                   progressText().c_str()));
        return;
    }
    if (soundOnly_) return;
    stepMovie(budgetMs);
}

void Exporter::stepMovie(double budgetMs) {
    const double entry = nowMs();
    while (nowMs() - entry < budgetMs && !cancelled_) {
        cq::media::MovieWriter* w = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock_);
            w = writer_;
            if (!w || decodedFrames_.empty()) return;
            drawingLent_ = true;
        }
        // Whatever way this pass ends, the writer thread may finish the writer after it.
        const auto doneWithLent = [this] {
            {
                std::lock_guard<std::mutex> hold(lock_);
                drawingLent_ = false;
            }
            wake_.notify_all();
        };
        void* pixels = nullptr;
        std::int64_t rowBytes = 0;
        const std::uint32_t token = cq::media::lendFrame(w, &pixels, &rowBytes);
        if (token == 0) {  // the writer has not yet taken the earlier frames
            doneWithLent();
            return;
        }
        Input input;
        {
            std::lock_guard<std::mutex> hold(lock_);
            input = std::move(decodedFrames_.front());
            decodedFrames_.pop_front();
        }
        wake_.notify_all();
        renderFrame(input, static_cast<std::uint8_t*>(pixels), int(rowBytes));
        if (settings_.pixelHashes && !cancelled_)
            logPixelHash(input.frame, static_cast<const std::uint8_t*>(pixels), std::uint64_t(rowBytes));
        dropPictures(input);
        const std::int64_t c = ++composited;
        if (c == 1 || c == settings_.frameCount)
            dravkit::logMessage("movie", "memory: frame %lld composited: %s", (long long)c, memoryReport().c_str());
        if (c == settings_.frameCount) {
            const Peaks peaks = processPeaks();
            dravkit::logMessage("movie", "memory: the process's peaks by its last frame: RSS %.0f MB, footprint %.0f MB",
                                peaks.rss, peaks.footprint);
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            compositedFrames_.push_back(Composited{input.frame, token});
            drawingLent_ = false;
        }
        wake_.notify_all();
    }
}

void Exporter::stepStill() {
    Input input;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stillStarted_ || cancelled_ || decodedFrames_.empty()) return;
        input = std::move(decodedFrames_.front());
        decodedFrames_.pop_front();
    }
    wake_.notify_all();
    const int W = settings_.width, H = settings_.height;
    stillPixels_.assign(std::size_t(W) * std::size_t(H) * 4, 0);
    renderFrame(input, reinterpret_cast<std::uint8_t*>(stillPixels_.data()), W * 8);
    dropPictures(input);
    ++composited;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A failed draw leaves no file: the still writer starts only for a running job.
        if (state_ != 0 || cancelled_) {
            if (state_ == 0) state_ = 3;
            return;
        }
        stillStarted_ = true;
    }
    try {
        stillThread_ = std::thread([this] { writeStill(); });
    } catch (const std::system_error& e) {
        fail(std::string("the export's threads could not be started (") + e.what() + ")");
    }
}

void Exporter::writeStill() {
    std::string error;
    const bool ok = cq::image::writeStill16(settings_.path, settings_.stillFormat, settings_.width, settings_.height,
                                            stillPixels_, settings_.outputSpace, error);
    std::vector<std::uint16_t>().swap(stillPixels_);
    if (ok) {
        ++written;
        std::lock_guard<std::mutex> hold(lock_);
        if (state_ == 0) state_ = 1;
        return;
    }
    fail("the picture not written: " + error);
}

std::string Exporter::memoryReport() const {
    dravkit::VmMemoryInfo info{};
    std::uint32_t words = dravkit::kMemoryInfoWords;
    const bool known = dravkit::processMemoryInfo(dravkit::kCurrentTask, dravkit::kVmInfo, &info, &words) == 0;
    const double mb = 1048576.0;
    const double W = settings_.width, H = settings_.height;
    const double frame = gpu_ && gpu_->frameBuffer ? (W * H * (deepFrames_ || still_ ? 8 : 4) + W * H) / mb : 0;
    double working = 0, track = 0, master = 0, nests = 0;
    double frameConversion = 0, trackConversion = 0, pictureConversions = 0, grades = 0, textures = 0;
    int pictures = 0;
    if (gpu_) {
        const TargetSet& t = gpu_->targets;
        working = double(t.working.bytes()) / mb;
        track = double(t.bus.bytes()) / mb;
        master = double(t.lookInput.bytes()) / mb;
        for (const auto& nested : t.nestSets)
            if (nested)
                nests += double(nested->working.bytes() + nested->bus.bytes() + nested->lookInput.bytes()) / mb;
        // The output conversion runs through the second pass, a linear track grade through the first.
        frameConversion = double(t.colourPassB.gpuBytes()) / mb;
        trackConversion = double(t.colourPassA.gpuBytes()) / mb;
        for (const auto& p : gpu_->colourPasses) pictureConversions += double(p.gpuBytes()) / mb;
        for (const auto& p : gpu_->gradePasses) grades += double(p.gpuBytes()) / mb;
        for (const auto& slot : gpu_->slots)
            if (slot.image) {
                textures += double(slot.width) * slot.height * 4 / mb;
                ++pictures;
            }
    }
    int queued = 0;
    double queuedBytes = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const Input& in : decodedFrames_)
            for (const Picture& p : in.pictures)
                if (p.pixels) {
                    ++queued;
                    queuedBytes += double(p.pixels->size());
                }
    }
    int spare = 0;
    {
        std::lock_guard<std::mutex> hold(recycler_->mutex);
        spare = int(recycler_->spares.size());
        for (const PixelBuffer& b : recycler_->spares) queuedBytes += double(b.capacity());
    }
    return dravkit::formatString(
        "RSS %.0f MB, footprint %.0f MB; its GPU's: the frame %.0f MB%s, its composites %.0f MB (working %.0f, a "
        "track's %.0f, the master's %.0f, nests' %.0f), the conversions %.0f MB (the frame's %.0f, a track's grade "
        "%.0f, the pictures' %.0f), the grades %.0f MB, the pictures' textures %.0f MB (%d)%s; the writer's frames %d "
        "x %.0f MB; the pictures queued %d, spare %d: %.0f MB; %s",
        known ? double(info.residentBytes) / mb : 0.0, known ? double(info.footprintBytes) / mb : 0.0, frame, "",
        working + track + master + nests, working, track, master, nests,
        frameConversion + trackConversion + pictureConversions, frameConversion, trackConversion, pictureConversions,
        grades, textures, pictures, "", framesInFlight_, mbPerFrame_, queued, spare, queuedBytes / mb,
        cq::media::decodeAheadText().c_str());
}

}  // namespace quor
