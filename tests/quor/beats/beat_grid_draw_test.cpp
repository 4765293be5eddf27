// The beat grid and the clip ticks drawn on the GPU into an offscreen target,
// and what their descriptions count.
#include <gtest/gtest.h>

#include <cstdio>

#include "../edit/notation.h"
#include "beats_support.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/beats/beat_grid_draw.h"
#include "tests/picture_check.h"

namespace {

namespace ds = dravkit::sequence;
using beatstest::BeatsLog;
using beatstest::evenBeats;
using beatstest::giveBeats;
using dravkit::ui::Rect;

constexpr int kW = 320, kH = 120;
const Rect kRuler{0, 0, kW, 20};
const Rect kLanes{0, 20, kW, kH - 20};

// One frame with a toolkit bound to the context, on the panel's background.
std::vector<uint8_t> drawn(const std::function<void(NVGcontext*, dravkit::ui::Ui&)>& draw) {
    return picturetest::drawnOffscreen(kW, kH, [&](NVGcontext* vg) {
        dravkit::ui::Ui ui;
        dravkit::ui::Input input;
        ui.beginPanel(vg, &input, 0);
        nvgBeginPath(vg);
        nvgRect(vg, 0, 0, kW, kH);
        nvgFillColor(vg, dravkit::ui::theme()[0]);
        nvgFill(vg);
        draw(vg, ui);
        ui.endPanel();
    });
}

void drawGrid(NVGcontext* vg, dravkit::ui::Ui& ui, const ds::Sequence& s, double framesPerPoint,
              double viewStart = 0) {
    quor::drawBeatGrid(vg, ui, s, nullptr, kRuler, kLanes, viewStart, framesPerPoint, 1, true);
}

struct Counts {
    int downbeats = -1, beats = -1, between = 0, bars = -1, fainter = 0;
};

// The counts of a logged grid description.
Counts countsOf(const std::string& line) {
    Counts c;
    const size_t at = line.find("in view ");
    if (at == std::string::npos) return c;
    const char* rest = line.c_str() + at;
    if (std::sscanf(rest, "in view %d downbeats, %d beats, %d lines between beats, %d bar numbers", &c.downbeats,
                    &c.beats, &c.between, &c.bars) != 4) {
        c.between = 0;
        std::sscanf(rest, "in view %d downbeats, %d beats, %d bar numbers", &c.downbeats, &c.beats, &c.bars);
    }
    if (const size_t f = line.find(" ("); f != std::string::npos)
        std::sscanf(line.c_str() + line.rfind(" ("), " (%d of the lines", &c.fainter);
    return c;
}

// A 120 BPM song at 25 frames a second: a beat every 12.5 frames.
ds::Sequence songOf120Bpm(const char* text = "snd:i1@0+2000") {
    ds::Sequence s = edittest::parse(text);
    ds::Item& song = s.tracks[0].items[0];
    giveBeats(song, evenBeats(0, 0.5, 160));
    song.clip.beatSource = true;
    return s;
}

TEST(BeatGridDrawing, GridAndTicksMatchTheReferences) {
    // A song at 120 BPM with lines between beats over a lower song at 100 BPM.
    ds::Sequence s = edittest::parse("snd:i1@0+400 | snd:i2@100+200");
    giveBeats(s.tracks[0].items[0], evenBeats(0, 0.5, 40));
    s.tracks[0].items[0].clip.beatDivision = 0.5;
    giveBeats(s.tracks[1].items[0], evenBeats(0.1, 0.6, 20), "/m/other.wav", 100);
    for (auto& track : s.tracks) track.items[0].clip.beatSource = true;
    const std::vector<uint8_t> grid = drawn([&](NVGcontext* vg, dravkit::ui::Ui& ui) { drawGrid(vg, ui, s, 1); });
    ASSERT_FALSE(grid.empty());

    const std::vector<uint8_t> ticks = drawn([&](NVGcontext* vg, dravkit::ui::Ui&) {
        const ds::Item& clip = s.tracks[0].items[0];
        quor::drawClipBeatTicks(vg, s, clip, nullptr, Rect{20, 30, 280, 40}, 10, 1, 1, false);
    });
    ASSERT_FALSE(ticks.empty());
    if (picturetest::writeReferenceInstead(grid, kW, kH, "beats/grid.png") &&
        picturetest::writeReferenceInstead(ticks, kW, kH, "beats/ticks.png"))
        GTEST_SKIP() << "wrote";
    picturetest::expectMatchesReference(grid, kW, kH, "beats/grid.png");
    picturetest::expectMatchesReference(ticks, kW, kH, "beats/ticks.png");
}

TEST(BeatGridDrawing, WhatShowsAtEachZoom) {
    BeatsLog log;
    struct Case {
        const char* mode;  // null: none set
        double division;
        double framesPerPoint;
        int downbeats, beats, between;
    };
    // 320 points; a beat is 12.5 frames, a bar 50.
    const Case cases[] = {
        {nullptr, 1, 2.5, 16, 0, 0},       // beats 5 points apart: downbeats only
        {nullptr, 1, 2, 13, 39, 0},        // 6.25 points: beats too
        {"downbeats", 1, 1, 7, 0, 0},      // never beats
        {nullptr, 0.25, 1, 7, 19, 0},      // a quarter beat of 3.1 points: no lines between
        {nullptr, 0.25, 0.5, 4, 9, 39},    // 6.25 points: lines between too, none past the view
        {nullptr, 2, 4.5, 29, 0, 0},       // every other beat, 5.6 points apart: hidden
        {nullptr, 2, 4, 26, 26, 0},        // 6.25 points: shown, counted from the downbeat
        {"off", 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode ? c.mode : "beats") + " " + std::to_string(c.framesPerPoint));
        ds::Sequence s = songOf120Bpm();
        if (c.mode) {
            s.state = ds::Json::makeObject();
            s.state.set("beatGrid", ds::Json::makeString(c.mode));
        }
        s.tracks[0].items[0].clip.beatDivision = c.division;
        drawn([&](NVGcontext* vg, dravkit::ui::Ui& ui) { drawGrid(vg, ui, s, c.framesPerPoint); });
        const std::vector<std::string> lines = log.take();
        ASSERT_EQ(lines.size(), 1u);
        const Counts n = countsOf(lines[0]);
        EXPECT_EQ(n.downbeats, c.downbeats) << lines[0];
        EXPECT_EQ(n.beats, c.beats) << lines[0];
        EXPECT_EQ(n.between, c.between) << lines[0];
        if (c.mode && std::string(c.mode) == "off") {
            EXPECT_NE(lines[0].find("(Beat Grid: off); in view 0 downbeats, 0 beats, 0 bar numbers"),
                      std::string::npos)
                << lines[0];
        }
    }
}

