// The beat tracker's pipeline: validation, mono mix, onset features, global
// tempo, music span, grid search, observation curve, dynamic-programming
// placement, refinement, tempo curve and drift, downbeats, offsets.

#include "dravkit/beats/beat_tracker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "dravkit/beats/beat_primitives.h"
#include "dravkit/beats/tempo.h"

namespace dravkit {

namespace {

using Clock = std::chrono::steady_clock;

void validate(const AudioBuffer& b, const TrackBeatOptions& o) {
    if (b.channels < 1 || b.samples.empty() || b.samples[0].empty() || !b.isConsistent() || !(b.sampleRate > 0))
        throw std::invalid_argument("trackBeatsFull: empty or inconsistent buffer");
    if (!(o.minBpm > 0) || !(o.maxBpm > o.minBpm)) throw std::invalid_argument("trackBeatsFull: invalid tempo range");
    if (!(o.beatsPerBar >= 1 && o.beatsPerBar <= 16))
        throw std::invalid_argument("trackBeatsFull: beatsPerBar out of range");
    if (o.forceBpm && !(*o.forceBpm > 0)) throw std::invalid_argument("trackBeatsFull: forceBpm must be > 0");
    // A tempo far outside the range would keep the tracker busy for hours
    // (a tiny one) or give a grid without beats (a huge one).
    if (o.forceBpm && !(std::isfinite(*o.forceBpm) && *o.forceBpm >= o.minBpm / 4 && *o.forceBpm <= o.maxBpm * 4))
        throw std::invalid_argument("trackBeatsFull: forceBpm out of range");
    if (o.forcePhase && !(*o.forcePhase >= 0 && *o.forcePhase < o.beatsPerBar))
        throw std::invalid_argument("trackBeatsFull: forcePhase must be in 0..beatsPerBar-1");
}

// Loudness per energy block: the mean over ±W blocks in dB.
std::vector<float> loudnessOf(const std::vector<float>& energy, int64_t w) {
    const int64_t m = int64_t(energy.size());
    std::vector<double> prefix(energy.size() + 1, 0.0);
    for (int64_t i = 0; i < m; ++i) prefix[std::size_t(i + 1)] = prefix[std::size_t(i)] + energy[std::size_t(i)];
    std::vector<float> out(energy.size());
    for (int64_t i = 0; i < m; ++i) {
        const int64_t lo = std::max<int64_t>(0, i - w), hi = std::min(i + w, m - 1);
        const double mean = (prefix[std::size_t(hi + 1)] - prefix[std::size_t(lo)]) / double(hi - lo + 1);
        out[std::size_t(i)] = float(10 * std::log10(1e-20 + mean));
    }
    return out;
}

}  // namespace

int downbeatPhaseOf(const OnsetFeatures& f, const std::vector<double>& beats, int beatsPerBar, std::vector<double>* scores) {
    const int b = std::max(1, beatsPerBar);
    std::vector<double> sums(static_cast<std::size_t>(b), 0.0), counts(static_cast<std::size_t>(b), 0.0);
    if (scores) scores->assign(static_cast<std::size_t>(b), 0.0);
    if (beats.empty() || f.frames == 0) return 0;
    std::vector<double> a(beats.size()), c(beats.size());
    double ma = 0, mc = 0;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const double x = beats[i] * f.frameRate;
        a[i] = maxAround(f.lowBandRise, x, 2, 2);
        c[i] = maxAround(f.lag2Flux, x, 2, 2);
        ma += a[i];
        mc += c[i];
    }
    ma /= double(beats.size());
    mc /= double(beats.size());
    for (std::size_t i = 0; i < beats.size(); ++i) {
        sums[i % std::size_t(b)] += (ma > 0 ? a[i] / ma : 0) + (mc > 0 ? c[i] / mc : 0);
        counts[i % std::size_t(b)] += 1;
    }
    int best = 0;
    std::vector<double> mean(static_cast<std::size_t>(b), 0.0);
    for (int s = 0; s < b; ++s) {
        mean[std::size_t(s)] = counts[std::size_t(s)] > 0 ? sums[std::size_t(s)] / counts[std::size_t(s)] : 0;
        if (mean[std::size_t(s)] > mean[std::size_t(best)]) best = s;
    }
    if (scores) *scores = mean;
    return best;
}

