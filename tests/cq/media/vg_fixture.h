#pragma once
// One nanovg context on the headless GPU layer (Mesa's software
// rasterizer) for a suite of picture texture tests.

#include <gtest/gtest.h>

#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"

namespace cq::media::testing {

class VgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (cq::gpu::ensureRunning()) vg = cq::gpu::createVgContext();
    }
    static void TearDownTestSuite() {
        cq::gpu::deleteVgContext(vg);
        vg = nullptr;
    }
    void SetUp() override { ASSERT_NE(vg, nullptr) << cq::gpu::lastError(); }
    static inline NVGcontext* vg = nullptr;
};

}  // namespace cq::media::testing
