// The sheet over a held window: its size for the window, the preview box,
// and on llvmpipe its backdrop, faces and buttons read back; the keys and
// clicks it answers after the frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "cq/text/interface_fonts.h"
#include "dravkit/ui/interface_fonts.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/export/export_selected.h"
#include "quor/export/export_sheet.h"
#include "tests/quor/export/export_window.h"
#include "tests/quor/export/fake_render_queue.h"
#include "tests/quor/export/running_export.h"

namespace quor {
namespace {

using dravkit::ui::Rect;
using testing::clipItem;
using testing::ExportWindow;
using testing::track;

TEST(ExportSheetLayout, WidthAndPreviewFollowTheWindow) {
    struct Case {
        const char* name;
        int face;
        Rect window;
        bool preview;
        double aspect;
        float width, height;
        const char* previewText;
    };
    const Case cases[] = {
        {"a narrow window: the minimum wins", SheetLayout::asking, {0, 0, 300, 700}, false, 0, 320, 150, ""},
        {"a wide window: at most 520", SheetLayout::waiting, {0, 0, 1000, 700}, false, 0, 520, 162, ""},
        {"a wide movie", SheetLayout::exporting, {0, 0, 1000, 700}, true, 9.0 / 16, 520, 140 + 270 + 12,
         "480x270 pt in a 480x270 box"},
        {"a portrait movie: cut to the box", SheetLayout::exporting, {0, 0, 1000, 700}, true, 16.0 / 9, 520,
         140 + 270 + 12, "152x270 pt in a 480x270 box"},
        {"a short window: a smaller box", SheetLayout::exporting, {0, 0, 1000, 300}, true, 9.0 / 16, 520,
         140 + 84 + 12, "149x84 pt in a 480x84 box"},
        {"too short: no preview", SheetLayout::exporting, {0, 0, 1000, 250}, true, 9.0 / 16, 520, 140, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SheetLayout l = sheetLayout(c.face, c.window, c.preview, c.aspect);
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(l.height, c.height);
        EXPECT_EQ(l.previewText, c.previewText);
        EXPECT_EQ(l.x0, std::round(c.window.w / 2 - c.width / 2));
        EXPECT_EQ(l.y0, std::round(std::max((c.window.h - l.height) * 0.3f, 48.0f)));
    }
}

TEST(ExportSheetTexts, DurationsAndPercent) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{59.6, "1:00"}, {3599.4, "59:59"}, {3600, "1:00:00"}, {-5, "0:00"}, {0.5, "0:00"}, {1.5, "0:02"},
                 {7322, "2:02:02"}};
    for (const auto& c : cases) EXPECT_EQ(formatDuration(c.seconds), c.text) << c.seconds;
    Exporter::Progress p;
    EXPECT_EQ(exportPercentText(p), "0%");
    p.total = 200;
    p.written = 199;
    EXPECT_EQ(exportPercentText(p), "99%");
    p.written = 50;
    p.elapsed = 2;
    EXPECT_EQ(timeLeftText(p), "about 0:06 left");
    EXPECT_DOUBLE_EQ(exportSpeed(p, 25, 1), 1.0);  // 2 s of movie in 2 s
    EXPECT_EQ(soundProgressText(p, 25, 1), "0:02 of 0:08");
    p.written = 0;
    EXPECT_EQ(timeLeftText(p), "the time left not known yet");
}

TEST(ExportSheetTexts, TheHeaderTellsWhatFollowsTheFile) {
    ExportWindow w({track("t1", {clipItem("c1", 0, 250, "/m/a.mov")})});
    QuorApp& app = *w.app;
    app.exportWait.state = ExportWait::asked;
    app.exportWait.pending.path = "/out/Trip.mov";
    app.exportCommands.clipsRun.total = 5;  // a run's counter shows only while exporting
    EXPECT_EQ(sheetFileText(app), "Trip.mov");
    app.exportCommands.noMusic.emplace();
    EXPECT_EQ(sheetFileText(app), "Trip.mov \xC2\xB7 then without music");
    app.exportCommands.noMusic.reset();

    app.exportWait.state = ExportWait::none;
    app.exporter = testing::runningExport();
    const std::string file = std::filesystem::path(app.exporter->settings().path).filename().string();
    app.exportCommands.clipsRun.pending.resize(3);  // clip 2 of 5 is being exported
    EXPECT_EQ(sheetFileText(app), "clip 2 of 5: " + file);
    app.exportCommands.clipsRun = {};

    std::deque<ExportSelectedJob>& queue = exportSelectedState(app).queue;
    queue.resize(2);
    EXPECT_EQ(sheetFileText(app), file + " \xC2\xB7 2 more after it");
    queue.resize(1);
    EXPECT_EQ(sheetFileText(app), file + " \xC2\xB7 1 more after it");
    queue.clear();
    EXPECT_EQ(sheetFileText(app), file);
}

// The sheet drawn over a white window on llvmpipe, frame by frame.
class SheetOnGpu : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
        vg_ = cq::gpu::createVgContext();
        ASSERT_NE(vg_, nullptr);
        cq::text::installInterfaceFontFiles();
        dravkit::ui::InterfaceFonts fonts;
        ASSERT_TRUE(dravkit::ui::loadInterfaceFonts(vg_, fonts));
    }
    void TearDown() override {
        if (target_) cq::gpu::releaseTarget(target_);
        window_.reset();
        if (vg_) cq::gpu::deleteVgContext(vg_);
    }
    QuorApp& open(int width, int height) {
        width_ = width;
        height_ = height;
        window_ = std::make_unique<ExportWindow>(
            std::vector<ds::Track>{track("t1", {clipItem("c1", 0, 250, "/m/a.mov")})}, QuorOptions{}, vg_);
        target_ = cq::gpu::offscreenFrameBuffer(width, height);
        window_->app->ui = &ui_;
        window_->app->exportHold.queue = std::make_unique<testing::FakeRenderQueue>();
        return *window_->app;
    }
    // `over` draws after the sheet.
    void frame(const std::function<void()>& over = {}) {
        ASSERT_TRUE(cq::gpu::useTarget(target_));
        cq::gpu::beginFrame(width_, height_, 1, 1, 1);
        nvgBeginFrame(vg_, float(width_), float(height_), 1);
        ui_.beginPanel(vg_, &input_, 0);
        window_->app->drawExportSheet({0, 0, float(width_), float(height_)});
        if (over) over();
        ui_.endPanel();
        nvgEndFrame(vg_);
        cq::gpu::endFrame();
        cq::gpu::present();
        input_.beginFrame();
    }
    std::array<int, 3> at(float x, float y) {
        if (pixels_.empty()) {
            pixels_.assign(std::size_t(width_) * std::size_t(height_) * 4, 0);
            EXPECT_TRUE(cq::gpu::readTexturePixels(cq::gpu::targetTexture(target_), 0, 0, width_, height_,
                                                   cq::gpu::ReadRGBA8, pixels_.data(), width_ * 4));
        }
        const std::size_t i = (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
    }
    // The brightest channel in a rectangle: text there or not.
    int brightest(const Rect& r) {
        int most = 0;
        for (float y = r.y; y < r.bottom(); ++y)
            for (float x = r.x; x < r.right(); ++x) {
                const auto p = at(x, y);
                most = std::max({most, p[0], p[1], p[2]});
            }
        return most;
    }
    void asked(QuorApp& app, std::size_t renders) {
        app.exportWait.state = ExportWait::asked;
        app.exportWait.pending.path = "/out/Trip.mov";
        for (std::size_t i = 0; i < renders; ++i)
            app.exportWait.renders.push_back({"fx:c" + std::to_string(i), "the plugins of c" + std::to_string(i), 0, {}});
        app.exportWait.framesWithoutEffects = 40;
    }
    void key(int code) {
        dravkit::ui::KeyEvent e;
        e.key = code;
        input_.keyEvents.push_back(e);
    }
    void click(float x, float y) {
        input_.pointerX = input_.pressX = x;
        input_.pointerY = input_.pressY = y;
        input_.leftDown = input_.leftPressed = true;
        frame();
        input_.leftDown = false;
        input_.leftReleased = true;
        frame();
    }

    NVGcontext* vg_ = nullptr;
    cq::gpu::Target* target_ = nullptr;
    std::unique_ptr<ExportWindow> window_;
    dravkit::ui::Ui ui_;
    dravkit::ui::Input input_;
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

void expectNear(const std::array<int, 3>& got, std::array<int, 3> want, const char* what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[std::size_t(c)], want[std::size_t(c)], 3) << what << " channel " << c;
}

