// Clip assignment: the pool's order, the dealing of stills and videos to
// slots, and the user's manual sources, blanks, locks, ripples and skip
// heads laid over it.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "cadrell/clip_assignment.h"
#include "cadrell/project_plan.h"
#include "media_pool_fakes.h"
#include "planner_songs.h"

namespace {

using namespace cadrell;

constexpr int64_t kStill = int64_t(1) << 40;

// A pool seen through its access functions: per source its frames (kStill
// for a still), whether it is set aside and whether it still exists.
struct FakePool {
    struct Source {
        int64_t frames = kStill;
        bool setAside = false;
        bool exists = true;
    };
    std::vector<Source> sources;

    PoolAccess access() const {
        PoolAccess a;
        for (std::size_t i = 0; i < sources.size(); ++i) a.sources.push_back(int32_t(i));
        const auto at = [this](int32_t i) -> const Source* {
            return i >= 0 && std::size_t(i) < sources.size() && sources[std::size_t(i)].exists ? &sources[std::size_t(i)]
                                                                                               : nullptr;
        };
        a.exists = [at](int32_t i) { return at(i) != nullptr; };
        a.isStill = [at](int32_t i) { return at(i) && at(i)->frames == kStill; };
        a.setAside = [at](int32_t i) { return at(i) && at(i)->setAside; };
        a.frameCount = [at](int32_t i) { return at(i) ? at(i)->frames : 0; };
        return a;
    }
};

FakePool poolOf(std::vector<int64_t> frames) {
    FakePool p;
    for (int64_t f : frames) p.sources.push_back({f});
    return p;
}

// Clips of the given lengths in frames at 25 fps, back to back.
CutPlan planOfFrames(const std::vector<int64_t>& lengths) {
    CutPlan plan;
    int64_t at = 0;
    for (int64_t length : lengths) {
        PlanClip c;
        c.index = int(plan.clips.size()) + 1;
        c.startFrame = at;
        c.lengthFrames = length;
        c.startSec = at / 25.0;
        c.lengthSec = length / 25.0;
        c.endSec = (at + length) / 25.0;
        plan.clips.push_back(c);
        at += length;
    }
    plan.clipCount = int(plan.clips.size());
    return plan;
}

struct Choices {
    std::vector<int32_t> rippled;
    std::set<int32_t> locked;
    std::map<int32_t, ManualSource> manual;
    std::set<int32_t> blanks;
    std::map<int32_t, ClipLook> looks;
    int32_t firstSlot = 0, lastSlot = -1;
    bool again = false;
    Strategy strategy = Strategy::Sequential;
    double skipHeadSec = 0;
    CutPlan anchorPlan;
};

Assignment assign(const CutPlan& plan, const FakePool& pool, const Choices& c = {}) {
    return assignClips(plan, c.anchorPlan, pool.access(), PoolOrder::Name, c.strategy, 7, c.skipHeadSec, 25,
                       c.rippled, c.locked, c.manual, c.blanks, c.looks, c.firstSlot, c.lastSlot, c.again);
}

std::vector<int32_t> sourcesOf(const Assignment& a) {
    std::vector<int32_t> out;
    for (const SlotClip& s : a.slots) out.push_back(s.source);
    return out;
}
std::vector<int64_t> inFramesOf(const Assignment& a) {
    std::vector<int64_t> out;
    for (const SlotClip& s : a.slots) out.push_back(s.inFrame);
    return out;
}

TEST(PoolOrder, PermutationsBySeed) {
    const struct {
        int32_t count;
        PoolOrder order;
        uint64_t seed;
        std::vector<int32_t> expected;
    } cases[] = {
        {5, PoolOrder::Shuffle, 0, {2, 0, 4, 1, 3}}, {5, PoolOrder::Shuffle, 1, {2, 3, 0, 1, 4}},
        {4, PoolOrder::Reverse, 0, {3, 2, 1, 0}},    {3, PoolOrder::Name, 9, {0, 1, 2}},
        {3, PoolOrder(8), 9, {0, 1, 2}},             {0, PoolOrder::Shuffle, 1, {}},
        {-2, PoolOrder::Reverse, 1, {}},
    };
    for (const auto& k : cases) EXPECT_EQ(poolOrder(k.count, k.order, k.seed), k.expected) << k.count << " " << k.seed;
    EXPECT_STREQ(poolOrderName(2), "reverse");
    EXPECT_STREQ(poolOrderName(3), "?");
    EXPECT_STREQ(strategyName(2), "roundrobin");
    EXPECT_STREQ(strategyName(-1), "?");
}

TEST(DealSources, StillsAndVideosOnSlots) {
    const auto stills = [](int n) { return std::vector<int64_t>(std::size_t(n), kStill); };
    struct Case {
        const char* name;
        std::vector<int64_t> frames;
        std::vector<int64_t> lengths;
        bool again;
        std::vector<int32_t> sources;
        std::vector<int64_t> inFrames;
        std::vector<bool> shortSources;
    };
    const Case cases[] = {
        {"three stills, five slots", stills(3), {10, 10, 10, 10, 10}, false, {0, 1, 2, -1, -1}, {0, 0, 0, 0, 0}, {}},
        {"again", stills(3), {10, 10, 10, 10, 10}, true, {0, 1, 2, 0, 1}, {0, 0, 0, 0, 0}, {}},
        {"a video goes on, then starts over", {100}, {30, 30, 30, 30}, true, {0, 0, 0, 0}, {0, 30, 60, 0}, {}},
        {"a short video is taken from 0", {20}, {40}, false, {0}, {0}, {true}},
        {"the fitting one first", {20, 60}, {40, 40}, false, {1, 0}, {0, 0}, {false, true}},
        {"all too short: the longest, again", {20, 30}, {40, 40, 40}, true, {1, 0, 1}, {0, 0, 0}, {true, true, true}},
    };
    for (const Case& k : cases) {
        std::vector<Candidate> candidates;
        for (std::size_t i = 0; i < k.frames.size(); ++i)
            candidates.push_back({int32_t(i), k.frames[i] == kStill, k.frames[i], 0});
        const FakePool pool = poolOf(k.frames);
        const std::vector<SlotClip> slots = dealSources(k.lengths, candidates, Strategy::Sequential, 1, 0, k.again);
        ASSERT_EQ(slots.size(), k.lengths.size()) << k.name;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            EXPECT_EQ(slots[i].source, k.sources[i]) << k.name << " slot " << i;
            EXPECT_EQ(slots[i].blank, k.sources[i] < 0) << k.name << " slot " << i;
            EXPECT_EQ(slots[i].inFrame, k.inFrames[i]) << k.name << " slot " << i;
            if (!k.shortSources.empty()) EXPECT_EQ(slots[i].shortSource, k.shortSources[i]) << k.name << " " << i;
        }
    }
    // No candidate at all: no source, and not counted as a blank.
    for (const SlotClip& s : dealSources({10, 10}, {}, Strategy::Shuffle, 1, 0, true)) {
        EXPECT_EQ(s.source, -1);
        EXPECT_FALSE(s.blank);
    }
}

