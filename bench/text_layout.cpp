// Laying out a 300-character box paragraph that needs a fallback face
// (layout and glyph outlines, a cache miss each time) against Pango laying
// it out at the same width and turning it into a path in the same run; and
// 200 cache hits against one 16.7 ms frame.

#include "cq/text/text_layout.h"
#include "median_reporter.h"
#include "quor/motion/composition.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <string>

namespace {

constexpr double kSize = 36, kWidth = 600;

// 300 characters: Latin words with a few ideographs Noto Sans lacks.
const std::string& paragraph() {
    static const std::string text = [] {
        const char* const words[] = {"Motion", "graphics", "titles", "\xE6\x98\xA0\xE7\x94\xBB", "follow", "the",
                                     "beat", "of", "every", "cut,", "frame", "by", "frame."};
        std::string out;
        int characters = 0;
        for (int i = 0; characters < 300; ++i) {
            std::string word = words[(i * 7) % 13];
            if (!out.empty()) {
                out += ' ';
                ++characters;
            }
            for (unsigned char c : word) characters += (c & 0xC0) != 0x80;
            out += word;
        }
        while (characters > 300) {  // trim to 300 code points
            do out.pop_back();
            while ((static_cast<unsigned char>(out.back()) & 0xC0) == 0x80);
            out.pop_back();
            --characters;
        }
        return out;
    }();
    return text;
}

quor::motion::TextDocument document() {
    quor::motion::TextDocument d;
    d.text = paragraph();
    d.fontName = "NotoSans-Regular";
    d.size = kSize;
    d.box = true;
    d.boxWidth = kWidth;
    d.boxHeight = 1000;
    return d;
}

const quor::motion::Composition composition;
std::size_t ourGlyphs = 0, ourLines = 0;
int pangoLines = 0;

void BM_LayoutMiss(benchmark::State& state) {
    quor::motion::TextDocument d = document();
    if (!quor::motion::layoutText(composition, d)) {
        state.SkipWithError("no face");
        return;
    }
    double n = 0;
    for (auto _ : state) {
        d.boxHeight = 2000 + n++;  // in the key only: a new layout each time
        auto layout = quor::motion::layoutText(composition, d);
        ourGlyphs = layout->glyphs.size();
        ourLines = layout->lines.size();
        benchmark::DoNotOptimize(layout.get());
    }
}

void BM_PangoLayoutPath(benchmark::State& state) {
    PangoFontMap* map = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72);
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* description = pango_font_description_from_string("Noto Sans");
    pango_font_description_set_absolute_size(description, kSize * PANGO_SCALE);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* cr = cairo_create(surface);
    pango_cairo_update_context(cr, context);
    const std::string& text = paragraph();
    for (auto _ : state) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, description);
        pango_layout_set_width(layout, int(kWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, text.data(), int(text.size()));
        pango_cairo_layout_path(cr, layout);
        cairo_path_t* path = cairo_copy_path(cr);
        benchmark::DoNotOptimize(path->num_data);
        cairo_path_destroy(path);
        cairo_new_path(cr);
        pangoLines = pango_layout_get_line_count(layout);
        g_object_unref(layout);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    pango_font_description_free(description);
    g_object_unref(context);
    g_object_unref(map);
}

void BM_200Hits(benchmark::State& state) {
    std::vector<quor::motion::TextDocument> docs;
    for (int i = 0; i < 200; ++i) {
        quor::motion::TextDocument d;
        d.text = "Layer " + std::to_string(i) + " title text";
        d.fontName = "NotoSans-Regular";
        d.size = 48;
        docs.push_back(d);
        quor::motion::layoutText(composition, d);
    }
    for (auto _ : state)
        for (const auto& d : docs) benchmark::DoNotOptimize(quor::motion::layoutText(composition, d).get());
}

}  // namespace

BENCHMARK(BM_LayoutMiss)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PangoLayoutPath)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_200Hits)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.medians.find("BM_LayoutMiss/");
    const auto pango = reporter.medians.find("BM_PangoLayoutPath/");
    const auto hits = reporter.medians.find("BM_200Hits/");
    if (ours != reporter.medians.end() && pango != reporter.medians.end())
        std::printf("layout of a 300-character box paragraph with a fallback face (cache miss): %.3f ms, Pango "
                    "layout and path %.3f ms: %.2fx Pango's time (goal 1.00 or less); %zu glyphs, %zu lines "
                    "(Pango %d)\n",
                    ours->second, pango->second, ours->second / pango->second, ourGlyphs, ourLines, pangoLines);
    if (hits != reporter.medians.end())
        std::printf("200 cache hits: %.4f ms, %.2f%% of a 16.7 ms frame (goal 1%% or less)\n", hits->second,
                    hits->second / 16.7 * 100);
    benchmark::Shutdown();
    return 0;
}
