#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../edit/notation.h"
#include "beats_support.h"
#include "quor/beats/beat_grid.h"
#include "quor/timeline/snap/snapper.h"

namespace {

namespace ds = dravkit::sequence;
using beatstest::giveBeats;

std::string spansText(const std::vector<quor::BeatSpan>& spans) {
    std::string text;
    for (const auto& s : spans)
        text += s.item->id + "@" + std::to_string(s.start) + "-" + std::to_string(s.end) + "/L" +
                std::to_string(s.layer) + (s.continues ? "+" : "") + " ";
    return text;
}

TEST(BeatGrid, AutomaticGridFollowsTheFirstMusicClipAdded) {
    ds::Sequence s = edittest::parse("snd:i12@0+100 snd:i7@200+100 | snd:i9@400+50");
    for (auto& track : s.tracks)
        for (auto& item : track.items) giveBeats(item, {0, 1, 2});
    s.tracks[1].items[0].clip.source.path = "/m/other.wav";
    quor::setAutoBeatGrid(true);
    EXPECT_EQ(quor::firstMusicClip(s)->id, "i7");  // the lowest number, though i12 starts earlier
    EXPECT_EQ(spansText(quor::BeatGrid::beatSpansOf(s, nullptr, nullptr, false)), "i12@0-100/L0 i7@200-300/L0 ");
    EXPECT_EQ(quor::autoGridItem(s, nullptr)->id, "i7");
    EXPECT_TRUE(quor::isGridSound(s, s.tracks[0].items[0], nullptr));   // i12: i7's file
    EXPECT_FALSE(quor::isGridSound(s, s.tracks[1].items[0], nullptr));  // i9: another file
    EXPECT_EQ(quor::beatSoundAt(s, 250, nullptr)->id, "i7");
    EXPECT_EQ(quor::beatSoundAt(s, 150, nullptr), nullptr);
    EXPECT_EQ(quor::beatSoundAt(s, 300, nullptr), nullptr);  // an end is not inside

    // A clip used as the grid, even one the caller leaves out, keeps the automatic grid away.
    s.tracks[1].items[0].clip.beatSource = true;
    const std::set<std::string> excluded{"i9"};
    EXPECT_TRUE(quor::BeatGrid::beatSpansOf(s, nullptr, &excluded, false).empty());

    EXPECT_EQ(quor::autoGridItem(s, nullptr), nullptr);

    s.state = ds::Json::makeObject();
    s.state.set("beatGridAuto", ds::Json::makeBool(false));
    s.tracks[1].items[0].clip.beatSource = false;
    EXPECT_TRUE(quor::BeatGrid::beatSpansOf(s, nullptr, nullptr, false).empty());
    EXPECT_EQ(quor::autoGridItem(s, nullptr), nullptr);
}

// The preference is process-wide, so each case runs in a child process of
// its own, started afresh (a forked copy of a process with the GPU's threads
// may hang).
TEST(BeatGrid, TheCommandLinesAutomaticGridWinsOverTheSettings) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            quor::setAutoBeatGrid(false);
            const bool settingsOff = !quor::autoBeatGrid();
            quor::setAutoBeatGridFromArgs(true);
            quor::setAutoBeatGrid(false);  // the settings file read later
            std::_Exit(settingsOff && quor::autoBeatGrid() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            quor::setAutoBeatGridFromArgs(false);
            quor::setAutoBeatGrid(true);
            ds::Sequence s = edittest::parse("snd:i1@0+100");
            giveBeats(s.tracks[0].items[0], {0, 1});
            std::_Exit(!quor::autoGridOn(s) && quor::BeatGrid::beatSpansOf(s, nullptr, nullptr, false).empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(BeatGrid, OverlappingGridClipsStackInLayers) {
    ds::Sequence s = edittest::parse("a@0+100 | b@50+100 | c@60+10");
    for (auto& track : s.tracks) {
        giveBeats(track.items[0], {0, 1});
        track.items[0].clip.beatSource = true;
    }
    EXPECT_EQ(spansText(quor::BeatGrid::beatSpansOf(s, nullptr, nullptr, false)),
              "a@0-100/L0+ b@100-150/L0 ");  // a stays one span across c's edges
    EXPECT_EQ(spansText(quor::BeatGrid::beatSpansOf(s, nullptr, nullptr, true)),
              "a@0-100/L0+ b@50-100/L1 c@60-70/L2 b@100-150/L0 ");
}

TEST(BeatGrid, LinesWithDivisions) {
    std::vector<double> beats{0, 1, 2, 3, 4, 5};
    quor::BeatGrid grid;
    grid.beats = &beats;
    grid.downbeatPhase = 1;
    grid.division = 2;
    std::string text;
    auto collect = [&](const quor::GridLine& l) {
        text += std::to_string(l.index) + (l.sub ? "." + std::to_string(l.sub) : "") + (l.downbeat ? "D" : "") + " ";
    };
    quor::gridLines(grid, 0, 5, collect);
    EXPECT_EQ(text, "1D 3 5D ");
    text.clear();
    grid.division = 0.25;
    quor::gridLines(grid, 3.5, 99, collect);
    EXPECT_EQ(text, "3.2 3.3 4 4.1 4.2 4.3 5D ");  // none after the last beat
}

TEST(BeatGrid, SpanEndsCarryTheirLineOnlyWhenTheyDoNotContinue) {
    ds::Sequence s = edittest::parse("a@0+50 b@50+50");
    for (auto& item : s.tracks[0].items) {
        giveBeats(item, {0, 0.4, 0.8, 1.2, 1.6, 2.0});
        item.clip.beatSource = true;
    }
    const auto spans = quor::BeatGrid::beatSpansOf(s, nullptr, nullptr, false);
    ASSERT_EQ(spans.size(), 2u);
    std::vector<int64_t> aFrames, bFrames;
    quor::forEachGridLine(s, spans[0], -10, 200, [&](const quor::GridLine&, int64_t f) { aFrames.push_back(f); });
    quor::forEachGridLine(s, spans[1], -10, 200, [&](const quor::GridLine&, int64_t f) { bFrames.push_back(f); });
    EXPECT_EQ(aFrames, (std::vector<int64_t>{0, 10, 20, 30, 40}));  // 50 belongs to b
    EXPECT_EQ(bFrames, (std::vector<int64_t>{50, 60, 70, 80, 90, 100}));  // its own end too
}

TEST(BeatGrid, SongOfACadrellItemByFileName) {
    ds::Sequence s = edittest::parse("snd:m@0+100 | cad:i5@0+100");
    s.tracks[0].items[0].clip.source.path = "/a/Song.wav";
    s.tracks[1].items[0].cadrell.audioRef = "m";
    quor::CadrellItems items;
    auto track = std::make_shared<dravkit::TrackBeatResult>();
    track->beats = {0.5, 1.0};
    track->beatsPerBar = 0;
    auto result = std::make_shared<quor::CadrellResult>();
    result->beatTrack = track;
    result->songPath = "/elsewhere/Song.wav";
    items.results["i5"] = result;
    quor::BeatGrid grid = quor::BeatGrid::gridOf(s, s.tracks[0].items[0], &items);
    ASSERT_TRUE(grid.hasBeats());
    EXPECT_EQ(grid.name, "i5");
    EXPECT_EQ(grid.beatsPerBar, 4);
    result->songPath = "/a/song.wav";  // another name
    EXPECT_FALSE(quor::BeatGrid::gridOf(s, s.tracks[0].items[0], &items).hasBeats());
    EXPECT_FALSE(quor::BeatGrid::gridOf(s, s.tracks[0].items[0], nullptr).hasBeats());
}

TEST(BeatGrid, ModesDivisionsAndTexts) {
    ds::Sequence s;
    EXPECT_EQ(quor::beatGridMode(s), "beats");
    s.state = ds::Json::makeObject();
    s.state.set("beatGrid", ds::Json::makeString("Off"));
    EXPECT_EQ(quor::beatGridMode(s), "beats");
    s.state.set("beatGrid", ds::Json::makeString("off"));
    EXPECT_EQ(quor::beatGridMode(s), "off");

    struct Case {
        const char* text;
        double division;  // 0: refused
    } cases[] = {{"1/4", 0.25}, {"0.25", 0.25}, {"0.2500001", 0.25}, {"2", 2}, {"48", 48},
                 {"3", 0},      {"1/3", 0},     {"2 beats", 0},     {"", 0},  {"1/0", 0}};
    for (const Case& c : cases) {
        double d = 0;
        EXPECT_EQ(quor::parseBeatDivision(c.text, d), c.division > 0) << c.text;
        if (c.division > 0) {
            EXPECT_EQ(d, c.division) << c.text;
        }
    }
    EXPECT_EQ(quor::beatDivisionText(0.25), "4 lines a beat");
    EXPECT_EQ(quor::beatDivisionText(1), "a line every beat");
    EXPECT_EQ(quor::beatDivisionText(8), "a line every 8 beats");
}

// Beat times come from the project file unchecked: a beat whose frame no
// double counts exactly is skipped by every walk, never converted.
TEST(BeatGrid, BeatsFarOffAreSkipped) {
    const double inf = std::numeric_limits<double>::infinity();
    ds::Sequence s = edittest::parse("a@0+100 | b@100+100");
    giveBeats(s.tracks[0].items[0], {-1e300, 0, 1, 2, 1e300, inf});
    giveBeats(s.tracks[1].items[0], {0, 0.04, 0.08});
    s.tracks[1].items[0].clip.speed = 1e-300;  // every beat after the first lies past 2^53
    for (auto& track : s.tracks) track.items[0].clip.beatSource = true;
    const auto spans = quor::BeatGrid::beatSpansOf(s, nullptr, nullptr, true);
    ASSERT_EQ(spans.size(), 2u);
    std::vector<int64_t> lines, beats;
    for (const auto& span : spans) {
        quor::forEachGridLine(s, span, INT64_MIN / 2, INT64_MAX / 2,
                              [&](const quor::GridLine&, int64_t f) { lines.push_back(f); });
        quor::forEachSpanBeat(s, span, INT64_MIN / 2, INT64_MAX / 2,
                              [&](uint64_t, int64_t f) { beats.push_back(f); });
    }
    EXPECT_EQ(lines, (std::vector<int64_t>{0, 25, 50, 100}));
    EXPECT_EQ(beats, lines);
    EXPECT_FALSE(quor::beatFrame(s.tracks[0].items[0], 25, 1e300));
    EXPECT_FALSE(quor::beatFrame(s.tracks[0].items[0], 25, std::nan("")));
    EXPECT_EQ(quor::beatFrame(s.tracks[0].items[0], 25, 1.0), 25);

    // Snapping reads the same grid.
    quor::Snapper snapper;
    snapper.collect(s, nullptr, 0, 1, {}, false, false, INT64_MIN / 2, INT64_MAX / 2, -1);
    std::vector<int64_t> targets;
    for (const auto& t : snapper.targets)
        if (t.kind != quor::Snapper::ItemEdge) targets.push_back(t.frame);
    EXPECT_EQ(targets, (std::vector<int64_t>{0, 25, 50, 100}));
}

}  // namespace
