#include "quor/audio/program_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "cadrell/source_audio.h"
#include "quor/audio/sound_file.h"

namespace quor {
namespace {

namespace ds = dravkit::sequence;

ds::Item clip(const std::string& id, std::int64_t start, std::int64_t duration, const std::string& path = "/m/a.wav") {
    ds::Item item;
    item.id = id;
    item.start = start;
    item.duration = duration;
    item.clip.source.path = path;
    return item;
}

ds::Track track(const std::string& id, std::vector<ds::Item> items) {
    ds::Track t;
    t.id = id;
    t.items = std::move(items);
    return t;
}

ds::Json json(const std::string& text) {
    ds::Json value;
    std::string why;
    EXPECT_TRUE(ds::Json::parse(text, value, why)) << why;
    return value;
}

// Sources under /m/ are decoded (10 s at 48 kHz); others are not yet.
struct Fixture {
    std::map<std::string, ds::Sequence> timelines;
    std::map<std::string, std::shared_ptr<SoundFile>> files;
    int peakCalls = 0;
    bool peakReady = true;
    PeakMap peaks;
    ProgramBuilder builder;

    Fixture() {
        builder.timelineOf = [this](const std::string& id) -> const ds::Sequence* {
            const auto it = timelines.find(id);
            return it == timelines.end() ? nullptr : &it->second;
        };
        builder.isPlainSound = [](const ds::Item& item) { return item.clip.source.path.ends_with(".wav"); };
        builder.findSound = [this](const std::string& path, bool) -> std::shared_ptr<const SoundFile> {
            if (!path.starts_with("/m/")) return nullptr;
            auto& f = files[path];
            if (!f) f = std::make_shared<SoundFile>(files.size(), path, 48000, 2, 480000);
            return f;
        };
        builder.peakOf = [this](const SoundFile&, std::int64_t, std::int64_t, bool, float& peak) {
            ++peakCalls;
            peak = 0.5f;
            return peakReady;
        };
        builder.peaks = &peaks;
    }
    std::string summaryOf(const ds::Sequence& s) {
        builder.build(s);
        return builder.summary;
    }
};

TEST(ProgramBuilder, MuteSoloAndMasterShowInTheSummary) {
    ds::Sequence s;
    s.tracks = {track("T1", {clip("1", 0, 50)}), track("T2", {clip("2", 0, 50)}), track("T3", {clip("3", 0, 50)})};
    Fixture fx;
    EXPECT_EQ(fx.summaryOf(s), "program: 3 clip(s) of the tracks mixed");

    s.tracks[0].mute = s.tracks[1].mute = s.tracks[2].mute = true;
    auto program = fx.builder.build(s);
    EXPECT_EQ(fx.builder.summary, "program: 0 clip(s) of the tracks mixed, muted tracks left out");
    EXPECT_EQ(program->buses.size(), 3u);

    s.tracks[0].mute = s.tracks[2].mute = false;
    s.master.mute = true;
    program = fx.builder.build(s);
    EXPECT_EQ(fx.builder.summary, "program: 2 clip(s) of the tracks mixed, the master muted: nothing heard");
    EXPECT_EQ(program->masterLeftGain, 0);
    EXPECT_EQ(program->masterRightGain, 0);

    s.master.mute = false;
    s.tracks[1].mute = false;
    s.tracks[2].solo = true;
    s.tracks[0].volumeDb = -20;
    program = fx.builder.build(s);
    EXPECT_EQ(fx.builder.summary, "program: 1 clip(s) of the solo tracks mixed");
    ASSERT_EQ(program->clips.size(), 1u);
    EXPECT_EQ(program->clips[0].track, 2);
    EXPECT_NEAR(program->buses[0].leftGain, 0.1, 1e-6);  // the left-out track's bus is still there
}

TEST(ProgramBuilder, TimelinesPlayedAsClipsReachEightLevels) {
    Fixture fx;
    // T1 … T9, each with a sound clip and (but the last) the next timeline.
    for (int level = 9; level >= 1; --level) {
        ds::Sequence t;
        std::vector<ds::Item> items = {clip("c" + std::to_string(level), 0, 100)};
        if (level < 9) {
            ds::Item nested = clip("n" + std::to_string(level), 0, 100, "");
            nested.clip.timeline = "T" + std::to_string(level + 1);
            items.push_back(nested);
        }
        t.tracks = {track("x", items)};
        fx.timelines["T" + std::to_string(level)] = t;
    }
    ds::Sequence s;
    ds::Item outer = clip("n0", 25, 100, "");
    outer.clip.timeline = "T1";
    s.tracks = {track("top", {outer})};
    const auto program = fx.builder.build(s);
    EXPECT_EQ(fx.builder.summary, "program: 8 clip(s) of the tracks mixed (8 through the timelines played as clips)");
    std::size_t deepest = 0;
    for (const auto& c : program->clips) {
        deepest = std::max(deepest, c.stages.size());
        EXPECT_EQ(c.track, 0);
        EXPECT_DOUBLE_EQ(c.start, 1.0);  // placed on the outer time line
    }
    EXPECT_EQ(deepest, 8u);
}

TEST(ProgramBuilder, NoMusicModeAndAGroupsStaticVolume) {
    Fixture fx;
    ds::Sequence s;
    ds::Item music = clip("1", 0, 50, "/m/song.wav");
    ds::Item movie = clip("2", 0, 50, "/m/take.mov");
    movie.group = "g";
    ds::SourceGroup g;
    g.id = "g";
    g.volumeDb = -6;
    s.sourceGroups = {g};
    s.tracks = {track("T1", {music, movie})};
    fx.builder.noMusic = true;
    const auto program = fx.builder.build(s);
    EXPECT_EQ(fx.builder.summary, "program: 1 clip(s) of the tracks mixed");
    ASSERT_EQ(program->clips.size(), 1u);
    EXPECT_NEAR(program->clips[0].leftGain, 0.501187, 1e-5);
    EXPECT_NEAR(program->clips[0].rightGain, 0.501187, 1e-5);
}

TEST(ProgramBuilder, RetimedClipsAreCountedByKind) {
    Fixture fx;
    struct Case {
        double speed;
        bool reverse, keepPitch;
        const char* summary;
    };
    const Case cases[] = {
        {1, true, true, "program: 1 clip(s) of the tracks mixed, 1 retimed (0 time-stretched, its pitch kept; 0 being "
                        "stretched, resampled meanwhile; 0 resampled, its pitch following)"},
        {2, false, false, "program: 1 clip(s) of the tracks mixed, 1 retimed (0 time-stretched, its pitch kept; 0 "
                          "being stretched, resampled meanwhile; 1 resampled, its pitch following)"},
    };
    for (const Case& c : cases) {
        ds::Item item = clip("1", 0, 50);
        item.clip.in = 100;
        item.clip.speed = c.speed;
        item.clip.reverse = c.reverse;
        item.clip.keepPitch = c.keepPitch;
        ds::Sequence s;
        s.tracks = {track("T1", {item})};
        EXPECT_EQ(fx.summaryOf(s), c.summary);
    }
}

TEST(ProgramBuilder, APitchKeptClipPlaysItsCopyOnceStretched) {
    Fixture fx;
    std::atomic<int> finished{0};
    Stretcher stretcher([&] { ++finished; });
    fx.builder.stretcher = &stretcher;
    auto sound = std::make_shared<cadrell::SourceAudio>();
    sound->buffer = dravkit::AudioBuffer(48000, 2, 480000);
    fx.builder.decodedSound = [&](const std::string&, bool) -> Stretcher::Source { return sound; };
    ds::Item item = clip("1", 25, 50);  // 4 s of source from 0 s, heard in 2 s
    item.clip.speed = 2;
    item.clip.audioEffects = json(R"([{"fx":"gain","id":"n","params":{"normalize":1,"target":-1}}])");
    ds::Sequence s;
    s.tracks = {track("T1", {item})};

    auto program = fx.builder.build(s);
    EXPECT_EQ(fx.builder.summary, "program: 1 clip(s) of the tracks mixed, 1 effect(s) of ours in 1 chain(s), 1 retimed (0 time-stretched, its pitch "
                                  "kept; 1 being stretched, resampled meanwhile; 0 resampled, its pitch following)");
    ASSERT_EQ(program->clips.size(), 1u);
    EXPECT_EQ(program->clips[0].speed, 2);
    EXPECT_NE(program->clips[0].samples, nullptr);
    ASSERT_EQ(fx.builder.stretchKeys.size(), 1u);
    EXPECT_EQ(fx.builder.stretchKeys[0], (Stretcher::Key{"/m/a.wav", 0, 192000, 2, false}));

    for (int i = 0; i < 2000 && !stretcher.poll(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    program = fx.builder.build(s);
    EXPECT_EQ(fx.builder.summary, "program: 1 clip(s) of the tracks mixed, 1 effect(s) of ours in 1 chain(s), 1 retimed (1 time-stretched, its pitch "
                                  "kept; 0 being stretched, resampled meanwhile; 0 resampled, its pitch following)");
    const Mixer::Clip& c = program->clips[0];
    ASSERT_NE(c.stretched, nullptr);
    EXPECT_EQ(c.stretched->frames(), 96000);
    EXPECT_EQ(c.samples, nullptr);
    EXPECT_EQ(c.speed, 1);
    EXPECT_EQ(c.sourceIn, 0);
    // The copy's peak is kept under its key, never its buffer's address,
    // which a later copy may reuse.
    ASSERT_EQ(fx.peaks.size(), 2u);
    int underKey = 0;
    for (const auto& [key, peak] : fx.peaks) underKey += std::get<2>(key).rfind("s:/m/a.wav\n0 192000 ", 0) == 0;
    EXPECT_EQ(underKey, 1);
}

TEST(ProgramBuilder, NormalizeMeasuresARangeOnce) {
    Fixture fx;
    ds::Item item = clip("7", 0, 50);
    item.clip.audioEffects = json(R"([{"fx":"gain","id":"n","params":{"normalize":1,"target":-1}}])");
    ds::Sequence s;
    s.tracks = {track("T1", {item})};

    fx.peakReady = false;  // its blocks are not decoded yet: left out meanwhile
    EXPECT_EQ(fx.summaryOf(s), "program: 0 clip(s) of the tracks mixed, 1 effect(s) of ours in 1 chain(s), 1 decoding");
    fx.peakReady = true;
    auto program = fx.builder.build(s);
    EXPECT_EQ(fx.builder.summary, "program: 1 clip(s) of the tracks mixed, 1 effect(s) of ours in 1 chain(s)");
    EXPECT_EQ(fx.peakCalls, 2);
    const auto& entry = program->chains[std::size_t(program->clips[0].chain)].entries[0];
    EXPECT_NEAR(entry.slots[3].fixed, -1 + 6.0206, 1e-3);  // a peak at -6.02 dBFS raised to -1
    fx.builder.build(s);
    EXPECT_EQ(fx.peakCalls, 2);  // measured once
}

}  // namespace
}  // namespace quor
