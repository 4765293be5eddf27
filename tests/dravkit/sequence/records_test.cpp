#include "dravkit/sequence/paths.h"
#include "dravkit/sequence/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace dravkit::sequence;

namespace {

Track track(const std::string& id, const std::string& name = "") {
    Track t;
    t.id = id;
    t.name = name;
    return t;
}

Item clipItem(const std::string& id, int64_t start, int64_t duration, int64_t in, double speed, bool reverse) {
    Item item;
    item.id = id;
    item.start = start;
    item.duration = duration;
    item.clip.in = in;
    item.clip.speed = speed;
    item.clip.reverse = reverse;
    return item;
}

Item nest(const std::string& id, const std::string& timeline) {
    Item item;
    item.id = id;
    item.clip.timeline = timeline;
    return item;
}

Sequence nesting(std::initializer_list<std::string> timelines) {
    Sequence s;
    s.tracks.push_back(track("t1"));
    int n = 0;
    for (const std::string& t : timelines) s.tracks[0].items.push_back(nest("i" + std::to_string(++n), t));
    return s;
}

}  // namespace

TEST(Records, DefaultsAndCopies) {
    Sequence s;
    EXPECT_EQ(s.width, 1920);
    EXPECT_EQ(s.height, 1080);
    EXPECT_EQ(s.rate.num, 25);
    EXPECT_EQ(s.rate.den, 1);
    EXPECT_EQ(s.endFrame(), 0);

    Item item;
    EXPECT_EQ(item.kind, ItemKind::clip);
    EXPECT_TRUE(item.enabled && item.clip.picture && item.clip.sound && item.clip.keepPitch);
    EXPECT_EQ(item.clip.fit, "movie");
    EXPECT_EQ(item.lottie.segment[1], -1);
    EXPECT_EQ(item.subtitle.cueMs[0], -1);
    EXPECT_EQ(item.clip.beats.beatsPerBar, 4);

    item.lottie.animation = std::make_shared<const std::string>("{}");
    Item copy = item;
    copy = copy;
    EXPECT_EQ(copy.lottie.animation.get(), item.lottie.animation.get());

    s.tracks.push_back(track("t1"));
    s.tracks[0].items.push_back(item);
    Sequence other = s;
    other.tracks[0].items[0].name = "changed";
    EXPECT_EQ(s.tracks[0].items[0].name, "");
}

TEST(Records, TrackLabelsAndNames) {
    Sequence s;
    s.tracks = {track("t1"), track("t2"), track("t3", "Music")};
    EXPECT_EQ(s.trackLabel(s.tracks[0]), "T3");
    EXPECT_EQ(s.trackLabel(s.tracks[2]), "T1");
    EXPECT_EQ(s.trackName(s.tracks[0]), "Track 3");
    EXPECT_EQ(s.trackTitle(s.tracks[2]), "T1 Music");
    EXPECT_EQ(s.trackTitle(s.tracks[1]), "T2");
    EXPECT_EQ(s.trackLabel(track("t9")), "T?");
    EXPECT_EQ(s.trackName(track("t9")), "Track ?");

    EXPECT_FALSE(s.setTrackName("t1", "  Track 3 "));
    s.tracks[0].name = "Old";
    EXPECT_TRUE(s.setTrackName("t1", "  Track 3 "));
    EXPECT_EQ(s.tracks[0].name, "");
    EXPECT_TRUE(s.setTrackName("t2", "\tDrums\n"));
    EXPECT_EQ(s.tracks[1].name, "Drums");
    EXPECT_FALSE(s.setTrackName("t2", "Drums"));
    EXPECT_FALSE(s.setTrackName("t9", "x"));
}

