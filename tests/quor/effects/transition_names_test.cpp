// The display names of cut transitions by kind, sides and colour.

#include <gtest/gtest.h>

#include "quor/effects/cut_transition.h"

namespace {

using quor::TransitionKind;

TEST(TransitionKindName, ByKindSidesAndColour) {
    struct Case {
        TransitionKind kind;
        bool outgoing, incoming, white, veil;
        const char* name;
    } cases[] = {
        {TransitionKind::dissolve, true, true, false, false, "dissolve"},
        {TransitionKind::dissolve, true, false, true, false, "fade to white"},
        {TransitionKind::dissolve, false, true, false, false, "fade from black"},
        {TransitionKind::dipTo, true, true, true, false, "dip to white"},
        {TransitionKind::dipFrom, true, true, false, false, "dip to black"},
        {TransitionKind::dipTo, false, true, true, false, "fade from white"},
        {TransitionKind::zoomThrough, true, true, false, false, "zoom through"},
        {TransitionKind::zoomThrough, true, false, true, true, "zoom through to white"},
        {TransitionKind::portal, false, true, false, false, "portal"},
        {TransitionKind::shatter, true, false, true, false, "shatter"},
    };
    for (const Case& c : cases) {
        quor::CutTransition t;
        t.kind = c.kind;
        t.outgoing = c.outgoing;
        t.incoming = c.incoming;
        t.white = c.white;
        t.zoomThrough.veil = c.veil;
        EXPECT_EQ(quor::transitionKindName(t), c.name) << c.name;
    }
}

}  // namespace