TEST_F(SheetOnGpu, TheQuestionOverADimmedWindow) {
    for (const int width : {300, 1000}) {
        SCOPED_TRACE(width);
        QuorApp& app = open(width, 600);
        asked(app, 5);
        frame();
        pixels_.clear();
        const SheetLayout l = sheetLayout(SheetLayout::asking, {0, 0, float(width), 600}, false, 0);
        const std::array<int, 3> dimmed{135, 135, 135};  // white under black at alpha 120
        const std::array<int, 3> sheet{30, 33, 38};
        expectNear(at(2, 2), dimmed, "the backdrop");
        expectNear(at(std::max(l.x0 + 4, 1.0f), l.y0 + 104), sheet, "the sheet's left");
        if (width == 1000) {
            expectNear(at(l.x0 - 3, l.y0 + 60), dimmed, "left of the sheet");
            expectNear(at(l.x0 + l.width + 3, l.y0 + 60), dimmed, "right of the sheet");
            expectNear(at(l.x0 + l.width - 4, l.y0 + 104), sheet, "the sheet's right");
        }
        const float L = l.x0 + 16, R = l.x0 + l.width - 16, Y = l.y0 + l.height - 40;
        EXPECT_GT(brightest({L, l.y0 + 14, 60, 12}), 100) << "the header";
        EXPECT_GT(brightest({L, l.y0 + 42, 100, 16}), 180) << "the count of renders";
        EXPECT_GT(brightest({L, l.y0 + 88, 100, 12}), 70) << "the labels";
        EXPECT_LT(brightest({L, l.y0 + 102, 100, 6}), 60) << "nothing between the labels and the buttons";
        // The default button rightmost, in the accent over the sheet; Export Now left of it.
        expectNear(at(R - 6, Y + 12), {89, 69, 42}, "Wait and Export When Done");
        expectNear(at(R - sheetButtonWidth(ui_, "Wait and Export When Done") - 8 - 6, Y + 12), {42, 46, 53},
                   "Export Now");
        expectNear(at(R + 3, Y + 12), sheet, "right of the buttons");
        window_.reset();
        cq::gpu::releaseTarget(target_);
        target_ = nullptr;
    }
}

