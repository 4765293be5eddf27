#include "quor/beats/beat_analysis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "cadrell/source_audio_loader.h"
#include "dravkit/beats/beat_records.h"
#include "dravkit/log.h"
#include "dravkit/sys/shims.h"
#include "quor/app/clock.h"
#include "quor/audio/audio_cache.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/edit/common.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

constexpr std::size_t kCachedAnalyses = 64;
// What the loader tracks with; part of every key.
constexpr const char* kTrackingSettings = "60-200 BPM, 4/4";

struct BeatCache {
    std::mutex mutex;
    std::map<std::string, AnalysedBeats> beats;
    std::deque<std::string> recency;  // least recent first
};

BeatCache& beatCache() {
    static BeatCache* cache = new BeatCache;  // outlives every window
    return *cache;
}

// Set while some window's analysis has a sound with its loader.
std::atomic<bool> trackingSlot{false};
// Ids of the sounds made for ranges; kept far above the decodes' serials.
std::atomic<int64_t> rangeSoundIds{int64_t(1) << 40};

void touchKey(std::deque<std::string>& recency, const std::string& key) {
    recency.erase(std::remove(recency.begin(), recency.end(), key), recency.end());
    recency.push_back(key);
}

std::string fileStamp(const std::string& path) {
    dravkit::FileStatus st;
    if (dravkit::fileStatus(path.c_str(), &st) != 0) return "-";
    return dravkit::formatString("%lld.%09ld:%lld", (long long)st.mtim.sec, (long)st.mtim.nsec, (long long)st.size);
}

std::string trackText(const dravkit::TrackBeatResult& r) {
    return dravkit::formatString("%.3f BPM, %zu beats, fingerprint %016llx", r.bpm, r.beats.size(),
                                 (unsigned long long)r.monoFingerprint);
}

BeatAnalysis::Result resultOf(const BeatAnalysis::Job& job) {
    BeatAnalysis::Result r;
    r.itemId = job.itemId;
    r.path = job.path;
    r.askedStart = job.askedStart;
    r.askedEnd = job.askedEnd;
    r.batch = job.batch;
    return r;
}

}  // namespace

uint64_t beatsHash(const std::vector<uint64_t>& words) {
    uint64_t h = 1469598103934665603ull;
    for (uint64_t w : words) h = (h ^ w) * 1099511628211ull;
    return h;
}

uint64_t beatTimesHash(const std::vector<double>& times) {
    std::vector<uint64_t> words(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) std::memcpy(&words[i], &times[i], sizeof(double));
    return beatsHash(words);
}

void beatCacheStore(const std::string& key, const AnalysedBeats& beats) {
    BeatCache& cache = beatCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.beats[key] = beats;
    touchKey(cache.recency, key);
    if (cache.recency.size() > kCachedAnalyses) {
        cache.beats.erase(cache.recency.front());
        cache.recency.pop_front();
    }
}

std::optional<AnalysedBeats> beatCacheFind(const std::string& key) {
    BeatCache& cache = beatCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.beats.find(key);
    if (it == cache.beats.end()) return std::nullopt;
    touchKey(cache.recency, key);
    return it->second;
}

std::string beatAnalysisKey(const std::string& path, bool whole, int64_t first, int64_t end, int64_t frames) {
    const std::string range =
        whole ? std::string("whole")
              : dravkit::formatString("%lld-%lld of %lld", (long long)first, (long long)end, (long long)frames);
    return path + "\n" + fileStamp(path) + "\n" + range + "\n" + kTrackingSettings;
}

BeatAnalysis::BeatAnalysis(AudioCache* cache, std::function<void()> wake, Clock clock, Tracker tracker)
    : cache_(cache), clock_(clock ? std::move(clock) : Clock(nowSeconds)),
      loader_(std::make_unique<cadrell::SourceAudioLoader>(std::move(wake), std::move(tracker))) {}

BeatAnalysis::~BeatAnalysis() {
    loader_.reset();  // a tracking under way ends first
    releaseSlot();
}

void BeatAnalysis::releaseSlot() {
    if (!holdsSlot_) return;
    holdsSlot_ = false;
    trackingSlot.store(false);
}

