// ProRes movies decoded by our own ProRes decoder on the CPU: the sample
// table is read once at open, so that a seek is a binary search and each
// picture one positioned read of the file and one decode.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

#include "cq/media/codecs.h"
#include "cq/media/media_open.h"
#include "cq/media/mov_reader.h"
#include "cq/media/movie_box.h"
#include "cq/media/sound_track.h"
#include "dravkit/log.h"
#include "dravkit/prores/bitstream.h"
#include "dravkit/prores/decoder.h"

namespace cq::media {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Half the machine, so that the rest of the editor keeps its share; four
// threads already decode a 4K frame in a few milliseconds.
int decoderThreads() {
    const int half = int(std::thread::hardware_concurrency()) / 2;
    return std::clamp(half, 1, 4);
}

// A colour code of the movie's tags, else of the frame header, else 2.
int colourCode(bool tagsDescribe, int tag, int header) {
    if (tagsDescribe && tag != 2) return tag;
    return header >= 1 ? header : 2;
}

// Samples of `count` words with their significant bits moved to the top.
void shiftedCopy(const std::uint16_t* from, std::size_t count, int shift, std::uint8_t* to) {
    auto* out = reinterpret_cast<std::uint16_t*>(to);
    for (std::size_t i = 0; i < count; ++i) out[i] = std::uint16_t(from[i] << shift);
}

class ProResVideoDecoder final : public VideoDecoder {
public:
    static std::unique_ptr<VideoDecoder> create(const std::string& path, std::string& error) {
        std::unique_ptr<ProResVideoDecoder> d(new ProResVideoDecoder);
        if (!d->open(path, error)) return nullptr;
        return d;
    }

    ~ProResVideoDecoder() override {
        if (file_ >= 0) ::close(file_);
        if (framesDecoded_ > 0)
            dravkit::logMessage("media",
                                "closed %s: %lld ProRes frame(s) decoded by the CPU (ours, %d thread(s)), "
                                "%.1f ms per frame",
                                name_.c_str(), static_cast<long long>(framesDecoded_),
                                prores_ ? prores_->threadCount() : 1, decodeMs_ / double(framesDecoded_));
    }

    const VideoInfo& info() const override { return info_; }

    // Past the end this is the last picture, as for the other decoders: the
    // caller's skip point then passes over it and `next` ends.
    bool seek(double seconds, std::string&) override {
        const double ticks = std::floor(double(track_.timeScale) * ((seconds > 0 ? seconds : 0.0) + 0.000001));
        const std::uint64_t target = std::uint64_t(std::min(ticks, 1.0e18)) + track_.times.front();
        const auto after = std::upper_bound(track_.times.begin(), track_.times.end(), target);
        nextIndex_ = after == track_.times.begin() ? 0 : std::size_t(after - track_.times.begin()) - 1;
        return true;
    }

    int next(VideoFrame& frame, std::string& error, double skipBefore) override {
        const std::size_t i = nextIndex_;
        if (i >= track_.times.size()) return 0;
        nextIndex_ = i + 1;
        const double scale = double(track_.timeScale);
        const double time = double(track_.times[i] - track_.times.front()) / scale;
        const double duration =
            i + 1 < track_.times.size()
                ? double(track_.times[i + 1] - track_.times[i]) / scale
                : double(std::max<std::int64_t>(info_.frameTicks, 1)) / double(info_.frameTimescale);
        frame.gpu.reset();
        if (endsBefore(time, duration, info_.fps, skipBefore)) {
            markSkipped(frame, info_, time, duration);
            return 1;
        }
        const Clock::time_point start = Clock::now();
        if (!readSample(i, error)) return -1;
        std::string reason;
        if (!prores_->decodeFrame(sampleBytes_.data(), sampleBytes_.size(), planar_, &reason, track_.codec)) {
            error = "ProRes frame " + std::to_string(i) + " could not be decoded (" + reason + ")";
            return -1;
        }
        toFrame(frame);
        frame.time = time;
        frame.duration = duration;
        ++framesDecoded_;
        decodeMs_ += msSince(start);
        return 1;
    }

