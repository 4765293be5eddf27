// Building the play program of 16 tracks of 125 clips each (2,000 clips,
// every source decoded, a few with volume keys and a pan): goal under 2 ms.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "quor/audio/program_builder.h"
#include "quor/audio/sound_file.h"

namespace {

namespace ds = dravkit::sequence;

ds::Sequence bigSequence() {
    ds::Sequence s;
    for (int t = 0; t < 16; ++t) {
        ds::Track track;
        track.id = "t" + std::to_string(t);
        track.volumeDb = -t * 0.5;
        for (int i = 0; i < 125; ++i) {
            ds::Item item;
            item.id = std::to_string(t * 1000 + i);
            item.start = i * 50;
            item.duration = 48;
            item.clip.source.path = "/media/s" + std::to_string((t * 125 + i) % 40) + ".wav";
            item.clip.in = i * 7;
            item.clip.pan = (i % 5 - 2) * 0.2;
            item.clip.fadeIn = item.clip.fadeOut = 4;
            if (i % 10 == 0)
                item.clip.keyframes[std::size_t(ds::AnimParam::gainDb)] = {{item.clip.in, -6}, {item.clip.in + 40, 0}};
            track.items.push_back(std::move(item));
        }
        s.tracks.push_back(std::move(track));
    }
    return s;
}

void BM_UpdateProgram(benchmark::State& state) {
    const ds::Sequence sequence = bigSequence();
    std::map<std::string, std::shared_ptr<const quor::SoundFile>> files;
    quor::ProgramBuilder builder;
    builder.findSound = [&](const std::string& path, bool) -> std::shared_ptr<const quor::SoundFile> {
        auto& f = files[path];
        if (!f) f = std::make_shared<quor::SoundFile>(files.size(), path, 48000, 2, 48000 * 600);
        return f;
    };
    for (auto _ : state) benchmark::DoNotOptimize(builder.build(sequence));
    state.counters["clips"] = double(builder.sounding.size());
}

}  // namespace

BENCHMARK(BM_UpdateProgram)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
