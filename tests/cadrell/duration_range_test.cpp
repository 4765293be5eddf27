// The duration-range pattern: which subdivisions a range allows, how a
// phrase is filled, and how the modes choose among equal fillings.

#include "cadrell/duration_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "planner_songs.h"

namespace {

using namespace cadrell;
using plannertest::steadySong;

std::string refusal(const DurationRange& range) {
    try {
        range.check();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

DurationRange rangeOf(double minSec, double maxSec, std::vector<double> subdivisions, RangeMode mode) {
    DurationRange r;
    r.minSec = minSec;
    r.maxSec = maxSec;
    r.subdivisionsBeats = std::move(subdivisions);
    r.mode = mode;
    return r;
}

TEST(DurationRange, RefusalsInTheirOrder) {
    const std::string bounds = "duration range: expected 0 < min <= max seconds";
    const struct {
        DurationRange range;
        std::string message;
    } rows[] = {
        {rangeOf(0.25, 1, {0.5}, RangeMode::fixed), ""},
        {rangeOf(0.5, 0.5, {48, 0.25}, RangeMode::none), ""},
        {rangeOf(0, 1, {0.5}, RangeMode::fixed), bounds},
        {rangeOf(1, 0.5, {0.5}, RangeMode::fixed), bounds},
        {rangeOf(std::nan(""), 1, {0.5}, RangeMode::fixed), bounds},
        {rangeOf(0.25, INFINITY, {0.5}, RangeMode::fixed), bounds},
        {rangeOf(-1, 1, {}, RangeMode(9)), bounds},  // the bounds are checked first
        {rangeOf(0.25, 1, {}, RangeMode(9)), "duration range: no subdivision allowed"},
        {rangeOf(0.25, 1, {0.5, 0.3, 3}, RangeMode(9)),
         "duration range: subdivision 0.3 beat(s) is not one of 1/4, 1/2, 1, 2, 4, 8, 16, 32, 48"},
        {rangeOf(0.25, 1, {3}, RangeMode::fixed),
         "duration range: subdivision 3.0 beat(s) is not one of 1/4, 1/2, 1, 2, 4, 8, 16, 32, 48"},
        {rangeOf(0.25, 1, {0.5}, RangeMode(4)), "duration range: unknown mode"},
        {rangeOf(0.25, 1, {0.5}, RangeMode(-1)), "duration range: unknown mode"},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.range), row.message);
    EXPECT_THROW(allowedSubdivisions(rangeOf(0.25, 1, {}, RangeMode::fixed), 120), std::invalid_argument);
}

TEST(DurationRange, NamesAndNumberTexts) {
    EXPECT_STREQ(rangeModeName(RangeMode::fixed), "fixed");
    EXPECT_STREQ(rangeModeName(RangeMode::random), "random");
    EXPECT_STREQ(rangeModeName(RangeMode::energy), "energy");
    EXPECT_STREQ(rangeModeName(RangeMode::none), "none");
    EXPECT_STREQ(rangeModeName(RangeMode(7)), "?");
    const struct {
        double x;
        const char* text;
    } rows[] = {{2, "2.0"}, {0.25, "0.25"}, {0.125, "0.125"}, {0.3, "0.3"}, {0, "0.0"}, {10, "10.0"}, {-1.5, "-1.5"}};
    for (const auto& row : rows) EXPECT_EQ(formatSeconds(row.x), row.text);
    EXPECT_EQ(formatSeconds(1e300).size(), 303u);  // every digit and ".0", no overflow
    EXPECT_DOUBLE_EQ(quantile({1, 2, 3, 4, 5}, 0.1), 1.4);
    EXPECT_DOUBLE_EQ(quantile({1, 2, 3, 4, 5}, 0.9), 4.6);
    EXPECT_EQ(quantile({7}, 0.9), 7);
}

TEST(DurationRange, AllowedSubdivisionsFollowTheTempo) {
    const DurationRange standard;  // 0.25 to 1 s, 1/2, 1 and 2 beats
    EXPECT_EQ(allowedSubdivisions(standard, 120), (std::vector<double>{0.5, 1, 2}));
    // At 60 BPM 2 beats last 2 s, farther from 1 s than 1 beat.
    EXPECT_EQ(allowedSubdivisions(standard, 60), (std::vector<double>{0.5, 1}));
    EXPECT_EQ(allowedSubdivisions(standard, 0), (std::vector<double>{0.5, 1, 2}));
    // Table order, duplicates once.
    EXPECT_EQ(allowedSubdivisions(rangeOf(0.1, 100, {2, 0.25, 2, 48}, RangeMode::fixed), 0),
              (std::vector<double>{0.25, 2, 48}));
    // Seconds outside every subdivision still allow the one nearest the minimum.
    EXPECT_EQ(allowedSubdivisions(rangeOf(30, 40, {0.5, 1}, RangeMode::fixed), 120), (std::vector<double>{1}));
    // An equal distance goes to the later subdivision only inside the range.
    EXPECT_EQ(nearestSubdivision({0.5, 1}, 0.5, rangeOf(0.25, 0.5, {0.5, 1}, RangeMode::fixed), 0.375), 1u);
    EXPECT_EQ(nearestSubdivision({0.5, 1}, 0.5, rangeOf(0.25, 0.3, {0.5, 1}, RangeMode::fixed), 0.375), 0u);
}

TEST(DurationRange, SevenUnitsLeaveTheirSingleUnitLast) {
    const std::vector<int> sizes{2, 4};
    PartitionChoice fixed;
    fixed.mode = RangeMode::fixed;
    fixed.fixedTarget = 2;
    EXPECT_EQ(partitionUnits(7, sizes, fixed), (std::vector<int>{2, 2, 2, 1}));

    const struct {
        double target;
        std::vector<int> pieces;
    } energyRows[] = {{4, {4, 2, 1}}, {2, {2, 2, 2, 1}}, {std::exp2(1.5), {2, 4, 1}}};
    for (const auto& row : energyRows) {
        PartitionChoice energy;
        energy.mode = RangeMode::energy;
        energy.energyTarget = row.target;
        EXPECT_EQ(partitionUnits(7, sizes, energy), row.pieces) << row.target;
    }

    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        PartitionChoice random;
        random.mode = RangeMode::random;
        random.state = seed;
        const std::vector<int> pieces = partitionUnits(7, sizes, random);
        int sum = 0;
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            EXPECT_NE(pieces[i], 1) << seed;
            sum += pieces[i];
        }
        EXPECT_EQ(pieces.back(), 1) << seed;
        EXPECT_EQ(sum, 6) << seed;
        EXPECT_NE(random.state, seed) << "every random choice advances the state";
    }
    PartitionChoice any;
    EXPECT_TRUE(partitionUnits(0, sizes, any).empty());
    EXPECT_EQ(partitionUnits(3, {}, any), (std::vector<int>{1, 1, 1}));
}

