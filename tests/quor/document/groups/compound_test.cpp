#include <gtest/gtest.h>

#include <functional>

#include "dravkit/sequence/project_file.h"
#include "fixture.h"
#include "quor/document/compound.h"

namespace {

using namespace groupstest;

// The item as the project file writes it, without its id and start.
std::string body(ds::Item item) {
    item.id.clear();
    item.start = 0;
    return ds::writeItem(item, "").compact();
}

TEST(CompoundClip, MadeAndBrokenApartGivesTheItemsBack) {
    App a;
    ds::Item top = clip("i1", 0, 50, "a.mov");
    top.clip.in = 12;
    ds::Item below = clip("i2", 80, 20, "b.wav");
    below.clip.picture = false;
    setTracks(a.live(), {{top}, {below}});
    const std::string before = a->document.snapshot();
    a.select({"i1", "i2"});

    EXPECT_EQ(a->command("clip.add.compound", "the menu bar"),
              "Compound 1 i3 on T2 at 00:00:00:00, 70 frames (00:00:02:20), its timeline tl2: 2 clips (i1, i2) from 2 "
              "tracks, 1 gap closed (30 frames: 30)");
    EXPECT_EQ(a->status.text, "Compound 1: 2 clips, 1 gaps closed");
    ASSERT_EQ(a.steps(), 1u);
    EXPECT_EQ(a->document.lastStepLabel(), "Add Compound Clip");
    EXPECT_EQ(a->timeline.selection, (std::set<std::string>{"i3"}));
    const ds::Sequence* nested = a->document.sequenceById("tl2");
    ASSERT_TRUE(quor::isCompoundTimeline(nested));
    ASSERT_EQ(nested->tracks.size(), 2u);
    EXPECT_EQ(nested->tracks[0].id, "t2");
    EXPECT_EQ(nested->tracks[1].extra.compact(), R"({"parentOffset":1})");
    EXPECT_EQ(nested->tracks[1].items[0].start, 50);
    ASSERT_EQ(a.live().tracks[0].items.size(), 1u);
    EXPECT_TRUE(a.live().tracks[1].items.empty());

    EXPECT_EQ(a->command("clip.breakapart", "the menu bar"),
              "i3 Compound 1 (tl2) at 00:00:00:00: 2 clips back (i3, i4); its timeline tl2 taken out of the project "
              "(nothing plays it any more)");
    EXPECT_EQ(a->status.text, "Compound 1: 2 clips back");
    EXPECT_EQ(a->document.lastStepLabel(), "Break Apart Compound Clip");
    EXPECT_EQ(a->document.timelineList().size(), 1u);
    ASSERT_EQ(a.live().tracks[0].items.size(), 1u);
    ASSERT_EQ(a.live().tracks[1].items.size(), 1u);
    EXPECT_EQ(body(a.live().tracks[0].items[0]), body(top));
    EXPECT_EQ(body(a.live().tracks[1].items[0]), body(below));
    EXPECT_EQ(a.live().tracks[0].items[0].start, 0);
    EXPECT_EQ(a.live().tracks[1].items[0].start, 50);  // the gap stays closed

    ASSERT_TRUE(a->undo("test"));
    ASSERT_TRUE(a->undo("test"));
    EXPECT_EQ(a->document.snapshot(), before);
}

TEST(CompoundClip, TrackKeysMoveOntoTheNestedFrames) {
    App a;
    setTracks(a.live(), {{clip("i1", 0, 50)}, {clip("i2", 80, 20)}});
    a.live().tracks[1].keyframes["volumeDb"] = {{60, 1}, {80, 2}, {90, 3}};
    a.live().tracks[1].volumeDb = -6;
    a.select({"i1", "i2"});
    a->command("clip.add.compound", "test");
    const ds::Track& lower = a->document.sequenceById("tl2")->tracks[1];
    ASSERT_EQ(lower.keyframes.at("volumeDb").size(), 2u);
    EXPECT_EQ(lower.keyframes.at("volumeDb")[0].frame, 50);
    EXPECT_EQ(lower.keyframes.at("volumeDb")[0].value, 2);
    EXPECT_EQ(lower.keyframes.at("volumeDb")[1].frame, 60);
    EXPECT_EQ(lower.volumeDb, -6);
    EXPECT_TRUE(a->document.sequenceById("tl2")->tracks[0].keyframes.empty());
}

TEST(CompoundClip, LinkedItemsAreTakenAlongAndCoverGaps) {
    App a;
    ds::Item v = clip("i1", 0, 50), s = clip("i2", 40, 60, "s.wav");
    v.link = s.link = "link-1";
    setTracks(a.live(), {{v}, {s}});
    a.select({"i1"});
    EXPECT_EQ(a->command("clip.add.compound", "test"),
              "Compound 1 i3 on T2 at 00:00:00:00, 100 frames (00:00:04:00), its timeline tl2: 2 clips (i1, i2) from 2 "
              "tracks (1 linked one(s) taken along), no gap to close");
}

TEST(CompoundClip, AddRefusals) {
    struct Case {
        const char* name;
        std::function<void(App&)> setUp;
        std::string refusal;
        bool offered = true;
    };
    const Case cases[] = {
        {"nothing selected", [](App& a) { a.select({}); }, "select the clips first", false},
        {"a subtitle",
         [](App& a) {
             a.live().tracks[1].items.push_back(ofKind("i9", ds::ItemKind::subtitle, 200, 10));
             a.select({"i1", "i9"});
         },
         "i9 is a subtitle: only clips (pictures, sounds, timelines, texts, motion graphics, AI prompts) make a "
         "compound clip",
         false},
        {"a locked track",
         [](App& a) {
             a.live().tracks[0].locked = true;
             a.select({"i1"});
         },
         "T2 is locked"},
        {"a song",
         [](App& a) {
             ds::Item c = ofKind("i5", ds::ItemKind::cadrell, 300, 20);
             c.cadrell.audioRef = "i2";
             a.live().tracks[0].items.push_back(c);
             a.select({"i2"});
         },
         "i2 is the song of Auto Cadrell i5: leave it out, or explode the Auto Cadrell first"},
        {"something in the way",
         [](App& a) {
             a.live().tracks[0].items.push_back(clip("i7", 60, 20));
             a.select({"i1", "i2"});
         },
         "i7 on T2 is where the compound clip goes (its gaps closed, 70 frames from the first clip): select it too, or "
         "move it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App a;
        setTracks(a.live(), {{clip("i1", 0, 50)}, {clip("i2", 80, 20)}});
        c.setUp(a);
        // The menu offers it when every selected item may go in; the command finds the rest.
        EXPECT_EQ(a->canCompound(false), c.offered);
        const std::string before = a->document.snapshot();
        EXPECT_EQ(a->command("clip.add.compound", "test"), c.refusal);
        EXPECT_EQ(a->status.text, "Add Compound Clip: " + c.refusal);
        EXPECT_EQ(a->status.kind, 1);
        EXPECT_EQ(a.steps(), 0u);
        EXPECT_EQ(a->document.snapshot(), before);
    }
}

// A compound clip i3 on t1 over clips 0-50 (t1) and 80-100 (t2), before each case.
struct Made : App {
    Made() {
        setTracks(live(), {{clip("i1", 0, 50)}, {clip("i2", 80, 20)}});
        select({"i1", "i2"});
        app->command("clip.add.compound", "test");
    }
    ds::Item& compound() { return *live().findItem("i3"); }
};

TEST(CompoundClip, BreakApartCases) {
    struct Case {
        const char* name;
        std::function<void(Made&)> setUp;
        std::string summary;
        std::size_t tracks;
    };
    const Case cases[] = {
        {"played elsewhere too",
         [](Made& m) {
             m->document.commitStep("Copy", [](ds::Sequence& s) {
                 ds::Item copy = *s.findItem("i3");
                 copy.id = "i8";
                 copy.start = 300;
                 s.tracks[1].items.push_back(copy);
             });
         },
         "i3 Compound 1 (tl2) at 00:00:00:00: 2 clips back (i9, i10); its timeline tl2 kept (something else plays it)",
         2},
        {"trimmed to part of it",
         [](Made& m) {
             m->document.commitStep("Trim", [](ds::Sequence& s) {
                 ds::Item& x = *s.findItem("i3");
                 x.clip.in = 10;
                 x.duration = 30;
                 x.clip.opacity = 0.5;
             });
         },
         "i3 Compound 1 (tl2) at 00:00:00:00: 1 clip back (i3) (what it showed of them); its timeline tl2 taken out of "
         "the project (nothing plays it any more); its own look (transform, opacity, grade, effects, gain) not carried "
         "to them",
         2},
        {"a clip in the way",
         [](Made& m) {
             m->document.commitStep("Add", [](ds::Sequence& s) { s.tracks[1].items.push_back(clip("i9", 55, 10)); });
         },
         "i3 Compound 1 (tl2) at 00:00:00:00: 2 clips back (i10, i11); on a new track above where i9 on T1 was in the "
         "way; its timeline tl2 taken out of the project (nothing plays it any more)",
         3},
        {"a locked track below",
         [](Made& m) { m->document.commitStep("Lock", [](ds::Sequence& s) { s.tracks[1].locked = true; }); },
         "i3 Compound 1 (tl2) at 00:00:00:00: 2 clips back (i3, i4); on a new track above where T1 locked was in the "
         "way; its timeline tl2 taken out of the project (nothing plays it any more)",
         3},
        {"on the last track, its lower track beyond it",
         [](Made& m) {
             m->document.commitStep("Move", [](ds::Sequence& s) {
                 s.tracks[1].items.push_back(*s.findItem("i3"));
                 s.tracks[0].items.clear();
             });
         },
         "i3 Compound 1 (tl2) at 00:00:00:00: 2 clips back (i3, i4); its timeline tl2 taken out of the project "
         "(nothing plays it any more)",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Made m;
        c.setUp(m);
        m.select({"i3"});
        EXPECT_TRUE(m->canCompound(true));
        const std::size_t steps = m.steps();
        EXPECT_EQ(m->command("clip.breakapart", "test"), c.summary);
        EXPECT_EQ(m.steps(), steps + 1);
        EXPECT_EQ(m.live().tracks.size(), c.tracks);
        const ds::Item* x = m.live().findItem("i3");  // its id may come back on a returned item
        EXPECT_TRUE(!x || x->clip.timeline.empty());
    }
}

TEST(CompoundClip, BreakApartOfATrimmedClipCutsItsItems) {
    Made m;
    m->document.commitStep("Trim", [](ds::Sequence& s) {
        ds::Item& x = *s.findItem("i3");
        x.clip.in = 10;
        x.duration = 30;
    });
    m.select({"i3"});
    m->command("clip.breakapart", "test");
    ASSERT_EQ(m->timeline.selection.size(), 1u);
    const ds::Item& back = *m.live().findItem(*m->timeline.selection.begin());
    EXPECT_EQ(back.start, 0);
    EXPECT_EQ(back.duration, 30);
    EXPECT_EQ(back.clip.in, 10);
}

TEST(CompoundClip, LinksComeBackSharingANewId) {
    App a;
    ds::Item v = clip("i1", 0, 50), s = clip("i2", 0, 50, "s.wav"), other = clip("i6", 100, 10);
    v.link = s.link = "link-1";
    other.link = "link-4";
    setTracks(a.live(), {{v, other}, {s}});
    a.select({"i1"});
    a->command("clip.add.compound", "test");
    a.select({"i7"});
    a->command("clip.breakapart", "test");
    ASSERT_EQ(a->timeline.selection.size(), 2u);
    for (const std::string& id : a->timeline.selection) EXPECT_EQ(a.live().findItem(id)->link, "link-5");
}

TEST(CompoundClip, BreakApartRefusals) {
    struct Case {
        const char* name;
        std::function<void(Made&)> setUp;
        std::string refusal;
    };
    const Case cases[] = {
        {"two selected", [](Made& m) { m.select({"i3", "i9"}); }, "select one compound clip"},
        {"a plain clip",
         [](Made& m) {
             m->document.commitStep("Add", [](ds::Sequence& s) { s.tracks[1].items.push_back(clip("i9", 0, 10)); });
             m.select({"i9"});
         },
         "i9 is not a compound clip"},
        {"retimed",
         [](Made& m) {
             m->document.commitStep("Retime", [](ds::Sequence& s) { s.findItem("i3")->clip.speed = 2; });
             m.select({"i3"});
         },
         "i3 is retimed: its clips cannot go back at its speed (Clip > Retime > Normal first)"},
        {"locked",
         [](Made& m) {
             m->document.commitStep("Lock", [](ds::Sequence& s) { s.tracks[0].locked = true; });
             m.select({"i3"});
         },
         "T2 is locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Made m;
        c.setUp(m);
        const std::string before = m->document.snapshot();
        const std::size_t steps = m.steps();
        EXPECT_EQ(m->command("clip.breakapart", "test"), c.refusal);
        EXPECT_EQ(m->status.text, "Break Apart Compound Clip: " + c.refusal);
        EXPECT_EQ(m.steps(), steps);
        EXPECT_EQ(m->document.snapshot(), before);
    }
}

TEST(CompoundClip, TimelineNamesAndTheCompoundMark) {
    quor::Document doc;
    doc.live.name = "Compound 1";
    EXPECT_EQ(quor::compoundTimelineName(doc), "Compound 2");
    ds::Sequence s;
    EXPECT_FALSE(quor::isCompoundTimeline(&s));
    for (const char* text : {R"({"compoundClip":1})", R"({"compoundClip":"true"})", R"({"compoundClip":false})"}) {
        std::string error;
        ASSERT_TRUE(ds::Json::parse(text, s.extra, error));
        EXPECT_FALSE(quor::isCompoundTimeline(&s)) << text;
    }
    s.extra.set("compoundClip", ds::Json::makeBool(true));
    EXPECT_TRUE(quor::isCompoundTimeline(&s));
    EXPECT_FALSE(quor::isCompoundTimeline(nullptr));
}

}  // namespace

namespace {

// A step taken back because its edit failed leaves nothing to redo.
TEST(CompoundClip, AFailedStepCannotBeRedone) {
    groupstest::App a;
    const std::string before = a->document.snapshot();
    a->document.commitStep("Half made", [](groupstest::ds::Sequence& s) { s.name = "half"; });
    quor::takeBackFailedStep(*a.app, "test");
    EXPECT_EQ(a->document.snapshot(), before);
    EXPECT_TRUE(a->document.redoSteps.empty());
    EXPECT_TRUE(a->document.undoSteps.empty());
    EXPECT_EQ(a->document.snapshotBytes, 0u);
}

}  // namespace
