// The frame engine: clips decoded ahead of the playhead by three workers
// within a window and a budget, and their pictures shown through textures
// on the headless GPU layer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <thread>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "tests/cq/media/vg_fixture.h"
#include "cq/media/frame_engine.h"
#include "tests/cq/media/scripted_decoder.h"
#include "tests/cq/media/video_files.h"

using cq::media::FrameEngine;
using dravkit::ui::ClipFrames;
using namespace cq::media::testing;

namespace {

bool waitFor(const std::function<bool()>& done, double seconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

FrameEngine::Settings settings(double ahead = 1.5, double budgetMb = 512, int maxSide = 1280) {
    FrameEngine::Settings s;
    s.aheadSeconds = ahead;
    s.budgetMb = budgetMb;
    s.maxSide = maxSide;
    return s;
}

using FrameEngineTest = cq::media::testing::VgTest;

}  // namespace

TEST_F(FrameEngineTest, SettingsAreRaisedToTheirLeast) {
    struct Case {
        double ahead, budgetMb;
        double effectiveAhead;
        std::uint64_t budget;
    } cases[] = {{0.1, 8, 0.2, 16777216}, {1.5, 256, 1.5, 256ull << 20}, {0.2, 16, 0.2, 16ull << 20}};
    for (const Case& c : cases) {
        FrameEngine engine(vg, settings(c.ahead, c.budgetMb));
        EXPECT_EQ(engine.aheadSeconds(), c.effectiveAhead);
        EXPECT_EQ(engine.budgetBytes(), c.budget);
    }
}

TEST_F(FrameEngineTest, FrameAtShowsTheLastPictureAtOrBeforeItsTimeOnce) {
    ScriptedOpener opener(DecoderScript{});
    FrameEngine engine(vg, settings());
    // The seek start before the media in is raised to it: pictures from 1 s.
    auto clip = engine.clip(1, "a.mov", 1.0, 0.2, 1.0, 0.0);
    ASSERT_TRUE(waitFor([&] { return clip->framesDecoded() >= 5; }));
    EXPECT_GE(clip->firstFrameDelay(), 0);
    EXPECT_EQ(clip->shownTime(), -1.0);
    EXPECT_EQ(clip->image(), 0);

    EXPECT_TRUE(clip->frameAt(0.5));  // before the first picture: the first
    EXPECT_DOUBLE_EQ(clip->shownTime(), 1.0);
    EXPECT_NE(clip->image(), 0);
    EXPECT_EQ(clip->width(), 64);
    EXPECT_EQ(clip->height(), 36);
    EXPECT_FALSE(clip->frameAt(0.5));
    EXPECT_FALSE(clip->frameAt(1.01));  // still the picture of 1.00

    EXPECT_TRUE(clip->frameAt(1.1));
    EXPECT_DOUBLE_EQ(clip->shownTime(), 1.08);
    EXPECT_FALSE(clip->frameAt(1.1));

    // A taken image is the caller's: the same time is shown anew.
    int image = 0, flags = -1, w = 0, h = 0;
    ASSERT_TRUE(clip->takeImage(image, flags, w, h));
    EXPECT_NE(image, 0);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(clip->shownTime(), -1.0);
    EXPECT_EQ(clip->image(), 0);
    EXPECT_TRUE(clip->frameAt(1.1));
    nvgDeleteImage(vg, image);
}

TEST_F(FrameEngineTest, AClipThePlayheadPassedIsDoneWithoutBeingOpened) {
    std::atomic<int> opened{0};
    DecoderScript script;
    script.opened = &opened;
    ScriptedOpener opener(script);
    FrameEngine engine(vg, settings());
    engine.setPlayhead(10);
    auto passed = engine.clip(1, "a.mov", 0, 0, 2, 0);     // ends at 2 on the timeline
    auto halfSpeed = engine.clip(2, "a.mov", 0, 0, 2, 5, false, 0.2);  // 5 to 15
    ASSERT_TRUE(waitFor([&] { return passed->state() == 2 && halfSpeed->state() == 1; }));
    EXPECT_EQ(opened.load(), 1);
    EXPECT_NE(engine.statsText().find("2 clips asked for, 0 decoded, 1 passed before their turn, 0 failed; 1 files opened"),
              std::string::npos)
        << engine.statsText();
}

TEST_F(FrameEngineTest, FourClipsShareThreeWorkers) {
    std::atomic<int> opened{0};
    DecoderScript script;
    script.opened = &opened;
    ScriptedOpener opener(script);
    FrameEngine engine(vg, settings(0.2));
    std::unique_ptr<ClipFrames> clips[4];
    for (int i = 0; i < 4; ++i) clips[i] = engine.clip(i, "a.mov", 0, 0, 2, 0);
    ASSERT_TRUE(waitFor([&] { return clips[0]->state() == 1 && clips[1]->state() == 1 && clips[2]->state() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(opened.load(), 3);
    EXPECT_EQ(clips[3]->state(), 0);  // every worker waits on its window

    // A handle destroyed mid-decode ends its clip, which counts as decoded,
    // and frees a worker for the fourth.
    clips[1].reset();
    ASSERT_TRUE(waitFor([&] { return clips[3]->state() == 1; }));
    EXPECT_EQ(opened.load(), 4);
    EXPECT_NE(engine.statsText().find("4 clips asked for, 1 decoded,"), std::string::npos) << engine.statsText();
}

TEST_F(FrameEngineTest, A1080pMovieGivesPicturesAtTheSizeLimitAndAFirstOneWhateverTheBudget) {
    const std::string movie = TestMovies::get().make(
        "hd.mp4", "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=2 -c:v libx264 -preset ultrafast");
    ASSERT_FALSE(movie.empty());
    FrameEngine engine(vg, settings(1.5, 8));  // 16 MiB: four pictures of 3,686,400 bytes
    const std::uint64_t picture = 1280ull * 720 * 4;
    auto first = engine.clip(1, movie, 0, 0, 2, 0);
    ASSERT_TRUE(waitFor([&] { return engine.queuedBytes() == 4 * picture; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(engine.queuedBytes(), 4 * picture);

    auto second = engine.clip(2, movie, 1, 1, 1, 0);
    ASSERT_TRUE(waitFor([&] { return second->state() == 1; }));
    EXPECT_EQ(engine.queuedBytes(), 5 * picture);
    ASSERT_TRUE(second->frameAt(1));
    EXPECT_EQ(second->width(), 1280);
    EXPECT_EQ(second->height(), 720);
    EXPECT_DOUBLE_EQ(second->shownTime(), 1.0);

    // The playhead moves on: pictures behind it go, and so room is made.
    engine.setPlayhead(0.5);
    ASSERT_TRUE(waitFor([&] { return first->framesDecoded() > 4; }));
    ASSERT_TRUE(first->frameAt(0.5));
    EXPECT_NEAR(first->shownTime(), 0.48, 1e-6);
}

TEST_F(FrameEngineTest, FailuresEndClipsAsTheyShould) {
    FrameEngine engine(vg, settings());
    {
        ScriptedOpener opener(DecoderScript{});
        auto missing = engine.clip(1, "missing.mov", 0, 0, 2, 0);
        ASSERT_TRUE(waitFor([&] { return missing->state() == 3; }));
        EXPECT_EQ(missing->error(), "cannot decode: no such file");
    }
    {
        DecoderScript script;
        script.shortPixels = true;
        ScriptedOpener opener(script);
        auto unconvertible = engine.clip(2, "a.mov", 0, 0, 2, 0);
        ASSERT_TRUE(waitFor([&] { return unconvertible->state() == 3; }));
        EXPECT_EQ(unconvertible->error(), "cannot convert a decoded frame");
    }
    {
        DecoderScript script;
        script.failAt = 10;
        ScriptedOpener opener(script);
        auto tenThenError = engine.clip(3, "a.mov", 0, 0, 2, 0);
        ASSERT_TRUE(waitFor([&] { return tenThenError->state() == 2; }));
        EXPECT_EQ(tenThenError->error(), "");
        EXPECT_EQ(tenThenError->framesDecoded(), 10);
        EXPECT_TRUE(tenThenError->frameAt(0.36));  // its pictures stay usable
        EXPECT_DOUBLE_EQ(tenThenError->shownTime(), 0.36);
    }
    EXPECT_TRUE(std::regex_match(
        engine.statsText(),
        std::regex("frame engine: 3 clips asked for, 1 decoded, 0 passed before their turn, 2 failed; 3 files opened; "
                   "first frame of a clip after it was asked for mean \\d+ ms, max \\d+ ms; 10 frames out, 0 past their "
                   "time \\(not shown\\), 2 decode errors; frames cached at most 0 MB \\(.+\\)")))
        << engine.statsText();
    EXPECT_EQ(engine.queuedBytes(), 0u);
}
