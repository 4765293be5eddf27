// A track's cut points and the weight of a transition's colour layer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dravkit/sequence/records.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/effects/cut_transition.h"
#include "quor/viewer/cut_points.h"

namespace quor {
namespace {

namespace ds = dravkit::sequence;

ds::Item itemAt(const std::string& id, std::int64_t start, std::int64_t duration,
                ds::ItemKind kind = ds::ItemKind::clip) {
    ds::Item item;
    item.id = id;
    item.kind = kind;
    item.start = start;
    item.duration = duration;
    return item;
}

std::string text(const std::vector<CutPoint>& points) {
    std::string out;
    for (const CutPoint& p : points)
        out += std::to_string(p.frame) + (p.endsHere ? "e" : "") + (p.startsHere ? "s" : "") + " ";
    return out;
}

TEST(CutPoints, ItemEdgesMergeAndSkipDisabledItemsAndEffectsRegions) {
    ds::Sequence sequence;
    ds::Track track;
    track.items = {itemAt("a", 0, 50), itemAt("b", 50, 50), itemAt("c", 120, 10), itemAt("fx", 40, 30, ds::ItemKind::fxregion)};
    track.items[2].enabled = false;
    const CadrellItems none;
    EXPECT_EQ(text(cutPointsOf(sequence, track, none)), "0s 50es 100e ");
}

TEST(CutPoints, AReadyCadrellItemAddsItsInnerCutsOnly) {
    ds::Sequence sequence;  // 25 fps
    ds::Track track;
    track.items = {itemAt("k", 100, 100, ds::ItemKind::cadrell), itemAt("z", 300, 10, ds::ItemKind::cadrell)};
    CadrellItems items;
    auto ready = std::make_shared<CadrellResult>();
    ready->state = CadrellResult::kReady;
    ready->songStart = 2.0;
    // 2.5 s lands on 112.5 (rounded away from zero), 6.0 s on the item's end.
    ready->clipSongStarts = {2.0, 2.5, 3.0, 6.0};
    items.results["k"] = ready;
    auto waiting = std::make_shared<CadrellResult>(*ready);
    waiting->state = CadrellResult::kTracking;
    items.results["z"] = waiting;
    EXPECT_EQ(text(cutPointsOf(sequence, track, items)), "100s 113es 125es 200e 300s 310e ");
}

TEST(TransitionColour, WeightFollowsKindSidesAndSpan) {
    struct Case {
        TransitionKind kind;
        bool outgoing, incoming;
        std::int64_t frame;
        double weight;
    };
    // Span 0..10 linear: frame f has progress (f + 0.5) / 10.
    const Case cases[] = {
        {TransitionKind::dipTo, true, true, 10, 0},      // the end is outside
        {TransitionKind::dipTo, true, true, -1, 0},
        {TransitionKind::dipTo, true, true, 2, 0.5},     // x = 0.25
        {TransitionKind::dipFrom, true, true, 7, 0.5},   // x = 0.75
        {TransitionKind::dissolve, true, true, 5, 0},
        {TransitionKind::dissolve, false, true, 2, 0.75},  // fade from the colour
        {TransitionKind::dipTo, true, false, 2, 0.25},     // fade to the colour
        {TransitionKind::portal, true, true, 5, 0},
        {TransitionKind::shatter, false, true, 5, 0},
    };
    for (const Case& c : cases) {
        CutTransition t;
        t.start = 0;
        t.end = 10;
        t.cut = 5;
        t.kind = c.kind;
        t.outgoing = c.outgoing;
        t.incoming = c.incoming;
        EXPECT_DOUBLE_EQ(t.colourWeightAt(c.frame), c.weight) << int(c.kind) << " at " << c.frame;
    }
    // A dip's middle (x = 0.5 exactly) is full colour.
    CutTransition dip;
    dip.kind = TransitionKind::dipTo;
    dip.outgoing = dip.incoming = true;
    dip.start = 0;
    dip.end = 11;
    EXPECT_DOUBLE_EQ(dip.colourWeightAt(5), 1);
    dip.curve = TransitionCurve::smooth;
    EXPECT_DOUBLE_EQ(dip.colourWeightAt(5), 1);
}

TEST(TransitionColour, ZoomThroughVeilRisesToItsLevelAtTheCut) {
    CutTransition t;
    t.kind = TransitionKind::zoomThrough;
    t.start = 0;
    t.end = 10;
    t.cut = 5;
    t.outgoing = t.incoming = true;
    t.zoomThrough.veil = true;
    t.zoomThrough.level = 80;
    EXPECT_DOUBLE_EQ(t.colourWeightAt(4), 0.8);  // the last frame before the cut
    EXPECT_DOUBLE_EQ(t.colourWeightAt(5), 0.8);  // the cut frame
    EXPECT_DOUBLE_EQ(t.colourWeightAt(0), 0);
    EXPECT_GT(t.colourWeightAt(1), 0);
    EXPECT_LT(t.colourWeightAt(1), 0.8 * 0.01);  // low far from the cut, steep near it
    EXPECT_NEAR(t.colourWeightAt(7), 0.8 * (std::exp2(5.0) - 1) / 1023, 1e-12);  // incoming side, halfway
    t.zoomThrough.veil = false;
    EXPECT_DOUBLE_EQ(t.colourWeightAt(4), 0);
    t.zoomThrough.veil = true;
    t.zoomThrough.symmetry = 1;  // "in": the outgoing side untouched
    EXPECT_DOUBLE_EQ(t.colourWeightAt(4), 0);
    EXPECT_DOUBLE_EQ(t.colourWeightAt(5), 0.8);
}

}  // namespace
}  // namespace quor
