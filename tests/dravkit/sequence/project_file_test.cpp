#include "dravkit/sequence/project_file.h"

#include "dravkit/sequence/identical.h"

#include "dravkit/sequence/keyframes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

using namespace dravkit::sequence;

namespace {

std::string fixture(const std::string& name) {
    const char* root = std::getenv("CQ_TEST_DATA");
    std::ifstream in(std::string(root ? root : "tests/data") + "/sequence/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Json parsed(std::string_view text) {
    Json value;
    std::string error;
    EXPECT_TRUE(Json::parse(text, value, error)) << error;
    return value;
}

// A one-timeline document around the given timeline members.
std::string documentWith(const std::string& timelineMembers, const std::string& docMembers = "") {
    return R"({"format": "cadrell-quor-sequence", "version": 4, )" + docMembers +
           R"("timelines": [{"id": "a", )" + timelineMembers + "}]}";
}

Project read(const std::string& text) {
    Project project;
    std::string error;
    EXPECT_TRUE(readProject(text, project, error)) << error;
    return project;
}

Sequence readOne(const std::string& timelineMembers, const std::string& docMembers = "") {
    Project p = read(documentWith(timelineMembers, docMembers));
    return p.timelines.empty() ? Sequence() : p.timelines[0].sequence;
}

Item readOneItem(const std::string& itemText) {
    Item item;
    std::string error;
    EXPECT_TRUE(readItem(parsed(itemText), item, error)) << error;
    return item;
}

std::string compactItem(const Item& item) { return writeItem(item, "").compact(); }

}  // namespace

TEST(ProjectFile, CompleteProjectSavesBackByteForByte) {
    const std::string text = fixture("complete.cquor");
    ASSERT_FALSE(text.empty());
    Project project = read(text);
    EXPECT_EQ(writeProject(project, ""), text);

    // What the records hold, not only what they write.
    ASSERT_EQ(project.timelines.size(), 2u);
    const Sequence& main = project.timelines[0].sequence;
    EXPECT_EQ(main.startTimecode, 9007199254740995LL);
    EXPECT_EQ(main.rate.num, 30000);
    EXPECT_EQ(main.media[0].size, 9223372036854775807LL);
    EXPECT_EQ(main.media[1].generated.seed, 9007199254740993LL);
    const Item* clip = main.findItem("i1");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->clip.in, 9007199254740993LL);
    EXPECT_EQ(clip->generate.seed, -12);
    EXPECT_TRUE(clip->extra.find("future"));
    EXPECT_TRUE(clip->markers[0].extra.find("rating"));
    EXPECT_EQ(valueAt(clip->clip.keyframes, AnimParam::opacity, 24, 1), 0.625);
    // Every timeline gets the project-wide lists of the document.
    EXPECT_EQ(project.timelines[1].sequence.media.size(), 2u);
    EXPECT_TRUE(project.timelines[1].sequence.extra.find("compoundClip"));
    EXPECT_TRUE(project.timelines[1].sequence.tracks[0].extra.find("parentOffset"));
    EXPECT_EQ(project.cloudId, "cloud-123");

    // A timeline written twice gives the same text.
    EXPECT_EQ(writeSequence(main, "").pretty(0), writeSequence(main, "").pretty(0));
}