TEST(DealSources, ShuffleReusesUnshownFrames) {
    // One 200-frame video on four 25-frame slots: three spans always leave
    // room for a fourth, so no two uses overlap whatever the draws.
    const std::vector<Candidate> candidates{{0, false, 200, 0}};
    for (uint64_t seed : {1, 2, 3, 99, 12345}) {
        const auto slots = dealSources({25, 25, 25, 25}, candidates, Strategy::Shuffle, seed, 0, true);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            EXPECT_EQ(slots[i].source, 0);
            EXPECT_LE(slots[i].inFrame + 25, 200);
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_GE(std::abs(slots[i].inFrame - slots[j].inFrame), 25) << seed << ": " << i << " " << j;
        }
    }
}

TEST(FreeInPoints, CountsAndPicksAroundUsedSpans) {
    const struct {
        std::vector<std::pair<int64_t, int64_t>> used;
        int64_t lowest, end, length, wanted;
        int64_t count, pick;
    } cases[] = {
        {{}, 0, 100, 30, 5, 71, 5},
        {{{30, 60}}, 0, 100, 30, 2, 12, 61},  // 0 and 60..70
        {{{60, 90}, {0, 30}}, 0, 100, 30, 0, 1, 30},
        {{{0, 100}}, 0, 100, 30, 0, 0, -1},
        {{{10, 20}}, 25, 100, 30, 2, 46, 27},
    };
    for (const auto& k : cases) {
        int64_t pick = -1;
        EXPECT_EQ(freeInPoints(k.used, k.lowest, k.end, k.length, k.wanted, &pick), k.count);
        EXPECT_EQ(pick, k.pick);
    }
}

