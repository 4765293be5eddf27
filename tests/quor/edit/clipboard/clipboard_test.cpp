// The copied-clips text, the pasteboards and the track mapping.
#include <gtest/gtest.h>

#include "../notation.h"
#include "dravkit/sequence/project_file.h"
#include "quor/edit/clipboard.h"

namespace {

namespace ds = dravkit::sequence;
using quor::CopiedClips;

CopiedClips sampleCopy() {
    CopiedClips copy;
    const ds::Sequence s = edittest::parse("a@0+10 b@20+5~L | c@0+25~L");
    for (const auto& track : s.tracks)
        for (const auto& item : track.items) copy.items.emplace_back(track.id, item);
    copy.trackRanks = {"tl3", {{"t1", 2}, {"t2", 1}}};
    copy.owner = "1-ab-w1";
    copy.project = "Trip";
    copy.rate = {30000, 1001};
    ds::Sequence nested = edittest::parse("n@0+4");
    nested.name = "Inner";
    nested.media.emplace_back();  // lists of timelines brought along never travel
    copy.timelines.emplace_back("tl2", nested);
    ds::MediaEntry entry;
    entry.source.path = "/media/a.mov";
    copy.media.push_back(entry);
    ds::SourceGroup group;
    group.id = "sg1";
    group.name = "Cams";
    copy.sourceGroups.push_back(group);
    return copy;
}

TEST(ClipsText, RoundTripKeepsTheRecord) {
    const CopiedClips copy = sampleCopy();
    const std::string text = quor::clipsJson(copy);
    EXPECT_EQ(text.rfind("{\"format\":\"com.pm.cadrell.clips\",\"version\":1,\"owner\":\"1-ab-w1\","
                         "\"project\":\"Trip\",\"path\":\"\",\"ranks\":{\"t1\":2,\"t2\":1},\"clips\":",
                         0),
              0u);
    CopiedClips back;
    std::string error;
    ASSERT_TRUE(quor::parseClipsJson(text, back, error)) << error;
    EXPECT_EQ(back.owner, copy.owner);
    EXPECT_EQ(back.project, "Trip");
    EXPECT_EQ(back.trackRanks.timelineId, "tl3");
    EXPECT_EQ(back.trackRanks.ranks, copy.trackRanks.ranks);
    EXPECT_EQ(back.rate.num, 30000);
    EXPECT_EQ(back.rate.den, 1001);
    ASSERT_EQ(back.items.size(), 3u);
    EXPECT_EQ(back.items[1].first, "t1");
    EXPECT_EQ(back.items[1].second.link, "L");
    EXPECT_EQ(back.items[2].first, "t2");
    ASSERT_EQ(back.timelines.size(), 1u);
    EXPECT_EQ(back.timelines[0].first, "tl2");
    EXPECT_EQ(edittest::dump(back.timelines[0].second), "n@0+4");
    EXPECT_TRUE(back.timelines[0].second.media.empty());
    ASSERT_EQ(back.media.size(), 1u);
    EXPECT_EQ(back.media[0].source.path, "/media/a.mov");
    ASSERT_EQ(back.sourceGroups.size(), 1u);
    EXPECT_EQ(back.sourceGroups[0].name, "Cams");
    EXPECT_TRUE(back.lanes.empty());
}

TEST(ClipsText, CarrierWithoutIdIsTl1AndRanksMayBeMissing) {
    CopiedClips copy = sampleCopy();
    copy.trackRanks.timelineId.clear();
    copy.trackRanks.ranks.clear();
    ds::Json root;
    std::string error;
    ASSERT_TRUE(ds::Json::parse(quor::clipsJson(copy), root, error));
    root.erase("ranks");
    CopiedClips back;
    ASSERT_TRUE(quor::parseClipsJson(root.compact(), back, error)) << error;
    EXPECT_EQ(back.trackRanks.timelineId, "tl1");
    EXPECT_TRUE(back.trackRanks.ranks.empty());
}

TEST(ClipsText, RefusesWhatIsNotOurs) {
    const std::string good = quor::clipsJson(sampleCopy());
    ds::Json root;
    std::string error;
    ASSERT_TRUE(ds::Json::parse(good, root, error));
    auto with = [&](const char* key, ds::Json value) {
        ds::Json changed = root;
        changed.set(key, std::move(value));
        return changed.compact();
    };
    // A carrier whose first timeline is empty, and one made by a newer build.
    ds::Project emptyFirst;
    emptyFirst.timelines.push_back({"tl1", ds::Sequence()});
    emptyFirst.timelines.push_back({"tl2", edittest::parse("x@0+5")});
    std::string newer = ds::writeProject(emptyFirst, "");
    newer.replace(newer.find("\"version\": 4"), 12, "\"version\": 9");

    const std::string notOurs = "not our clips (com.pm.cadrell.clips, version 1)";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {with("version", ds::Json::makeInt(2)), notOurs},
        {with("version", ds::Json::makeString("1")), notOurs},
        {with("clips", ds::Json::makeObject()), notOurs},
        {with("format", ds::Json::makeString("com.pm.cadrell.clip-settings")), notOurs},
        {"[1]", notOurs},
        {with("clips", ds::Json::makeString(ds::writeProject(emptyFirst, ""))), "no item in it"},
        {with("clips", ds::Json::makeString(newer)),
         "sequence version 9: made by a newer build (this one reads 4)"},
    };
    for (const Case& c : cases) {
        CopiedClips out = sampleCopy();
        EXPECT_FALSE(quor::parseClipsJson(c.text, out, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(out.items.size(), 3u) << "the record stays as it was";
    }
    CopiedClips out;
    EXPECT_FALSE(quor::parseClipsJson("{\"format\":", out, error));
    EXPECT_FALSE(error.empty());
}

// A system clipboard of the test's own, standing for the shell's.
struct FakeSystemClipboard {
    std::map<std::string, std::string> formats;
    std::uint64_t sequence = 100;
    FakeSystemClipboard() {
        quor::SystemClipboard& c = quor::systemClipboard();
        c.write = [this](const std::string& f, const std::string& t) {
            formats = {{f, t}};
            ++sequence;
        };
        c.read = [this](const std::string& f) { return formats.count(f) ? formats[f] : std::string(); };
        c.has = [this](const std::string& f) { return formats.count(f) > 0; };
        c.sequenceNumber = [this] { return sequence; };
    }
    ~FakeSystemClipboard() { quor::systemClipboard() = {}; }
    void otherAppWrites(const std::string& format, const std::string& text) {
        formats = {{format, text}};
        ++sequence;
    }
};

TEST(Pasteboards, OwnCopyOtherProcessesAndTheAutomationsStore) {
    FakeSystemClipboard system;
    CopiedClips first = sampleCopy();
    first.lanes["a"].lane = "t9";
    EXPECT_GT(quor::putClips(std::move(first), false), 0u);
    EXPECT_EQ(system.formats.count("com.pm.cadrell.clips"), 1u);

    CopiedClips got;
    std::string source;
    ASSERT_TRUE(quor::readClips(false, got, source));
    EXPECT_EQ(source, "this app's copy");
    EXPECT_EQ(got.lanes.count("a"), 1u) << "the own copy keeps its lanes";

    // Another program's text: the clips format is gone, the own copy stays.
    system.otherAppWrites("text/plain", "hello");
    EXPECT_TRUE(quor::canPaste(false));
    ASSERT_TRUE(quor::readClips(false, got, source));
    EXPECT_EQ(source, "this app's copy");

    // A copy made by another process.
    CopiedClips theirs = sampleCopy();
    theirs.project = "Theirs";
    system.otherAppWrites("com.pm.cadrell.clips", quor::clipsJson(theirs));
    ASSERT_TRUE(quor::readClips(false, got, source));
    EXPECT_EQ(source, "the pasteboard");
    EXPECT_EQ(got.project, "Theirs");
    EXPECT_TRUE(got.lanes.empty());

    // Unreadable clips text falls back to the own copy and says why.
    system.otherAppWrites("com.pm.cadrell.clips", "{\"format\":\"com.pm.cadrell.clips\",\"version\":2}");
    std::string unreadable;
    ASSERT_TRUE(quor::readClips(false, got, source, &unreadable));
    EXPECT_EQ(source, "this app's copy");
    EXPECT_EQ(unreadable, "not our clips (com.pm.cadrell.clips, version 1)");

    // The private kind never touches the system clipboard, and back.
    CopiedClips mine = sampleCopy();
    mine.project = "Private";
    const auto before = system.sequence;
    quor::putClips(std::move(mine), true);
    EXPECT_EQ(system.sequence, before);
    ASSERT_TRUE(quor::readClips(true, got, source));
    EXPECT_EQ(source, "this app's copy");
    EXPECT_EQ(got.project, "Private");
    quor::writeClipsText(quor::clipsJson(theirs), true);
    ASSERT_TRUE(quor::readClips(true, got, source));
    EXPECT_EQ(source, "the automation's pasteboard");
}

TEST(Pasteboards, NoSystemClipboardStillRemembersTheOwnCopy) {
    quor::systemClipboard() = {};
    CopiedClips copy = sampleCopy();
    copy.project = "Unopened";
    quor::putClips(std::move(copy), false);
    CopiedClips got;
    std::string source;
    ASSERT_TRUE(quor::readClips(false, got, source));
    EXPECT_EQ(source, "this app's copy");
    EXPECT_EQ(got.project, "Unopened");
}

TEST(Pasteboards, ClipSettingsAndTicksPerKind) {
    FakeSystemClipboard system;
    quor::writeClipSettingsText("{\"format\":\"com.pm.cadrell.clip-settings\"}", true);
    EXPECT_TRUE(quor::hasClipSettings(true));
    EXPECT_FALSE(quor::hasClipSettings(false));
    quor::writeClipSettingsText("S", false);
    EXPECT_EQ(quor::readClipSettingsText(false), "S");
    EXPECT_EQ(quor::readClipSettingsText(true), "{\"format\":\"com.pm.cadrell.clip-settings\"}");

    quor::setPasteSettingsTicks({true, false, true, false, false}, false);
    EXPECT_EQ(quor::pasteSettingsTicks(false), (quor::PasteTicks{true, false, true, false, false}));
    EXPECT_EQ(quor::pasteSettingsTicks(true), (quor::PasteTicks{true, true, true, true, true}));
}

TEST(WindowIds, OneProcessPartAndCountedWindows) {
    const std::string a = quor::newWindowId(), b = quor::newWindowId();
    const auto w = a.rfind("-w");
    ASSERT_NE(w, std::string::npos);
    EXPECT_EQ(a.substr(0, w), b.substr(0, b.rfind("-w")));
    EXPECT_EQ(std::stoll(b.substr(b.rfind("-w") + 2)), std::stoll(a.substr(w + 2)) + 1);
    EXPECT_EQ(a.substr(0, a.find('-')), std::to_string(getpid()));
    EXPECT_EQ(quor::clipboardTarget(quor::clipsFormat()), "application/x-cadrell-quor-com.pm.cadrell.clips");
}

// Track mapping: the timeline before, the ranks, the rule, and what it gives.
TEST(TrackMapping, ByLabelAndOntoANamedTrack) {
    struct Case {
        const char* name;
        const char* tracks;  // the target, top first
        std::vector<std::string> ids;  // its track ids, top first (defaults t1...)
        quor::TrackRanks ranks;
        std::string onto;  // empty: by label into "tl1"
        quor::TrackMap map;
        std::string description;
        int made;
    } cases[] = {
        {"same timeline, tracks all there", "| | ", {}, {"tl1", {{"t2", 2}, {"t3", 1}}}, "",
         {{"t2", "t2"}, {"t3", "t3"}}, "", 0},
        {"same timeline, own track gone", " | ", {"t1", "t2"}, {"tl1", {{"t1", 2}, {"t3", 3}}}, "",
         {{"t1", "t1"}, {"t3", "t3"}}, "its own track gone: T3 (t3) onto T3 (t3); 1 track(s) made at the top", 1},
        {"same timeline, its label taken by a copied track", " | ", {"t1", "t2"}, {"tl1", {{"t1", 1}, {"t9", 2}}},
         "", {{"t1", "t1"}, {"t9", "t3"}}, "its own track gone: T2 (t9) onto T3 (t3); 1 track(s) made at the top",
         1},
        {"another timeline", " ", {"t5"}, {"tl2", {{"t1", 1}, {"t2", 2}}}, "", {{"t1", "t5"}, {"t2", "t6"}},
         "from another timeline (tl2), by label: T1 (t1) onto T1 (t5), T2 (t2) onto T2 (t6); 1 track(s) made at "
         "the top",
         1},
        {"onto a named track", " | ", {"t9", "t1"}, {"tl1", {{"t2", 2}, {"t4", 4}}}, "t1",
         {{"t2", "t1"}, {"t4", "t10"}},
         "onto the track named: T2 (t2) onto T1 (t1), T4 (t4) onto T3 (t10); 1 track(s) made at the top", 1},
        {"onto a track that is not there", " | ", {}, {"tl1", {{"t2", 2}}}, "t7", {}, "", 0},
    };
    for (const Case& c : cases) {
        ds::Sequence target = edittest::parse(c.tracks);
        for (std::size_t i = 0; i < c.ids.size() && i < target.tracks.size(); ++i) target.tracks[i].id = c.ids[i];
        std::string description = "stale";
        int made = -1;
        const quor::TrackMap map = c.onto.empty() ? quor::mapTracksByLabel(target, "tl1", c.ranks, description, made)
                                                  : quor::mapTracksOnto(target, c.ranks, c.onto, description, made);
        EXPECT_EQ(map, c.map) << c.name;
        EXPECT_EQ(description, c.description) << c.name;
        EXPECT_EQ(made, c.made) << c.name;
    }
}

}  // namespace
