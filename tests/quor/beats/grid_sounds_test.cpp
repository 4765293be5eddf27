// The grid sounds of Auto Cadrell items: what lies under them, and the
// beats a song clip keeps when its item goes.
#include <gtest/gtest.h>

#include "../edit/notation.h"
#include "beats_support.h"
#include "quor/beats/grid_sounds.h"
#include "quor/document/document.h"
#include "quor/edit/followers.h"

namespace {

namespace ds = dravkit::sequence;
using beatstest::BeatsLog;
using beatstest::evenBeats;
using beatstest::giveBeats;
using beatstest::trackedSong;

// The song i2 under the sound i3, and the items i5 and i6 cut to i2.
struct Fixture {
    ds::Sequence sequence = edittest::parse("snd:i3@100+100 | snd:i2@0+500 | cad:i5@0+100 cad:i6@150+100");
    quor::CadrellItems items;

    Fixture() {
        sequence.tracks[0].items[0].clip.source.path = "/m/other.wav";
        sequence.tracks[1].items[0].clip.source.path = "/songs/Song.wav";
        for (auto& item : sequence.tracks[2].items) item.cadrell.audioRef = "i2";
        items.results["i5"] = trackedSong("/cache/Song.wav", evenBeats(0.25, 0.5, 100));
        items.results["i6"] = trackedSong("/cache/Song.wav", evenBeats(0.25, 0.5, 100));
    }
    ds::Item& song() { return *sequence.findItem("i2"); }
    void removeItem(const std::string& id) {
        auto& list = sequence.tracks[2].items;
        list.erase(std::find_if(list.begin(), list.end(), [&](const ds::Item& i) { return i.id == id; }));
    }
};

std::vector<int64_t> gridFrames(const ds::Sequence& s, const quor::CadrellItems* items) {
    std::vector<int64_t> frames;
    for (const quor::BeatSpan& span : quor::BeatGrid::beatSpansOf(s, items, nullptr, false))
        quor::forEachGridLine(s, span, 0, 1000, [&](const quor::GridLine&, int64_t f) { frames.push_back(f); });
    return frames;
}

TEST(GridSounds, DeletingASongsLastItemKeepsItsBeatsInOneLine) {
    Fixture f;
    f.removeItem("i6");
    f.song().clip.beatSource = true;
    const std::vector<int64_t> before = gridFrames(f.sequence, &f.items);
    ASSERT_FALSE(before.empty());

    quor::Document document;
    quor::edit::FollowerHost host;
    quor::fillBeatFollowers(host, &f.items);
    quor::edit::installFollowers(document, host);
    document.live = f.sequence;
    BeatsLog log;
    document.commitStep("Delete", [](ds::Sequence& s) { s.tracks[2].items.clear(); });

    EXPECT_EQ(log.take(), (std::vector<std::string>{"i2 keeps the beats it had from Cadrell item i5 as its own "
                                                    "(120.000 BPM, 100 beats, downbeat phase 1)"}));
    const ds::BeatInfo& kept = document.live.findItem("i2")->clip.beats;
    EXPECT_EQ(kept.range, (std::array<double, 2>{0, 60}));
    EXPECT_EQ(kept.beatsPerBar, 4);
    EXPECT_TRUE(document.live.findItem("i2")->clip.beatSource);  // left as it was
    EXPECT_EQ(gridFrames(document.live, &f.items), before);      // the grid stays where it was
}

TEST(GridSounds, WhatKeepsNothing) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> edit;
    };
    const Case cases[] = {
        {"a second item still cuts to the song", [](Fixture& f) { f.removeItem("i5"); }},
        {"the song was analysed before",
         [](Fixture& f) {
             giveBeats(f.song(), {1, 2, 3}, "/songs/Song.wav");
             f.sequence.tracks[2].items.clear();
         }},
        {"the song was relinked to another file",
         [](Fixture& f) {
             f.song().clip.source.path = "/songs/Other.wav";
             f.sequence.tracks[2].items.clear();
         }},
        {"the runtime never tracked it",
         [](Fixture& f) {
             f.items.results.clear();
             f.sequence.tracks[2].items.clear();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        const quor::SongMap before = quor::cadrellSongRefs(f.sequence);
        const ds::BeatInfo beatsBefore = f.song().clip.beats;
        c.edit(f);
        const ds::BeatInfo beatsAfterEdit = f.song().clip.beats;
        EXPECT_EQ(quor::keepCadrellBeats(f.sequence, before, &f.items), "");
        EXPECT_EQ(f.song().clip.beats.times, beatsAfterEdit.times);
    }
    // Without a runtime nothing is asked.
    Fixture f;
    const quor::SongMap before = quor::cadrellSongRefs(f.sequence);
    f.sequence.tracks[2].items.clear();
    EXPECT_EQ(quor::keepCadrellBeats(f.sequence, before, nullptr), "");
    EXPECT_TRUE(f.song().clip.beats.times.empty());
}

TEST(GridSounds, TheSoundUnderEachItem) {
    Fixture f;
    // i3 is a grid on the higher track; i2 below follows its items' beats.
    giveBeats(*f.sequence.findItem("i3"), {0, 1}, "/m/other.wav");
    f.sequence.findItem("i3")->clip.beatSource = true;
    f.song().clip.beatSource = true;
    f.sequence.tracks[2].items.push_back(edittest::parse("cad:i7@120+10").tracks[0].items[0]);
    f.sequence.tracks[2].items.back().cadrell.audioRef = "i9";
    // i6 starts over its own song under i3; i7 names another song and gets
    // the top one; no grid lies under an item past the songs.
    f.sequence.tracks[2].items.push_back(edittest::parse("cad:i8@600+10").tracks[0].items[0]);
    EXPECT_EQ(quor::gridSoundsUnderCadrellItems(f.sequence, &f.items),
              (quor::SongMap{{"i5", "i2"}, {"i6", "i2"}, {"i7", "i3"}, {"i8", ""}}));
    // Without the runtime i2 has no beats and is no grid sound.
    EXPECT_EQ(quor::gridSoundsUnderCadrellItems(f.sequence, nullptr),
              (quor::SongMap{{"i5", ""}, {"i6", "i3"}, {"i7", "i3"}, {"i8", ""}}));
    EXPECT_TRUE(quor::gridSoundsUnderCadrellItems(edittest::parse("snd:i1@0+10"), &f.items).empty());
}

}  // namespace
