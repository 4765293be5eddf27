// The export's writer thread: mixes the sound block by block and hands
// frames and sound to the writer in the order it asks for them.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "cq/media/movie_writer.h"
#include "dravkit/audiofx/audiofx.h"
#include "dravkit/log.h"
#include "dravkit/sys/shims.h"
#include "quor/app/clock.h"
#include "quor/audio/fx_runtime.h"
#include "quor/audio/play_mix.h"
#include "quor/audio/sound_store.h"
#include "quor/export/exporter.h"

namespace quor {

namespace {

constexpr int kErrorSize = 512;
constexpr std::int64_t kBlockSamples = 4096;
constexpr int kMostPeakLines = 48;
constexpr double kLookAheadSeconds = 12;

double dbfs(double level) { return level > 0 ? 20 * std::log10(level) : -120.0; }

bool volumeAnimated(const Mixer::Program& program) {
    for (const Mixer::Clip& c : program.clips) {
        if (!c.volume.empty()) return true;
        for (const Mixer::Stage& s : c.stages)
            if (!s.volume.empty()) return true;
    }
    return false;
}

bool readsStore(const Mixer::Program& program) {
    return std::any_of(program.clips.begin(), program.clips.end(),
                       [](const Mixer::Clip& c) { return c.samples && !c.stretched; });
}

std::int64_t audibleSounds(const Mixer::Program& program) {
    return std::count_if(program.clips.begin(), program.clips.end(),
                         [](const Mixer::Clip& c) { return c.samples || c.stretched; });
}

}  // namespace

// The writer thread's own mixing state.
struct Exporter::SoundMix {
    Exporter& job;
    const Mixer::Program& program;
    SoundTimeMap map;
    std::int64_t total = 0, position = 0;
    std::vector<double> times, gains;
    std::vector<float> left, right, interleaved, scratchLeft, scratchRight;
    std::vector<std::pair<double, double>> ranges;
    std::shared_ptr<SoundStore> store;
    SoundStore::Reader reader;
    std::uint64_t missesAtStart = 0;
    std::shared_ptr<FxRuntime> effects;
    double peak = 0, sumSquares = 0;
    std::int64_t samples = 0;
    bool peakLines = false;
    std::int64_t peakFrame = -1;
    int peakLinesLogged = 0;
    float framePeak = 0;
    double framesPerSample = 0;
    bool warnedUndecodable = false;
    char error[kErrorSize] = {};

    SoundMix(Exporter& exporter, const Mixer::Program& p)
        : job(exporter),
          program(p),
          map(exporter.settings_.spans, exporter.settings_.rateNum, exporter.settings_.rateDen,
              exporter.settings_.rateNum > 0 ? double(exporter.settings_.startFrame) *
                                                   double(exporter.settings_.rateDen) /
                                                   double(exporter.settings_.rateNum)
                                             : 0),
          total(exporter.soundSamples_) {
        const Settings& s = job.settings_;
        if (!program.chains.empty()) {
            effects = FxRuntime::instantiate(program, kExportSoundRate, nullptr, false);
            if (effects) effects->timed = true;
        }
        if (readsStore(program)) store = SoundStore::existing();
        missesAtStart = SoundStore::misses();
        peakLines = volumeAnimated(program);
        framesPerSample = s.rateDen > 0 ? double(s.rateNum) / double(s.rateDen) / kExportSoundRate : 0;
    }
    ~SoundMix() { reader.release(); }

    const char* what() const { return job.soundOnly_ ? "sound file's sound" : "movie's sound"; }

    void logFramePeak() {
        if (!peakLines || peakFrame < 0 || peakLinesLogged >= kMostPeakLines) return;
        ++peakLinesLogged;
        dravkit::logMessage("export", "sound of frame %lld (sequence frame %lld): peak %.1f dBFS (a volume animated)",
                            (long long)peakFrame, (long long)job.settings_.sequenceFrame(peakFrame),
                            dbfs(framePeak));
    }

