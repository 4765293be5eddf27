// Plans of a table of songs and settings, as text, against the text checked
// in under tests/data/cadrell: the same beats and settings must give the
// same plan, byte for byte, on any thread. CQ_WRITE_REFERENCE=1 writes the
// reference instead (read the difference before committing it).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "cadrell/cut_planner.h"
#include "planner_songs.h"

namespace {

using namespace cadrell;
using plannertest::addSwingingEnergy;
using plannertest::planText;
using plannertest::steadySong;

struct Song {
    const char* name;
    dravkit::TrackBeatResult beats;
};

std::vector<Song> songs() {
    std::vector<Song> out;
    auto steady = steadySong(120, 0.52, 36, 18.63, 1);
    addSwingingEnergy(steady, 6);
    out.push_back({"steady", steady});

    dravkit::TrackBeatResult drifting;  // speeding up from 120 BPM
    drifting.bpm = 124;
    double t = 0.3, gap = 0.5;
    for (int i = 0; i < 34; ++i, t += gap, gap -= 0.0012) drifting.beats.push_back(t);
    drifting.durationSec = drifting.beats.back() + 0.8;
    addSwingingEnergy(drifting, 5);
    out.push_back({"drifting", drifting});

    dravkit::TrackBeatResult tempoless;  // no tempo, uneven beats, 3 a bar
    tempoless.beatsPerBar = 3;
    tempoless.downbeatPhase = 2;
    t = 0;
    for (int i = 0; i < 28; ++i, t += 0.55 + 0.05 * std::sin(i)) tempoless.beats.push_back(t);
    tempoless.durationSec = tempoless.beats.back() + 0.2;
    out.push_back({"no tempo", tempoless});

    auto late = steadySong(100, 5.3, 30, 23.7, 3);
    addSwingingEnergy(late, 7);
    out.push_back({"late first beat", late});

    dravkit::TrackBeatResult silent;
    silent.durationSec = 12;
    out.push_back({"no beats", silent});
    return out;
}

struct Case {
    const char* name;
    std::function<void(const dravkit::TrackBeatResult&, double end, CutSettings&, Regions&)> make;
};

Region regionAt(double startSec, CutPattern pattern, int n = 1, double endSec = NAN) {
    Region r;
    r.startSec = startSec;
    r.settings.pattern = pattern;
    r.settings.n = n;
    r.endSec = endSec;
    return r;
}

void useRange(CutSettings& s, double minSec, double maxSec, std::vector<double> subdivisions, RangeMode mode) {
    s.pattern = CutPattern::range;
    s.range.minSec = minSec;
    s.range.maxSec = maxSec;
    s.range.subdivisionsBeats = std::move(subdivisions);
    s.range.mode = mode;
}

// Each case leaves the regions empty for one region over the whole song.
const std::vector<Case>& cases() {
    using B = const dravkit::TrackBeatResult&;
    static const std::vector<Case> table{
        {"downbeats", [](B, double, CutSettings&, Regions&) {}},
        {"every beat at 29.97",
         [](B, double, CutSettings& s, Regions&) { s.pattern = CutPattern::beats, s.fps = 29.97; }},
        {"every 3 beats, offsets",
         [](B, double, CutSettings& s, Regions&) {
             s.pattern = CutPattern::beats, s.n = 3, s.startOffsetBeats = 1, s.offsetSec = 0.02, s.fps = 23.976;
         }},
        {"every 2 bars, phase",
         [](B, double, CutSettings& s, Regions&) { s.pattern = CutPattern::bars, s.n = 2, s.phaseBeat = 2.6, s.fps = 60; }},
        {"range fixed", [](B, double, CutSettings& s, Regions&) { useRange(s, 0.4, 1.6, {0.5, 1, 2, 4}, RangeMode::fixed); }},
        {"range random",
         [](B, double, CutSettings& s, Regions&) {
             useRange(s, 0.25, 1, {0.25, 0.5, 1, 2}, RangeMode::random);
             s.range.seed = 7;
         }},
        {"range energy", [](B, double, CutSettings& s, Regions&) { s.pattern = CutPattern::range; }},
        {"range none", [](B, double, CutSettings& s, Regions&) { useRange(s, 0.25, 1, {0.5, 1, 2}, RangeMode::none); }},
        {"include and beat offsets",
         [](B beats, double, CutSettings& s, Regions&) {
             s.pattern = CutPattern::range;
             for (std::size_t i = 0; i < beats.beats.size(); ++i) {
                 s.includeBeats.push_back(i % 3 != 2);
                 s.beatOffsetsSec.push_back(double(i % 4) * 0.01);
             }
         }},
        {"regions",
         [](B, double end, CutSettings& s, Regions& r) {
             s.fps = 50;
             Region last = regionAt(0.65 * end, CutPattern::range, 1, 0.9 * end);
             useRange(last.settings, 0.4, 1.6, {0.5, 1, 2, 4}, RangeMode::fixed);
             r = {regionAt(0, CutPattern::beats, 2), regionAt(0.3 * end, CutPattern::downbeats), last};
         }},
        {"anchors",
         [](B, double end, CutSettings& s, Regions&) { s.forcedCuts = {{0.61 * end, true, NAN}, {0.23 * end, true, NAN}}; }},
        {"forced and suppressed",
         [](B, double end, CutSettings& s, Regions&) {
             s.pattern = CutPattern::beats, s.n = 2;
             s.forcedCuts = {{0.4 * end, false, 0.4 * end - 0.3}, {0.7 * end, false, NAN}};
             s.suppressedCuts = {0.5 * end, 0.8 * end + 0.01, 0.05};
         }},
        {"everything",
         [](B, double end, CutSettings& s, Regions& r) {
             Region last = regionAt(0.6 * end, CutPattern::range);
             r = {regionAt(0, CutPattern::bars), regionAt(0.3 * end, CutPattern::beats, 1, 0.5 * end), last};
             s.forcedCuts = {{0.45 * end, true, NAN}, {0.2 * end, false, 0.2 * end + 0.2}, {end - 0.1, false, NAN}};
             s.suppressedCuts = {0.75 * end, 0.33 * end};
         }},
    };
    return table;
}

struct Planned {
    std::string text;
    std::vector<Cut> cuts;
    CutPlan plan;
};

Planned planCase(const dravkit::TrackBeatResult& beats, const Case& c) {
    CutSettings s;
    Regions regions;
    c.make(beats, beats.durationSec, s, regions);
    if (regions.empty()) regions.push_back(regionAt(0, s.pattern, s.n)), regions[0].settings.range = s.range;
    Planned out;
    try {
        out.plan = planRegions(beats, regions, s, &out.cuts);
        out.text = planText(out.plan, out.cuts);
    } catch (const std::invalid_argument& e) {
        out.text = std::string("error: ") + e.what() + "\n";
    }
    return out;
}

std::string referencePath() {
    const char* data = std::getenv("CQ_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/cadrell/cut_plans.txt";
}

TEST(CutPlanFixture, SameBytesTwiceOnAnyThreadAndAsCheckedIn) {
    std::string all;
    for (const Song& song : songs()) {
        for (const Case& c : cases()) {
            const std::string first = planCase(song.beats, c).text;
            std::string other;
            std::thread([&] { other = planCase(song.beats, c).text; }).join();
            EXPECT_EQ(planCase(song.beats, c).text, first) << song.name << " / " << c.name;
            EXPECT_EQ(other, first) << song.name << " / " << c.name << " on another thread";
            all += std::string("== ") + song.name + " / " + c.name + "\n" + first;
        }
    }
    if (std::getenv("CQ_WRITE_REFERENCE")) {
        std::ofstream(referencePath(), std::ios::binary) << all;
        GTEST_SKIP() << "wrote " << referencePath();
    }
    std::ifstream in(referencePath(), std::ios::binary);
    ASSERT_TRUE(in) << referencePath();
    std::stringstream reference;
    reference << in.rdbuf();
    // The first line that differs, with the case it belongs to.
    std::istringstream want(reference.str()), got(all);
    std::string a, b, where;
    for (int line = 1;; ++line) {
        const bool moreWant = bool(std::getline(want, a)), moreGot = bool(std::getline(got, b));
        if (!moreWant && !moreGot) break;
        if (b.rfind("== ", 0) == 0) where = b;
        ASSERT_EQ(moreGot ? b : "<end>", moreWant ? a : "<end>") << "line " << line << " in " << where;
    }
}

TEST(CutPlanFixture, HandCheckedRows) {
    const std::vector<Song> all = songs();
    // Steady, downbeats: beats every 0.5 s from 0.52 s with the bars starting
    // at beat 1, so the first cut is at 1.02 s; the clip before it is a
    // lead-in from the bar before (beat -2, bar 0).
    const std::string steady = planCase(all[0].beats, cases()[0]).text;
    EXPECT_NE(steady.find("clip 1 0-1.02 len 1.02 pos -1.04 beat -2 beats 2 bar 0 bars 0 frames 0+26 "
                          "00:00:00:00+00:00:01:01"),
              std::string::npos)
        << steady;
    EXPECT_NE(steady.find("clip 2 1.02-3.02 len 2 pos 1 beat 1 beats 4 bar 1 bars 1 frames 26+50 "
                          "00:00:01:01+00:00:02:00"),
              std::string::npos)
        << steady;
    EXPECT_NE(steady.find("grid 0.52000000000000002 lead-in 1"), std::string::npos) << steady;
    // No beats: no clips, no error, whatever the settings.
    for (const Case& c : cases()) {
        const Planned p = planCase(all[4].beats, c);
        EXPECT_EQ(p.plan.clipCount, 0) << c.name << "\n" << p.text;
        EXPECT_EQ(p.text.find("error"), std::string::npos) << c.name;
    }
}

TEST(CutPlanFixture, ClipsTileTheSongAndCutsStayInside) {
    for (const Song& song : songs()) {
        const double end = song.beats.durationSec;
        for (const Case& c : cases()) {
            const Planned p = planCase(song.beats, c);
            const std::string what = std::string(song.name) + " / " + c.name;
            ASSERT_EQ(p.text.find("error"), std::string::npos) << what;
            for (const Cut& cut : p.cuts) {
                EXPECT_GE(cut.sec, 0) << what;
                EXPECT_LE(cut.sec, end) << what;
            }
            if (song.beats.beats.empty()) continue;
            ASSERT_EQ(p.plan.clipCount, int(p.plan.clips.size())) << what;
            ASSERT_GT(p.plan.clipCount, 0) << what;
            EXPECT_EQ(p.plan.clips.front().startSec, 0) << what;
            EXPECT_EQ(p.plan.clips.back().endSec, end) << what;
            for (std::size_t i = 0; i < p.plan.clips.size(); ++i) {
                const PlanClip& clip = p.plan.clips[i];
                EXPECT_EQ(clip.index, int(i + 1)) << what;
                EXPECT_GT(clip.lengthSec, 0) << what;
                EXPECT_GE(clip.beats, 0) << what << " clip " << clip.index;
                if (i + 1 < p.plan.clips.size()) {
                    EXPECT_EQ(clip.endSec, p.plan.clips[i + 1].startSec) << what;
                }
            }
        }
    }
}

}  // namespace