TEST(DurationRange, EveryBeatWhenTheMiddleIsOneBeat) {
    // 120 BPM, 16 beats from 0, a song of 8 s: one beat lies nearest the
    // middle of 0.25..1 s, so fixed fills each bar with single beats.
    const auto song = steadySong(120, 0, 16, 8);
    std::vector<double> every;
    for (int i = 0; i < 16; ++i) every.push_back(i);
    EXPECT_EQ(rangeBeatPositions(song, rangeOf(0.25, 1, {0.5, 1, 2}, RangeMode::fixed), 0), every);
    // Energy without an envelope (every segment at level 0.5) aims at 2
    // units: the same.
    EXPECT_EQ(rangeBeatPositions(song, rangeOf(0.25, 1, {0.5, 1, 2}, RangeMode::energy), 0), every);
}

TEST(DurationRange, EnergyCutsShorterWhereTheSongIsLoud) {
    auto song = steadySong(120, 0, 16, 8);
    song.energyEnvelope.rate = 10;
    for (int k = 0; k < 80; ++k) song.energyEnvelope.values.push_back((k / 20) % 2 ? 1.0f : 0.001f);
    const DurationRange energy = rangeOf(0.25, 1, {0.5, 1, 2}, RangeMode::energy);
    const std::vector<double> expected{0, 2, 4, 4.5, 5, 5.5, 6, 6.5, 7, 7.5, 8, 10, 12, 12.5, 13, 13.5, 14, 14.5, 15, 15.5};
    EXPECT_EQ(rangeBeatPositions(song, energy, 0), expected);

    // Loudness all within 1 dB: level 0.5 everywhere, as without energy.
    for (std::size_t k = 0; k < 80; ++k) song.energyEnvelope.values[k] = (k / 20) % 2 ? 1.2f : 1.0f;
    auto flat = song;
    flat.energyEnvelope = {};
    EXPECT_EQ(rangeBeatPositions(song, energy, 0), rangeBeatPositions(flat, energy, 0));
}

