// Reading and writing a large project-shaped JSON text with our JSON value,
// against nlohmann::ordered_json on the same text.

#include "dravkit/sequence/json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

using dravkit::sequence::Json;

namespace {

std::string numbered(const char* prefix, long n) {
    std::string text = prefix;
    text += std::to_string(n);
    return text;
}

Json keyChannel(std::mt19937& random, int keys) {
    Json channel = Json::makeArray();
    std::int64_t frame = 0;
    for (int k = 0; k < keys; ++k) {
        frame += 1 + std::int64_t(random() % 90);
        Json key = Json::makeObject();
        key.set("f", Json::makeInt(frame));
        key.set("v", Json::makeNumber(double(int(random() % 20000) - 10000) / 100.0));
        key.set("ease", Json::makeString(k % 2 ? "linear" : "hold"));
        channel.push(std::move(key));
    }
    return channel;
}

Json item(std::mt19937& random, int id, std::int64_t start) {
    Json it = Json::makeObject();
    it.set("i", Json::makeString(numbered("i", id)));
    it.set("kind", Json::makeString(id % 7 == 0 ? "title" : "clip"));
    it.set("start", Json::makeInt(start));
    it.set("duration", Json::makeInt(25 + std::int64_t(random() % 500)));
    it.set("enabled", Json::makeBool(id % 13 != 0));
    it.set("name", Json::makeString(numbered("Shot ", id) + numbered(" \xE2\x80\x94 take ", long(random() % 9))));
    it.set("label", Json::makeString("#3FA7D6"));
    it.set("seed", Json::makeNumberText(std::to_string(9007199254740993ULL + std::uint64_t(random()))));
    Json clip = Json::makeObject();
    Json media = Json::makeObject();
    media.set("path", Json::makeString(numbered("/home/editor/Footage/Day 2/A00", id % 97) + "_C012.mov"));
    media.set("relative", Json::makeString(numbered("Footage/Day 2/A00", id % 97) + "_C012.mov"));
    clip.set("media", std::move(media));
    clip.set("in", Json::makeInt(std::int64_t(random() % 100000)));
    clip.set("speed", Json::makeNumber(id % 5 ? 1.0 : 0.5));
    clip.set("reverse", Json::makeBool(false));
    Json rate = Json::makeArray();
    rate.push(Json::makeInt(30000));
    rate.push(Json::makeInt(1001));
    clip.set("rate", std::move(rate));
    Json anim = Json::makeObject();
    anim.set("gainDb", keyChannel(random, int(random() % 4)));
    anim.set("scale", keyChannel(random, int(random() % 3)));
    anim.set("opacity", keyChannel(random, int(random() % 3)));
    clip.set("anim", std::move(anim));
    Json effects = Json::makeArray();
    for (int e = 0; e < int(random() % 3); ++e) {
        Json fx = Json::makeObject();
        fx.set("id", Json::makeString(e ? "native.blur" : "native.colour"));
        fx.set("enabled", Json::makeBool(true));
        Json params = Json::makeObject();
        params.set("radius", Json::makeNumber(double(random() % 1000) / 37.0));
        params.set("mix", Json::makeNumber(1.0));
        params.set("tint", Json::makeString("warm \"golden\" hour\\n"));
        fx.set("params", std::move(params));
        effects.push(std::move(fx));
    }
    clip.set("effects", std::move(effects));
    it.set("clip", std::move(clip));
    Json markers = Json::makeArray();
    if (id % 4 == 0) {
        Json marker = Json::makeObject();
        marker.set("frame", Json::makeInt(start + 12));
        marker.set("text", Json::makeString("check focus"));
        markers.push(std::move(marker));
    }
    it.set("markers", std::move(markers));
    return it;
}

// About 20 MB in the pretty layout of a project file.
const std::string& projectText() {
    static const std::string text = [] {
        std::mt19937 random(11);
        Json project = Json::makeObject();
        project.set("format", Json::makeString("cadrell-quor"));
        project.set("version", Json::makeInt(3));
        Json timelines = Json::makeArray();
        int id = 0;
        std::size_t size = 0;
        for (int t = 0; size < 20u * 1000 * 1000 && t < 1000; ++t) {
            Json timeline = Json::makeObject();
            timeline.set("id", Json::makeString(numbered("t", t)));
            timeline.set("name", Json::makeString(numbered("Timeline ", t)));
            timeline.set("width", Json::makeInt(1920));
            timeline.set("height", Json::makeInt(1080));
            Json tracks = Json::makeArray();
            for (int k = 0; k < 20; ++k) {
                Json track = Json::makeObject();
                track.set("kind", Json::makeString(k < 12 ? "video" : "audio"));
                track.set("locked", Json::makeBool(false));
                track.set("volume", Json::makeNumber(0.8));
                Json items = Json::makeArray();
                std::int64_t start = 0;
                for (int n = 0; n < 50; ++n) {
                    items.push(item(random, ++id, start));
                    start += 30 + std::int64_t(random() % 400);
                }
                track.set("items", std::move(items));
                tracks.push(std::move(track));
            }
            timeline.set("tracks", std::move(tracks));
            size += timeline.pretty().size();
            timelines.push(std::move(timeline));
        }
        project.set("timelines", std::move(timelines));
        std::string out = project.pretty();
        // The text must come back byte for byte, numbers included.
        Json check;
        std::string error;
        if (!Json::parse(out, check, error) || check.pretty() != out) {
            std::fprintf(stderr, "round trip failed: %s\n", error.c_str());
            std::abort();
        }
        return out;
    }();
    return text;
}

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(projectText().size()));
    state.counters["text_MB"] = double(projectText().size()) / 1e6;
}

void BM_ParseOurs(benchmark::State& state) {
    const std::string& text = projectText();
    for (auto _ : state) {
        Json value;
        std::string error;
        bool ok = Json::parse(text, value, error);
        benchmark::DoNotOptimize(ok);
    }
    setBytes(state);
}

void BM_ParseNlohmann(benchmark::State& state) {
    const std::string& text = projectText();
    for (auto _ : state) {
        nlohmann::ordered_json value = nlohmann::ordered_json::parse(text);
        benchmark::DoNotOptimize(value.size());
    }
    setBytes(state);
}

void BM_PrettyOurs(benchmark::State& state) {
    Json value;
    std::string error;
    Json::parse(projectText(), value, error);
    for (auto _ : state) {
        std::string out = value.pretty();
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state);
}

void BM_PrettyNlohmann(benchmark::State& state) {
    nlohmann::ordered_json value = nlohmann::ordered_json::parse(projectText());
    for (auto _ : state) {
        std::string out = value.dump(2);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state);
}

void BM_CompactOurs(benchmark::State& state) {
    Json value;
    std::string error;
    Json::parse(projectText(), value, error);
    for (auto _ : state) {
        std::string out = value.compact();
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state);
}

void BM_CompactNlohmann(benchmark::State& state) {
    nlohmann::ordered_json value = nlohmann::ordered_json::parse(projectText());
    for (auto _ : state) {
        std::string out = value.dump();
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state);
}

}  // namespace

BENCHMARK(BM_ParseOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseNlohmann)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PrettyOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PrettyNlohmann)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CompactOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CompactNlohmann)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