TEST_F(SheetOnGpu, KeysAnswerTheQuestionAfterTheFrame) {
    QuorApp& app = open(1000, 600);
    asked(app, 1);
    apptest::LogTap log("export");
    key(dravkit::ui::kKeyEnter);
    frame();
    EXPECT_EQ(app.exportWait.state, ExportWait::asked) << "not during the frame";
    ASSERT_EQ(app.deferredActions.size(), 1u);
    app.runAfterFrame();
    EXPECT_EQ(app.exportWait.state, ExportWait::waiting);
    EXPECT_EQ(log.lines().front(), "the question's answer: Wait and Export When Done (Return)");
    // While waiting, keys do nothing; its Cancel button ends the wait.
    key(dravkit::ui::kKeyEscape);
    key(dravkit::ui::kKeyEnter);
    frame();
    EXPECT_TRUE(app.deferredActions.empty());
    const SheetLayout l = sheetLayout(SheetLayout::waiting, {0, 0, 1000, 600}, false, 0);
    const float R = l.x0 + l.width - 16, Y = l.y0 + l.height - 40;
    const float nowWidth = sheetButtonWidth(ui_, "Export Now");
    click(R - nowWidth - 8 - 10, Y + 12);
    app.runAfterFrame();
    EXPECT_EQ(app.exportWait.state, ExportWait::none);
    EXPECT_EQ(log.lines().back(), "the wait: Cancel (the sheet's button): nothing exported");

    asked(app, 1);
    key(dravkit::ui::kKeyEscape);
    frame();
    app.runAfterFrame();
    EXPECT_EQ(app.exportWait.state, ExportWait::none);
    EXPECT_EQ(log.lines().back(), "the question's answer: Cancel (Escape): nothing exported");
}

