#include "quor/audio/fx_runtime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "quor/audio/audio_unit.h"

namespace quor {

namespace {

constexpr double kJump = 0.01;         // seconds: a larger gap in the times is a jump
constexpr double kClipLead = 0.05;     // a clip's chain starts this long before the clip

std::uint64_t steadyNanoseconds() {
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void clear(float* left, float* right, int count) {
    std::fill(left, left + count, 0.0f);
    std::fill(right, right + count, 0.0f);
}

bool validChain(const Mixer::Program& p, std::int32_t index) {
    return index >= 0 && std::size_t(index) < p.chains.size();
}

}  // namespace

bool runsEffects(const Mixer::Program& program, const FxRuntime* runtime) {
    return runtime && !program.chains.empty() && runtime->chains.size() == program.chains.size();
}

void readClipRaw(const Mixer::Clip& clip, const double* times, int count, float* left, float* right) {
    Mixer::ClipReader reader(clip);
    if (!reader.hasSource()) return;
    for (int k = 0; k < count; ++k) {
        const double t = times[k];
        if (!(t >= clip.start && t < clip.start + clip.length)) continue;
        float l, r;
        if (!reader.sample(reader.sourceFrame(t), l, r)) continue;
        left[k] += l;
        right[k] += r;
    }
}

std::shared_ptr<FxRuntime> FxRuntime::instantiate(const Mixer::Program& program, double rate,
                                                  const FxRuntime* previous, bool sharedInstances) {
    auto rt = std::make_shared<FxRuntime>();
    rt->sampleRate = rate;
    // What the previous runtime lends: processors by entry key, and chains by
    // key (the first of a key) for their clocks.
    std::map<std::string, std::shared_ptr<dravkit::audiofx::Processor>> oldProcessors;
    std::map<std::string, const ChainInstance*> oldChains;
    if (previous) {
        for (std::size_t c = 0; c < previous->chains.size(); ++c) {
            const ChainInstance& inst = previous->chains[c];
            for (std::size_t e = 0; e < inst.entryKeys.size() && e < inst.processors.size(); ++e)
                oldProcessors[inst.entryKeys[e]] = inst.processors[e];
            if (c < previous->chainKeys.size()) oldChains.emplace(previous->chainKeys[c], &inst);
        }
    }
    int params = 0;
    for (const Mixer::Chain& chain : program.chains) {
        ChainInstance inst;
        bool changed = false;
        for (const Mixer::ChainEntry& entry : chain.entries) {
            std::shared_ptr<dravkit::audiofx::Processor> processor;
            if (entry.isAudioUnit()) {
                if (sharedInstances) {
                    std::string reason;  // not shown
                    sharedAudioUnit(entry.key, entry.componentId, entry.state, reason);
                } else {
                    logAudioUnitBypassed(entry.componentId, entry);
                }
                // No instance exists here: a new stand-in, which changes nothing.
                processor = std::make_shared<PassThrough>();
            } else {
                const auto old = oldProcessors.find(entry.key);
                if (old != oldProcessors.end() && old->second && old->second->kind() == entry.kind &&
                    old->second->fixedValues() == dravkit::audiofx::fixedValues(entry.kind, entry.initial)) {
                    processor = old->second;
                } else {
                    processor = dravkit::audiofx::makeProcessor(entry.kind, rate, entry.initial);
                    // The builder emits only known kinds; one that makes nothing
                    // must not silence the chain.
                    if (!processor) processor = std::make_shared<PassThrough>();
                    changed = true;
                }
            }
            inst.entryKeys.push_back(entry.key);
            inst.processors.push_back(std::move(processor));
            params = std::max(params, int(entry.slots.size()));
        }
        const auto old = oldChains.find(chain.key);
        if (!changed && old != oldChains.end() && old->second->entryKeys == inst.entryKeys && old->second->clock)
            inst.clock = old->second->clock;
        else
            inst.clock = std::make_shared<Clock>();
        inst.entryNanoseconds.assign(inst.processors.size(), 0);
        rt->chains.push_back(std::move(inst));
        rt->chainKeys.push_back(chain.key);
    }
    for (Row& row : rt->rows) {
        row.times.assign(kRowFrames, 0.0);
        row.left.assign(kRowFrames, 0.0f);
        row.right.assign(kRowFrames, 0.0f);
    }
    rt->parameterCount = params;
    rt->paramBlocks.assign(std::size_t(params) * kRowFrames, 0.0f);
    rt->paramPointers.resize(std::size_t(params));
    for (int j = 0; j < params; ++j) rt->paramPointers[std::size_t(j)] = rt->paramBlocks.data() + std::size_t(j) * kRowFrames;
    return rt;
}

void FxRuntime::runChain(ChainInstance& inst, const Mixer::Chain& chain, const double* times, int count, float* left,
                         float* right) {
    const std::size_t n = std::min(chain.entries.size(), inst.processors.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Mixer::ChainEntry& entry = chain.entries[i];
        const int slots = std::min(int(entry.slots.size()), parameterCount);
        for (int j = 0; j < slots; ++j)
            entry.slots[std::size_t(j)].render(times, count, paramBlocks.data() + std::size_t(j) * kRowFrames);
        dravkit::audiofx::Processor& p = *inst.processors[i];
        p.meterInput(left, right, count);
        if (timed) {
            const std::uint64_t before = steadyNanoseconds();
            p.process(left, right, count, paramPointers.data());
            inst.entryNanoseconds[i] += steadyNanoseconds() - before;
        } else {
            p.process(left, right, count, paramPointers.data());
        }
        p.meterOutput(left, right, count);
    }
    inst.framesProcessed += std::uint64_t(count);
}

Mixer::TimeGrid FxRuntime::gridOf(const double* times, int count) const {
    if (times == baseTimes) return baseGrid;
    for (const Row& row : rows)
        if (times == row.times.data()) return row.grid;
    return Mixer::timeGrid(times, count);
}

template <class Source>
void FxRuntime::renderLevel(RowIndex index, const Mixer::Chain& chain, ChainInstance& inst, const double* times,
                            int count, const Source& source) {
    if (count <= 0) return;
    count = std::min(count, kRowFrames);
    Row& row = rows[index];
    Clock& clock = *inst.clock;
    double step = clock.running && clock.step != 0 ? clock.step : 1.0 / sampleRate;
    if (count >= 2 && times[1] != times[0] && std::fabs(times[1] - times[0]) < kJump) step = times[1] - times[0];
    const double lead = double(chain.latency) * step;
    const Mixer::TimeGrid in = gridOf(times, count);
    if (!clock.running || std::fabs(times[0] + lead - (clock.lastTime + step)) > kJump) {
        // A jump: the chain starts over, fed its source one latency ahead so
        // that what comes out is aligned with the frame times.
        for (auto& p : inst.processors) p->reset();
        for (std::int64_t done = 0; done < chain.latency;) {
            const int n = int(std::min<std::int64_t>(kRowFrames, chain.latency - done));
            for (int k = 0; k < n; ++k) row.times[std::size_t(k)] = times[0] + double(done + k) * step;
            row.grid = {n >= 2 && step > 0, row.times[0], step};
            clear(row.left.data(), row.right.data(), n);
            source(row.times.data(), n, row.left.data(), row.right.data());
            runChain(inst, chain, row.times.data(), n, row.left.data(), row.right.data());
            done += n;
        }
    }
    for (int k = 0; k < count; ++k) row.times[std::size_t(k)] = times[k] + lead;
    row.grid = {in.even, in.first + lead, in.step};
    clear(row.left.data(), row.right.data(), count);
    source(row.times.data(), count, row.left.data(), row.right.data());
    runChain(inst, chain, row.times.data(), count, row.left.data(), row.right.data());
    clock.lastTime = row.times[std::size_t(count - 1)];
    clock.step = step;
    clock.running = true;
}

void FxRuntime::renderMasterChain(Mixer::RenderContext& context, const double* times, int count) {
    const Mixer::Program& p = *context.program;
    const auto c = std::size_t(p.masterChain);
    renderLevel(masterRow, p.chains[c], chains[c], times, count,
                [&](const double* t, int n, float* l, float* r) {
                    renderTracks(context, t, n, l, r);
                    Mixer::applyMaster(p, t, n, l, r);
                });
}

void FxRuntime::renderTrackChain(Mixer::RenderContext& context, const Mixer::Bus& bus, const double* times,
                                 int count) {
    const auto c = std::size_t(bus.chain);
    renderLevel(trackRow, context.program->chains[c], chains[c], times, count,
                [&](const double* t, int n, float* l, float* r) { context.renderTrackClips(bus, t, n, l, r); });
}

void FxRuntime::renderClipChain(Mixer::RenderContext& context, const Mixer::Clip& clip, const double* times,
                                int count) {
    const auto c = std::size_t(clip.chain);
    renderLevel(clipRow, context.program->chains[c], chains[c], times, count,
                [&](const double* t, int n, float* l, float* r) { readClipRaw(clip, t, n, l, r); });
}

void FxRuntime::renderTracks(Mixer::RenderContext& context, const double* times, int count, float* outLeft,
                             float* outRight) {
    const Mixer::Program& p = *context.program;
    Row& row = rows[trackRow];
    for (std::size_t b = 0; b < p.buses.size(); ++b) {
        const Mixer::Bus& bus = p.buses[b];
        if (validChain(p, bus.chain)) {
            renderTrackChain(context, bus, times, count);
        } else {
            if (bus.firstClip >= bus.endClip) continue;
            clear(row.left.data(), row.right.data(), count);
            context.renderTrackClips(bus, times, count, row.left.data(), row.right.data());
        }
        const auto [pl, pr] = Mixer::addTrack(bus, times, count, row.left.data(), row.right.data(), outLeft, outRight);
        if (context.meters) context.meters->raise(std::int64_t(b), pl, pr);
    }
}

namespace Mixer {

void RenderContext::render(const double* times, int count, float* outLeft, float* outRight) {
    const Program& p = *program;
    runtime->baseTimes = times;
    runtime->baseGrid = timeGrid(times, count);
    if (validChain(p, p.masterChain)) {
        runtime->renderMasterChain(*this, times, count);
        const FxRuntime::Row& row = runtime->rows[FxRuntime::masterRow];
        for (int k = 0; k < count; ++k) {
            outLeft[k] += row.left[std::size_t(k)];
            outRight[k] += row.right[std::size_t(k)];
        }
    } else {
        runtime->renderTracks(*this, times, count, outLeft, outRight);
        applyMaster(p, times, count, outLeft, outRight);
    }
}

void RenderContext::renderTrackClips(const Bus& bus, const double* times, int count, float* left, float* right) {
    const Program& p = *program;
    const TimeGrid grid = runtime->gridOf(times, count);
    double lo = times[0], hi = times[count - 1];
    if (!grid.even)
        for (int k = 0; k < count; ++k) {
            lo = std::min(lo, times[k]);
            hi = std::max(hi, times[k]);
        }
    const FxRuntime::Row& row = runtime->rows[FxRuntime::clipRow];
    for (std::size_t i = std::size_t(bus.firstClip); i < bus.endClip && i < p.clips.size(); ++i) {
        const Clip& c = p.clips[i];
        if (!c.stretched && !c.samples) continue;
        if (!validChain(p, c.chain)) {
            if (hi >= c.start && lo < c.start + c.length) readClipOn(c, times, count, grid, left, right);
            continue;
        }
        if (!(hi >= c.start - kClipLead && lo < c.start + c.length)) continue;
        runtime->renderClipChain(*this, c, times, count);
        // The clip's fades, volume, stages and balance act after its chain.
        const bool pans = clipPans(c);
        for (int k = 0; k < count; ++k) {
            const float g = clipGainAt(c, times[k]);
            if (g == 0) continue;
            double fl = 1, fr = 1;
            if (pans) std::tie(fl, fr) = clipBalanceAt(c, times[k]);
            left[k] += float(row.left[std::size_t(k)] * c.leftGain * g * fl);
            right[k] += float(row.right[std::size_t(k)] * c.rightGain * g * fr);
        }
    }
}

}  // namespace Mixer

}  // namespace quor
