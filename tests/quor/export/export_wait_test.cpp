// Export Movie's question and the wait for the range's renders: the texts
// the question is put in, who answers when nobody can be asked, the render
// queue put in the range's order, and the export started again once every
// render is made.

#include <gtest/gtest.h>

#include <algorithm>

#include "quor/export/export_wait.h"
#include "tests/quor/export/export_window.h"
#include "tests/quor/export/fake_render_queue.h"

namespace quor {
namespace {

using testing::clipItem;
using testing::ExportWindow;
using testing::track;

std::vector<ds::Track> oneClip() { return {track("t1", {clipItem("c1", 0, 250, "/m/a.mov")})}; }

std::vector<RangeRender> rendersNamed(std::initializer_list<const char*> labels) {
    std::vector<RangeRender> out;
    for (const char* l : labels) out.push_back({std::string("fx:") + l, l, 0, {}});
    return out;
}

// A composite span of track V1 still to render through queue job `jobId`.
QuorApp::CompositeJob compositeJob(const std::string& key, std::int64_t start, std::int64_t end, int jobId) {
    QuorApp::CompositeJob job;
    job.key = key;
    job.owner = "t1";
    job.name = "V1";
    job.start = start;
    job.end = end;
    job.state = 2;
    job.jobId = jobId;
    job.effectNames = "Glow";
    return job;
}

bool holds(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(ExportQuestionTexts, SummaryNamesThreeAndCountsTheRest) {
    EXPECT_EQ(renderWaitSummary(rendersNamed({"a", "b", "c", "d", "e"}), 40),
              "5 renders still to do for this range (40 frames would export without their effects: a, b, c and 2 more)");
    EXPECT_EQ(renderWaitSummary(rendersNamed({"a"}), 1),
              "1 render still to do for this range (1 frame would export without their effects: a)");
    EXPECT_EQ(firstRenderLabels(rendersNamed({"a", "b", "c"})), "a, b, c");
    EXPECT_EQ(firstRenderLabels(rendersNamed({"a", "b", "c", "d"})), "a, b, c and 1 more");
}

TEST(ExportQuestionTexts, AlertAnswersAndStatusPercent) {
    const struct {
        const char* text;
        const char* answer;
    } cases[] = {
        {"Wait and Export When Done", "wait"}, {"WAIT", "wait"},     {"EXPORT NOW", "now"}, {"now", "now"},
        {"Export", "now"},                     {"cancel", "cancel"}, {" cancel", ""},       {"export now ", ""},
        {"", ""},                              {"yes", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(parseAlertAnswer(c.text), c.answer) << c.text;
    EXPECT_DOUBLE_EQ(percentInStatus("NOT STABILIZED: analysing 40%"), 0.4);
    EXPECT_EQ(percentInStatus("NOT STABILIZED"), -1);
    EXPECT_EQ(percentInStatus("40%"), -1);  // no blank before the number
}

TEST(ExportQuestionTexts, AFailedStabilizationIsNotWaitedFor) {
    Layer layer;
    layer.label = "c1";
    layer.mediaPath = "/m/a.mov";
    std::string label;
    layer.badge = "NOT STABILIZED (FAILED)";
    EXPECT_EQ(rangeRenderOf(layer, label), "");
    layer.badge = "NOT STABILIZED: analysing 12%";
    EXPECT_EQ(rangeRenderOf(layer, label), "stab:/m/a.mov");
    EXPECT_EQ(label, "the stabilization of c1");
    layer.renderState = 1;
    layer.key = "c1";
    EXPECT_EQ(rangeRenderOf(layer, label), "fx:c1");
    EXPECT_EQ(label, "the plugins of c1");
}

// Nobody to ask: MCP calls read their alerts, scripted and hidden runs export now.
TEST(ExportQuestion, AnsweredWithoutAskingWhenNobodyCan) {
    struct Case {
        const char* name;
        bool mcp;
        const char* alerts;
        bool scripted, renderWait, hidden;
        const char* answer;
        const char* reason;
    };
    const Case cases[] = {
        {"MCP wait", true, "Wait and Export When Done", false, false, false, "wait",
         "the MCP call's alerts: Wait and Export When Done"},
        {"MCP capitals", true, "EXPORT NOW", false, false, false, "now", "the MCP call's alerts: EXPORT NOW"},
        {"MCP blank", true, " cancel", false, false, false, "now", "an MCP call: no answer in its alerts, Export Now"},
        {"scripted", false, "", true, false, false, "now",
         "a scripted run asks nothing: --render-wait would wait for them first"},
        {"scripted waited", false, "", true, true, false, "now",
         "a scripted run asks nothing: --render-wait waited for the renders first"},
        {"hidden", false, "", false, false, true, "now", "a hidden run shows no sheet: Export Now"},
        {"a person", false, "", false, false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuorOptions options;
        if (c.scripted) options.exitAfterRender = true;
        options.renderWait = c.renderWait;
        options.hideWindow = c.hidden;
        ExportWindow w(oneClip(), options);
        w.app->mcpCallRunning = c.mcp;
        w.app->exportHold.mcpAlerts = c.alerts;
        std::string reason;
        EXPECT_EQ(w.app->answerWithoutAsking(reason), c.answer);
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(ExportQuestion, AskedOnTheSheetAndCancelled) {
    ExportWindow w(oneClip());
    w.app->compositeJobs["k1"] = compositeJob("k1", 10, 60, 7);
    w.app->compositeJobs["far"] = compositeJob("far", 400, 500, 9);  // outside the range
    apptest::LogTap log("export");
    ExportMovieRequest request;
    request.audio = false;
    ASSERT_TRUE(w.app->exportMovie(w.dir / "m.mov", request, -1, -1, "test", ExportMode::ask));
    EXPECT_FALSE(w.app->exporter);
    const ExportWait& wait = w.app->exportWait;
    EXPECT_EQ(wait.state, ExportWait::asked);
    ASSERT_EQ(wait.renders.size(), 1u);
    EXPECT_EQ(wait.renders[0].label, "track V1's plugins 10-60 (Glow)");
    EXPECT_TRUE(w.app->exportRunning());
    EXPECT_FALSE(w.app->commandEnabled("undo"));
    EXPECT_EQ(w.app->exportProgressText(), "Export: 1 render to do");
    EXPECT_EQ(w.app->exportProgressShort(), "?");
    EXPECT_TRUE(holds(log.lines(), "the question (the sheet): 1 render still to do"));
    // A second Export Movie that would ask is refused while this one asks.
    EXPECT_FALSE(w.app->exportMovie(w.dir / "n.mov", request, -1, -1, "test", ExportMode::ask));
    w.app->answerExportQuestion(0, "Escape");
    EXPECT_EQ(wait.state, ExportWait::none);
    EXPECT_FALSE(w.app->exporter);
    EXPECT_EQ(w.app->status.text, "Export Movie: cancelled");
    EXPECT_TRUE(holds(log.lines(), "the question's answer: Cancel (Escape): nothing exported"));
}

TEST(ExportQuestion, ExportNowStartsTheMovieWithoutTheRenders) {
    ExportWindow w(oneClip());
    w.app->compositeJobs["k1"] = compositeJob("k1", 10, 60, 7);
    ExportMovieRequest request;
    request.audio = false;
    ASSERT_TRUE(w.app->exportMovie(w.dir / "m.mov", request, -1, -1, "test", ExportMode::ask));
    w.app->answerExportQuestion(1, "the sheet's button");
    EXPECT_EQ(w.app->exportWait.state, ExportWait::none);
    ASSERT_TRUE(w.app->exporter);
    EXPECT_EQ(w.app->exporter->settings().path, w.dir / "m.mov");
}

// The wait on a fake queue: the range first, one yield per id, tenths below
// 100 %, then the export again, extended by renders found on the way.
TEST(ExportWaitForRenders, RangeFirstThenTheExportStartsByItself) {
    ExportWindow w(oneClip());
    auto queue = std::make_unique<testing::FakeRenderQueue>();
    testing::FakeRenderQueue& q = *queue;
    w.app->exportHold.queue = std::move(queue);
    q.put(9, cadrell::Rendering, cadrell::Effects, "other running");
    q.put(8, cadrell::Queued, cadrell::Effects, "other queued");
    q.put(10, cadrell::Queued, cadrell::Proxy, "a proxy");
    q.put(7, cadrell::Queued, cadrell::Effects, "the range's");
    q.victims = {9};  // the running job gives way
    w.app->compositeJobs["k1"] = compositeJob("k1", 10, 60, 7);
    w.app->compositeJobs["k2"] = compositeJob("k2", 100, 160, 11);
    apptest::LogTap log("export");
    ExportMovieRequest request;
    request.audio = false;
    ASSERT_TRUE(w.app->exportMovie(w.dir / "m.mov", request, -1, -1, "test", ExportMode::ask));
    w.app->answerExportQuestion(2, "Return");
    const ExportWait& wait = w.app->exportWait;
    ASSERT_EQ(wait.state, ExportWait::waiting);
    ASSERT_FALSE(q.putFirstCalls.empty());
    EXPECT_EQ(q.putFirstCalls.front(), (std::vector<int>{7, 8}));  // proxies keep their place after
    EXPECT_EQ(q.preempted, (std::vector<int>{7}));
    EXPECT_TRUE(holds(log.lines(), "the render queue: 1 render(s) of the range first (the range's), 1 other"));
    EXPECT_TRUE(holds(log.lines(), "the render queue: other running (not the range's) yields to the range's renders"));

    // Half of the first render: the wait at 25 %, counted 1 of 2.
    w.app->compositeJobs["k1"].progress = 0.5;
    for (int i = 0; i < 3; ++i) {
        w.clock.t += 2.5;
        w.app->stepRenderWait();
    }
    EXPECT_EQ(q.preempted.size(), 1u) << "one yield per id";
    EXPECT_EQ(w.app->exportProgressText(), "Rendering 1 of 2\xE2\x80\xA6 50%");
    EXPECT_EQ(w.app->exportProgressShort(), "0/2");

    // The first made; a new span turns up before the second is.
    w.app->compositeJobs["k1"].state = 4;
    w.app->compositeJobs["k2"].progress = 0.99;
    w.clock.t += 1;
    w.app->stepRenderWait();
    EXPECT_EQ(wait.made.size(), 1u);
    w.app->compositeJobs["k3"] = compositeJob("k3", 200, 240, 12);
    w.app->compositeJobs["k2"].state = 4;
    w.clock.t += 1;
    w.app->stepRenderWait();
    EXPECT_FALSE(w.app->exporter);
    ASSERT_EQ(wait.state, ExportWait::waiting);
    EXPECT_EQ(wait.renders.size(), 3u);
    EXPECT_TRUE(holds(log.lines(), "waited for too (1 new)"));

    w.app->compositeJobs["k3"].state = 5;  // failed: never blocks the wait
    w.clock.t += 1;
    w.app->stepRenderWait();
    EXPECT_EQ(wait.state, ExportWait::none);
    ASSERT_TRUE(w.app->exporter);
    EXPECT_TRUE(holds(log.lines(), "the wait over: its renders made in"));
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("the wait 100 %"), std::string::npos) << line;
    EXPECT_TRUE(holds(log.lines(), "(the wait 25 %"));
}

}  // namespace
}  // namespace quor
