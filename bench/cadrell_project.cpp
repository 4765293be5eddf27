// Reading and writing a large Auto Cadrell engine project (2,000 clip looks,
// 500 manual choices, 200 effect stacks, 50 regions) with the engine's own
// reader and writer, against nlohmann::ordered_json parsing and dumping the
// same text in the same run. Prints the ratios (goal: 1 or below).

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <random>
#include <string>

#include "bench/median_reporter.h"
#include "cadrell/project_data.h"

namespace {

using cadrell::ProjectData;

ProjectData largeProject() {
    std::mt19937 random(7);
    auto uniform = [&](double low, double high) { return low + (high - low) * double(random() % 100000) / 100000.0; };
    ProjectData p;
    p.songPath = "/home/editor/Music/Summer Set/02 - Night Drive.wav";
    p.poolFolder = "/home/editor/Footage/Summer Set";
    for (int i = 0; i < 120; ++i)
        p.poolSources.push_back({p.poolFolder + "/A00" + std::to_string(i) + "_C012.mov", "", i % 3 != 0, i % 17 != 0,
                                 i % 29 == 0, uniform(2, 60), 29.97, 1001 * i, 1001, 30000, 30000, 3840, 2160});
    p.hasRegions = true;
    for (int i = 0; i < 50; ++i) {
        ProjectData::Region r;
        r.startSec = i * 6.4;
        r.endSec = i % 2 ? r.startSec + 6.4 : NAN;
        r.pattern = i % 4;
        r.n = 1 + i % 3;
        r.minSec = uniform(0.1, 0.5);
        r.maxSec = uniform(0.6, 2);
        r.seed = 9007199254740993ULL + std::uint64_t(i);
        p.regions.push_back(r);
    }
    for (int i = 0; i < 500; ++i)
        p.manual.push_back({i * 3, i * 0.48, p.poolFolder + "/B00" + std::to_string(i % 80) + "_C003.mov", "",
                            std::int64_t(random() % 90000), uniform(0, 30)});
    for (int i = 0; i < 2000; ++i) {
        ProjectData::ClipLookEntry c;
        c.clip = i;
        c.clipStartSec = i * 0.48;
        c.look.scale = uniform(1, 1.6);
        c.look.x = uniform(-20, 20);
        c.look.y = uniform(-20, 20);
        c.look.rotationDeg = i % 5 ? 0 : uniform(-10, 10);
        c.look.fit = i % 4;
        if (i % 3 == 0) {
            c.look.hasColor = true;
            c.look.color.exposure = uniform(-1, 1);
            c.look.color.saturation = uniform(0.5, 1.5);
            c.look.color.gammaRgb[1] = uniform(0.9, 1.1);
        }
        if (i % 7 == 0) c.stab.mode = cadrell::StabSettings::kSmoothcam;
        p.clipLooks.push_back(c);
    }
    for (int i = 0; i < 200; ++i) {
        cadrell::EffectStack s;
        for (int e = 0; e < 2; ++e) {
            cadrell::EffectStack::Entry entry;
            entry.plugin = e ? "com.cadrell.fx.Glow" : "com.cadrell.fx.DirectionalBlur";
            entry.params["amount"].numbers = {uniform(0, 1)};
            entry.params["angle"].numbers = {uniform(0, 360)};
            entry.params["tint"].numbers = {uniform(0, 1), uniform(0, 1), uniform(0, 1)};
            entry.params["mode"].text = "screen";
            s.stack.push_back(entry);
        }
        p.clipEffects.push_back({i * 10, i * 4.8, s});
    }
    p.selectionStartSecs = {1.92, 2.4, 2.88};
    p.bpm = 125;
    p.clipCount = 2000;
    return p;
}

const ProjectData& project() {
    static const ProjectData p = largeProject();
    return p;
}

const std::string& projectText() {
    static const std::string text = cadrell::writeProject(project(), "/home/editor/Music/Summer Set/Set.cadrell");
    return text;
}

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(projectText().size()));
    state.counters["text_MB"] = double(projectText().size()) / 1e6;
}

void BM_ReadOurs(benchmark::State& state) {
    for (auto _ : state) {
        ProjectData p;
        std::string error;
        benchmark::DoNotOptimize(cadrell::readProject(projectText(), p, error));
    }
    setBytes(state);
}

void BM_ParseNlohmann(benchmark::State& state) {
    for (auto _ : state) {
        nlohmann::ordered_json value = nlohmann::ordered_json::parse(projectText());
        benchmark::DoNotOptimize(value.size());
    }
    setBytes(state);
}

void BM_WriteOurs(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = cadrell::writeProject(project(), "/home/editor/Music/Summer Set/Set.cadrell");
        benchmark::DoNotOptimize(text.data());
    }
    setBytes(state);
}

void BM_DumpNlohmann(benchmark::State& state) {
    const nlohmann::ordered_json value = nlohmann::ordered_json::parse(projectText());
    for (auto _ : state) {
        std::string text = value.dump(2);
        benchmark::DoNotOptimize(text.data());
    }
    setBytes(state);
}

}  // namespace

BENCHMARK(BM_ReadOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseNlohmann)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DumpNlohmann)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* ours, const char* peer) {
        const auto a = reporter.medians.find(std::string(ours) + "/");
        const auto b = reporter.medians.find(std::string(peer) + "/");
        return a == reporter.medians.end() || b == reporter.medians.end() || b->second <= 0 ? 0.0
                                                                                              : a->second / b->second;
    };
    std::printf("engine project of %.2f MB: read %.2f x nlohmann's parse, write %.2f x its dump (goal: 1 or below)\n",
                double(projectText().size()) / 1e6, ratio("BM_ReadOurs", "BM_ParseNlohmann"),
                ratio("BM_WriteOurs", "BM_DumpNlohmann"));
    benchmark::Shutdown();
    return 0;
}