TEST(ProjectFile, SavedTextIsLaidOutAsThePrettyWriterDoes) {
    Project project = read(fixture("complete.cquor"));
    Sequence& main = project.timelines[0].sequence;
    main.findItem("i5")->lottie.animation.reset();  // kept verbatim, not laid out
    main.tracks.push_back(Track());
    main.tracks.back().id = "t9";
    main.tracks.back().extra = parsed(R"({"items": 1, "x": 2, "x": 3})");
    main.tracks[0].extra = parsed(R"({"name": "dup", "items": 1, "y": [1, [2]]})");
    main.extra = parsed(R"({"media": [], "id": "no", "tracks": 1, "state": 2, "z": {}, "z": 1})");
    // Unknown members that are not written leave an object on one line;
    // written ones take it over several.
    Item* clip = main.findItem("i3");
    clip->markers.resize(2);
    clip->markers[0].extra = parsed(R"({"color": {"a": 1}, "frame": [[1]]})");
    clip->markers[1].extra = parsed(R"({"more": {"a": 1}})");
    main.findItem("i6")->subtitle.style.extra = parsed(R"({"box": [[1]]})");
    project.timelines.push_back({"tl3", Sequence()});
    const std::string text = writeProject(project, "");
    EXPECT_EQ(parsed(text).pretty(0) + "\n", text);
    Json doc = parsed(text);
    // The text holds what the Json writer gives for every track.
    for (size_t t = 0; t < project.timelines.size(); ++t) {
        const Json& tracks = *doc.find("timelines")->elements[t].find("tracks");
        ASSERT_EQ(tracks.elements.size(), project.timelines[t].sequence.tracks.size());
        for (size_t k = 0; k < tracks.elements.size(); ++k) {
            Json written = writeTrack(project.timelines[t].sequence.tracks[k], "");
            EXPECT_TRUE(tracks.elements[k].equals(written)) << written.compact();
        }
    }
    EXPECT_NE(text.find(R"({"frame": 0, "color": "Blue"})"), std::string::npos);
    EXPECT_EQ(text.find(R"({"frame": 0, "color": "Blue", "more")"), std::string::npos);
    const Json& first = doc.find("timelines")->elements[0];
    EXPECT_EQ(first.find("id")->string(), "tl1");
    EXPECT_EQ(first.members.back().first, "z");
    EXPECT_EQ(first.members.back().second.compact(), "{}");
    EXPECT_FALSE(first.find("media"));
    EXPECT_EQ(first.find("tracks")->elements[3].compact(), R"({"id":"t9","items":[],"x":2})");
    EXPECT_EQ(first.find("tracks")->elements[0].members.back().first, "y");
    EXPECT_EQ(writeProject(read(text), ""), text);
}

