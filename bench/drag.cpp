// One pointer move of a timeline drag on 10,000 items over 20 tracks, the
// magnet on: a move and an edge's resize of an item mid-timeline, each
// remaking its draft from the press's copy. Peer, in the same run: one
// plain copy of that sequence, which a draft that copied the whole base
// every move would cost at least. A third case scrolls the view on every
// move, so that the snap targets are collected anew each time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "big_document.h"
#include "dravkit/log.h"
#include "dravkit/ui/ui.h"
#include "median_reporter.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace {

namespace ds = dravkit::sequence;
constexpr int kItems = 10000;
constexpr double kFrameMs = 1000.0 / 60;

// A panel of 1920 x 1080 points laid out once, two frames per point, the
// view in the middle of the project.
struct Rig {
    quor::Document document = benchdoc::documentWithItems(kItems);
    quor::Timeline timeline;
    quor::ToolSettings tools;
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    std::int64_t playhead = 0;
    quor::TimelineFrame frame;
    std::string itemId;
    float x = 0, y = 0;

    explicit Rig(std::int32_t kind, bool tail) {
        frame.document = &document;
        frame.tools = &tools;
        frame.ui = &ui;
        frame.playhead = &playhead;
        timeline.framesPerPoint = 2;
        timeline.fitPending = false;
        timeline.viewStart = 11000;
        ui.beginPanel(nullptr, &input, 0);
        timeline.draw(frame, {0, 0, 1920, 1080});
        ui.endPanel();
        // Track 6's item at frame 12,500.
        const ds::Track& track = document.live.tracks[5];
        const ds::Item& item = track.items[250];
        itemId = item.id;
        const quor::Timeline::Row& row = timeline.rows[5];
        y = row.y + row.height / 2;
        x = timeline.xOfFrame(double(item.start + (tail ? item.duration - 1 : item.duration / 2)));
        quor::Timeline::GestureTarget target;
        target.kind = kind;
        target.tail = tail;
        target.itemId = itemId;
        target.hint = "bench";
        input.leftDown = true;
        ui.beginPanel(nullptr, &input, 0);
        timeline.beginGesture(frame, target, x, y, 0);
        timeline.dragGesture(frame, x + 20, y);  // past the press box and the dead zone
    }
    ~Rig() { ui.endPanel(); }
};

void dragOnce(benchmark::State& state, std::int32_t kind, bool tail, bool scroll) {
    Rig rig(kind, tail);
    float dx = 20;
    for (auto _ : state) {
        dx = dx == 20 ? 23 : 20;
        if (scroll) rig.timeline.viewStart += dx == 20 ? -1 : 1;
        rig.timeline.dragGesture(rig.frame, rig.x + dx, rig.y);
        benchmark::DoNotOptimize(rig.timeline.draft);
    }
    if (!rig.timeline.draft || !rig.timeline.gesture->refusal.empty())
        state.SkipWithError(("no draft: " + rig.timeline.gesture->refusal).c_str());
}

void BM_DragMove(benchmark::State& state) { dragOnce(state, quor::Timeline::kGestureMove, false, false); }
void BM_DragResize(benchmark::State& state) { dragOnce(state, quor::Timeline::kGestureResize, true, false); }
void BM_DragMoveScrolled(benchmark::State& state) { dragOnce(state, quor::Timeline::kGestureMove, false, true); }

void BM_PlainCopy(benchmark::State& state) {
    const quor::Document document = benchdoc::documentWithItems(kItems);
    for (auto _ : state) {
        ds::Sequence copy = document.live;
        benchmark::DoNotOptimize(copy);
    }
}

BENCHMARK(BM_DragMove)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DragResize)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DragMoveScrolled)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    dravkit::setLogListener({});
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto get = [&](const char* name) {
        const auto it = reporter.medians.find(std::string(name) + "/");
        return it == reporter.medians.end() ? 0.0 : it->second;
    };
    const double move = get("BM_DragMove"), resize = get("BM_DragResize"), scrolled = get("BM_DragMoveScrolled"),
                 copy = get("BM_PlainCopy");
    if (move > 0 && resize > 0 && scrolled > 0 && copy > 0)
        std::printf("one move %.3f ms = %.3f of the frame (goal 0.125), %.3f of a plain copy (goal 0.25); "
                    "one resize %.3f ms = %.3f of the frame, %.3f of a plain copy; "
                    "scrolled every move %.3f ms = %.3f of the frame (goal 0.25)\n",
                    move, move / kFrameMs, move / copy, resize, resize / kFrameMs, resize / copy, scrolled,
                    scrolled / kFrameMs, scrolled / copy);
    benchmark::Shutdown();
    return 0;
}