TrackBeatResult trackBeatsFull(const AudioBuffer& buffer, const TrackBeatOptions& o) {
    const Clock::time_point t0 = Clock::now();
    validate(buffer, o);

    // Features.
    TrackBeatResult r;
    r.durationSec = buffer.seconds();
    r.beatsPerBar = o.beatsPerBar;
    const Clock::time_point t1 = Clock::now();
    const std::vector<float> mono = buffer.mono();
    r.monoFingerprint = fingerprint(mono);
    const OnsetFeatures f = computeOnsetFeatures(buffer.sampleRate, mono);
    r.featureFingerprints = {fingerprint(f.onset), fingerprint(f.bandFlux), fingerprint(f.lowBandRise),
                             fingerprint(f.lag2Flux), fingerprint(f.energy)};
    r.energyEnvelope = {f.frameRate, f.energy};
    r.stageSeconds[0] = secondsSince(t1);
    const double fr = f.frameRate;
    const int64_t n = int64_t(f.frames);

    // Global tempo.
    const Clock::time_point t2 = Clock::now();
    const TempoAnalysis tempo = analyseTempo(f.onset.data(), f.onset.size(), fr, o.minBpm, o.maxBpm, 120, 1.0,
                                             2 * int64_t(std::ceil(60 * fr / o.minBpm)) + 2);
    double working = 0;
    if (!tempo.peaks.empty()) {
        const LagPeak chosen = pickTempo(tempo);
        r.tempogramBpm = 60 * fr / chosen.lag;
        double rival = 0;
        for (const LagPeak& p : tempo.peaks)
            if (std::fabs(p.lag / chosen.lag - 1) > 0.06) rival = std::max(rival, p.score);
        r.tempoConfidence = rival > 0 ? std::min(chosen.score / rival, 10.0) : 10;
        r.tempoCandidates = listTempoCandidates(tempo, chosen, 8);
        working = r.tempogramBpm;
    }
    if (o.forceBpm) {
        working = *o.forceBpm;
        r.bpmForced = true;
    }
    r.stageSeconds[1] = secondsSince(t2);
    if (!(working > 0)) {
        r.analysisSeconds = secondsSince(t0);
        return r;
    }

    // Music span: the first and last strong onsets where the song is loud.
    const Clock::time_point t3 = Clock::now();
    const std::vector<uint64_t> peaks = pickPeaks(f.bandFlux, std::max<int64_t>(1, std::lround(0.05 * fr)));
    std::vector<float> peakFlux;
    for (uint64_t k : peaks) peakFlux.push_back(f.bandFlux[k]);
    const double fluxLevel = 0.5 * percentile(peakFlux, 0.95);
    const std::vector<float> loudness = loudnessOf(f.energy, std::max<int64_t>(1, std::lround(0.25 * fr)));
    const double loudLevel = percentile(loudness, 0.95) - 40;
    int64_t first = -1, last = -1;
    for (uint64_t k : peaks) {
        const double loud = k < loudness.size() ? loudness[k] : -200.0;
        if (f.bandFlux[k] >= fluxLevel && loud >= loudLevel) {
            if (first < 0) first = int64_t(k);
            last = int64_t(k);
        }
    }
    if (first >= 0) {
        r.musicStartSec = double(first) / fr;
        r.musicEndSec = double(last) / fr;
    }
    const double start = r.musicStartSec * fr, end = r.musicEndSec * fr;

    // Grid search around the working tempo.
    BeatGrid grid;
    double bestMean = -1;
    if (end - start > 8) {
        GridSearch search{fr, f.bandFlux, start, end, bestMean, grid};
        if (o.forceBpm) {
            evaluateGridTempo(working, search);
        } else {
            for (int j = -20; j <= 20; ++j) evaluateGridTempo(working * (1 + 0.001 * j), search);
            const double b1 = grid.bpm;
            for (int k = -10; k <= 10; ++k) evaluateGridTempo(b1 * (1 + 0.0001 * k), search);
            const double b2 = grid.bpm;
            for (int k = -10; k <= 10; ++k) evaluateGridTempo(b2 * (1 + 0.00001 * k), search);
        }
        r.gridSharpness = grid.ratio;
    }

    // The tracking period: the grid's when it stands out, else the tempo's.
    double period = 60 * fr / working, gridPeriod = 0;
    if (grid.bpm > 0) {
        gridPeriod = 60 * fr / grid.bpm;
        const double on = gridMean(f.bandFlux, start, end, gridPeriod, grid.phase);
        const double off = gridMean(f.bandFlux, start, end, gridPeriod, std::fmod(grid.phase + gridPeriod / 2, gridPeriod));
        r.onOffBeatRatio = off > 0 ? on / off : 10;
        r.gridPrior = std::clamp((r.gridSharpness - 2) * 0.25, 0.0, 1.0);
        if (r.gridPrior > 0) {
            period = gridPeriod;
            r.gridBpm = grid.bpm;
        }
    }

    // Observation curve: the band flux smoothed over a 32nd of a period, in
    // units of its deviation, with a pulse train on the grid when it counts.
    std::vector<double> obs(static_cast<std::size_t>(n), 0.0);
    {
        double mean = 0;
        for (float v : f.bandFlux) mean += v;
        mean /= double(std::max<int64_t>(1, n));
        double var = 0;
        for (float v : f.bandFlux) var += (v - mean) * (v - mean);
        const double sigma = std::sqrt(var / double(std::max<int64_t>(1, n - 1)));
        const double s = period / 32;
        const int64_t h = std::max<int64_t>(1, int64_t(std::ceil(4 * s)));
        if (sigma > 0) {
            std::vector<double> kernel(static_cast<std::size_t>(2 * h + 1));
            for (int64_t j = -h; j <= h; ++j) kernel[std::size_t(j + h)] = std::exp(-0.5 * (double(j) / s) * (double(j) / s));
            for (int64_t t = 0; t < n; ++t) {
                double sum = 0;
                for (int64_t j = std::max(-h, -t); j <= h && t + j < n; ++j)
                    sum += kernel[std::size_t(j + h)] * f.bandFlux[std::size_t(t + j)];
                obs[std::size_t(t)] = sum / sigma;
            }
        }
        if (r.gridPrior > 0) {
            std::vector<float> span;
            for (int64_t k = int64_t(std::floor(start)); k <= int64_t(std::floor(end)) && k < n; ++k)
                span.push_back(float(obs[std::size_t(k)]));
            const double pulse = r.gridPrior * percentile(span, 0.95);
            for (int64_t k = 0; k < n; ++k) {
                const double d = (double(k) - (grid.phase + start)) / gridPeriod;
                const double off = 16 * (d - std::round(d));
                obs[std::size_t(k)] += pulse * std::exp(-0.5 * off * off);
            }
        }
    }

    // Placement, then the beats within the music span, each refined to the
    // top of its parabola.
    for (int64_t k : trackBeatsDp(obs, period, 1000, 0.5, 2.0)) {
        if (double(k) < start - period / 4 || double(k) > end + period / 4) continue;
        double x = double(k);
        if (k >= 1 && k + 1 < n) {
            const double a = obs[std::size_t(k - 1)], b = obs[std::size_t(k)], c = obs[std::size_t(k + 1)];
            const double curve = a - 2 * b + c;
            if (b >= a && b >= c && curve < 0) x += std::clamp(0.5 * (a - c) / curve, -0.5, 0.5);
        }
        r.beats.push_back(x / fr);
    }
    r.bpm = bpmFromBeats(r.beats);
    if (!(r.bpm > 0)) r.bpm = 60 * fr / period;
    r.stageSeconds[2] = secondsSince(t3);

    // Tempo curve over 12 s windows every 4 s, and the runs that drift.
    const Clock::time_point t4 = Clock::now();
    if (!r.beats.empty()) {
        double s = r.musicStartSec;
        const double lastBeat = r.beats.back() + 1e-9;
        const int64_t window = std::lround(12 * fr);
        while (lastBeat >= s + 12) {
            const int64_t f0 = std::lround(fr * s);
            if (f0 < 0 || f0 + window > n) break;
            const TempoAnalysis local = analyseTempo(f.onset.data() + f0, std::size_t(window), fr, r.bpm / 1.15,
                                                     r.bpm * 1.15, r.bpm, 0.5, 0);
            TempoPoint point{s + 6, 0, 0};
            if (!local.peaks.empty()) {
                const double lag = local.peaks.front().lag;
                point.bpm = 60 * fr / lag;
                const double fl = std::floor(lag);
                if (lag >= 0 && fl + 1 < double(local.acf.size())) {
                    const std::size_t i = std::size_t(fl);
                    point.confidence = std::clamp(local.acf[i] + (lag - fl) * (local.acf[i + 1] - local.acf[i]), 0.0, 1.0);
                }
            }
            r.tempoCurve.push_back(point);
            s += 4;
        }
        std::vector<double> confidences;
        for (const TempoPoint& p : r.tempoCurve) confidences.push_back(p.confidence);
        const double level = 0.5 * median(confidences);
        auto qualifies = [&](const TempoPoint& p) {
            return p.bpm > 0 && p.confidence >= level && std::fabs(p.bpm / r.bpm - 1) > 0.05;
        };
        for (std::size_t j = 0; j < r.tempoCurve.size();) {
            if (!qualifies(r.tempoCurve[j])) {
                ++j;
                continue;
            }
            std::size_t q = j;
            double deviation = 0;
            while (q < r.tempoCurve.size() && qualifies(r.tempoCurve[q])) {
                deviation = std::max(deviation, std::fabs(r.tempoCurve[q].bpm / r.bpm - 1));
                ++q;
            }
            if (q - j >= 2)
                r.driftSegments.push_back({r.tempoCurve[j].timeSec, r.tempoCurve[q - 1].timeSec, int(q - j), deviation});
            j = q;
        }
        r.hasTempoDrift = !r.driftSegments.empty();
    }
    r.stageSeconds[3] = secondsSince(t4);

    // Downbeats and the place of every beat in its bar.
    const Clock::time_point t5 = Clock::now();
    r.downbeatPhase = downbeatPhaseOf(f, r.beats, r.beatsPerBar, &r.downbeatScores);
    if (o.forcePhase) {
        r.downbeatPhase = *o.forcePhase;
        r.phaseForced = true;
    }
    const int b = r.beatsPerBar;
    for (std::size_t i = 0; i < r.beats.size(); ++i) {
        const int place = ((int(i % std::size_t(b)) - r.downbeatPhase) % b + b) % b;
        r.beatInBar.push_back(place);
        if (place == 0) r.downbeats.push_back(r.beats[i]);
    }
    r.stageSeconds[4] = secondsSince(t5);
    r.analysisSeconds = secondsSince(t0);

    if (o.gridOffsetSec != 0) r = shiftBeats(r, o.gridOffsetSec);
    if (o.autoAlign) {
        const AlignResult a = alignToOnsets(r, 0, 0);
        r = shiftBeats(r, a.offsetSec);
        r.autoAligned = true;
        r.alignment = a;
    }
    return r;
}

}  // namespace dravkit