TEST(Records, IdsAndLookups) {
    struct Case {
        const char* id;
        int64_t n;
    } cases[] = {{"i12", 12}, {"i", 0}, {"x12", 0}, {"i1a", 0}, {"i-3", 0}, {"i007", 7}};
    for (const Case& c : cases) EXPECT_EQ(idNumber(c.id, 'i'), c.n) << c.id;

    Sequence s;
    EXPECT_EQ(s.newItemId(), "i1");
    EXPECT_EQ(s.newTrackId(), "t1");
    s.tracks = {track("t4"), track("music")};
    s.tracks[0].items = {clipItem("i2", 0, 10, 0, 1, false), clipItem("i10", 50, 30, 0, 1, false)};
    s.tracks[1].items = {clipItem("clipA", 5, 10, 0, 1, false), clipItem("i2", 200, 1, 0, 1, false)};
    EXPECT_EQ(s.newItemId(), "i11");
    EXPECT_EQ(s.newTrackId(), "t5");
    EXPECT_EQ(s.endFrame(), 201);
    EXPECT_EQ(s.findItem("i2"), &s.tracks[0].items[0]);
    EXPECT_EQ(s.findTrack("music"), &s.tracks[1]);
    EXPECT_EQ(s.findItem("nope"), nullptr);

    ItemKind kind = ItemKind::title;
    EXPECT_TRUE(parseItemKind("fxregion", kind));
    EXPECT_EQ(kind, ItemKind::fxregion);
    EXPECT_FALSE(parseItemKind("Clip", kind));
    EXPECT_EQ(kind, ItemKind::fxregion);
    EXPECT_STREQ(itemKindName(static_cast<ItemKind>(42)), "clip");
}

TEST(Records, Nesting) {
    Project p;
    p.timelines.push_back({"A", nesting({"B", "missing"})});
    p.timelines.push_back({"B", nesting({"C"})});
    p.timelines.push_back({"C", nesting({"B"})});
    EXPECT_EQ(nestingCycle(p), "B > C > B");
    p.timelines[2].sequence = nesting({"C"});
    EXPECT_EQ(nestingCycle(p), "C > C");
    p.timelines[2].sequence = Sequence();
    EXPECT_EQ(nestingCycle(p), "");

    // Only clips nest; each id once, in order of first appearance.
    Sequence s = nesting({"B", "C", "B"});
    s.tracks[0].items[1].kind = ItemKind::title;
    EXPECT_EQ(s.nestedTimelineIds(), (std::vector<std::string>{"B"}));

    auto lookup = [&p](const std::string& id) -> const Sequence* {
        const Project::Timeline* t = p.find(id);
        return t ? &t->sequence : nullptr;
    };
    EXPECT_EQ(reachableTimelines("A", lookup), (std::vector<std::string>{"B", "missing", "C"}));
    p.timelines[2].sequence = nesting({"A"});
    EXPECT_EQ(reachableTimelines("A", lookup), (std::vector<std::string>{"B", "missing", "C", "A"}));
}

TEST(Records, TimeMapping) {
    Item fwd = clipItem("i1", 100, 25, 10, 2, false);
    int64_t first = 0, end = 0;
    fwd.sourceSpan(first, end);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(end, 60);
    EXPECT_EQ(fwd.sourceFrameAt(103), 16);
    EXPECT_DOUBLE_EQ(fwd.timelineFrameOf(16), 103);

    Item rev = clipItem("i1", 100, 25, 10, 2, true);
    rev.sourceSpan(first, end);
    EXPECT_EQ(first, -39);
    EXPECT_EQ(end, 11);
    EXPECT_EQ(rev.sourceFrameAt(103), 4);
    EXPECT_EQ(rev.clip.mediaFrames(3), -6);

    Item hold = clipItem("i1", 100, 25, 10, 0, false);
    hold.sourceSpan(first, end);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(end, 11);
    EXPECT_EQ(hold.sourceFrameAt(140), 10);
    EXPECT_DOUBLE_EQ(hold.timelineFrameOf(500), 100);
    int64_t left = 0, right = 0;
    hold.extendLimits(100, left, right);
    EXPECT_EQ(left, 2305843009213693951LL);
    EXPECT_EQ(right, 2305843009213693951LL);

    Item plain = clipItem("i1", 0, 20, 10, 1, false);
    plain.extendLimits(100, left, right);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(right, 70);
    plain.extendLimits(0, left, right);
    EXPECT_EQ(right, 2305843009213693951LL);
    Item back = clipItem("i1", 0, 20, 29, 1, true);
    back.extendLimits(100, left, right);
    EXPECT_EQ(left, 70);
    EXPECT_EQ(right, 10);

    // Seconds: 2 s at 25 fps into a clip starting at frame 25, at speed 2.
    Item sec = clipItem("i1", 25, 100, 0, 2, false);
    EXPECT_DOUBLE_EQ(sec.sourceSecondsAt(2, Rate{25, 1}), 2);
    EXPECT_DOUBLE_EQ(sec.sourceSecondsAt(2, Rate{50, 0}), 2);
}

