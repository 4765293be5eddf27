#pragma once
// A render map over a small document, with the render sources answered from
// maps the test fills and a clock the test moves.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../edit/notation.h"
#include "dravkit/log.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/document/document.h"
#include "quor/timeline/render_map.h"
#include "quor/timeline/timeline_frame.h"

namespace rendermaptest {

namespace ds = dravkit::sequence;
using quor::RenderMap;
using Entry = quor::RenderMap::Entry;

class RenderMapTest : public ::testing::Test {
protected:
    quor::Document document;
    quor::CadrellItems cadrell;
    std::vector<quor::RenderSpan> spans;
    double now = 100;
    RenderMap map;
    std::map<std::string, quor::ClipRender> clipRenders;        // by clip id
    std::map<std::string, quor::StabilizedInput> stabilized;    // by source path
    std::map<int, quor::RenderJobCopy> jobs;
    std::map<std::string, quor::CadrellPlanRenders> planRenders;  // by item id

    void SetUp() override {
        map.sources.effectsRenderOf = [this](const std::string& id, quor::ClipRender& out) {
            auto it = clipRenders.find(id);
            return it != clipRenders.end() && (out = it->second, true);
        };
        map.sources.stabilizedInputOf = [this](const std::string& path, double, double) {
            auto it = stabilized.find(path);
            return it == stabilized.end() ? quor::StabilizedInput{} : it->second;
        };
        map.sources.jobStatus = [this](int id, quor::RenderJobCopy& out) {
            auto it = jobs.find(id);
            return it != jobs.end() && (out = it->second, true);
        };
        map.sources.cadrellRendersOf = [this](const std::string& id, quor::CadrellPlanRenders& out) {
            auto it = planRenders.find(id);
            return it != planRenders.end() && (out = it->second, true);
        };
    }

    // Each clip of the notation shows "<id>.mov".
    void use(const std::string& notation) {
        document.live = edittest::parse(notation);
        for (ds::Track& track : document.live.tracks)
            for (ds::Item& item : track.items) item.clip.source.path = "/media/" + item.id + ".mov";
    }
    ds::Item& item(const std::string& id) { return *document.live.findItem(id); }

    quor::TimelineFrame frame() {
        quor::TimelineFrame f;
        f.document = &document;
        f.cadrellItems = &cadrell;
        f.renderSpans = spans;
        f.clock = [this] { return now; };
        return f;
    }
    // A rebuild now, as after an edit.
    void rebuild() {
        ++document.revision;
        quor::TimelineFrame f = frame();
        map.refresh(f);
    }

    // "<owner label> <kind> <state letter> <start>-<end> '<text>'" for every entry.
    std::string dump() const {
        static const char* const states = "prfd";
        std::string text;
        for (const Entry& e : map.entries) {
            quor::FrameRange span;
            map.spanOf(e, document.live, span);
            text += dravkit::formatString("%s%s %s %c %lld-%lld '%s'", text.empty() ? "" : "; ", e.ownerLabel.c_str(),
                                          e.kind.c_str(), states[e.state & 3], (long long)span.start,
                                          (long long)span.end, e.text.c_str());
        }
        return text;
    }
};

inline quor::RenderSpan span(std::int64_t start, std::int64_t end, std::uint32_t state, double progress,
                             const std::string& label, const std::string& track, const std::string& owner = "") {
    quor::RenderSpan s;
    s.start = start;
    s.end = end;
    s.state = state;
    s.progress = progress;
    s.label = label;
    s.ownerId = track;
    s.itemId = owner;
    s.owner = owner.empty() ? track : owner;
    return s;
}

}  // namespace rendermaptest