int BeatAnalysis::ask(const std::vector<BeatRequest>& requests, const std::string& reason) {
    ++asks_;
    int queued = 0;
    for (const BeatRequest& r : requests) {
        const bool known = std::any_of(jobs_.begin(), jobs_.end(), [&](const auto& j) { return j->itemId == r.itemId; });
        if (known) continue;
        auto job = std::make_unique<Job>();
        job->itemId = r.itemId;
        job->path = r.path;
        job->askedStart = r.mediaStart;
        job->askedEnd = r.mediaEnd;
        job->batch = asks_;
        job->askedAt = clock_();
        jobs_.push_back(std::move(job));
        failures_.erase(r.itemId);
        ++queued;
        dravkit::logMessage("beats", "%s %s %.3f-%.3f: asked (%s)", r.itemId.c_str(), r.path.c_str(), r.mediaStart,
                            r.mediaEnd, reason.c_str());
    }
    return queued;
}

void BeatAnalysis::pump(const ds::Sequence& sequence, const CadrellItems* items) {
    while (std::optional<cadrell::SourceAudioResult> r = loader_->takeResult()) {
        releaseSlot();
        if (jobs_.empty() || !jobs_.front()->started) continue;
        const std::unique_ptr<Job> job = std::move(jobs_.front());
        jobs_.pop_front();
        if (r->tracked && r->beats) {
            dravkit::logMessage("beats", "%s %.3f-%.3f: %s", job->path.c_str(), job->analysedStart, job->analysedEnd,
                                trackText(*r->beats).c_str());
            AnalysedBeats beats = beatsFromTrack(*r->beats, job->analysedStart, job->analysedEnd,
                                                 job->whole ? 0.0 : job->analysedStart);
            beats.origin = "analysed";
            beatCacheStore(job->key, beats);
            succeed(*job, beats, false, "analysed");
        } else {
            fail(*job, "beat tracking failed: " + r->message);
        }
    }
    while (!jobs_.empty() && !jobs_.front()->started) {
        if (step(*jobs_.front(), sequence, items) == Step::wait) return;
        jobs_.pop_front();
    }
}

BeatAnalysis::Step BeatAnalysis::step(Job& job, const ds::Sequence& sequence, const CadrellItems* items) {
    if (!job.sound) {
        const std::string failure = cache_ ? cache_->statusText(job.path) : std::string("no audio cache");
        if (!failure.empty()) {
            fail(job, "the sound " + failure);
            return Step::finished;
        }
        SharedSound sound = cache_->request(job.path, false);
        if (!sound) {
            if (!job.announced) {
                dravkit::logMessage("beats", "%s: decoding %s first", job.itemId.c_str(), job.path.c_str());
                job.announced = true;
            }
            return Step::wait;
        }
        job.sound = std::move(sound);
        job.announced = false;
    }
    const dravkit::AudioBuffer& buffer = job.sound->buffer;
    const double rate = buffer.sampleRate;
    const int64_t n = buffer.frames();
    if (buffer.channels < 1 || n < 1 || !(rate > 0)) {
        fail(job, "the sound has no samples");
        return Step::finished;
    }
    const int64_t s = std::clamp<int64_t>(std::llrint(rate * job.askedStart), 0, n);
    const int64_t e = std::clamp<int64_t>(std::llrint(rate * job.askedEnd), s, n);
    const double fps = std::max(1.0, edit::fpsOf(sequence));
    const double length = double(n) / rate;
    job.whole = s == 0 && job.askedEnd >= length - 1.0 / fps;
    if (job.whole) {
        job.analysedStart = 0;
        job.analysedEnd = length;
    } else if (e - s < int64_t(rate)) {
        fail(job, dravkit::formatString("%.3f s of sound: too short for a tempo (a second at least)",
                                        double(e - s) / rate));
        return Step::finished;
    } else {
        job.analysedStart = double(s) / rate;
        job.analysedEnd = double(e) / rate;
    }
    job.key = beatAnalysisKey(job.path, job.whole, s, e, n);

    if (std::optional<AnalysedBeats> cached = beatCacheFind(job.key)) {
        succeed(job, *cached, true, cached->origin);
        return Step::finished;
    }
    if (items) {
        for (const ds::Track& track : sequence.tracks)
            for (const ds::Item& item : track.items) {
                if (item.kind != ds::ItemKind::cadrell) continue;
                const CadrellResult* result = items->resultOf(item.id);
                if (!job.whole || !result || result->songPath != job.path || !result->beatTrack) continue;
                AnalysedBeats beats = beatsFromTrack(*result->beatTrack, job.analysedStart, job.analysedEnd, 0);
                beats.origin = "the song of Cadrell item " + item.id;
                beatCacheStore(job.key, beats);
                succeed(job, beats, true, beats.origin);
                return Step::finished;
            }
        for (const ds::Track& track : sequence.tracks)
            for (const ds::Item& item : track.items) {
                const CadrellResult* result =
                    item.kind == ds::ItemKind::cadrell ? items->resultOf(item.id) : nullptr;
                if (result && result->state == CadrellResult::kTracking) return Step::wait;
            }
    }
    if (trackingSlot.exchange(true)) return Step::wait;
    holdsSlot_ = true;

    std::shared_ptr<const cadrell::SourceAudio> sound = job.sound;
    if (!job.whole) {
        std::shared_ptr<cadrell::SourceAudio> part = makeSourceAudio();
        part->id = rangeSoundIds.fetch_add(1);
        part->path = job.path;
        part->info = job.sound->info;
        part->buffer = dravkit::AudioBuffer(rate, buffer.channels, e - s);
        for (std::size_t c = 0; c < buffer.samples.size(); ++c)
            std::copy(buffer.samples[c].begin() + s, buffer.samples[c].begin() + e, part->buffer.samples[c].begin());
        sound = std::move(part);
    }
    job.loaderId = sound->id;
    job.started = true;
    job.startedAt = clock_();
    loader_->requestTracking(std::move(sound), std::nullopt, std::nullopt);
    dravkit::logMessage("beats", "%s: analysing %s %.3f-%.3f (%s)", job.itemId.c_str(), job.path.c_str(),
                        job.analysedStart, job.analysedEnd, job.whole ? "the whole file" : "its range");
    return Step::wait;
}