TEST(Records, SpeedLabelsAndRates) {
    struct Label {
        double speed;
        bool reverse;
        const char* text;
    } labels[] = {{0, false, "hold"}, {-1, false, "hold"}, {NAN, false, "hold"},  {1, false, ""},
                  {1, true, "reverse 100 %"}, {1.5, false, "150 %"}, {1.0 / 3, false, "33.3 %"}};
    for (const Label& l : labels) {
        ClipPart c;
        c.speed = l.speed;
        c.reverse = l.reverse;
        EXPECT_EQ(speedLabel(c), l.text) << l.speed;
    }

    struct RateCase {
        double fps;
        int64_t num, den;
    } rates[] = {{29.97, 30000, 1001}, {23.976, 24000, 1001}, {24.0000001, 24, 1}, {25, 25, 1},
                 {12.5, 12500, 1000},  {29.5, 29500, 1000},   {0, 0, 1000},        {NAN, 0, 1000}};
    for (const RateCase& r : rates) {
        Rate rate = rateFromFps(r.fps);
        EXPECT_EQ(rate.num, r.num) << r.fps;
        EXPECT_EQ(rate.den, r.den) << r.fps;
    }
}

TEST(Records, PathsAndRanges) {
    struct Case {
        const char* path;
        bool project;
    } cases[] = {{"/a/Cut.CQUOR", true}, {"/a/b.cquor", true}, {"/a/.cquor", false}, {"/a/Cut.cquor.bak", false}};
    for (const Case& c : cases) EXPECT_EQ(isProjectPath(c.path), c.project) << c.path;

    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("cq_paths_" + std::to_string(::getpid()));
    fs::create_directories(dir / "clips");
    std::ofstream(dir / "clips" / "a.mov") << "x";
    const std::string folder = dir.string();
    EXPECT_EQ(folderOf((dir / "p.cquor").string()), folder);
    EXPECT_EQ(folderOf(""), "");

    EXPECT_EQ(resolveMediaRef(MediaRef{"/gone/a.mov", "clips/a.mov"}, folder), (dir / "clips" / "a.mov").string());
    EXPECT_EQ(resolveMediaRef(MediaRef{"/gone/a.mov", "clips/b.mov"}, folder), "/gone/a.mov");
    EXPECT_EQ(resolveMediaRef(MediaRef{"/gone/a.mov", "clips/a.mov"}, ""), "/gone/a.mov");
    EXPECT_EQ(relativePathTo("/p/clips/a.mov", "/p/"), "clips/a.mov");
    EXPECT_EQ(relativePathTo("/q/a.mov", "/p/x"), "../../q/a.mov");
    EXPECT_EQ(relativePathTo("a.mov", "/p"), "");
    // Normal absolute paths are compared by their segments: the same answers
    // as the lexical rules of std::filesystem.
    const char* paths[] = {"/", "/p", "/p/x", "/p/x/a.mov", "/p/xy/a.mov", "/q/a.mov", "/p/./a.mov",
                           "/p/../q/a.mov", "/p//a.mov", "/p/x/", "p/a.mov", "/p/x/.", "/p/x/.."};
    for (const char* a : paths)
        for (const char* b : paths)
            EXPECT_EQ(relativePathTo(a, b),
                      fs::path(a).lexically_normal().lexically_relative(fs::path(b).lexically_normal()).generic_string())
                << a << " from " << b;

    Sequence s;
    EXPECT_FALSE(s.setRange("x.mov", folder, 5, 5));
    EXPECT_TRUE(s.ranges.empty());
    EXPECT_TRUE(s.setRange("x.mov", folder, 5, 10));
    EXPECT_FALSE(s.setRange("x.mov", folder, 5, 10));
    s.ranges.push_back(SourceRange{MediaRef{"/gone/a.mov", "clips/a.mov"}, 1, 2});
    const std::string found = (dir / "clips" / "a.mov").string();
    EXPECT_EQ(s.findRange(found, folder), &s.ranges[1]);
    EXPECT_TRUE(s.setRange(found, folder, 3, 4));
    EXPECT_EQ(s.ranges[1].source.path, "/gone/a.mov");
    EXPECT_EQ(s.ranges[1].in, 3);
    EXPECT_TRUE(s.setRange("x.mov", folder, 9, 2));
    ASSERT_EQ(s.ranges.size(), 1u);
    EXPECT_EQ(s.ranges[0].in, 3);
    fs::remove_all(dir);
}