    void setOutputSize(int, int) override {}
    bool enableZeroCopy(const ZeroCopyTarget&) override { return false; }

private:
    ProResVideoDecoder() = default;

    bool open(const std::string& path, std::string& error) {
        const Clock::time_point start = Clock::now();
        name_ = path;
        std::string reason;
        if (!readMovIndex(path, track_, reason)) {
            error = "cannot read its movie tables (" + reason + ")";
            return false;
        }
        if (!isProResCode(track_.codec)) {
            error = "not ProRes (" + track_.codec + ")";
            return false;
        }
        if (track_.times.empty() || track_.timeScale == 0) {
            error = "its video track has no frames";
            return false;
        }
        file_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file_ < 0) {
            error = "cannot open it";
            return false;
        }
        if (!readSample(0, error)) return false;
        dravkit::prores::FrameHeader header;
        if (!dravkit::prores::readFrameHeader(sampleBytes_.data(), sampleBytes_.size(), header, reason)) {
            error = "its first frame is not ProRes this decoder reads (" + reason + ")";
            return false;
        }
        prores_ = std::make_unique<dravkit::prores::ProResDecoder>(
            dravkit::prores::ProResDecoder::Options{decoderThreads(), 0, false, true});

        const bool full = header.chromaFormat == 3;
        info_.engine = "ProRes (ours)";
        info_.codecCode = track_.codec;
        info_.codecName = videoCodecName(track_.codec);
        info_.width = info_.displayWidth = header.width;
        info_.height = info_.displayHeight = header.height;
        info_.alpha = header.alphaChannelType != 0;
        info_.bits = full ? 12 : 10;
        readTimes();
        readColour(path, header);
        readSound(path);

        dravkit::logMessage("media",
                            "opened %s: %s %dx%d %.3f fps, %d bit 4:%s%s, %s, "
                            "decoder ProRes (ours, CPU, %d thread(s)), %.0f ms",
                            name_.c_str(), info_.codecName.c_str(), info_.width, info_.height, info_.fps, info_.bits,
                            full ? "4:4" : "2:2", info_.alpha ? " + alpha" : "",
                            header.interlaceMode == 1 || header.interlaceMode == 2 ? "interlaced" : "progressive",
                            prores_->threadCount(), msSince(start));
        return true;
    }

    void readTimes() {
        const std::vector<std::uint64_t>& s = track_.times;
        const std::int64_t timescale = track_.timeScale;
        const std::int64_t step = s.size() >= 2 ? std::int64_t(s[1] - s[0]) : 0;
        if (step > 0) info_.fps = double(timescale) / double(step);
        for (std::size_t i = 2; i < s.size(); ++i) {
            if (std::int64_t(s[i] - s[i - 1]) != step) {
                info_.variableRate = true;
                break;
            }
        }
        info_.durationTicks = std::int64_t(s.back() - s.front()) + std::max<std::int64_t>(step, 1);
        info_.timescale = track_.timeScale;
        info_.duration = double(info_.durationTicks) / double(timescale);
        frameDurationFraction(info_.fps, timescale, info_.frameTicks, info_.frameTimescale);
        if (step > 0 && !info_.variableRate) {
            info_.frameTicks = step;
            info_.frameTimescale = timescale;
        }
    }

    void readColour(const std::string& path, const dravkit::prores::FrameHeader& header) {
        ColourTags tags;
        const bool found = readColourTags(path, tags);
        if (found) info_.quarterTurns = tags.quarterTurns;
        const bool described = found && tags.hasColr;
        ColourDescription& c = info_.colour;
        c.primaries = colourCode(described, tags.primaries, header.colorPrimaries);
        c.transfer = colourCode(described, tags.transfer, header.transferCharacteristic);
        c.matrix = colourCode(described, tags.matrix, header.matrixCoefficients);
        c.fullRange = described && tags.fullRange;
        info_.colourDescribed = !(c.primaries == 2 && c.transfer == 2);
    }

