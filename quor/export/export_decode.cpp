// The export's decode thread: every frame's pictures, decoded one frame
// ahead of the composite at the size the frame shows them, with their
// buffers recycled.

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "cadrell/fit_scale.h"
#include "cq/image/still_reader.h"
#include "cq/media/frame_reader.h"
#include "dravkit/log.h"
#include "dravkit/sys/shims.h"
#include "quor/compositor/pass_runner.h"
#include "quor/compositor/played_frames.h"
#include "quor/export/exporter.h"

namespace quor {

namespace {

constexpr int kMostFrameLines = 96;
constexpr int kOpenedLines = 3;
constexpr int kSmallestLongSide = 256;
constexpr double kTimeSlack = 0.000001;

// A picture with colour work of its own keeps the source's values for its colour pass.
bool ownColourOf(const Layer& layer) { return !plainColour(layer.colour); }

// A picture's shared pixels: the last reference offers the buffer back.
std::shared_ptr<Exporter::PixelBuffer> sharedPixels(Exporter::PixelBuffer buffer,
                                                    const std::shared_ptr<Exporter::Recycler>& recycler) {
    std::weak_ptr<Exporter::Recycler> weak = recycler;
    return std::shared_ptr<Exporter::PixelBuffer>(new Exporter::PixelBuffer(std::move(buffer)),
                                                  [weak](Exporter::PixelBuffer* b) {
                                                      if (auto r = weak.lock()) r->give(*b);
                                                      delete b;
                                                  });
}

struct ReaderEntry {
    cq::media::FrameReader reader;
    bool started = false;
    Exporter::Picture picture;
    double pictureTime = -1.0;
    bool ended = false;