TEST(ProjectFile, RefusesWithItsMessages) {
    const std::string older =
        "made by an older build (sequence version 3, this build reads 4): open it there";
    const std::string format = R"(not a Cadrell Quor sequence (no "format": "cadrell-quor-sequence"))";
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"{\"format\": ", "not JSON: unexpected end at byte 11"},
        {"[]", format},
        {R"({"format": "other", "version": 4})", format},
        {R"({"format": "cadrell-quor-sequence", "version": 3})", older},
        {R"({"format": "cadrell-quor-sequence"})",
         "made by an older build (sequence version 0, this build reads 4): open it there"},
        {R"({"format": "cadrell-quor-sequence", "version": 5})",
         "sequence version 5: made by a newer build (this one reads 4)"},
        {R"({"format": "cadrell-quor-sequence", "version": 4})", "no timeline in it"},
        {R"({"format": "cadrell-quor-sequence", "version": 4, "timelines": [1, 2]})", "no timeline in it"},
        {R"({"format": "cadrell-quor-sequence", "version": 4, "timelines": [{"id": "a"}, {"id": "a"}]})",
         "a timeline without an id of its own"},
        {R"({"format": "cadrell-quor-sequence", "version": 4, "timelines": [{"name": "x"}]})",
         "a timeline without an id of its own"},
        {documentWith(R"("tracks": [{"name": "x"}])"), "a track without an id"},
        {documentWith(R"("tracks": [{"id": "t1", "items": [{"kind": "clip"}]}])"), "an item without an id"},
        {documentWith(R"("tracks": [{"id": "t1", "items": [{"id": "i2", "kind": "video"}]}])"),
         R"(item i2: unknown kind "video")"},
        {R"({"format": "cadrell-quor-sequence", "version": 4, "timelines": [
            {"id": "A", "tracks": [{"id": "t1", "items": [{"id": "i1", "kind": "clip", "clip": {"timeline": "B"}}]}]},
            {"id": "B", "tracks": [{"id": "t1", "items": [{"id": "i1", "kind": "clip", "clip": {"timeline": "A"}}]}]}]})",
         "a timeline inside itself (A > B > A): not a project this build can open"},
    };
    for (const Case& c : cases) {
        Project project;
        std::string error;
        EXPECT_FALSE(readProject(c.text, project, error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
}

TEST(ProjectFile, DocumentLevel) {
    // A fractional version reads as its nearest integer.
    EXPECT_EQ(read(R"({"format": "cadrell-quor-sequence", "version": 4.4, "timelines": [{"id": "a"}]})")
                  .timelines.size(),
              1u);

    // An open id that names no timeline opens the first, and is written so.
    Project p = read(R"({"format": "cadrell-quor-sequence", "version": 4, "open": "zz",
                         "timelines": [{"id": "x"}, {"id": "y"}]})");
    EXPECT_EQ(p.open, "x");
    Json written = parsed(writeProject(p, ""));
    EXPECT_EQ(written.find("open")->string(), "x");
    EXPECT_FALSE(written.find("cloudId"));

    // The document's lists replace a timeline's own; a timeline keeps its own
    // list when the document has none.
    Sequence s = readOne(R"("media": [{"path": "own.mov"}], "ranges": [{"path": "r.mov", "in": 1, "out": 2}])",
                         R"("media": [{"path": "doc.mov"}], )");
    ASSERT_EQ(s.media.size(), 1u);
    EXPECT_EQ(s.media[0].source.path, "doc.mov");
    EXPECT_EQ(s.ranges.size(), 1u);

    // An empty project.
    Json empty = parsed(writeProject(Project(), ""));
    EXPECT_EQ(empty.find("timelines")->elements.size(), 0u);
    EXPECT_EQ(empty.find("open")->string(), "");
    for (const char* key : {"sourceGroups", "media", "bookmarks", "stabilization", "ranges", "fxPresets"})
        EXPECT_FALSE(empty.find(key)) << key;

    // One timeline alone, and the final line feed.
    std::string doc = sequenceDocument(Sequence(), "");
    EXPECT_EQ(doc.back(), '\n');
    EXPECT_NE(doc[doc.size() - 2], '\n');
    Project one = read(doc);
    EXPECT_EQ(one.open, "tl1");
    EXPECT_EQ(one.timelines[0].id, "tl1");
}

TEST(ProjectFile, TimelineMembers) {
    Sequence s = readOne(R"("format": "x", "zeta": [1], "state": {"a": 1})");
    EXPECT_FALSE(s.extra.find("format"));
    Json o = writeSequence(s, "");
    ASSERT_EQ(o.members.back().first, "zeta");
    EXPECT_EQ(o.members[o.members.size() - 2].first, "state");

    struct RateCase {
        const char* video;
        int64_t num, den;
    } rates[] = {
        {R"({"rate": [30000, 1001]})", 30000, 1001},
        {R"({"rate": [24]})", 25, 1},
        {R"({"rate": [24, 0]})", 24, 1},
        {R"({"rate": [0, 1]})", 0, 1},
        {R"("fast")", 25, 1},
    };
    for (const RateCase& c : rates) {
        Sequence r = readOne(std::string(R"("video": )") + c.video);
        EXPECT_EQ(r.rate.num, c.num) << c.video;
        EXPECT_EQ(r.rate.den, c.den) << c.video;
        EXPECT_EQ(r.width, 1920);
    }

    // The master stage is written only when something differs.
    Sequence plain;
    EXPECT_FALSE(writeSequence(plain, "").find("master"));
    plain.master.pan = 0.5;
    EXPECT_EQ(writeSequence(plain, "").find("master")->compact(), R"({"pan":0.5})");
    plain.master.pan = 0;
    plain.master.keyframes["opacity"] = {};
    EXPECT_FALSE(writeSequence(plain, "").find("master"));
    EXPECT_EQ(writeSequence(plain, "").find("state")->compact(), "{}");
}

TEST(ProjectFile, RelativePathsFollowTheSavedFile) {
    Sequence s;
    Track t;
    t.id = "t1";
    Item item;
    item.id = "i1";
    item.clip.source = MediaRef{"/work/proj/clips/a.mov", "old/a.mov"};
    item.kind = ItemKind::clip;
    t.items.push_back(item);
    Item cad;
    cad.id = "i2";
    cad.kind = ItemKind::cadrell;
    cad.cadrell.settings = parsed(R"({"audio": {"path": "/work/proj/song.wav", "relative": "x"},
                                     "dir": {"folder": "/work/other", "relative": "y"}, "plain": {"path": "/p"}})");
    t.items.push_back(cad);
    s.tracks.push_back(t);

    const Project saved = read(sequenceDocument(s, "/work/proj/cut.cquor"));
    const Sequence& back = saved.timelines[0].sequence;
    EXPECT_EQ(back.findItem("i1")->clip.source.relative, "clips/a.mov");
    const Json& settings = back.findItem("i2")->cadrell.settings;
    EXPECT_EQ(settings.find("audio")->find("relative")->string(), "song.wav");
    EXPECT_EQ(settings.find("dir")->find("relative")->string(), "../other");
    EXPECT_FALSE(settings.find("plain")->find("relative"));

    // Undo snapshots are written with no path and keep what was read.
    const Project snapshot = read(sequenceDocument(s, ""));
    const Sequence& same = snapshot.timelines[0].sequence;
    EXPECT_EQ(same.findItem("i1")->clip.source.relative, "old/a.mov");
    EXPECT_EQ(same.findItem("i2")->cadrell.settings.find("audio")->find("relative")->string(), "x");
}

