// What no input may do to a processor: leave a NaN in its state, allocate on
// the rendering thread, or change the caller's floating-point mode.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "dravkit/audiofx/processors.h"
#include "signals.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace fxtest;

namespace {

// Parameters busy enough that every processor's whole signal path runs.
Params busy(int kind) {
    switch (kind) {
    case fx::eq:
        return Params(kind, {{"lowCut", 1}, {"b1Gain", 3}, {"b2Gain", -4}, {"b3Gain", 5}, {"b4Gain", 2}, {"highCut", 1}});
    case fx::gain:
        return Params(kind, {{"normalize", 1}, {"norm", -3}});
    case fx::delay:
        return Params(kind, {{"pingpong", 1}, {"time", 12.5}});
    default:
        return Params(kind);
    }
}

bool allFinite(const Stereo& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) return false;
    return true;
}

}  // namespace

// A NaN or infinite sample acts as 0, and a non-finite parameter value as the
// parameter's default: the output equals that of the clean run.
TEST(AudioFxSafety, NonFiniteSamplesAndParametersAreHarmless) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    for (int k = 0; k < 8; ++k) {
        Stereo clean = noise(20000, 11), dirty = clean;
        for (size_t i : {100u, 5000u, 5001u, 12000u}) clean.left[i] = clean.right[i] = 0;
        dirty.left[100] = nan;
        dirty.right[5000] = inf;
        dirty.left[5001] = -inf;
        dirty.right[5001] = nan;
        dirty.left[12000] = dirty.right[12000] = nan;
        dirty.left[5000] = 0;
        dirty.right[100] = 0;
        auto a = make(k), b = make(k);
        run(*a, clean, busy(k).values);
        std::vector<double> bad = busy(k).values;
        const fx::EffectSpec& spec = fx::effectOfKind(k);
        // Every parameter left at its default reads NaN or infinity instead.
        for (size_t i = 0; i < spec.params.size(); ++i)
            if (bad[i] == spec.params[i].defaultValue) bad[i] = i % 2 ? std::nan("") : HUGE_VAL;
        b->meterInput(dirty.left.data(), dirty.right.data(), 200);  // the run time meters first
        run(*b, dirty, bad);
        EXPECT_TRUE(allFinite(dirty)) << spec.id;
        size_t first = 0;
        while (first < clean.size() && dirty.left[first] == clean.left[first]) ++first;
        EXPECT_EQ(first, clean.size()) << spec.id << " " << dirty.left[first] << " " << clean.left[first];
        EXPECT_EQ(dirty.right, clean.right) << spec.id;
        EXPECT_TRUE(std::isfinite(b->takeMeters().inputPeak));
    }
    // Missing value arrays read as the defaults too.
    for (int k = 0; k < 8; ++k) {
        Stereo x = noise(5000), y = x;
        auto a = make(k), b = make(k);
        run(*a, x, Params(k).values);
        b->process(y.left.data(), y.right.data(), 5000, nullptr);
        EXPECT_EQ(x.left, y.left) << k;
    }
}

TEST(AudioFxSafety, ProcessingAllocatesNothing) {
    std::vector<std::unique_ptr<fx::Processor>> chain;
    std::vector<Params> params;
    for (int k = 0; k < 8; ++k) {
        chain.push_back(make(k));
        params.push_back(busy(k));
    }
    std::vector<std::vector<float>> lanes(17 * 8, std::vector<float>(4096));
    std::vector<std::vector<const float*>> ptrs(8);
    for (int k = 0; k < 8; ++k)
        for (size_t i = 0; i < params[size_t(k)].values.size(); ++i) {
            auto& lane = lanes[size_t(k) * 17 + i];
            std::fill(lane.begin(), lane.end(), float(params[size_t(k)].values[i]));
            ptrs[size_t(k)].push_back(lane.data());
        }
    Stereo s = noise(4096);
    std::vector<float> recent(4096);
    counting = true;
    for (int block = 0; block < 4; ++block)
        for (int k = 0; k < 8; ++k) {
            chain[size_t(k)]->meterInput(s.left.data(), s.right.data(), 4096);
            chain[size_t(k)]->process(s.left.data(), s.right.data(), 4096, ptrs[size_t(k)].data());
            chain[size_t(k)]->meterOutput(s.left.data(), s.right.data(), 4096);
            chain[size_t(k)]->takeMeters();
            chain[size_t(k)]->copyRecent(recent.data(), 4096);
            if (block == 2) chain[size_t(k)]->reset();
        }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

#if defined(__x86_64__) || defined(__i386__)
// Inside a process call denormals are flushed (an EQ ringing out into
// silence writes none), and the caller's mode comes back afterwards.
TEST(AudioFxSafety, FlushToZeroOnlyInsideProcess) {
    const unsigned before = _mm_getcsr();
    ASSERT_EQ(before & 0x8040u, 0u);
    for (int k = 0; k < 8; ++k) {
        auto p = make(k);
        Stereo s = sine(50, -1, 4800);
        s.left.resize(480000);
        s.right.resize(480000);
        run(*p, s, busy(k).values);
        EXPECT_EQ(_mm_getcsr(), before) << k;
        int subnormal = 0;
        for (float x : s.left) subnormal += std::fpclassify(x) == FP_SUBNORMAL;
        EXPECT_EQ(subnormal, 0) << k;
    }
    // A caller that runs with flushing on keeps it.
    _mm_setcsr(before | 0x8040u);
    auto eq = make(fx::eq);
    Stereo s = noise(100);
    run(*eq, s, busy(fx::eq).values);
    EXPECT_EQ(_mm_getcsr(), before | 0x8040u);
    _mm_setcsr(before);
}
#endif
