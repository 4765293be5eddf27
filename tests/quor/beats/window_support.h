#pragma once
// A hidden window over tracks written in the edit tests' notation, for the
// tests of the beat commands.

#include <memory>
#include <string>

#include "../app/app_test_support.h"
#include "../edit/notation.h"
#include "quor/app/quor_app.h"

namespace beatstest {

inline std::unique_ptr<quor::QuorApp> hiddenWindow(apptest::FakeClock& clock, const std::string& tracks,
                                                   dravkit::sequence::Rate rate) {
    quor::QuorOptions hidden;
    hidden.hideWindow = true;
    auto app = apptest::makeApp(clock, hidden);
    dravkit::sequence::Sequence& s = app->document.live;
    s.tracks = edittest::parse(tracks).tracks;
    s.rate = rate;
    return app;
}

}  // namespace beatstest
