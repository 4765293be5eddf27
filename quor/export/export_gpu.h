#pragma once
// The GPU objects an export keeps from frame to frame (handles plus one).

#include <cstdint>
#include <vector>

#include "cq/color/color_pass.h"
#include "cq/color/grade.h"
#include "quor/compositor/pass_runner.h"
#include "quor/export/exporter.h"

namespace quor {

struct Exporter::Gpu {
    // One decoded picture's nanovg image per layer index, kept while its size and format hold.
    struct Slot {
        int image = 0;
        int width = 0, height = 0;
        bool premultiplied = false, tenBit = false, sixteenBit = false;
    };
    std::int32_t frameBuffer = 0, texture = 0;
    std::vector<Slot> slots;
    TargetSet targets;
    cq::color::GradePass gradePasses[PassRunner::kPassesLent];
    cq::color::ColorPass colourPasses[PassRunner::kPassesLent];
    std::int32_t subtitleFrameBuffer = 0, subtitleTexture = 0;
    int subtitleImage = 0;
    cq::color::ColorPass subtitlePass;
    std::int32_t previewFrameBuffer = 0, previewTexture = 0;
    int previewImage = 0;
};

}  // namespace quor