namespace {

// A reader that remembers a track's stamp must see every change, and only
// reading leaves the stamp as it is.
TEST(StampedItems, StampsFollowChangesNotReads) {
    Sequence s;
    s.tracks = {track("t1"), track("t2")};
    s.tracks[0].items = {clipItem("i1", 0, 10, 0, 1, false), clipItem("i2", 10, 10, 0, 1, false)};
    s.tracks[1].items = {clipItem("i3", 0, 10, 0, 1, false)};
    const std::uint64_t a = s.tracks[0].items.stamp(), b = s.tracks[1].items.stamp();
    EXPECT_NE(a, b);

    const Sequence& read = s;
    EXPECT_EQ(read.findItem("i3")->start, 0);
    for (const Item& item : read.tracks[0].items) EXPECT_FALSE(item.id.empty());
    EXPECT_EQ(s.tracks[0].items.stamp(), a);

    // A look-up to change one item marks only its own track.
    s.findItem("i3")->start = 5;
    EXPECT_EQ(s.tracks[0].items.stamp(), a);
    EXPECT_NE(s.tracks[1].items.stamp(), b);

    // A copy holds the same items under the same stamp; changing either
    // gives it a stamp neither had.
    Track copy = s.tracks[0];
    EXPECT_EQ(copy.items.stamp(), a);
    copy.items.push_back(clipItem("i4", 20, 5, 0, 1, false));
    EXPECT_NE(copy.items.stamp(), a);
    EXPECT_EQ(s.tracks[0].items.stamp(), a);

    // Moving hands the stamp on with the items; what is left has a new one.
    Track moved = std::move(s.tracks[0]);
    EXPECT_EQ(moved.items.stamp(), a);
    EXPECT_NE(s.tracks[0].items.stamp(), a);

    // Every way in that can change an item changes the stamp.
    struct Way {
        const char* name;
        std::function<void(StampedList<Item>&)> reach;
    } ways[] = {
        {"index", [](StampedList<Item>& l) { l[0].start = 1; }},
        {"iteration", [](StampedList<Item>& l) { for (Item& i : l) i.start = 2; }},
        {"back", [](StampedList<Item>& l) { l.back().duration = 3; }},
        {"erase", [](StampedList<Item>& l) { l.erase(l.begin()); }},
        {"the vector", [](StampedList<Item>& l) { std::vector<Item>& v = l; v.clear(); }},
        {"assignment", [](StampedList<Item>& l) { l = std::vector<Item>{}; }},
    };
    for (const Way& way : ways) {
        StampedList<Item> list = moved.items;
        const std::uint64_t before = list.stamp();
        way.reach(list);
        EXPECT_NE(list.stamp(), before) << way.name;
    }
}

}  // namespace