TEST(BeatGridDrawing, LowerSongsAreFainterAndBarNumbersComeFromTheTopSong) {
    BeatsLog log;
    // Two songs over the whole view, the lower one 5 frames later.
    ds::Sequence s = edittest::parse("snd:i1@0+400 | snd:i2@0+400");
    giveBeats(s.tracks[0].items[0], evenBeats(0, 0.5, 40));
    giveBeats(s.tracks[1].items[0], evenBeats(0.2, 0.5, 40), "/m/other.wav");
    for (auto& track : s.tracks) track.items[0].clip.beatSource = true;
    drawn([&](NVGcontext* vg, dravkit::ui::Ui& ui) { drawGrid(vg, ui, s, 1); });
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    const Counts n = countsOf(lines[0]);
    // Each song: downbeats at 50 frames apart, 19 beats between them in view.
    EXPECT_EQ(n.downbeats, 7 + 7);
    EXPECT_EQ(n.beats, 19 + 19);
    EXPECT_EQ(n.fainter, 7 + 19) << lines[0];
    EXPECT_EQ(n.bars, 7) << lines[0];
    EXPECT_NE(lines[0].find("2 grids (some over each other: both drawn): T2 i1 song.wav"), std::string::npos)
        << lines[0];

    // The lower grid's lines are drawn at half the alpha of the top one's.
    const std::vector<uint8_t> px = drawn([&](NVGcontext* vg, dravkit::ui::Ui& ui) { drawGrid(vg, ui, s, 1); });
    ASSERT_FALSE(px.empty());
    auto green = [&](int x) { return int(px[(size_t(kH - 10) * kW + size_t(x)) * 4 + 1]); };
    const int background = green(2);
    EXPECT_GT(green(255), background);                            // a downbeat of the lower song
    EXPECT_GT(green(100) - background, green(255) - background);  // one of the top song
}

TEST(BeatGridDrawing, BarNumbersDoNotCrowd) {
    BeatsLog log;
    // Downbeats 8 points apart, numbers from 1 to 40.
    ds::Sequence s = songOf120Bpm();
    drawn([&](NVGcontext* vg, dravkit::ui::Ui& ui) { drawGrid(vg, ui, s, 6.25); });
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    const Counts n = countsOf(lines[0]);
    EXPECT_EQ(n.downbeats, 40);
    // Every number is wider than 2 points, so none stands on the bar next to
    // the last one drawn: at most every other of the 40.
    EXPECT_LE(n.bars, 20);
    EXPECT_GE(n.bars, 13);
}