    void warm() {
        if (!store || total <= 0) return;
        double t0 = 0, gain = 1;
        map.at(0, t0, gain);
        store->prepare(program.clips, {{t0, t0}}, std::min(double(total) / kExportSoundRate, kLookAheadSeconds),
                       reader);
    }

    // Mixes one block of at most 4096 samples towards `limit`; false when
    // the writer failed (the job has failed then).
    bool block(std::int64_t limit) {
        const std::int64_t end = std::min(total, limit);
        if (position >= end) return true;
        const int count = int(std::min(end - position, kBlockSamples));
        const std::size_t n = std::size_t(count);
        times.resize(n);
        gains.resize(n);
        left.assign(n, 0.0f);
        right.assign(n, 0.0f);
        interleaved.assign(2 * n, 0.0f);
        scratchLeft.resize(n);
        scratchRight.resize(n);
        for (std::size_t i = 0; i < n; ++i) map.at(position + std::int64_t(i), times[i], gains[i]);
        if (store) {
            ranges.clear();
            for (std::size_t i = 0; i < n; ++i) {
                const double t = times[i];
                if (i == 0 || t < ranges.back().second || t - ranges.back().second > 2 / kExportSoundRate)
                    ranges.emplace_back(t, t);
                else
                    ranges.back().second = t;
            }
            const double ahead =
                std::min(double(total - position - count) / kExportSoundRate, kLookAheadSeconds);
            if (!store->prepare(program.clips, ranges, ahead, reader) && !warnedUndecodable) {
                warnedUndecodable = true;
                dravkit::logMessage("export",
                                    "a sound file could not be decoded again: silence there (the sound store's log "
                                    "says which)");
            }
        }
        Mixer::renderProgram(program, times.data(), count, left.data(), right.data(), scratchLeft.data(),
                             scratchRight.data(), effects.get(), nullptr);
        for (std::size_t j = 0; j < n; ++j) {
            if (gains[j] < 1) {
                const float g = float(std::max(gains[j], 0.0));
                left[j] *= g;
                right[j] *= g;
            }
            interleaved[2 * j] = left[j];
            interleaved[2 * j + 1] = right[j];
            const float level = std::max(std::fabs(left[j]), std::fabs(right[j]));
            peak = std::max(peak, double(level));
            sumSquares += double(left[j]) * left[j] + double(right[j]) * right[j];
            ++samples;
            if (peakLines && peakLinesLogged < kMostPeakLines) {
                const auto frame = std::int64_t(std::floor(double(position + std::int64_t(j)) * framesPerSample));
                if (frame != peakFrame) {
                    logFramePeak();
                    peakFrame = frame;
                    framePeak = 0;
                }
                framePeak = std::max(framePeak, level);
            }
        }
        cq::media::MovieWriter* w = job.writer_;
        if (cq::media::writeMovieSound(w, interleaved.data(), count, position, error, kErrorSize) != 0) {
            job.fail(std::string("audio: ") + error);
            return false;
        }
        position += count;
        job.soundWritten = position;
        if (job.soundOnly_) {
            const std::int64_t frames = job.settings_.frameCount;
            job.written = total < 1 ? frames : std::int64_t(double(position) * double(frames) / double(total));
        }
        if (position >= total) ended(w);
        return true;
    }

    void ended(cq::media::MovieWriter* w) {
        logFramePeak();
        cq::media::endSound(w);
        const double rms = samples > 0 ? std::sqrt(sumSquares / (2.0 * double(samples))) : 0;
        dravkit::logMessage("export", "the %s: peak %.2f dBFS, RMS %.2f dBFS (%lld samples)", what(),
                            samples > 0 ? dbfs(peak) : -120.0, dbfs(rms), (long long)samples);
        if (store) {
            const std::string summary = store->summary();
            dravkit::logMessage("export",
                                "the %s from the sound store's blocks: %d wait(s) for a block (%.0f ms in all), %llu "
                                "sample(s) not there when read; %s",
                                what(), reader.waits, reader.waitedSeconds * 1000,
                                (unsigned long long)(SoundStore::misses() - missesAtStart), summary.c_str());
        }
        if (effects && !program.chains.empty()) logEffects();
    }

