// Undo steps on large projects: each commit keeps the whole project as text
// and each undo reads one back, so the cost per step should grow no faster than
// the project and stay within a frame. Reports the median per step, its ratio
// to a 60 Hz frame and to writing the project text once (what a save costs
// before the disk) in the same run, and the process's peak memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "dravkit/sequence/project_file.h"
#include "bench/big_document.h"
#include "quor/document/document.h"

namespace {

namespace ds = dravkit::sequence;

constexpr int kSteps = 1000;
constexpr double kFrameMicros = 1e6 / 60.0;

double peakMegabytes() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
    return kb / 1024.0;
}

// The time this thread ran: on a core shared with other work it leaves out
// the time the thread waited.
double threadMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double medianMicros(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_UndoSteps(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    for (auto _ : state) {
        quor::Document doc = benchdoc::documentWithItems(items);
        std::vector<double> commits, undos, commitsRun, undosRun;
        using clock = std::chrono::steady_clock;
        for (int s = 0; s < kSteps; ++s) {
            std::string id = "i" + std::to_string(s % items + 1);
            auto t0 = clock::now();
            const double r0 = threadMicros();
            doc.commitStep("Move", [&](ds::Sequence& seq) { seq.findItem(id)->start += 1; });
            commitsRun.push_back(threadMicros() - r0);
            commits.push_back(std::chrono::duration<double, std::micro>(clock::now() - t0).count());
        }
        const double keptSteps = static_cast<double>(doc.undoSteps.size());
        const double keptMB = static_cast<double>(doc.snapshotBytes) / 1048576.0;
        while (true) {
            auto t0 = clock::now();
            const double r0 = threadMicros();
            if (!doc.undo()) break;
            undosRun.push_back(threadMicros() - r0);
            undos.push_back(std::chrono::duration<double, std::micro>(clock::now() - t0).count());
        }
        const double firstUndo = undos.empty() ? 0 : undos.front();  // before the median sorts them
        // Peak before the writer's copy of the project below adds to it.
        const double peak = peakMegabytes();
        std::vector<double> writes;
        const ds::Project project = doc.project();
        for (int w = 0; w < (items > 20000 ? 5 : 21); ++w) {
            auto t0 = clock::now();
            std::string text = ds::writeProject(project, "");
            benchmark::DoNotOptimize(text.data());
            writes.push_back(std::chrono::duration<double, std::micro>(clock::now() - t0).count());
        }
        const double commit = medianMicros(commits), undo = medianMicros(undos);
        const double writer = medianMicros(writes);
        state.counters["commit_median_us"] = commit;
        state.counters["undo_median_us"] = undo;
        state.counters["commit_cpu_median_us"] = medianMicros(commitsRun);
        state.counters["undo_cpu_median_us"] = medianMicros(undosRun);
        state.counters["first_undo_us"] = firstUndo;
        state.counters["writer_median_us"] = writer;
        state.counters["commit_per_frame"] = commit / kFrameMicros;
        state.counters["undo_per_frame"] = undo / kFrameMicros;
        state.counters["commit_per_write"] = commit / writer;
        state.counters["undo_per_write"] = undo / writer;
        state.counters["steps_kept"] = keptSteps;
        state.counters["kept_MB"] = keptMB;
        state.counters["snapshot_KB"] = static_cast<double>(doc.snapshot().size()) / 1024.0;
        state.counters["peak_MB"] = peak;
    }
}

BENCHMARK(BM_UndoSteps)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
