#include "quor/audio/fx_runtime.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dravkit/log.h"
#include "quor/audio/audio_unit.h"
#include "tests/quor/audio/mix_fixture.h"

namespace quor {
namespace {

using testing::clipOf;
using testing::MadeSource;

Mixer::Chain chainOf(const std::string& json, const std::string& key) {
    dravkit::sequence::Json value;
    std::string why;
    EXPECT_TRUE(dravkit::sequence::Json::parse(json, value, why)) << why;
    AudioFxPlan plan;
    EXPECT_TRUE(compileAudioFx(value, key, nullptr, plan));
    return {key, plan.effects, plan.latency};
}

std::string gainFx(const char* id, double db) {
    return std::string(R"({"fx":"gain","id":")") + id + R"(","params":{"gain":)" + std::to_string(db) + "}}";
}
std::string limiterFx(const char* id, double lookahead) {
    return std::string(R"({"fx":"limiter","id":")") + id + R"(","params":{"lookahead":)" +
           std::to_string(lookahead) + "}}";
}

// Quiet and never repeating: a limiter lets it through, only later.
MadeSource quiet() {
    return MadeSource(48000, 2, 48000 * 8, [](int c, std::int64_t i) {
        return float(0.05 + 0.2 * std::fmod(double(i) * 0.6180339887498949 + 0.3 * c, 1.0));
    });
}

// One track of one clip over the whole source.
Mixer::Program oneTrack(const MadeSource& s) {
    Mixer::Program p;
    p.buses.resize(1);
    p.clips = {clipOf(s, 0, 8)};
    p.length = 8;
    p.indexTracks();
    return p;
}

// Renders `count` frames from t through the runtime (or dry without one).
std::vector<float> renderAt(const Mixer::Program& p, FxRuntime* rt, double t, int count, PeakSlots* meters = nullptr) {
    std::vector<double> times(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) times[std::size_t(k)] = t + k / 48000.0;
    std::vector<float> l(times.size()), r(times.size()), sl(times.size()), sr(times.size());
    Mixer::renderProgram(p, times.data(), count, l.data(), r.data(), sl.data(), sr.data(), rt, meters);
    return l;
}

TEST(FxRuntime, ChainsOfClipTrackAndMasterEachActOnce) {
    const MadeSource dc = testing::dcSource(8, 2, 0.5f, 0.5f);
    Mixer::Program p = oneTrack(dc);
    p.chains = {chainOf("[" + gainFx("a", -6.0206) + "]", "clip"), chainOf("[" + gainFx("b", -12.0412) + "]", "track"),
                chainOf("[" + gainFx("c", 6.0206) + "]", "master")};
    p.clips[0].chain = 0;
    p.buses[0].chain = 1;
    p.masterChain = 2;
    auto rt = FxRuntime::instantiate(p, 48000, nullptr, false);
    PeakSlots meters;
    for (float v : renderAt(p, rt.get(), 1.0, 1000, &meters)) ASSERT_NEAR(v, 0.125f, 1e-5);
    EXPECT_NEAR(meters.take(0, 0), 0.0625f, 1e-5);  // after the track's chain, before the master's

    // A runtime made for another shape of program is not used: the sound is dry.
    Mixer::Program other = p;
    other.chains.pop_back();
    other.masterChain = -1;
    auto otherRt = FxRuntime::instantiate(other, 48000, nullptr, false);
    for (float v : renderAt(p, otherRt.get(), 1.0, 100)) ASSERT_EQ(v, 0.5f);
}

TEST(FxRuntime, RebuildsKeepWhatDidNotChangeAndStartAChangedChainOver) {
    const MadeSource s = quiet();
    auto programWith = [&](const std::string& chain) {
        Mixer::Program p = oneTrack(s);
        p.chains = {chainOf(chain, "track 1")};
        p.buses[0].chain = 0;
        return p;
    };
    const Mixer::Program a = programWith("[" + gainFx("g", -3) + "," + limiterFx("l", 5) + "]");
    auto first = FxRuntime::instantiate(a, 48000, nullptr, false);
    renderAt(a, first.get(), 1.0, 512);
    const auto& was = first->chains[0];
    ASSERT_TRUE(was.clock->running);

    struct Case {
        std::string name, chain;
        bool gainKept, limiterKept, clockKept;
    } cases[] = {
        {"a parameter's value", "[" + gainFx("g", -9) + "," + limiterFx("l", 5) + "]", true, true, true},
        {"the limiter's lookahead", "[" + gainFx("g", -3) + "," + limiterFx("l", 8) + "]", true, false, false},
        {"the gain switched off", "[" + limiterFx("l", 5) + "]", false, true, false},
    };
    for (const Case& c : cases) {
        const Mixer::Program b = programWith(c.chain);
        auto next = FxRuntime::instantiate(b, 48000, first.get(), false);
        const auto& now = next->chains[0];
        auto has = [&](const std::shared_ptr<dravkit::audiofx::Processor>& p) {
            for (const auto& q : now.processors)
                if (q == p) return true;
            return false;
        };
        EXPECT_EQ(has(was.processors[0]), c.gainKept) << c.name;
        EXPECT_EQ(has(was.processors[1]), c.limiterKept) << c.name;
        EXPECT_EQ(now.clock == was.clock, c.clockKept) << c.name;
        EXPECT_EQ(now.clock->running, c.clockKept) << c.name;
    }
}

TEST(FxRuntime, LatencyIsCompensatedFromAStopAcrossALookaheadChangeAndAfterAJump) {
    const MadeSource s = quiet();
    Mixer::Program p = oneTrack(s);
    p.chains = {chainOf("[" + limiterFx("l", 5) + "]", "master")};
    p.masterChain = 0;
    ASSERT_EQ(p.chains[0].latency, 240);
    auto rt = FxRuntime::instantiate(p, 48000, nullptr, false);

    auto expectAligned = [&](const Mixer::Program& program, FxRuntime* runtime, double t, const char* when) {
        const std::vector<float> wet = renderAt(program, runtime, t, 4096);
        const std::vector<float> dry = renderAt(program, nullptr, t, 4096);
        for (std::size_t k = 0; k < wet.size(); ++k) ASSERT_NEAR(wet[k], dry[k], 1e-4) << when << " frame " << k;
    };
    expectAligned(p, rt.get(), 1.0, "from a stop");
    // A longer ask than the runtime's rows is rendered in pieces, not past them.
    const std::vector<float> dry = renderAt(p, nullptr, 3.0, 10000);
    const std::vector<float> wet = renderAt(p, rt.get(), 3.0, 10000);
    for (std::size_t k = 0; k < wet.size(); ++k) ASSERT_NEAR(wet[k], dry[k], 1e-4) << "long ask, frame " << k;
    expectAligned(p, rt.get(), 1.0 + 4096 / 48000.0, "the next block");

    Mixer::Program longer = p;
    longer.chains = {chainOf("[" + limiterFx("l", 8) + "]", "master")};
    ASSERT_EQ(longer.chains[0].latency, 384);
    auto rebuilt = FxRuntime::instantiate(longer, 48000, rt.get(), false);
    expectAligned(longer, rebuilt.get(), 1.0 + 2 * 4096 / 48000.0, "after the lookahead changed");
    expectAligned(longer, rebuilt.get(), 0.25, "after a jump back");
}

TEST(FxRuntime, AudioUnitEntriesPassThroughWithOneLinePerComponent) {
    const MadeSource s = quiet();
    Mixer::Program p = oneTrack(s);
    p.chains = {chainOf(R"([{"au":"aufx:rtA1:quor","id":"u1"},{"au":"aufx:rtA1:quor","id":"u2"},
                           {"au":"aufx:rtB2:quor","id":"u3"}])",
                        "clip 7")};
    p.clips[0].chain = 0;
    auto auLines = [](std::uint64_t before) {
        std::vector<std::string> out;
        if (dravkit::logCount() == before) return out;  // 0 asks for every line
        for (const dravkit::LogEntry& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - before)))
            if (e.tag == "au") out.push_back(e.text);
        return out;
    };
    std::uint64_t before = dravkit::logCount();
    auto shared = FxRuntime::instantiate(p, 48000, nullptr, true);
    EXPECT_TRUE(auLines(before).empty());  // the player asks the host and logs nothing

    before = dravkit::logCount();
    auto rt = FxRuntime::instantiate(p, 48000, nullptr, false);
    FxRuntime::instantiate(p, 48000, rt.get(), false);
    const std::vector<std::string> lines = auLines(before);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string("aufx:rtA1:quor (clip 7:u1): ") + kAudioUnitsUnavailable + ": bypassed");
    EXPECT_EQ(lines[1], std::string("aufx:rtB2:quor (clip 7:u3): ") + kAudioUnitsUnavailable + ": bypassed");

    const std::vector<float> wet = renderAt(p, rt.get(), 2.0, 2000);
    const std::vector<float> dry = renderAt(p, nullptr, 2.0, 2000);
    for (std::size_t k = 0; k < wet.size(); ++k) ASSERT_NEAR(wet[k], dry[k], 1e-6) << k;
}

}  // namespace
}  // namespace quor