    void logEffects() {
        const std::size_t chainCount = std::min(effects->chains.size(), program.chains.size());
        for (std::size_t c = 0; c < chainCount; ++c) {
            const FxRuntime::ChainInstance& instance = effects->chains[c];
            const Mixer::Chain& chain = program.chains[c];
            const std::size_t entries = std::min(chain.entries.size(), instance.entryNanoseconds.size());
            for (std::size_t e = 0; e < entries; ++e) {
                const Mixer::ChainEntry& entry = chain.entries[e];
                const std::string name = entry.isAudioUnit()
                                             ? entry.title + " (Audio Unit " + entry.componentId + ")"
                                             : dravkit::audiofx::effectOfKind(entry.kind).name;
                const auto colon = entry.key.rfind(':');
                const std::string id = colon == std::string::npos ? entry.key : entry.key.substr(colon + 1);
                const std::uint64_t done = instance.framesProcessed;
                const double ns = done > 0 ? double(instance.entryNanoseconds[e]) / double(done) : 0;
                dravkit::logMessage("export",
                                    "audio effect %s (%s): %.1f ns a stereo sample over %llu samples, %.2f %% of a "
                                    "core at 48 kHz",
                                    name.c_str(), id.c_str(), ns, (unsigned long long)done,
                                    ns * kExportSoundRate / 1e9 * 100);
            }
        }
    }
};

void Exporter::startSoundOnly() {
    const Settings& s = settings_;
    char error[kErrorSize] = {};
    cq::media::MovieWriter* w = cq::media::openSoundWriter(s.path.c_str(), soundOnlyFileKind(s.soundOnly),
                                                           kExportSoundRate, 2, error, kErrorSize);
    if (!w) {
        refused(error[0] ? error : "the sound writer could not be opened");
        return;
    }
    writer_ = w;
    previewWanted_ = false;
    const std::string parts =
        s.spans.empty() ? std::string() : dravkit::formatString(" (%zu parts joined with 5 ms fades)", s.spans.size());
    const std::int64_t heard = audibleSounds(*program_);
    dravkit::logMessage("movie",
                        "%s: sound only, %s, %.0f kHz stereo: %lld samples (%.3f s), the %lld frames at %lld/%lld "
                        "from frame %lld%s; no picture (nothing decoded, composited nor encoded but the sound), the "
                        "movie's mix of %lld sound(s)%s",
                        s.path.c_str(), soundOnlyDescription(s.soundOnly), kExportSoundRate / 1000,
                        (long long)soundSamples_, double(soundSamples_) / kExportSoundRate, (long long)s.frameCount,
                        (long long)s.rateNum, (long long)s.rateDen, (long long)s.startFrame, parts.c_str(),
                        (long long)heard, heard == 0 ? ": nothing heard there, a silent file of the range's length" : "");
    startThreads(true);
}

std::string Exporter::soundOnlyProgressText() const {
    const double seconds = (nowMs() - startMs_) / 1000;
    const double done = double(soundWritten.load()) / kExportSoundRate;
    return dravkit::formatString("sound only (%s): %.1f of %.1f s written (%lld/%lld frames), %.1f s, %.1fx real time",
                                 soundOnlyDescription(settings_.soundOnly), done,
                                 double(soundSamples_) / kExportSoundRate, (long long)written.load(),
                                 (long long)settings_.frameCount, seconds, seconds > 0 ? done / seconds : 0.0);
}

void Exporter::writerThread() {
    const Settings& s = settings_;
    if (s.decodePriority) dravkit::setThreadQos(25, 0);  // best effort
    static const Mixer::Program kSilence;
    SoundMix mix(*this, program_ ? *program_ : kSilence);
    mix.warm();
    cq::media::MovieWriter* w = writer_;
    char error[kErrorSize] = {};
    bool blockFailed = false;

    const auto askWriter = [&](bool& wantsFrame, bool& wantsSound) {
        if (cq::media::writerStatus(w, &wantsFrame, &wantsSound, error, kErrorSize) == 0) return true;
        fail(error);
        return false;
    };
    std::int64_t next = 0;
    while (!soundOnly_ && next < s.frameCount && !cancelled_) {
        std::unique_lock<std::mutex> hold(lock_);
        if (compositedFrames_.empty())
            wake_.wait_for(hold, std::chrono::milliseconds(5),
                           [&] { return cancelled_.load() || !compositedFrames_.empty(); });
        if (compositedFrames_.empty()) {
            hold.unlock();
            bool wantsFrame = false, wantsSound = false;
            if (!askWriter(wantsFrame, wantsSound)) break;
            if (wantsSound && mix.position < mix.total && !mix.block(mix.total)) {
                blockFailed = true;
                break;
            }
            continue;
        }
        const Composited entry = compositedFrames_.front();
        compositedFrames_.pop_front();
        hold.unlock();
        const std::int64_t needed = soundSampleOf(entry.frame + 2, s.rateNum, s.rateDen);
        bool frameWritten = false;
        while (!frameWritten && !cancelled_) {
            bool wantsFrame = false, wantsSound = false;
            if (!askWriter(wantsFrame, wantsSound)) break;
            if (wantsSound && mix.position < std::min(mix.total, needed)) {
                if (!mix.block(needed)) {
                    blockFailed = true;
                    break;
                }
            } else if (wantsFrame) {
                if (cq::media::writeLentFrame(w, entry.token, entry.frame, error, kErrorSize) != 0) {
                    fail(error);
                    break;
                }
                frameWritten = true;
            } else if (wantsSound && mix.position < mix.total) {
                if (!mix.block(mix.total)) {
                    blockFailed = true;
                    break;
                }
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (!frameWritten) break;
        ++written;
        next = entry.frame + 1;
    }
    while (!blockFailed && !cancelled_ && mix.position < mix.total)
        if (!mix.block(mix.total)) blockFailed = true;

    bool wasCancelled = false, failed = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        wasCancelled = cancelled_ && state_ == 0;
        failed = state_ == 2;
    }
    const bool abandon = wasCancelled || failed || blockFailed;
    {
        // No new frame is lent from here on; one being drawn is waited for.
        std::unique_lock<std::mutex> hold(lock_);
        writer_ = nullptr;
        wake_.wait(hold, [&] { return !drawingLent_; });
    }
    if (cq::media::finishMovieWriter(w, abandon, error, kErrorSize) != 0 && !abandon) fail(error);
    if (soundOnly_) {
        dravkit::VmMemoryInfo vm{};
        std::uint32_t words = dravkit::kMemoryInfoWords;
        const bool known = dravkit::processMemoryInfo(dravkit::kCurrentTask, dravkit::kVmInfo, &vm, &words) == 0;
        const int finalState = state();
        const char* how = wasCancelled                              ? "cancelled, its file removed,"
                          : !blockFailed && finalState != 2 ? "written,"
                                                            : "failed, its file removed,";
        dravkit::logMessage("movie", "sound only: %s at sample %lld of %lld; the process's peaks: RSS %.0f MB, footprint %.0f MB",
                            how, (long long)mix.position, (long long)mix.total,
                            known ? double(vm.peakResidentBytes) / 1048576.0 : 0.0,
                            known ? double(vm.peakFootprintBytes) / 1048576.0 : 0.0);
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (state_ == 0) state_ = cancelled_ ? 3 : 1;
    }
    wake_.notify_all();
}

}  // namespace quor