TEST(DurationRange, RandomChoosesOnlyWithinPhrases) {
    const auto song = steadySong(120, 0, 64, 32);
    DurationRange random = rangeOf(0.25, 1, {0.5, 1, 2}, RangeMode::random);
    const std::vector<double> first = rangeBeatPositions(song, random, 0);
    EXPECT_EQ(rangeBeatPositions(song, random, 0), first);
    bool anyOther = false;
    for (std::uint64_t seed = 2; seed <= 12; ++seed) {
        random.seed = seed;
        const std::vector<double> p = rangeBeatPositions(song, random, 0);
        anyOther = anyOther || p != first;
        for (int mark = 0; mark < 64; mark += 4)
            EXPECT_NE(std::find(p.begin(), p.end(), double(mark)), p.end()) << "seed " << seed << " mark " << mark;
        EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    }
    EXPECT_TRUE(anyOther);
}

TEST(DurationRange, BeforeTheFirstBeatPiecesLieBackFromThePhraseMark) {
    // First beat at 1.75 s at 120 BPM: time 0 is beat -3.5. Subdivisions of
    // 2 and 4 beats (1 to 2 s) make a unit of one beat; the 3 whole beats
    // before the first mark take a 2 and a single leftover, which comes
    // last, and the half beat at the start joins the first piece.
    const auto song = steadySong(120, 1.75, 16, 9.75);
    const DurationRange bars = rangeOf(1, 2, {2, 4}, RangeMode::fixed);
    EXPECT_EQ(rangeBeatPositions(song, bars, 0), (std::vector<double>{-3.5, -1, 0, 2, 4, 6, 8, 10, 12, 14}));
}

TEST(DurationRange, LeftoverAtTheEndJoinsTheLastPiece) {
    // Only 4-beat pieces; the song ends 2.3 beats after the last mark: the
    // two single beats join, and in the last segment that joined piece makes
    // no cut of its own.
    const auto song = steadySong(120, 0, 14, 7.15);
    EXPECT_EQ(rangeBeatPositions(song, rangeOf(2, 2, {4}, RangeMode::fixed), 0), (std::vector<double>{0, 4, 8, 12}));
}

TEST(DurationRange, NoneCutsOnlyAtTheFirstBeat) {
    const DurationRange none = rangeOf(0.25, 1, {0.5, 1, 2}, RangeMode::none);
    EXPECT_EQ(rangeBeatPositions(steadySong(120, 1.0, 16, 9), none, 0), (std::vector<double>{-2, 0}));
    EXPECT_EQ(rangeBeatPositions(steadySong(120, 0, 16, 8), none, 0), (std::vector<double>{0}));
    EXPECT_TRUE(rangeBeatPositions(dravkit::TrackBeatResult{}, none, 0).empty());
}

TEST(DurationRange, FarOriginsTakeNoLongWalk) {
    const auto song = steadySong(120, 0, 16, 8);
    const DurationRange fixed = rangeOf(0.25, 1, {0.5, 1, 2}, RangeMode::fixed);
    EXPECT_EQ(rangeBeatPositions(song, fixed, 4e12), rangeBeatPositions(song, fixed, 0));
    EXPECT_EQ(rangeBeatPositions(song, fixed, -4e12 + 2), rangeBeatPositions(song, fixed, 2));
}

}  // namespace
