#pragma once
// A console reporter that keeps each benchmark's median, so that a program
// can print ratios to its peer after the run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians;  // "BM_Open/1000" -> time in the benchmark's unit

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// Runs the benchmarks asked for on llvmpipe with 8 threads, keeping each
// one's median in `reporter`.
inline void runOnLlvmpipe(int& argc, char** argv, MedianReporter& reporter) {
    // Before the GPU starts: llvmpipe reads them once.
    setenv("LP_NUM_THREADS", "8", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
}
