// Opening and saving project files of 1,000 and 10,000 items on 20 tracks,
// against nlohmann::ordered_json parsing and dumping the same texts.

#include "dravkit/sequence/project_file.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>

#include "median_reporter.h"

using namespace dravkit::sequence;

namespace {

constexpr int kTracks = 20;

Project generated(int items) {
    Sequence s;
    s.name = "Generated";
    s.rate = Rate{30000, 1001};
    for (int t = 0; t < kTracks; ++t) {
        Track track;
        track.id = "t" + std::to_string(t + 1);
        track.keyframes["opacity"] = {{0, 1}, {240, 0.5}};
        s.tracks.push_back(std::move(track));
    }
    for (int i = 0; i < items; ++i) {
        Item item;
        item.id = "i" + std::to_string(i + 1);
        item.start = int64_t(i / kTracks) * 120;
        item.duration = 96 + i % 24;
        item.name = "Shot " + std::to_string(i);
        switch (i % 10) {
        case 7:
            item.kind = ItemKind::title;
            item.title.templateName = "Lower Third";
            item.title.params = Json::makeObject();
            item.title.params.set("text", Json::makeString("Name " + std::to_string(i)));
            break;
        case 8:
            item.kind = ItemKind::subtitle;
            item.subtitle.text = "Line number " + std::to_string(i);
            item.subtitle.cueMs = {int64_t(i) * 1000, int64_t(i) * 1000 + 2500};
            break;
        default:
            item.clip.source = MediaRef{"/media/shoot/clip" + std::to_string(i % 200) + ".mov",
                                        "clips/clip" + std::to_string(i % 200) + ".mov"};
            item.clip.in = 48 + i % 300;
            item.clip.gainDb = -3.5;
            item.clip.transform.scale = 1.25;
            item.clip.transform.x = 0.125 * (i % 7);
            for (int k = 0; k < 4; ++k) {
                item.clip.keyframes[size_t(AnimParam::opacity)].push_back({k * 24, 1.0 - 0.25 * k});
                item.clip.keyframes[size_t(AnimParam::scale)].push_back({k * 24, 1.0 + 0.05 * k});
            }
            NativeEffect fx;
            fx.uid = "fx1";
            fx.effect = "blur.soft";
            fx.values["radius"] = {0.4};
            fx.keyframes["radius"] = {{0, 0.1}, {24, 0.4}, {48, 0.2}};
            item.clip.nativeEffects.push_back(fx);
            item.clip.fxOrder = {"fx1"};
            break;
        }
        s.tracks[size_t(i % kTracks)].items.push_back(std::move(item));
    }
    for (int m = 0; m < 200; ++m) {
        MediaEntry e;
        e.source = MediaRef{"/media/shoot/clip" + std::to_string(m) + ".mov", "clips/clip" + std::to_string(m) + ".mov"};
        e.size = 1000000LL * (m + 1);
        e.duration = 12.5 + m;
        s.media.push_back(std::move(e));
    }
    Project p;
    p.timelines.push_back({"tl1", std::move(s)});
    p.open = "tl1";
    return p;
}

const std::string& projectText(int items) {
    static std::map<int, std::string> texts;
    auto it = texts.find(items);
    if (it == texts.end()) it = texts.emplace(items, writeProject(generated(items), "")).first;
    return it->second;
}

void BM_Open(benchmark::State& state) {
    const std::string& text = projectText(int(state.range(0)));
    for (auto _ : state) {
        Project p;
        std::string error;
        if (!readProject(text, p, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Save(benchmark::State& state) {
    Project p;
    std::string error;
    readProject(projectText(int(state.range(0))), p, error);
    for (auto _ : state) {
        std::string text = writeProject(p, "");
        benchmark::DoNotOptimize(text);
    }
}

void BM_NlohmannParse(benchmark::State& state) {
    const std::string& text = projectText(int(state.range(0)));
    for (auto _ : state) {
        auto j = nlohmann::ordered_json::parse(text);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_NlohmannDump(benchmark::State& state) {
    auto j = nlohmann::ordered_json::parse(projectText(int(state.range(0))));
    for (auto _ : state) {
        std::string text = j.dump(2);
        benchmark::DoNotOptimize(text);
    }
}

BENCHMARK(BM_Open)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_NlohmannParse)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_NlohmannDump)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int n : {1000, 10000}) {
        auto get = [&](const char* name) {
            auto it = reporter.medians.find(std::string(name) + "/" + std::to_string(n));
            return it == reporter.medians.end() ? 0.0 : it->second;
        };
        double open = get("BM_Open"), parse = get("BM_NlohmannParse");
        double save = get("BM_Save"), dump = get("BM_NlohmannDump");
        if (parse > 0 && dump > 0)
            std::printf("%5d items (%zu bytes): open %.3f ms = %.2fx nlohmann parse %.3f ms; "
                        "save %.3f ms = %.2fx nlohmann dump %.3f ms\n",
                        n, projectText(n).size(), open, open / parse, parse, save, save / dump, dump);
    }
    benchmark::Shutdown();
    return 0;
}