TEST(BeatGridDrawing, DescriptionsAreLoggedWhenTheyChange) {
    BeatsLog log;
    ds::Sequence s = songOf120Bpm();
    s.tracks[0].items[0].name = "Song";
    drawn([&](NVGcontext* vg, dravkit::ui::Ui& ui) {
        for (double framesPerPoint : {2.0, 2.0, 2.01, 2.5}) drawGrid(vg, ui, s, framesPerPoint);
        const ds::Item& clip = s.tracks[0].items[0];
        for (double framesPerPoint : {1.0, 1.0, 3.0})
            quor::drawClipBeatTicks(vg, s, clip, nullptr, Rect{0, 30, 300, 40}, 0, framesPerPoint, 1, true);
    });
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "the grid: T1 i1 Song (160 beats, 120.0 BPM) 00:00:00:00-00:01:20:00 (Beat Grid: beats); in view 13 "
              "downbeats, 39 beats, 13 bar numbers");  // 2.01 counts the same
    EXPECT_EQ(countsOf(lines[1]).beats, 0);
    EXPECT_EQ(lines[2], "ticks on i1: 6 downbeats, 18 beats in view (beats 12.5 pt apart)");
    EXPECT_EQ(lines[3], "ticks on i1: 18 downbeats, 0 beats in view (beats 4.2 pt apart: not drawn under 6)");
}

TEST(BeatGridDrawing, TicksOfAClipWithOneBeatAndOfAnItemsSong) {
    BeatsLog log;
    ds::Sequence s = edittest::parse("snd:i1@0+100 snd:i2@100+100 | cad:i9@100+100");
    giveBeats(s.tracks[0].items[0], {0.5});
    s.tracks[0].items[1].clip.source.path = "/m/song.wav";
    s.tracks[1].items[0].cadrell.audioRef = "i2";
    quor::CadrellItems items;
    items.results["i9"] = beatstest::trackedSong("/elsewhere/song.wav", evenBeats(0, 0.5, 8));
    drawn([&](NVGcontext* vg, dravkit::ui::Ui&) {
        for (const ds::Item& clip : s.tracks[0].items)
            quor::drawClipBeatTicks(vg, s, clip, &items, Rect{0, 30, 300, 40}, float(clip.start), 1, 1, true);
        // Too low a row draws and says nothing.
        quor::drawClipBeatTicks(vg, s, s.tracks[0].items[1], &items, Rect{0, 30, 300, 3}, 0, 2, 1, true);
    });
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"ticks on i1: 0 downbeats, 0 beats in view (beats 0.0 pt apart: not drawn "
                                        "under 6, the bars under a point: none drawn)",
                                        "ticks on i2: 2 downbeats, 6 beats in view (beats 12.5 pt apart), the grid "
                                        "of i9"}));
}

TEST(BeatGridDrawing, DescribingTheGridsSounds) {
    ds::Sequence s = edittest::parse("snd:i1@0+100 snd:i4@300+100 | snd:i2@50+100");
    s.startTimecode = 25 * 3600;
    giveBeats(s.tracks[0].items[0], {0, 1}, "/m/a.wav");
    giveBeats(s.tracks[0].items[1], {0, 1}, "/m/a.wav");
    giveBeats(s.tracks[1].items[0], {0, 1, 2}, "/m/b.wav", 90);
    s.tracks[1].items[0].clip.beatDivision = 0.25;
    for (auto& track : s.tracks)
        for (auto& item : track.items) item.clip.beatSource = true;
    EXPECT_EQ(quor::describeBeatSpans(s, {}), "none");
    EXPECT_EQ(quor::describeBeatSpans(s, quor::BeatGrid::beatSpansOf(s, nullptr, nullptr, true)),
              "3 grids (some over each other: both drawn): T2 i1 a.wav (2 beats, 120.0 BPM) "
              "01:00:00:00-01:00:04:00; T1 i2 b.wav (3 beats, 90.0 BPM, 4 lines a beat) "
              "01:00:02:00-01:00:04:00 under T2's i1, 01:00:04:00-01:00:06:00; T2 i4 a.wav (2 beats, 120.0 BPM) "
              "01:00:12:00-01:00:16:00");

    // Past 12 sounds the rest are counted.
    ds::Sequence many;
    many.tracks.emplace_back();
    for (int i = 0; i < 14; ++i) {
        ds::Item item;
        item.id = "i" + std::to_string(i + 1);
        item.start = i * 10;
        item.duration = 10;
        giveBeats(item, {0});
        item.clip.beatSource = true;
        many.tracks[0].items.push_back(item);
    }
    const std::string text = quor::describeBeatSpans(many, quor::BeatGrid::beatSpansOf(many, nullptr, nullptr, true));
    EXPECT_EQ(text.substr(0, 10), "14 grids: ");
    EXPECT_NE(text.find("T1 i12 song.wav"), std::string::npos);
    EXPECT_EQ(text.find("i13 "), std::string::npos);
    EXPECT_NE(text.find("; and 2 more sounds"), std::string::npos);
}

}  // namespace
