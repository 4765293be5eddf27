// Measuring 1,000 interface labels with measureTexts against Pango measuring
// them in the same face and size, in the same run.

#include "cq/text/font_families.h"
#include "cq/text/text_services.h"
#include "median_reporter.h"

#include <benchmark/benchmark.h>
#include <pango/pangoft2.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kSize = 13;

const std::vector<std::string>& labels() {
    static const std::vector<std::string> all = [] {
        const char* const words[] = {"Export Movie\xE2\x80\xA6", "Clip", "Gain", "Opacity", "Colour Wheels",
                                     "Keyframe", "Timeline", "Beat Grid", "Add Marker", "Speed \xE2\x80\x94 Ramp",
                                     "Titles", "Crop & Fit", "Stabilize", "Audio Fade In", "Relink Media"};
        std::vector<std::string> out;
        for (int i = 0; i < 1000; ++i)
            out.push_back(std::string(words[i % 15]) + " " + std::to_string(i * 37 % 1000) +
                          (i % 3 ? "" : std::string(" ") + words[(i * 7) % 15]));
        return out;
    }();
    return all;
}

// The face measureTexts resolves, so that Pango measures in the same one.
std::string faceFamily(const std::string& fontSpec) {
    cq::text::Face* face = cq::text::faceForSpec(fontSpec);
    const std::string family = face ? face->names.family : std::string();
    cq::text::releaseFace(face);
    return family;
}

const std::string kSpec = "DejaVuSans";
double ourTotal = 0, pangoTotal = 0;

void BM_MeasureTexts(benchmark::State& state) {
    std::vector<double> widths;
    double ascent = 0, descent = 0;
    for (auto _ : state) {
        if (!cq::text::measureTexts(kSpec, kSize, 0, labels(), widths, ascent, descent)) {
            state.SkipWithError("no face");
            return;
        }
        benchmark::DoNotOptimize(widths.data());
    }
    ourTotal = 0;
    for (double w : widths) ourTotal += w;
}

void BM_PangoMeasure(benchmark::State& state) {
    PangoFontMap* map = pango_ft2_font_map_new();
    pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(map), 72, 72);  // a point is a pixel, as ours
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* description = pango_font_description_new();
    const std::string family = faceFamily(kSpec);
    pango_font_description_set_family(description, family.c_str());
    pango_font_description_set_absolute_size(description, kSize * PANGO_SCALE);
    std::vector<double> widths;
    for (auto _ : state) {
        widths.clear();
        // A layout per call, as measureTexts makes its format per call.
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, description);
        for (const std::string& text : labels()) {
            pango_layout_set_text(layout, text.data(), int(text.size()));
            int width = 0, height = 0;
            pango_layout_get_size(layout, &width, &height);
            widths.push_back(double(width) / PANGO_SCALE);
        }
        g_object_unref(layout);
        benchmark::DoNotOptimize(widths.data());
    }
    pangoTotal = 0;
    for (double w : widths) pangoTotal += w;
    pango_font_description_free(description);
    g_object_unref(context);
    g_object_unref(map);
}

}  // namespace

BENCHMARK(BM_MeasureTexts)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PangoMeasure)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.medians.find("BM_MeasureTexts/");
    const auto pango = reporter.medians.find("BM_PangoMeasure/");
    if (ours != reporter.medians.end() && pango != reporter.medians.end())
        std::printf("measureTexts of 1,000 labels in %s: %.3f ms, Pango %.3f ms: %.2fx Pango's time (goal 1.00 "
                    "or less); widths summed %.1f and %.1f\n",
                    faceFamily(kSpec).c_str(), ours->second, pango->second, ours->second / pango->second,
                    ourTotal, pangoTotal);
    benchmark::Shutdown();
    return 0;
}
