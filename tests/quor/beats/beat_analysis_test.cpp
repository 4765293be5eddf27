// The window's beat analysis: its queue, the process-wide cache and tracking
// slot, ranges, cancelling and the failures it reports.
#include "quor/beats/beat_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "../../dravkit/scratch.h"
#include "analysis_support.h"
#include "beats_support.h"
#include "dravkit/sequence/records.h"

namespace {

namespace ds = dravkit::sequence;
using quor::BeatAnalysis;

// One window's analysis over its own audio cache, at 25 frames a second.
struct Window {
    double now = 100;
    quor::AudioCache cache{{}, beatstest::analysisDecoders()};
    BeatAnalysis analysis{&cache, {}, [this] { return now; }, beatstest::pickyTracker};
    ds::Sequence sequence;
    std::vector<BeatAnalysis::Result> results;

    Window() { sequence.rate = {25, 1}; }
    void frame() {
        cache.collect();
        analysis.pump(sequence, nullptr);
        for (auto& r : analysis.takeResults()) results.push_back(std::move(r));
    }
    bool settle() {
        return beatstest::within([this] { frame(); }, [this] { return analysis.idle(); });
    }
    BeatAnalysis::Status status(const std::string& id) const { return analysis.statusOf(id); }
};

struct Sounds {
    ScratchDir dir;
    std::string clicks = beatstest::clickTrack(dir.file("clicks.wav"), 4);
};

TEST(BeatAnalysis, AskingTwiceQueuesOnce) {
    Sounds s;
    Window w;
    EXPECT_EQ(w.analysis.ask({{"a", s.clicks, 0, 4}, {"a", s.clicks, 0, 4}}, "test"), 1);
    EXPECT_EQ(w.analysis.ask({{"a", s.clicks, 0, 4}}, "test"), 0);
    EXPECT_EQ(w.status("a").state, BeatAnalysis::Status::kWaiting);
    ASSERT_TRUE(w.settle());
    ASSERT_EQ(w.results.size(), 1u);
    EXPECT_EQ(w.results[0].batch, 1);
}

TEST(BeatAnalysis, RangesAndTheWholeFile) {
    Sounds s;
    ASSERT_FALSE(s.clicks.empty()) << "sox is needed";
    struct Case {
        const char* name;
        double start, end;
        const char* error;     // empty: analysed
        bool whole;
    } cases[] = {
        {"0.9 s is too short", 1.0, 1.9, "0.900 s of sound: too short for a tempo (a second at least)", false},
        {"within a frame of the end is the whole file", 0, 4.0 - 0.03, "", true},
        {"a range", 1.0, 3.5, "", false},
    };
    for (const Case& c : cases) {
        beatstest::BeatsLog log;
        Window w;
        w.analysis.ask({{"a", s.clicks, c.start, c.end}}, "test");
        ASSERT_TRUE(w.settle()) << c.name;
        ASSERT_EQ(w.results.size(), 1u) << c.name;
        const BeatAnalysis::Result& r = w.results[0];
        EXPECT_EQ(r.error, c.error) << c.name;
        const auto lines = log.take();
        if (*c.error) {
            EXPECT_EQ(w.status("a").state, BeatAnalysis::Status::kFailed) << c.name;
            EXPECT_EQ(w.status("a").text, c.error) << c.name;
            continue;
        }
        EXPECT_TRUE(beatstest::anyHas(lines, c.whole ? "(the whole file)" : "(its range)")) << c.name;
        EXPECT_DOUBLE_EQ(r.beats.range[0], c.whole ? 0.0 : c.start) << c.name;
        ASSERT_GE(r.beats.times.size(), 3u) << c.name;
        EXPECT_NEAR(r.beats.bpm, 120, 2) << c.name;
        // The beats lie in the file's time, not the range's.
        EXPECT_GE(r.beats.times.front(), r.beats.range[0] - 0.05) << c.name;
        EXPECT_LE(r.beats.times.back(), r.beats.range[1] + 0.05) << c.name;
        if (!c.whole) {
            EXPECT_GT(r.beats.times.front(), 0.9) << c.name;
        }
        const auto cached = quor::beatCacheFind(quor::beatAnalysisKey(
            s.clicks, c.whole, 22050 * int64_t(c.start), 22050 * int64_t(c.end * 2) / 2, 4 * 22050));
        EXPECT_TRUE(cached.has_value()) << c.name << ": stored under its key";
    }
}

TEST(BeatAnalysis, SecondWindowFindsTheCacheUntilTheFileChanges) {
    Sounds s;
    Window first;
    first.analysis.ask({{"a", s.clicks, 0, 4}}, "test");
    ASSERT_TRUE(first.settle());
    ASSERT_EQ(first.results.size(), 1u);
    EXPECT_FALSE(first.results[0].fromCache);

    beatstest::BeatsLog log;
    Window second;
    second.analysis.ask({{"b", s.clicks, 0, 4}}, "test");
    ASSERT_TRUE(second.settle());
    ASSERT_EQ(second.results.size(), 1u);
    EXPECT_TRUE(second.results[0].fromCache);
    EXPECT_EQ(second.results[0].beats.times, first.results[0].beats.times);
    EXPECT_TRUE(beatstest::anyHas(log.take(), "; 0 ms (cache)"));

    ASSERT_FALSE(beatstest::clickTrack(s.clicks, 5).empty());  // rewritten: new size and time
    Window third;
    third.analysis.ask({{"c", s.clicks, 0, 5}}, "test");
    ASSERT_TRUE(third.settle());
    ASSERT_EQ(third.results.size(), 1u);
    EXPECT_FALSE(third.results[0].fromCache);
    EXPECT_GT(third.results[0].beats.range[1], 4.5);
}

TEST(BeatAnalysis, CacheDropsTheLeastRecentlyUsed) {
    quor::AnalysedBeats beats;
    beats.bpm = 100;
    const auto key = [](int i) { return "lru-test\n" + std::to_string(i); };
    for (int i = 0; i < 64; ++i) quor::beatCacheStore(key(i), beats);
    ASSERT_TRUE(quor::beatCacheFind(key(0)));  // used: now the most recent
    quor::beatCacheStore(key(64), beats);
    EXPECT_TRUE(quor::beatCacheFind(key(0)));
    EXPECT_FALSE(quor::beatCacheFind(key(1)));
    for (int i = 2; i <= 64; ++i) EXPECT_TRUE(quor::beatCacheFind(key(i))) << i;
}

TEST(BeatAnalysis, OneTrackingAtATimeAcrossWindows) {
    Sounds s;
    const std::string other = beatstest::clickTrack(s.dir.file("other.wav"), 3);
    Window a, b;
    a.analysis.ask({{"a", s.clicks, 0.5, 3.0}}, "test");
    ASSERT_TRUE(beatstest::within([&] { a.frame(); },
                                  [&] { return a.status("a").state == BeatAnalysis::Status::kAnalysing; }));
    b.analysis.ask({{"b", other, 0.5, 2.5}}, "test");
    // However long a's tracking takes, b waits while a has not taken its result.
    for (int i = 0; i < 40; ++i) {
        b.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(b.status("b").state, BeatAnalysis::Status::kAnalysing);
    EXPECT_TRUE(b.results.empty());
    ASSERT_TRUE(a.settle());
    ASSERT_TRUE(b.settle());
    ASSERT_EQ(b.results.size(), 1u);
    EXPECT_EQ(b.results[0].error, "");
}

TEST(BeatAnalysis, CancellingDuringATrackingKeepsNothing) {
    Sounds s;
    beatstest::BeatsLog log;
    Window w;
    w.analysis.ask({{"a", s.clicks, 0.5, 3.0}}, "test");
    ASSERT_TRUE(beatstest::within([&] { w.frame(); },
                                  [&] { return w.status("a").state == BeatAnalysis::Status::kAnalysing; }));
    w.analysis.cancelAll();
    EXPECT_EQ(w.analysis.ask({{"a", s.clicks, 0.5, 3.0}}, "again"), 0) << "its job still tracks";
    ASSERT_TRUE(w.settle());
    EXPECT_TRUE(w.results.empty());
    EXPECT_EQ(w.status("a").state, BeatAnalysis::Status::kNone);
    EXPECT_TRUE(beatstest::anyHas(log.take(), "beats hash ")) << "the tracking's lines are still logged";
}

TEST(BeatAnalysis, FailuresEndTheirJobAndTheNextRuns) {
    Sounds s;
    const std::string halfway = beatstest::clickTrack(s.dir.file("halfway.wav"), 2);
    const std::string refused = beatstest::clickTrack(s.dir.file("refused.wav"), 3);
    Window w;
    w.analysis.ask({{"h", halfway, 0, 2}, {"u", refused, 0, 3}, {"m", s.dir.file("missing.wav"), 0, 2},
                    {"ok", s.clicks, 0, 4}},
                   "test");
    ASSERT_TRUE(w.settle());
    ASSERT_EQ(w.results.size(), 4u);
    EXPECT_EQ(w.results[0].error, "the sound " + w.cache.statusText(halfway));
    EXPECT_NE(w.results[0].error.find("decoding stopped at 1.2 s"), std::string::npos) << w.results[0].error;
    EXPECT_EQ(w.results[1].error, "beat tracking failed: trackBeatsFull: refused");
    EXPECT_EQ(w.results[2].error.rfind("the sound ", 0), 0u) << w.results[2].error;
    EXPECT_EQ(w.results[3].error, "");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(w.results[i].beats.times.empty());
    EXPECT_EQ(w.status("u").state, BeatAnalysis::Status::kFailed);
    // Asked again, the failure is forgotten until the job ends.
    w.analysis.ask({{"u", refused, 0, 3}}, "again");
    EXPECT_EQ(w.status("u").state, BeatAnalysis::Status::kWaiting);
}

}  // namespace