TEST_F(SheetOnGpu, TheExportShowsItsFramesUntilUnticked) {
    QuorApp& app = open(1000, 700);
    app.exporter = testing::runningExport();  // 64x64, no picture yet
    app.exporter->setPreview(true, 480, 270);
    apptest::LogTap log("export");
    frame();
    frame();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "the sheet's frame: 270x270 pt in a 480x270 box (the movie 64x64, the window 1000x700 pt)"}));
    const SheetLayout l = sheetLayout(SheetLayout::exporting, {0, 0, 1000, 700}, true, 1.0);
    pixels_.clear();
    expectNear(at(l.previewRect.x + 10, l.previewRect.y + 10), {0, 0, 0}, "the preview's box");
    EXPECT_GT(brightest({l.previewRect.x + 80, l.previewRect.y + 128, 110, 14}), 70) << "the first frame...";

    const float L = l.x0 + 16, Y = l.y0 + l.height - 40;
    click(L + 7, Y + 12);
    EXPECT_FALSE(app.exporter->previewWanted());
    EXPECT_FALSE(app.exportShowsFrames());
    EXPECT_EQ(log.lines().back(), "Show frames off (the sheet's check box): no frame scaled from now on");
    pixels_.clear();
    const SheetLayout without = sheetLayout(SheetLayout::exporting, {0, 0, 1000, 700}, false, 0);
    expectNear(at(without.x0 + 4, without.y0 + 60), {30, 33, 38}, "the sheet without its preview");
    click(L + 7, without.y0 + without.height - 40 + 12);
    EXPECT_TRUE(app.exporter->previewWanted());
    EXPECT_EQ(log.lines().back(), "Show frames on (the sheet's check box): the frame just made shown again");
}

TEST_F(SheetOnGpu, ASoundOnlyExportShowsExportSoundWithoutFrames) {
    QuorApp& app = open(1000, 600);
    app.exporter = testing::runningSoundExport();
    frame();
    ASSERT_EQ(app.exporter->state(), 0) << app.exporter->message();
    ASSERT_TRUE(app.exportRunning());
    pixels_.clear();
    const SheetLayout l = sheetLayout(SheetLayout::exporting, {0, 0, 1000, 600}, false, 0);
    const float L = l.x0 + 16, Y = l.y0 + l.height - 40;
    const Rect header{L - 2, l.y0 + 12, 110, 16};
    std::vector<std::array<int, 3>> sound;
    for (float y = header.y; y < header.bottom(); ++y)
        for (float x = header.x; x < header.right(); ++x) sound.push_back(at(x, y));
    const std::array<int, 3> sheet{30, 33, 38};
    expectNear(at(L + 7, Y + 12), sheet, "no Show frames box");
    expectNear(at(l.x0 + 4, l.y0 + l.height + 3), {135, 135, 135}, "no preview: the backdrop below the base height");

    // The same sheet with its header painted over and "EXPORT SOUND" drawn
    // there anew reads back the same.
    frame([&] {
        nvgBeginPath(vg_);
        nvgRect(vg_, header.x, header.y, header.w, header.h);
        nvgFillColor(vg_, dravkit::ui::theme()[1]);
        nvgFill(vg_);
        ui_.setFont("sans-bold");
        ui_.text(L, l.y0 + 20, "EXPORT SOUND", dravkit::ui::theme()[7], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        ui_.setFont("sans");
    });
    pixels_.clear();
    std::size_t i = 0, differ = 0;
    int inked = 0;
    for (float y = header.y; y < header.bottom(); ++y)
        for (float x = header.x; x < header.right(); ++x, ++i) {
            const auto p = at(x, y);
            inked = std::max(inked, p[0]);
            for (int c = 0; c < 3; ++c) differ += std::abs(p[std::size_t(c)] - sound[i][std::size_t(c)]) > 3;
        }
    EXPECT_GT(inked, 100) << "the header's text";
    EXPECT_EQ(differ, 0u);
    app.exporter->cancel();
}

TEST_F(SheetOnGpu, AShortWindowDropsThePreviewWithOneLine) {
    QuorApp& app = open(800, 250);
    app.exporter = testing::runningExport();
    apptest::LogTap log("export");
    frame();
    frame();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "the sheet's frame: none (the movie 64x64, the window 800x250 pt: too short for it)"}));
}

}  // namespace
}  // namespace quor