    void readSound(const std::string& path) {
        SoundTrack sound;
        int count = 0;
        readSoundTrack(path, 0, sound, nullptr, &count);
        info_.soundStreams = count;
        if (count > 0) {
            info_.soundChannels = sound.channels;
            info_.soundChannelsTotal = count * sound.channels;
            info_.soundRate = int(std::lround(sound.sampleRate));
        }
    }

    bool readSample(std::size_t index, std::string& error) {
        const std::size_t size = track_.sizes[index];
        sampleBytes_.resize(size);
        std::size_t done = 0;
        // One positioned read; a file cut short since it was opened gives
        // fewer bytes than the table says.
        while (done < size) {
            const ssize_t n = ::pread(file_, sampleBytes_.data() + done, size - done,
                                      off_t(track_.offsets[index] + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = "frame " + std::to_string(index) + " could not be read from the file (cut short?)";
                return false;
            }
            done += std::size_t(n);
        }
        return true;
    }

    void toFrame(VideoFrame& frame) const {
        const dravkit::prores::PlanarFrame& p = planar_;
        const std::size_t luma = std::size_t(p.width) * std::size_t(p.height);
        const int c = p.chromaWidth();
        const std::size_t chroma = std::size_t(c) * std::size_t(p.height);
        const bool alpha = !p.alpha.empty();
        frame.form = FrameForm::planar16;
        frame.width = p.width;
        frame.height = p.height;
        frame.bits = p.bitDepth;
        frame.alpha = alpha;
        frame.chroma444 = p.chromaFormat == 3;
        frame.rowBytes = 2 * std::int64_t(p.width);
        frame.chromaRowBytes = 2 * std::int64_t(c);
        frame.chromaOffset = 0;
        frame.cbOffset = std::int64_t(2 * luma);
        frame.crOffset = frame.cbOffset + std::int64_t(2 * chroma);
        frame.alphaOffset = frame.cbOffset + std::int64_t(4 * chroma);
        frame.pixels.resize(2 * luma + 4 * chroma + (alpha ? 2 * luma : 0));
        // The planes in pieces of equal size, copied on the decoder's idle
        // workers: one thread alone would spend a fair part of a frame's time
        // moving a 1080p frame's 8 to 16 MB.
        const int shift = 16 - p.bitDepth;
        std::uint8_t* out = frame.pixels.data();
        const struct {
            const std::uint16_t* from;
            std::size_t count;
            std::uint8_t* to;
        } planes[4] = {{p.y.data(), luma, out},
                       {p.cb.data(), chroma, out + frame.cbOffset},
                       {p.cr.data(), chroma, out + frame.crOffset},
                       {p.alpha.data(), alpha ? luma : 0, out + frame.alphaOffset}};
        const std::size_t piece = std::max<std::size_t>(luma / 16, 4096);
        int starts[5] = {0};
        for (int k = 0; k < 4; ++k) starts[k + 1] = starts[k] + int((planes[k].count + piece - 1) / piece);
        prores_->parallelFor(starts[4], [&](int job) {
            int k = 0;
            while (job >= starts[k + 1]) ++k;
            const std::size_t first = std::size_t(job - starts[k]) * piece;
            const std::size_t count = std::min(piece, planes[k].count - first);
            shiftedCopy(planes[k].from + first, count, shift, planes[k].to + 2 * first);
        });
    }

    std::string name_;
    int file_ = -1;
    MovIndex track_;
    std::unique_ptr<dravkit::prores::ProResDecoder> prores_;
    dravkit::prores::PlanarFrame planar_;
    std::vector<std::uint8_t> sampleBytes_;
    VideoInfo info_;
    std::size_t nextIndex_ = 0;
    std::int64_t framesDecoded_ = 0;
    double decodeMs_ = 0;
};

}  // namespace

std::unique_ptr<VideoDecoder> openProResMovieDecoder(const std::string& path, std::string& why) {
    why.clear();
    return ProResVideoDecoder::create(path, why);
}

}  // namespace cq::media