    void drop() {
        reader.stop();
        started = false;
        picture = {};
        pictureTime = -1.0;
    }
};

// Colour layers, placeholders and Motion Graphics are drawn without a decoded picture.
bool takesPicture(const Layer& l) { return !l.solid && !l.placeholder && !l.motion && !l.mediaPath.empty(); }
bool needsReader(const Layer& l) { return takesPicture(l) && !l.still; }
bool retimed(const Layer& l) { return !l.speedText.empty() && l.speed != 1; }

}  // namespace

int Exporter::decodeLongSide(const Layer& layer, int boxWidth, int boxHeight) {
    if (layer.width > 0 && layer.height > 0) {
        const double scale = cadrell::fitScale(cadrell::Fit(std::clamp(layer.fitMode, 0, 3)), layer.cover, boxWidth,
                                               boxHeight, layer.width * layer.desqueeze, layer.height,
                                               layer.rotation, 1.0);
        const int longSide = std::max(layer.width, layer.height);
        const int needed =
            int(std::ceil(longSide * scale * std::max(1.0, layer.scale) * std::max(1.0, layer.zoom)));
        return needed > longSide ? longSide : std::max(kSmallestLongSide, needed);
    }
    return std::max(boxWidth, boxHeight);
}

void Exporter::decodeBox(const Layer& layer, const Settings& settings, int& boxWidth, int& boxHeight) {
    boxWidth = settings.width;
    boxHeight = settings.height;
    if (!layer.nest) return;
    // A nested picture is shown no larger than its nest's own size.
    const float across = float(settings.canvasWidth > 0 ? settings.canvasWidth : settings.width);
    const FrameRect rect = layer.nest->frameRect(FrameRect{0, 0, float(settings.width), float(settings.height)}, across);
    boxWidth = std::max(1, int(std::lround(std::min(double(rect.w), double(layer.nest->width)))));
    boxHeight = std::max(1, int(std::lround(std::min(double(rect.h), double(layer.nest->height)))));
}

void Exporter::work() {
    const Settings& s = settings_;
    std::shared_ptr<Recycler> recycler = recycler_;
    if (s.decodePriority) dravkit::setThreadQos(25, 0);
    const double frameDur = s.rateNum > 0 ? double(s.rateDen) / double(s.rateNum) : 0.04;
    std::map<std::string, Picture> stills;
    std::map<std::string, ReaderEntry> readers;
    PlayedFramesMap retimeLog;
    int readersOpened = 0, frameLines = 0;

    for (std::int64_t i = 0; i < s.frameCount; ++i) {
        if (cancelled_) break;
        if (oneInFlight_ && i >= 1) {
            std::unique_lock<std::mutex> hold(lock_);
            wake_.wait(hold, [&] { return cancelled_.load() || composited.load() >= i; });
            if (cancelled_) break;
            hold.unlock();
            if (i % 25 == 0) malloc_trim(0);
        }
        static const std::vector<Layer> kNone;
        const std::vector<Layer>& layers = std::size_t(i) < frames_.size() ? frames_[std::size_t(i)] : kNone;
        for (const Layer& l : layers)
            if (retimed(l) && frameLines < kMostFrameLines) {
                ++frameLines;
                dravkit::logMessage("movie", "frame %lld (sequence frame %lld): %s (%s), %s, media %.3f s",
                                    (long long)i, (long long)s.sequenceFrame(i), l.label.c_str(),
                                    l.mediaName.c_str(), l.speedText.c_str(), l.mediaTime);
            }

        std::set<std::string> needed;
        for (const Layer& l : layers)
            if (needsReader(l)) needed.insert(l.key);
        bool removed = false;
        for (auto it = readers.begin(); it != readers.end();) {
            if (needed.count(it->first)) {
                ++it;
                continue;
            }
            it->second.drop();
            it = readers.erase(it);
            removed = true;
        }
        if (removed) malloc_trim(0);

        Input input;
        input.frame = i;
        input.pictures.resize(layers.size());
        bool failed = false;
        for (std::size_t k = 0; k < layers.size() && !failed; ++k) {
            const Layer& l = layers[k];
            if (!takesPicture(l)) continue;
            int boxWidth = 0, boxHeight = 0;
            decodeBox(l, s, boxWidth, boxHeight);
            const int longSide = decodeLongSide(l, boxWidth, boxHeight);
            const bool ownColour = ownColourOf(l);
            if (l.still) {
                auto found = stills.find(l.mediaPath);
                if (found == stills.end()) {
                    dravkit::ui::Picture read;
                    std::string error;
                    Picture p;
                    if (dravkit::ui::readStillDeep(l.mediaPath, longSide, ownColour, true, read, nullptr, error)) {
                        PixelBuffer buffer(read.pixels.begin(), read.pixels.end());
                        p.pixels = sharedPixels(std::move(buffer), recycler);
                        p.width = read.width;
                        p.height = read.height;
                        p.premultiplied = true;
                        p.sixteenBit = read.sixteenBit;
                    } else {
                        dravkit::logMessage("movie", "%s: %s", l.mediaPath.c_str(), error.c_str());
                    }
                    found = stills.emplace(l.mediaPath, std::move(p)).first;
                }
                input.pictures[k] = found->second;
                continue;
            }
            ReaderEntry& e = readers[l.key];
            if (e.started && e.picture.pixels && l.mediaTime + kTimeSlack < e.pictureTime) {
                e.drop();
                e.ended = false;
                ++readersReopened;
            }
            if (!e.started) {
                const double rssBefore = rssMb();
                const double from = std::max(0.0, l.mediaTime - frameDur);
                const double end =
                    l.reversed ? l.mediaTime + 2 * frameDur : l.mediaStart + l.mediaDuration + frameDur;
                std::string error;
                if (!e.reader.start(l.mediaPath, from, std::max(frameDur, end - from), longSide, error, ownColour)) {
                    fail(l.mediaPath + ": " + error);
                    failed = true;
                    break;
                }
                e.started = true;
                e.ended = false;
                if (++readersOpened <= kOpenedLines)
                    dravkit::logMessage("movie", "memory: %s (%s) opened, decoded at %d px at most: RSS %.0f -> %.0f MB",
                                        l.label.c_str(), l.mediaName.c_str(), longSide, rssBefore, rssMb());
            }
            const double mediaFrameDur = l.frameDuration > 0 ? l.frameDuration : frameDur;
            while (!e.ended && !(e.picture.pixels && e.pictureTime + mediaFrameDur > l.mediaTime + kTimeSlack)) {
                dravkit::ui::DecodedFrame frame;
                // With one frame in flight the replaced picture's buffer takes the next frame.
                if (oneInFlight_ && e.picture.pixels && e.picture.pixels.use_count() == 1)
                    frame.pixels = std::move(*e.picture.pixels);
                else
                    frame.pixels = recycler->take();
                if (!e.reader.next(frame)) {
                    if (e.picture.pixels && e.picture.pixels->empty()) *e.picture.pixels = std::move(frame.pixels);
                    e.ended = true;
                    const std::string why = e.reader.error();
                    if (!why.empty()) {
                        fail(l.mediaPath + ": " + why);
                        failed = true;
                    }
                    break;
                }
                e.pictureTime = frame.time;
                const bool keepsAlpha = l.hasAlpha != 0;
                if (!frame.tenBit) {
                    std::uint8_t* p = frame.pixels.data();
                    const std::size_t n = std::min(frame.pixels.size() / 4, std::size_t(frame.width) * frame.height);
                    for (std::size_t j = 0; j < n; ++j, p += 4) {
                        std::swap(p[0], p[2]);
                        if (!keepsAlpha) p[3] = 255;
                    }
                }
                Picture p;
                p.premultiplied = keepsAlpha && !frame.tenBit;
                p.tenBit = frame.tenBit;
                p.width = frame.width;
                p.height = frame.height;
                p.pixels = sharedPixels(std::move(frame.pixels), recycler);
                e.picture = std::move(p);
            }
            input.pictures[k] = e.picture;
            if (retimed(l)) recordPlayedFrame(retimeLog, l.key, l.mediaName, l.mediaTime, e.pictureTime, mediaFrameDur);
        }
        if (failed) break;

        ++decoded;
        if (i == 1 || i == s.frameCount / 2)
            dravkit::logMessage("movie", "memory: frame %lld decoded: RSS %.0f MB", (long long)i, rssMb());
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [&] { return cancelled_.load() || decodedFrames_.empty(); });
        if (cancelled_) break;
        decodedFrames_.push_back(std::move(input));
    }
    if (!retimeLog.empty())
        dravkit::logMessage("movie", "retimed clips' frames: %s", playedFramesText(retimeLog).c_str());
    {
        std::lock_guard<std::mutex> hold(lock_);
        decodeDone_ = true;
    }
    for (auto& [key, e] : readers) e.drop();
}

}  // namespace quor