TEST(ProjectFile, TracksAndItems) {
    // A bare track and its defaults.
    Sequence s = readOne(R"("tracks": [{"id": "t1", "color": "red"},
                                       {"id": "t2", "opacity": 1.7, "blend": ""},
                                       {"id": "t3", "opacity": -3, "items": [
                                         {"id": "c", "kind": "clip", "start": 50},
                                         {"id": "a", "kind": "clip", "start": 10},
                                         {"id": "b", "kind": "clip", "start": 10},
                                         {"id": "a", "kind": "clip", "start": 70}]}])");
    ASSERT_EQ(s.tracks.size(), 3u);
    EXPECT_TRUE(s.tracks[0].enabled && s.tracks[0].autoSelect);
    EXPECT_EQ(writeTrack(s.tracks[0], "").compact(), R"({"id":"t1","items":[]})");
    EXPECT_EQ(s.tracks[1].opacity, 1);
    EXPECT_EQ(writeTrack(s.tracks[1], "").compact(), R"({"id":"t2","blend":"","items":[]})");
    EXPECT_EQ(s.tracks[2].opacity, 0);
    std::string order;
    for (const Item& i : s.tracks[2].items) order += i.id;
    EXPECT_EQ(order, "abca");

    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        // An item with no part reads every default of its part.
        {R"({"id":"i1","kind":"clip"})", R"({"id":"i1","kind":"clip","start":0,"duration":0,"clip":{"source":{"path":"","relative":""},"in":0}})"},
        {R"({"id":"i1","kind":"clip","flags":["a",3],"clip":5})",
         R"({"id":"i1","kind":"clip","start":0,"duration":0,"flags":["a",""],"clip":{"source":{"path":"","relative":""},"in":0}})"},
        // A generated clip's record is written only with a provider.
        {R"({"id":"i1","kind":"clip","generate":{"provider":"","prompt":"x"}})",
         R"({"id":"i1","kind":"clip","start":0,"duration":0,"clip":{"source":{"path":"","relative":""},"in":0}})"},
        // Members of a part that are not known are dropped; of the item, kept.
        {R"({"id":"i1","kind":"subtitle","subtitle":{"text":"x","odd":1},"odd":2})",
         R"({"id":"i1","kind":"subtitle","start":0,"duration":0,"subtitle":{"text":"x"},"odd":2})"},
        {R"({"id":"i1","kind":"subtitle","subtitle":{"cueMs":[5]}})",
         R"({"id":"i1","kind":"subtitle","start":0,"duration":0,"subtitle":{"text":""}})"},
        {R"({"id":"i1","kind":"subtitle","subtitle":{"cueMs":[0,1500],"style":{}}})",
         R"({"id":"i1","kind":"subtitle","start":0,"duration":0,"subtitle":{"text":"","cueMs":[0,1500]}})"},
        {R"({"id":"i1","kind":"lottie","lottie":{"segment":[0,-1]}})",
         R"({"id":"i1","kind":"lottie","start":0,"duration":0,"lottie":{"file":{"path":"","relative":""}}})"},
        {R"({"id":"i1","kind":"lottie","lottie":{"animation":{ "a" : [1.0, 2] },"in":-4,"tail":2.6}})",
         R"({"id":"i1","kind":"lottie","start":0,"duration":0,"lottie":{"file":{"path":"","relative":""},"animation":{"a":[1.0,2]},"tail":3}})"},
        {R"({"id":"i1","kind":"fxregion","fx":{"transitionParams":{"a":1},"sourceSec":["x",2]}})",
         R"({"id":"i1","kind":"fxregion","start":0,"duration":0,"fx":{"sourceSec":[0,2]}})"},
        {R"({"id":"i1","kind":"cadrell","cadrell":{"opacity":3}})",
         R"({"id":"i1","kind":"cadrell","start":0,"duration":0,"cadrell":{"audioRef":"","settings":null}})"},
        {R"({"id":"i1","kind":"title","title":{"template":"T","in":0.4}})",
         R"({"id":"i1","kind":"title","start":0,"duration":0,"title":{"template":"T"}})"},
        {R"({"id":"i1","kind":"generate","start":24.6,"generate":{"seed":9223372036854775807,"result":{"path":"r.mp4"}}})",
         R"({"id":"i1","kind":"generate","start":25,"duration":0,"generate":{"provider":"","prompt":"","seed":9223372036854775807,"result":{"path":"r.mp4","relative":""}}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(compactItem(readOneItem(c.in)), c.out) << c.in;

    // Copies of an item share the composition text they were read with.
    Item lottie = readOneItem(R"({"id":"i1","kind":"lottie","lottie":{"animation":{"v":1}}})");
    Item copy = lottie;
    EXPECT_EQ(copy.lottie.animation.get(), lottie.lottie.animation.get());
}