void BeatAnalysis::fail(const Job& job, const std::string& text) {
    dravkit::logMessage("beats", "%s %s: %s", job.itemId.c_str(), job.path.c_str(), text.c_str());
    if (job.cancelled) return;
    failures_[job.itemId] = text;
    Result r = resultOf(job);
    r.error = text;
    results_.push_back(std::move(r));
}

void BeatAnalysis::succeed(const Job& job, const AnalysedBeats& beats, bool fromCache, const std::string& text) {
    const double ms = fromCache ? 0.0 : (clock_() - job.startedAt) * 1000.0;
    const char* path = job.path.c_str();
    dravkit::logMessage("beats", "%s %.3f-%.3f: %s; %.0f ms (%s)", path, beats.range[0], beats.range[1],
                        beatGridSummary(beats).c_str(), ms, fromCache ? "cache" : "analysed");
    std::size_t downbeats = 0;
    for (std::size_t i = 0; i < beats.times.size(); ++i)
        if (beats.beatsPerBar > 0 && int64_t(i % std::size_t(beats.beatsPerBar)) == beats.downbeatPhase) ++downbeats;
    dravkit::logMessage("beats", "%s %.3f-%.3f: beats hash %016llx, %zu downbeats; %s, for %s", path, beats.range[0],
                        beats.range[1], (unsigned long long)beatTimesHash(beats.times), downbeats, text.c_str(),
                        job.itemId.c_str());
    if (job.cancelled) return;
    Result r = resultOf(job);
    r.beats = beats;
    r.fromCache = fromCache;
    results_.push_back(std::move(r));
}

std::vector<BeatAnalysis::Result> BeatAnalysis::takeResults() {
    std::vector<Result> out;
    out.swap(results_);
    return out;
}

BeatAnalysis::Status BeatAnalysis::statusOf(const std::string& itemId) const {
    Status status;
    for (const auto& job : jobs_) {
        if (job->cancelled) continue;
        if (job->itemId != itemId) {
            ++status.position;
            continue;
        }
        if (job->started) {
            status.state = Status::kAnalysing;
            status.seconds = clock_() - job->startedAt;
        } else {
            status.state = job->announced ? Status::kDecoding : Status::kWaiting;
        }
        return status;
    }
    status.position = 0;
    const auto it = failures_.find(itemId);
    if (it != failures_.end()) {
        status.state = Status::kFailed;
        status.text = it->second;
    }
    return status;
}

void BeatAnalysis::cancelAll() {
    while (!jobs_.empty() && !jobs_.back()->started) jobs_.pop_back();
    for (auto& job : jobs_) job->cancelled = true;
    results_.clear();
    failures_.clear();
}

}  // namespace quor