TEST(RippleSlotMap, SurvivorsCloseUpBetweenLockedSlots) {
    const struct {
        int32_t count;
        std::vector<int32_t> rippled, locked, expected;
    } cases[] = {
        {6, {2}, {4}, {0, 1, 3, 6, 4, 5}},
        {6, {2}, {}, {0, 1, 3, 4, 5, 6}},
        {6, {0, 6}, {}, {1, 2, 3, 4, 5, 7}},  // new numbers skip rippled ones
        {4, {1}, {0, 9}, {0, 2, 3, 4}},
        {0, {1}, {}, {}},
    };
    for (const auto& k : cases) EXPECT_EQ(rippleSlotMap(k.count, k.rippled, k.locked), k.expected);
}

TEST(AssignClips, InPointsWithSkipHeads) {
    struct Case {
        const char* name;
        int64_t frames;
        int64_t slot;
        double poolSkip, clipSkip;
        int64_t inFrame;
        int32_t applied;
    };
    const Case cases[] = {
        {"2 s head, 90 frames", 90, 40, 2, -1, 50, 0},
        {"2 s head, 89 frames", 89, 40, 2, -1, 0, 0},
        {"clip head 1 s, no room", 40, 30, 0, 1, 0, 0},
        {"clip head 1 s", 55, 30, 0, 1, 25, 1},
        {"clip head only moves later", 200, 30, 2, 1, 50, 0},
    };
    for (const Case& k : cases) {
        Choices c;
        c.skipHeadSec = k.poolSkip;
        c.looks[0].skipHeadSec = k.clipSkip;
        c.looks[5].skipHeadSec = 1;  // past the plan
        const Assignment a = assign(planOfFrames({k.slot}), poolOf({k.frames}), c);
        EXPECT_EQ(a.slots[0].inFrame, k.inFrame) << k.name;
        EXPECT_EQ(a.skipHeadsApplied, k.applied) << k.name;
    }
}