TEST(ProjectFile, TextStyles) {
    EXPECT_TRUE(readTextStyle(parsed("{}")) == TextStyle());
    TextStyle s = readTextStyle(parsed(R"({"font": 3, "size": 9, "x": 1, "y": 2})"));
    EXPECT_EQ(s.font, "Avenir");
    EXPECT_EQ(writeTextStyle(s).compact(), R"({"size":9,"x":1,"y":2})");
    TextStyle swapped = readTextStyle(parsed(R"({"size": 9, "y": 2, "x": 1})"));
    EXPECT_FALSE(s == swapped);
    TextStyle a, b;
    a.size = b.size = NAN;
    EXPECT_FALSE(a == b);
}

TEST(ProjectFile, ClipPart) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({})", R"({"source":{"path":"","relative":""},"in":0})"},
        {R"({"timeline":"tl2","source":{"path":"a"}})", R"({"timeline":"tl2","in":0})"},
        {R"({"sound":false,"soundApart":true})", R"({"source":{"path":"","relative":""},"sound":false,"soundApart":true,"in":0})"},
        {R"({"soundApart":true})", R"({"source":{"path":"","relative":""},"in":0})"},
        {R"({"speed":-2})", R"({"source":{"path":"","relative":""},"in":0,"speed":0})"},
        {R"({"speed":1,"fit":"movie","blend":"normal"})", R"({"source":{"path":"","relative":""},"in":0})"},
        {R"({"fit":3,"blend":null})", R"({"source":{"path":"","relative":""},"in":0,"fit":"","blend":""})"},
        {R"({"beats":{"times":[0.5,"x",1.0],"beatsPerBar":0}})",
         R"({"source":{"path":"","relative":""},"in":0,"beats":{"range":[0,0],"bpm":0,"downbeatPhase":0,"beatsPerBar":1,"times":[0.5,1]}})"},
        {R"({"beats":{"range":[1,2],"bpm":0},"beatDivision":128})", R"({"source":{"path":"","relative":""},"in":0})"},
        {R"({"transform":{"scale":1},"keyframes":{"rotation":[[0,1]],"opacity":[[0,1]]}})",
         R"({"source":{"path":"","relative":""},"in":0,"keyframes":{"opacity":[[0,1]]}})"},
    };
    for (const Case& c : cases) {
        ClipPart clip;
        readClipPart(parsed(c.in), clip);
        EXPECT_EQ(writeClipPart(clip, "").compact(), c.out) << c.in;
    }
}

