// Transitions bound to the cuts of the tracks they act on, and the fades of
// the clips at those cuts.
#include <gtest/gtest.h>

#include "dravkit/sequence/records.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/edit/transitions.h"
#include "quor/effects/cut_transition.h"
#include "tests/quor/edit/transition_items.h"

namespace quor {
namespace {

namespace ds = dravkit::sequence;

using transitiontest::itemAt;
using transitiontest::regionAt;

// The region on top, a track of clips a | b with the cut at 50 and a gap
// after b, and a second track with one long clip.
ds::Sequence timelineWith(const ds::Item& region) {
    ds::Sequence s;
    s.tracks.resize(3);
    s.tracks[0].id = "tx";
    s.tracks[0].items = {region};
    s.tracks[1].id = "t2";
    s.tracks[1].items = {itemAt("a", 0, 50), itemAt("b", 50, 50)};
    s.tracks[2].id = "t1";
    s.tracks[2].items = {itemAt("c", 0, 300)};
    return s;
}

std::string cutsText(const std::map<std::string, std::vector<CutTransition>>& map) {
    std::string out;
    for (const auto& [track, list] : map)
        for (const CutTransition& t : list)
            out += track + "@" + std::to_string(t.cut) + (t.outgoing ? "o" : "") + (t.incoming ? "i" : "") +
                   (t.picture ? "" : "-picture") + " ";
    return out;
}

TEST(CutTransitions, RegionsBindToTheCutNearestTheirMiddle) {
    struct Case {
        ds::Item region;
        const char* cuts;
    };
    const Case cases[] = {
        {regionAt("x", 45, 10, "dissolve"), "t1@50oi t2@50oi "},  // inside c: a cut at its middle
        {regionAt("x", 95, 10, "dip"), "t1@100oi t2@100o "},      // b ends into a gap
        {regionAt("x", 150, 10, "dip"), "t1@155oi "},             // a gap on t2: nothing there
        {regionAt("x", 40, 20, "dip", R"({"tracks": ["t2"]})"), "t2@50oi "},
        {regionAt("x", 40, 20, "dip", R"({"scope": "sound"})"), "t1@50oi-picture t2@50oi-picture "},
        {regionAt("x", 40, 0, "dip"), ""},
        {regionAt("x", 40, 20, ""), ""},
    };
    const CadrellItems none;
    for (const Case& c : cases)
        EXPECT_EQ(cutsText(cutTransitionsOf(timelineWith(c.region), none)), c.cuts) << c.region.fx.transition;
}

TEST(CutTransitions, ZoomThroughVeilLevel) {
    struct Case {
        const char* params;
        double level;
        bool veil;
    };
    for (const Case& c : {Case{nullptr, 80, true}, Case{R"({"level": 250})", 100, true},
                          Case{R"({"level": "high", "color": "none"})", 80, false}}) {
        const auto map = cutTransitionsOf(timelineWith(regionAt("x", 45, 10, "zoom-through", c.params)), CadrellItems{});
        const CutTransition& t = map.at("t2").at(0);
        EXPECT_EQ(t.kind, TransitionKind::zoomThrough);
        EXPECT_DOUBLE_EQ(t.zoomThrough.level, c.level) << (c.params ? c.params : "none");
        EXPECT_EQ(t.zoomThrough.veil, c.veil);
    }
}

TEST(CutTransitions, EqualDistanceTakesTheEarlierCut) {
    ds::Sequence s = timelineWith(regionAt("x", 40, 20, "dissolve"));
    s.tracks[1].items = {itemAt("a", 0, 45), itemAt("b", 45, 10), itemAt("d", 55, 50)};
    EXPECT_EQ(cutTransitionsOf(s, CadrellItems{}).at("t2").at(0).cut, 45);
}

TEST(CutTransitions, FadesOfTheClipsAtTheCut) {
    CutTransition t;
    t.cut = 50;
    t.start = 45;
    t.end = 55;
    t.outgoing = t.incoming = true;
    struct Case {
        TransitionKind kind;
        std::int64_t frame;
        double in, out;
    };
    const Case cases[] = {
        {TransitionKind::dissolve, 45, 0.05, 1}, {TransitionKind::dissolve, 60, 1, 1},
        {TransitionKind::dipTo, 47, 0, 1},       {TransitionKind::dipTo, 52, 1, 0},
        {TransitionKind::zoomThrough, 49, 0, 1}, {TransitionKind::zoomThrough, 50, 1, 0},
        {TransitionKind::portal, 45, 0, 1},      {TransitionKind::portal, 54, 1, 0},
    };
    for (const Case& c : cases) {
        t.kind = c.kind;
        EXPECT_NEAR(incomingOpacityAt(t, c.frame), c.in, 1e-9) << int(c.kind) << " at " << c.frame;
        EXPECT_NEAR(outgoingOpacityAt(t, c.frame), c.out, 1e-9) << int(c.kind) << " at " << c.frame;
    }
    // One side only: the colour layer does the fading.
    t.kind = TransitionKind::dipTo;
    t.incoming = false;
    EXPECT_EQ(outgoingOpacityAt(t, 53), 1);

    std::int64_t lead = -1, tail = -1;
    const std::vector<CutTransition> list{t};
    transitionHandles(&list, 0, 50, lead, tail);
    EXPECT_EQ(lead, 0);
    EXPECT_EQ(tail, 5);
    transitionHandles(nullptr, 0, 50, lead, tail);
    EXPECT_EQ(lead + tail, 0);
}

}  // namespace
}  // namespace quor