TEST(AssignClips, ASourceRangeBoundsTheCandidate) {
    const FakePool pool = poolOf({200, 200});
    PoolAccess access = pool.access();
    access.range = [](int32_t source, int64_t& first, int64_t& end) {
        first = 30;
        end = source == 0 ? 80 : 20;  // source 1's range is empty: ignored
        return true;
    };
    const auto dealt = [&](const CutPlan& plan) {
        return assignClips(plan, {}, access, PoolOrder::Name, Strategy::Sequential, 1, 0, 25, {}, {}, {}, {}, {}, 0,
                           -1, false);
    };
    const Assignment a = dealt(planOfFrames({40, 40}));
    EXPECT_EQ(sourcesOf(a), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(inFramesOf(a), (std::vector<int64_t>{30, 0}));
    // 60 frames from 30 would overrun the range's end: the in-point falls to 0.
    EXPECT_EQ(inFramesOf(dealt(planOfFrames({60}))), (std::vector<int64_t>{0}));
}

TEST(AssignClips, UserChoicesOverTheDealing) {
    const CutPlan plan = planOfFrames({20, 20, 20, 20, 20, 20, 20});
    const FakePool pool = poolOf({kStill, kStill, kStill, kStill, kStill, kStill, kStill, 100});
    Choices c;
    c.manual[1] = {7, 3.0};   // 75 frames into a 100-frame video: held to 80
    c.manual[2] = {7, 0.4};
    c.manual[3] = {42, 0};    // vanished: the slot stays as dealt
    c.manual[9] = {7, 0};     // past the plan
    c.blanks = {2, 11};
    const Assignment a = assign(plan, pool, c);
    EXPECT_EQ(sourcesOf(a), (std::vector<int32_t>{0, 7, -1, 3, 4, 5, 6}));
    EXPECT_EQ(a.slots[1].inFrame, 75);
    EXPECT_TRUE(a.slots[1].manual);
    EXPECT_TRUE(a.slots[2].blank);
    EXPECT_FALSE(a.slots[2].manual);
    EXPECT_FALSE(a.slots[3].manual);

    c.manual[1] = {7, 3.5};
    EXPECT_EQ(assign(plan, pool, c).slots[1].inFrame, 80);

    Choices late;
    late.firstSlot = 5;
    const Assignment b = assign(plan, pool, late);
    EXPECT_EQ(sourcesOf(b), (std::vector<int32_t>{-1, -1, -1, -1, -1, 0, 1}));
    EXPECT_TRUE(b.slots[0].blank);
}

TEST(AssignClips, RippleMovesTheClipsUpAndFillsTheFreedPlace) {
    const CutPlan plan = planOfFrames({10, 10, 10, 10, 10, 10});
    const FakePool pool = poolOf(std::vector<int64_t>(8, kStill));
    Choices c;
    c.rippled = {2};
    c.locked = {4};
    const Assignment a = assign(plan, pool, c);
    EXPECT_EQ(sourcesOf(a), (std::vector<int32_t>{0, 1, 3, 6, 4, 5}));

    FakePool fewer = poolOf(std::vector<int64_t>(6, kStill));
    EXPECT_EQ(sourcesOf(assign(plan, fewer, c)), (std::vector<int32_t>{0, 1, 3, -1, 4, 5}));
}

TEST(AssignClips, RejectingASourceChangesOnlyItsVisibleClips) {
    const CutPlan plan = planOfFrames({30, 30, 30, 30, 30});
    FakePool pool = poolOf({kStill, 200, kStill, 300, kStill, 250, kStill});
    for (Strategy strategy : {Strategy::Sequential, Strategy::Shuffle}) {
        Choices c;
        c.strategy = strategy;
        c.firstSlot = 1;
        c.lastSlot = 3;
        pool.sources[0].setAside = pool.sources[4].setAside = false;
        const Assignment before = assign(plan, pool, c);
        // Reject the sources of a visible and of a hidden slot.
        const int32_t shown = before.slots[2].source, hidden = before.slots[4].source;
        pool.sources[std::size_t(shown)].setAside = pool.sources[std::size_t(hidden)].setAside = true;
        const Assignment after = assign(plan, pool, c);
        EXPECT_EQ(after.replacedCount, 1u);
        for (std::size_t i = 0; i < 5; ++i) {
            if (i == 2) continue;
            EXPECT_EQ(after.slots[i].source, before.slots[i].source) << i;
            EXPECT_EQ(after.slots[i].inFrame, before.slots[i].inFrame) << i;
        }
        const int32_t now = after.slots[2].source;
        EXPECT_GE(now, 0);
        EXPECT_NE(now, shown);
        for (std::size_t i = 1; i <= 3; ++i)
            if (i != 2) EXPECT_NE(now, after.slots[i].source);
        pool.sources[std::size_t(shown)].setAside = pool.sources[std::size_t(hidden)].setAside = false;
    }
    // Nothing left to show: the visible clip goes blank.
    FakePool two = poolOf({kStill, kStill});
    two.sources[1].setAside = true;
    const Assignment a = assign(planOfFrames({30, 30}), two);
    EXPECT_EQ(sourcesOf(a), (std::vector<int32_t>{0, -1}));
    EXPECT_TRUE(a.slots[1].blank);
    EXPECT_EQ(a.eligibleSources, (std::vector<int32_t>{0}));
    EXPECT_EQ(a.candidateCount, 2u);
}

TEST(AssignClips, CutEditsContinueTheAnchorSlotsSource) {
    Choices forced;  // a forced cut at frame 20 splits the first shot
    forced.anchorPlan = planOfFrames({50, 50});
    const Assignment split = assign(planOfFrames({20, 30, 50}), poolOf({200, 300}), forced);
    EXPECT_EQ(sourcesOf(split), (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(inFramesOf(split), (std::vector<int64_t>{0, 20, 0}));

    Choices suppressed;  // the cut at frame 50 is left out: the first shot runs on
    suppressed.anchorPlan = planOfFrames({50, 50});
    const Assignment runOn = assign(planOfFrames({100}), poolOf({60, 300}), suppressed);
    EXPECT_EQ(sourcesOf(runOn), (std::vector<int32_t>{0}));
    EXPECT_TRUE(runOn.slots[0].shortSource);
}

TEST(AssignClips, BadInputGivesPlainAnswers) {
    const CutPlan plan = planOfFrames({40, 40, 40});
    const Assignment empty = assign(plan, FakePool{});
    EXPECT_EQ(sourcesOf(empty), (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_FALSE(empty.slots[0].blank);

    Choices again;
    again.again = true;
    const Assignment shortOnes = assign(plan, poolOf({10, 25, 0, 20}), again);  // the 0-frame video is unusable
    EXPECT_EQ(sourcesOf(shortOnes), (std::vector<int32_t>{1, 3, 0}));
    EXPECT_EQ(inFramesOf(shortOnes), (std::vector<int64_t>{0, 0, 0}));
    for (const SlotClip& s : shortOnes.slots) EXPECT_TRUE(s.shortSource);
    EXPECT_EQ(shortOnes.candidateCount, 3u);

    FakePool vanished = poolOf({kStill, kStill});
    vanished.sources[0].exists = false;
    EXPECT_EQ(sourcesOf(assign(plan, vanished)), (std::vector<int32_t>{1, -1, -1}));

    // A song without beats gives no clips, and nothing to assign.
    const dravkit::TrackBeatResult noBeats;
    Regions regions(1);
    CutPlan songPlan, anchorPlan;
    std::vector<cadrell::Cut> cuts;
    makePlans(noBeats, regions, CutSettings{}, 0, songPlan, anchorPlan, cuts);
    EXPECT_EQ(songPlan.clipCount, 0);
    EXPECT_TRUE(assign(songPlan, poolOf({kStill})).slots.empty());
}

TEST(PoolAccess, ReadsAPoolFilledThroughFakeDecoders) {
    pooltest::FakeMedia media;
    pooltest::Folder folder({"b.mov", "a.jpg", "c.MP4", "bad.mov"});
    cadrell::MediaPool::Services services = media.services();
    const auto probe = services.probeMovie;
    services.probeMovie = [probe](const std::string& path, quor::sound::MediaInfo& facts, std::string& error) {
        if (!probe(path, facts, error)) return false;
        facts.durationValue = 40 * 1000;  // 40 s
        facts.durationScale = 1000;
        return true;
    };
    cadrell::MediaPool pool(services, pooltest::config(), [] {});
    cadrell::MediaPool::ScanCounts counts;
    std::string error;
    ASSERT_TRUE(pool.scanFolder(folder.path(), counts, error)) << error;
    ASSERT_TRUE(pooltest::settle(pool, 1));
    const PoolAccess access = poolAccess(pool, 25);
    std::vector<std::string> names;
    for (int32_t i : access.sources) names.push_back(pool.source(i)->name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.mov", "c.MP4"}));
    const int32_t still = access.sources[0], video = access.sources[1];
    EXPECT_TRUE(access.isStill(still));
    EXPECT_EQ(access.frameCount(still), kStill);
    EXPECT_FALSE(access.isStill(video));
    EXPECT_EQ(access.frameCount(video), 1000);
    EXPECT_FALSE(access.exists(99));
    EXPECT_EQ(access.frameCount(99), 0);
    EXPECT_FALSE(access.setAside(video));
    pool.setEnabled(video, false);
    EXPECT_TRUE(access.setAside(video));
    EXPECT_EQ(sourceFrameCount(pool.source(video), 30), 1200);
    EXPECT_THROW(sourceFrameCount(pool.source(video), 26), std::invalid_argument);
}

}  // namespace