TEST(ProjectFile, ProjectLists) {
    Sequence s = readOne(R"("groups": [{}],
        "media": [{"path": ""}, {"path": "a", "size": 0, "music": {"status": "", "source": "x"}}, {"path": "b"}],
        "sourceGroups": [{"name": "no id"}, {"id": "g", "opacity": 2, "blend": ""}],
        "fxPresets": [{"id": "p", "effect": ""},
                      {"id": "q", "effect": "e", "values": {"b": [4, "s"], "a": ["s"], "c": 1},
                       "keyframes": {"amount": [[2, 1], [1, 0], [1, 5], [1]]}}],
        "ranges": [{"path": "x.mov", "in": -5, "out": 10}, {"path": "y.mov", "in": 3, "out": 3}],
        "stabilization": [{"path": "s.mov"}, {"settings": {}}],
        "bookmarks": [])");
    EXPECT_EQ(s.groups.size(), 1u);
    ASSERT_EQ(s.media.size(), 2u);
    ASSERT_EQ(s.sourceGroups.size(), 1u);
    EXPECT_EQ(s.sourceGroups[0].opacity, 1);
    EXPECT_EQ(s.sourceGroups[0].blend, "normal");
    ASSERT_EQ(s.fxPresets.size(), 1u);
    ASSERT_EQ(s.ranges.size(), 1u);
    EXPECT_EQ(s.ranges[0].in, 0);

    Json o = writeSequence(s, "");
    EXPECT_EQ(o.find("media")->compact(),
              R"([{"path":"a","relative":"","size":0},{"path":"b","relative":""}])");
    EXPECT_EQ(o.find("sourceGroups")->compact(), R"([{"id":"g","name":""}])");
    EXPECT_EQ(o.find("fxPresets")->compact(),
              R"([{"id":"q","name":"","effect":"e","values":{"b":[4]},"keyframes":{"amount":[[1,0],[1,5],[2,1]]}}])");
    EXPECT_EQ(o.find("stabilization")->compact(), R"([{"path":"s.mov","relative":"","settings":{}}])");
    EXPECT_EQ(o.find("bookmarks")->compact(), "[]");
    EXPECT_EQ(o.find("groups")->compact(), R"([{"id":"","name":"","color":0,"members":[]}])");
}

TEST(ProjectFile, EngineProjectAudioPath) {
    EXPECT_EQ(audioPathOf(R"({"audio": {"path": "/a/song.wav"}})"), "/a/song.wav");
    EXPECT_EQ(audioPathOf(R"({"audio": {"path": 3}})"), "");
    EXPECT_EQ(audioPathOf(R"({"audio": "x"})"), "");
    EXPECT_EQ(audioPathOf("not json"), "");
}

namespace {

void collect(Json& v, std::vector<Json*>& out) {
    out.push_back(&v);
    for (Json& e : v.elements) collect(e, out);
    for (auto& m : v.members) collect(m.second, out);
}

}  // namespace

// Values of every kind put in random places: the reader refuses with a
// message or opens a project whose saved text reads back to itself.
TEST(ProjectFile, ReaderSurvivesMistypedMembers) {
    const Json seed = parsed(fixture("complete.cquor"));
    const char* replacements[] = {"null", "0", "-1", "2.5", "1e999", "9223372036854775808", "\"\"", "\"x\"",
                                  "[]", "{}", "[1, 2]", "[[1, 2]]", "true", "{\"id\": \"z\"}"};
    std::mt19937 random(7);
    int opened = 0;
    for (int round = 0; round < 400; ++round) {
        Json doc = seed;
        for (int edits = 1 + int(random() % 3); edits > 0; --edits) {
            std::vector<Json*> nodes;
            collect(doc, nodes);
            *nodes[1 + random() % (nodes.size() - 1)] = parsed(replacements[random() % std::size(replacements)]);
        }
        Project project;
        std::string error;
        if (!readProject(doc.compact(), project, error)) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ++opened;
        // A number beyond the double range is saved as 0 once (as every
        // non-finite number is); from the second save on the text is stable.
        std::string saved = writeProject(project, "");
        for (int pass = 0; pass < 2; ++pass) {
            Project again;
            ASSERT_TRUE(readProject(saved, again, error)) << error;
            std::string next = writeProject(again, "");
            if (pass == 1) {
                EXPECT_TRUE(next == saved) << doc.compact();
            }
            saved = std::move(next);
        }
    }
    EXPECT_GT(opened, 100);
}

// ---- the text in a frame and its items: joined, the same bytes as the whole
// text; read apart, the same records as the whole text read ----

namespace {

ProjectView viewOf(const Project& p) {
    ProjectView v;
    for (const auto& t : p.timelines) v.timelines.push_back({&t.id, &t.sequence});
    v.open = p.open;
    v.cloudId = p.cloudId;
    return v;
}

std::string joined(const ProjectView& view, ProjectFrame& frame) {
    std::vector<const Item*> items;
    writeProjectFrame(view, frame, items);
    std::vector<std::string> texts;
    std::size_t bytes = 0;
    for (const Item* item : items) {
        texts.push_back(itemText(*item));
        bytes += texts.back().size();
    }
    const std::string text = joinProject(frame, [&](std::size_t n) { return std::string_view(texts[n]); });
    EXPECT_EQ(joinedSize(frame, bytes), text.size());
    return text;
}

}  // namespace

TEST(ProjectFrame, JoinedWithItsItemsItIsTheWholeText) {
    Project project = read(fixture("complete.cquor"));
    // Tracks empty, with one item and with many; a track that would fit on
    // one line without its items; a second timeline; odd numbers.
    Sequence& s = project.timelines.front().sequence;
    Track bare;
    bare.id = "t90";
    s.tracks.push_back(bare);
    Track many;
    many.id = "t91";
    for (int i = 0; i < 5; ++i) {
        Item item;
        item.id = "i9" + std::to_string(i);
        item.start = i;
        item.clip.keyframes[0] = {{0, -0.0}, {3, std::numeric_limits<double>::quiet_NaN()}};
        many.items.push_back(item);
    }
    s.tracks.push_back(many);
    Track one = many;
    one.id = "t92";
    one.items.resize(1);
    s.tracks.push_back(one);
    project.timelines.push_back({"tl77", Sequence()});
    project.timelines.back().sequence.tracks.push_back(many);

    for (const std::string& open : {project.open, std::string("tl77"), std::string("none")}) {
        project.open = open;
        ProjectFrame frame;
        EXPECT_EQ(joined(viewOf(project), frame), writeProject(project, "")) << "open " << open;

        // The frame alone is a project document of the same tracks, without items.
        const Project framed = read(frame.text);
        std::size_t tracks = 0;
        for (const auto& t : framed.timelines)
            for (const auto& track : t.sequence.tracks) {
                EXPECT_TRUE(track.items.empty());
                ++tracks;
            }
        EXPECT_EQ(tracks, frame.runs.size());
    }
}

TEST(ProjectFrame, AnItemReadApartIsTheItemReadInTheDocument) {
    const Project project = read(fixture("complete.cquor"));
    ProjectFrame frame;
    std::vector<const Item*> items;
    writeProjectFrame(viewOf(project), frame, items);
    ASSERT_FALSE(items.empty());
    const Project whole = read(writeProject(project, ""));
    std::string error;
    std::size_t n = 0;
    for (const auto& t : whole.timelines)
        for (const auto& track : t.sequence.tracks)
            for (const Item& inDocument : track.items) {
                Item apart;
                ASSERT_TRUE(readItemText(itemText(*items[n++]), apart, error)) << error;
                EXPECT_TRUE(identical(apart, inDocument)) << inDocument.id;
            }
    EXPECT_EQ(n, items.size());
}

TEST(ProjectFrame, AnItemNestedTooDeeplyForTheDocumentIsTooDeepApart) {
    // Json nested to around the reader's limit, counted from an item's depth
    // in the document.
    int readable = 0, unreadable = 0;
    for (int levels = 498; levels <= 512; ++levels) {
        Item item;
        item.id = "i1";
        Json deep;
        for (int d = 0; d < levels; ++d) {
            Json outer = Json::makeArray();
            outer.push(std::move(deep));
            deep = std::move(outer);
        }
        item.extra = Json::makeObject();
        item.extra.set("deep", std::move(deep));
        Project project;
        project.timelines.push_back({"tl1", Sequence()});
        Track track;
        track.id = "t1";
        track.items.push_back(item);
        project.timelines[0].sequence.tracks.push_back(track);
        project.open = "tl1";
        Project whole;
        Item apart;
        std::string error;
        const bool readWhole = readProject(writeProject(project, ""), whole, error);
        EXPECT_EQ(readItemText(itemText(item), apart, error), readWhole) << "nesting " << levels;
        ++(readWhole ? readable : unreadable);
    }
    EXPECT_GT(readable, 0);
    EXPECT_GT(unreadable, 0);
}

TEST(Identical, NumbersCountBitForBit) {
    Item a;
    a.id = "i1";
    Item b = a;
    EXPECT_TRUE(identical(a, b));
    b.clip.transform.x = -0.0;
    EXPECT_FALSE(identical(a, b));
    a.clip.gainDb = b.clip.gainDb = std::numeric_limits<double>::quiet_NaN();
    a.clip.transform.x = -0.0;
    EXPECT_TRUE(identical(a, b));
    b.cadrell.leadInSec = 1;  // a field the text of a clip does not show
    EXPECT_FALSE(identical(a, b));
    b = a;
    b.extra.set("x", Json::makeNumberText("1.0"));
    a.extra.set("x", Json::makeNumberText("1.00"));
    EXPECT_FALSE(identical(a, b));
}
