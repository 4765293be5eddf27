// The clip view's drawing: the caption of the marks and the layout it
// takes, the scrub bar's levels, range and drag, and on llvmpipe a sound
// source drawn and read back from the window.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "cadrell/media_pool.h"
#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/media/movie_sound.h"
#include "cq/gpu/vg_context.h"
#include "cq/text/interface_fonts.h"
#include "dravkit/log.h"
#include "dravkit/ui/interface_fonts.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/audio/audio_cache.h"
#include "quor/library/media_kind.h"
#include "quor/viewer/clip_view.h"
#include "quor/viewer/clip_view_draw.h"
#include "quor/viewer/sequence_viewer.h"
#include "cq/app/media_cache_services.h"
#include "cq/app/viewer_worker.h"
#include "quor/compositor/compositor.h"
#include "quor/compositor/viewer_picture.h"
#include "quor/library/media_cache.h"
#include "tests/cq/media/movie_files.h"
#include "tests/quor/app/app_test_support.h"
#include "tests/quor/viewer/viewer_window.h"

namespace quor {
namespace {

namespace ds = dravkit::sequence;
using dravkit::ui::Rect;

const ds::Rate kRate{25, 1};
// One point per byte: the candidates' lengths decide what fits.
float bytes(const std::string& text) { return float(text.size()); }

ClipViewState marked(std::int64_t in, std::int64_t out, std::int64_t length = 250) {
    ClipViewState c;
    c.source = "/m/movie.mov";
    c.length = length;
    c.markIn = in;
    c.markOut = out;
    return c;
}

TEST(ClipViewCaption, DropsQThenTheFrameCountThenEverythingAsTheWidthShrinks) {
    const ClipViewState c = marked(25, 100);
    const std::string marks = "In 00:00:01:00  ·  Out 00:00:03:24";  // Out names the last frame inside
    const std::string frames = marks + "  ·  75 frames";
    const std::string all = frames + "  ·  Q: the sequence";
    struct Case {
        float width;
        bool secondRow;
        bool twoRows;
        std::string text, description;
    };
    const float t = 100;  // the timecode's width
    const Case cases[] = {
        {bytes(all) + t + 16, false, false, all, "one row"},
        {bytes(all) + t + 15, false, true, "", ""},
        {bytes(all), true, false, all, "the marks on a row of their own"},
        {bytes(all) - 1, true, false, frames, "the marks on a row of their own, without Q's"},
        {bytes(frames) - 1, true, false, marks, "In and Out alone on a row of their own"},
        {bytes(marks) - 1, true, false, "", "the marks left out (the picture too narrow)"},
    };
    for (const Case& k : cases) {
        const ClipViewCaption got = clipViewCaption(c, kRate, k.width, k.secondRow, t, bytes);
        EXPECT_EQ(got.twoRows, k.twoRows) << k.width;
        EXPECT_EQ(got.text, k.text) << k.width;
        EXPECT_EQ(got.description, k.description) << k.width;
    }
    // Without marks: the whole source.
    EXPECT_EQ(clipViewCaption(marked(-1, -1), kRate, 1000, true, t, bytes).text,
              "no In  ·  no Out  ·  250 frames  ·  Q: the sequence");
}

TEST(ClipViewLayout, TakesASecondRowOnlyWhenItKeepsACaption) {
    const Rect content{0, 0, 400, 300};
    const auto caption = [](bool oneRowFits, bool secondFits) {
        return [=](float, bool second) {
            if (!second) return oneRowFits ? ClipViewCaption{false, "x", "one row"} : ClipViewCaption{true, {}, {}};
            return secondFits ? ClipViewCaption{false, "y", "second"} : ClipViewCaption{false, {}, "left out"};
        };
    };
    struct Case {
        bool oneRowFits, secondFits;
        float areaHeight;
        bool twoRows;
        std::string text;
    };
    for (const Case& k : {Case{true, true, 256, false, "x"}, Case{false, true, 241, true, "y"},
                          Case{false, false, 256, false, ""}}) {
        const ClipViewLayout l = clipViewLayout(content, 1600, 900, caption(k.oneRowFits, k.secondFits));
        EXPECT_FLOAT_EQ(l.area.h, k.areaHeight);
        EXPECT_EQ(l.twoRows, k.twoRows);
        EXPECT_EQ(l.caption.text, k.text);
    }
    // No known shape and a timeline of height 0: 16:9, centred on whole points.
    const ClipViewLayout l = clipViewLayout(content, 1920, 0, caption(true, true));
    EXPECT_FLOAT_EQ(l.picture.w, 400);
    EXPECT_FLOAT_EQ(l.picture.h, std::round(400 / 1.7777778f));
    EXPECT_FLOAT_EQ(l.picture.y, std::round((256 - l.picture.h) / 2));
    // A room too low for the bar and the rows has no height, not a negative one.
    EXPECT_FLOAT_EQ(clipViewLayout({0, 0, 400, 30}, 16, 9, caption(true, true)).area.h, 0);
}

TEST(ClipViewScrubBar, LevelsAreFlatAtMinus48DecibelsAndFullAtFullScale) {
    const struct {
        float peak, level;
    } cases[] = {{1, 1}, {std::pow(10.f, -24 / 20.f), 0.5f}, {std::pow(10.f, -48 / 20.f), 0}, {0.001f, 0}, {0, 0}, {2, 1}};
    for (const auto& k : cases) EXPECT_NEAR(soundLevel(k.peak), k.level, 1e-5) << k.peak;

    // The louder of two lanes and of a column's two extremes; a sound without channels is flat.
    dravkit::ui::WaveColumns columns;
    columns.first = 0;
    columns.end = 2;
    columns.lanes = 2;
    columns.minima = {-1, 0, 0, -0.25f};
    columns.maxima = {0, 0.001f, 0.0625f, 0};
    EXPECT_EQ(columnLevels(columns, 5), (std::vector<float>{1, soundLevel(0.25f)}));
    EXPECT_EQ(columnLevels(columns, 1).size(), 1u);
    columns.lanes = 0;
    EXPECT_EQ(columnLevels(columns, 2), (std::vector<float>{0, 0}));
}

TEST(ClipViewScrubBar, RangeColumnsAndDragStayInsideTheSource) {
    const Rect bar{10, 0, 100, 16};
    struct Case {
        ClipViewState clip;
        float x0, x1;
        std::int64_t c0, c1;  // at 2 pixels a point, the first 20 columns not ready
    };
    for (const Case& k : {Case{marked(-1, -1), 10, 110, 20, 200}, Case{marked(25, -1), 20, 110, 20, 200},
                          Case{marked(-1, 50), 10, 30, 20, 40}, Case{marked(100, 200), 50, 90, 80, 160},
                          Case{marked(0, 1, 1), 10, 110, 20, 200}}) {
        const ScrubRange r = scrubRange(bar, k.clip);
        EXPECT_FLOAT_EQ(r.x0, k.x0);
        EXPECT_FLOAT_EQ(r.x1, k.x1);
        const BrightColumns c = brightColumns(bar, r, 2, 20, 200);
        EXPECT_EQ(c.c0, k.c0) << k.x0;
        EXPECT_EQ(c.c1, k.c1) << k.x1;
    }
    const struct {
        float x;
        std::int64_t length, frame;
    } drags[] = {{-50, 250, 0}, {10, 250, 0}, {60, 250, 125}, {109.9f, 250, 249}, {500, 250, 249}, {80, 1, 0},
                 {80, 0, 0}};
    for (const auto& k : drags) EXPECT_EQ(scrubFrame(bar, k.x, k.length), k.frame) << k.x << " of " << k.length;
}

// Dragging the bar headless: a press stops the clip view's play, the
// playhead follows the pointer within the source and the frame is flagged
// for the scrub sound.
TEST(ClipViewScrubBar, APressStopsThePlayAndDraggingMovesThePlayhead) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    ui.input = &input;
    app->ui = &ui;
    app->frame.uiScale = 1;
    ClipViewState& cv = app->controls.clipView;
    cv = marked(-1, -1, 100);
    cv.shown = true;
    const auto draw = [&] { app->drawViewer({0, 0, 800, 500}); };
    draw();
    const ClipViewDrawing& d = *app->sequenceViewer->clipDrawing;
    EXPECT_FALSE(d.pictureReady);  // no sound decoded: nothing to settle on yet
    EXPECT_FALSE(app->sequenceViewer->newPicture);
    EXPECT_FALSE(d.scrubbed);
    const Rect bar = d.scrubBar;
    ASSERT_GT(bar.w, 0);
    input.pointerX = input.pressX = bar.x + bar.w / 4;
    input.pointerY = input.pressY = bar.y + bar.h / 2;
    input.leftPressed = input.leftDown = true;
    app->views.play(1, "space");
    ASSERT_TRUE(app->clipViewer->busy());
    draw();
    EXPECT_FALSE(app->clipViewer->busy());  // the press stops the play first
    EXPECT_FALSE(d.scrubbed);  // the scrub sound took the flag in the same frame
    EXPECT_EQ(cv.playhead, 25);
    input.leftPressed = false;
    input.pointerX = bar.right() + 200;  // past the end: the last frame
    draw();
    EXPECT_EQ(cv.playhead, 99);
    input.leftDown = false;
    input.leftReleased = true;
    draw();
    input.leftReleased = false;
    input.pointerX = bar.x;
    draw();
    EXPECT_FALSE(d.scrubbed);
    EXPECT_EQ(cv.playhead, 99);  // released: the pointer moves nothing

    // The line some frames after a zoom names the clip view while it is shown.
    SequenceViewer& v = *app->sequenceViewer;
    v.deferredLogAt = v.framesDrawn + 2;
    apptest::LogTap tap("viewer");
    draw();
    EXPECT_TRUE(tap.lines().empty());
    draw();
    ASSERT_EQ(tap.lines().size(), 1u);
    EXPECT_EQ(tap.lines()[0].rfind("the clip view at Fit: the whole frame made; ", 0), 0u) << tap.lines()[0];
    app->ui = nullptr;
}

// The stopped clip view's pool frame: the full one, else a ready one of
// another quality when the key has no colour work, else a thumbnail asked
// for; nothing at all while a moving source is skimmed.
TEST(ClipViewPoolPicture, FullFrameThenAnotherQualityThenAThumbnailAskedFor) {
    struct Case {
        bool full, ready, work, skimmedAndMoving;
        int want;  // the image given, 0: none
        const char* asked;
    } cases[] = {
        {true, true, false, false, 1, "full"},
        {false, true, false, false, 2, "full"},
        {false, false, false, false, 0, "full thumbnail"},
        {false, true, true, false, 0, "full"},  // another quality lacks the colour work
        {true, true, false, true, 0, ""},
    };
    const cadrell::MediaPool* pool = reinterpret_cast<const cadrell::MediaPool*>(&cases);  // never read
    for (const Case& c : cases) {
        std::string asked;
        PictureSources pictures;
        pictures.poolRequest = [&](const cadrell::MediaPool*, const FrameRef&, bool full, bool thumbnail, double) {
            asked += std::string(asked.empty() ? "" : " ") + (thumbnail ? "thumbnail" : full ? "full" : "?");
        };
        pictures.poolFull = [&](const cadrell::MediaPool*, const FrameRef&) {
            return c.full ? std::optional<PictureImage>(PictureImage{1, 8, 8}) : std::nullopt;
        };
        pictures.poolThumb = [&](const cadrell::MediaPool*, const FrameRef&) {
            return c.ready ? std::optional<PictureImage>(PictureImage{2, 4, 4}) : std::nullopt;
        };
        const FrameRef key{0, 40, 25, std::uint8_t(c.work ? 1 : 0), 0};
        const std::optional<PictureImage> got = clipViewPoolPicture(pictures, pool, key, c.skimmedAndMoving);
        EXPECT_EQ(got ? got->image : 0, c.want) << c.asked;
        EXPECT_EQ(asked, c.asked);
    }
}

// A source shown alone takes its own input transform into the timeline's
// settings; an HDR still's pool pictures come in standard range already.
TEST(ClipViewPoolPicture, TheSourcesColoursGoIntoTheTimelines) {
    cadrell::MediaPool pool{cadrell::MediaPool::Services{}, cadrell::MediaPool::Config{}, {}};
    quor::sound::MediaInfo info;
    info.width = 64;
    info.height = 64;
    const std::int32_t index = pool.addRemoved("/m/shot.heic", false, info, {});
    Compositor c;
    c.services.pool = &pool;
    c.services.indexOf = [index](const std::string& p) { return p == "/m/shot.heic" ? index : -1; };
    c.services.inputColourOf = [](const ds::Sequence&, const ds::ClipPart& clip, const cadrell::MediaSource&) {
        cq::color::PictureColour in;
        in.input = clip.source.path == "/m/shot.heic" ? 5 : 0;
        return in;
    };
    bool hdr = false;
    c.services.isHdrStill = [&hdr](const cadrell::MediaSource&) { return hdr; };
    ds::Sequence seq;
    seq.workingSpace = "dwg";
    seq.outputSpace = "rec709";
    SourceColours colours = sourceColours(c, seq, "/m/shot.heic");
    EXPECT_EQ(colours.colour.input, 5);
    EXPECT_EQ(colours.colour.working, 2);
    EXPECT_TRUE(colours.work);
    EXPECT_FALSE(colours.poolColour);
    hdr = true;
    colours = sourceColours(c, seq, "/m/shot.heic");
    ASSERT_TRUE(colours.poolColour);
    EXPECT_EQ(colours.poolColour->input, 0);
    EXPECT_EQ(colours.poolColour->working, 2);
    // A source the pool does not know, in a timeline without colour management: nothing to do.
    colours = sourceColours(c, ds::Sequence{}, "/m/other.mov");
    EXPECT_FALSE(colours.work);
    EXPECT_FALSE(colours.poolColour);
}

// A still in the clip view: drawn into its fitted picture, outlined in the
// accent colour, the scrub bar under it.
TEST(ClipViewDrawingGpu, AStillFillsItsPictureInsideTheAccentOutline) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    NVGcontext* vg = cq::gpu::createVgContext();
    ASSERT_NE(vg, nullptr);
    movie_test::ScratchFolder folder("clipdrawstill");
    const std::string still = folder.path("red.png");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=200x200 -frames:v 1 '" + still +
                           "'")
                              .c_str()),
              0);
    constexpr int kWidth = 400, kHeight = 300;
    {
        auto app = std::make_unique<QuorApp>(vg, QuorOptions{}, false);
        app->mediaCache = std::make_shared<MediaCache>(cq::app::mediaCacheServices(vg), [] {});
        app->compositor->useMediaCache(app->mediaCache.get());
        std::shared_ptr<void> worker = cq::app::attachViewerWorker(*app->compositor, vg, {});
        app->frame.uiScale = 1;
        // Without colour management the still's own colours reach the window
        // (the timeline's colours are the colour pass's, tested with it).
        app->document.live.workingSpace.clear();
        app->document.live.outputSpace.clear();
        ClipViewState& cv = app->controls.clipView;
        cv = marked(-1, -1, 125);
        cv.source = still;
        cv.name = "red.png";
        cv.kind = kStillMedia;
        cv.still = cv.hasPicture = cv.shown = true;
        app->mediaCache->probe(still);

        cq::gpu::Target* window = cq::gpu::offscreenFrameBuffer(kWidth, kHeight);
        ClipViewDrawing* d = nullptr;
        ASSERT_TRUE(viewertest::drawUntil(*app, vg, window, kWidth, kHeight, [&] {
            d = app->sequenceViewer->clipDrawing.get();
            return d && d->pictureReady;
        }));
        EXPECT_TRUE(app->sequenceViewer->newPicture);  // the window may settle on it
        // The source's own square shape, not the timeline's.
        EXPECT_FLOAT_EQ(d->picture.w, d->picture.h);
        EXPECT_EQ(d->pictureWidth, 200);
        EXPECT_FLOAT_EQ(d->scrubBar.y, d->picture.bottom() + 6);
        viewertest::Pixels px;
        ASSERT_TRUE(viewertest::readWindow(window, kWidth, kHeight, px));
        const auto at = [&](float x, float y) { return px.at(x, y); };
        const Rect p = d->picture;
        const auto middle = at(p.x + p.w / 2, p.y + p.h * 0.75f);
        EXPECT_GT(middle[0], 200);
        EXPECT_LT(middle[1], 8);
        const auto outline = at(p.x - 1, p.y + p.h / 2);
        const int accent[3] = {240, 162, 52};
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(outline[std::size_t(c)], accent[c], 40) << "channel " << c;
        cq::gpu::releaseTarget(window);
        worker.reset();
    }
    cq::gpu::deleteVgContext(vg);
}

// The clip view stopped on a source reads as the sequence viewer shows the
// same source: a PNG still keeps its own RGB (not the movie reader's trip
// through YCbCr, which gave green near 36), and a Rec. 709 H.264 movie's
// frame matches as before.
TEST(ClipViewDrawingGpu, AStoppedPictureReadsAsTheSequenceViewerShowsIt) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    NVGcontext* vg = cq::gpu::createVgContext();
    ASSERT_NE(vg, nullptr);
    movie_test::ScratchFolder folder("clipdrawcolour");
    const std::string still = folder.path("red.png"), movie = folder.path("red.mp4");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=red:s=64x36 -frames:v 1 '" + still + "'")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=red:s=64x36:d=1:r=25 -c:v libx264 "
                           "-pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 "
                           "-color_range tv '" +
                           movie + "'")
                              .c_str()),
              0);
    constexpr int kWidth = 400, kHeight = 300;
    // The middle of the picture the viewer shows, the clip view's or the
    // sequence viewer's, with the source alone on the timeline.
    const auto shownMiddle = [&](const std::string& path, int kind, bool clipView, std::array<int, 3>& middle) {
        auto app = std::make_unique<QuorApp>(vg, QuorOptions{}, false);
        app->mediaCache = std::make_shared<MediaCache>(cq::app::mediaCacheServices(vg), [] {});
        app->compositor->useMediaCache(app->mediaCache.get());
        std::shared_ptr<void> worker = cq::app::attachViewerWorker(*app->compositor, vg, {});
        app->frame.uiScale = 1;
        ds::Sequence& seq = app->document.live;
        seq.workingSpace.clear();
        seq.outputSpace.clear();
        seq.width = 64;
        seq.height = 36;
        if (clipView) {
            ClipViewState& cv = app->controls.clipView;
            cv = marked(-1, -1, 25);
            cv.source = path;
            cv.kind = kind;
            cv.still = kind == kStillMedia;
            cv.hasPicture = cv.shown = true;
            app->mediaCache->probe(path);
        } else {
            ds::Item item;
            item.id = "c";
            item.duration = 25;
            item.clip.source.path = path;
            ds::Track track;
            track.id = "V1";
            track.items.push_back(item);
            seq.tracks.push_back(track);
        }
        cq::gpu::Target* window = cq::gpu::offscreenFrameBuffer(kWidth, kHeight);
        const bool drawn = viewertest::drawUntil(*app, vg, window, kWidth, kHeight, [&] {
            if (!clipView) return app->sequenceViewer->newPicture;
            const ClipViewDrawing* d = app->sequenceViewer->clipDrawing.get();
            return d && d->pictureReady;
        });
        viewertest::Pixels px;
        const bool read = drawn && viewertest::readWindow(window, kWidth, kHeight, px);
        if (read) {
            const Rect p = clipView ? app->sequenceViewer->clipDrawing->picture : app->sequenceViewer->visible;
            middle = px.at(p.x + p.w / 2, p.y + p.h / 2);
        }
        cq::gpu::releaseTarget(window);
        worker.reset();
        return read;
    };
    const struct Case {
        const char* name;
        const std::string& path;
        int kind;
    } cases[] = {{"PNG still", still, kStillMedia}, {"H.264 movie, Rec. 709", movie, kVideoMedia}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<int, 3> clip{}, sequence{};
        ASSERT_TRUE(shownMiddle(c.path, c.kind, true, clip));
        ASSERT_TRUE(shownMiddle(c.path, c.kind, false, sequence));
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(clip[k], sequence[k], 4) << "channel " << k;
            // The still's own pixels are (253, 0, 0).
            if (c.kind == kStillMedia) {
                EXPECT_NEAR(clip[k], (std::array<int, 3>{253, 0, 0})[k], 4) << "channel " << k;
            }
        }
    }
    cq::gpu::deleteVgContext(vg);
}

// A sound file in the clip view: its bar flat where the sound is below
// -48 dB, dim outside the marks and bright inside, and the caption's steps
// logged as the window narrows.
TEST(ClipViewDrawingGpu, ScrubBarShowsTheSoundDimOutsideTheMarksAndTheCaptionNarrows) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    NVGcontext* vg = cq::gpu::createVgContext();
    ASSERT_NE(vg, nullptr);
    cq::text::installInterfaceFontFiles();
    dravkit::ui::InterfaceFonts fonts;
    ASSERT_TRUE(dravkit::ui::loadInterfaceFonts(vg, fonts));
    movie_test::ScratchFolder folder("clipdraw");
    const std::string wav = folder.path("tone.wav");
    // 4 s: two quiet seconds at -60 dB, then two loud ones.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i "
                           "\"aevalsrc=if(lt(t\\,2)\\,0.001\\,0.9)*sin(2*PI*440*t):s=48000:d=4\" '" +
                           wav + "'")
                              .c_str()),
              0);
    const SoundDecoders savedDecoders = soundDecoders();
    const OpenServices savedOpen = openServices();
    cq::media::installSoundServices();
    {
        auto app = std::make_unique<QuorApp>(vg, QuorOptions{}, false);
        dravkit::ui::Ui ui;
        dravkit::ui::Input input;
        app->ui = &ui;
        app->frame.uiScale = 1;
        ClipViewState& cv = app->controls.clipView;
        cv = marked(75, 100, 100);  // the last second marked
        cv.source = wav;
        cv.name = "tone.wav";
        cv.kind = kAudioMedia;
        cv.hasSound = true;
        cv.shown = true;
        cv.playhead = 0;

        constexpr int kHeight = 480;
        cq::gpu::Target* window = cq::gpu::offscreenFrameBuffer(640, kHeight);
        const std::uint64_t logged = dravkit::logCount();
        ClipViewDrawing* d = nullptr;
        ASSERT_TRUE(viewertest::drawUntil(
            *app, vg, window, 640, kHeight,
            [&] {
                d = app->sequenceViewer->clipDrawing.get();
                return d && d->pictureReady && !d->levels.empty();
            },
            &ui, &input));
        viewertest::Pixels px;
        ASSERT_TRUE(viewertest::readWindow(window, 640, kHeight, px));
        const Rect bar = d->scrubBar;
        // Green, four points above the bar's middle line, at a fraction of the bar.
        const auto green = [&](float fraction) {
            const float x = bar.x + bar.w * fraction, y = bar.y + bar.h / 2 - 4;
            return px.at(x, y)[1];
        };
        EXPECT_LT(green(0.25f), 20);  // below -48 dB: flat, the bar's own colour
        EXPECT_GT(green(0.6f), 60);   // loud, outside the marks: dim
        EXPECT_LT(green(0.6f), 120);
        EXPECT_GT(green(0.9f), 200);  // loud, inside: bright

        // Narrower and narrower: each of the caption's steps logged once, in order.
        for (float width = 640; width >= 60; width -= 10)
            ASSERT_TRUE(viewertest::drawViewerFrame(*app, vg, window, 640, kHeight, width, &ui, &input));
        std::vector<std::string> steps;
        for (const auto& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - logged)))
            if (e.tag == "clipview" && e.text.rfind("the caption: ", 0) == 0)
                steps.push_back(e.text.substr(13, e.text.find(" (the timecode") - 13));
        EXPECT_EQ(steps, (std::vector<std::string>{
                             "one row", "the marks on a row of their own",
                             "the marks on a row of their own, without Q's", "In and Out alone on a row of their own",
                             "the marks left out (the picture too narrow)"}));
        app->ui = nullptr;
        cq::gpu::releaseTarget(window);
    }
    soundDecoders() = savedDecoders;
    openServices() = savedOpen;
    cq::gpu::deleteVgContext(vg);
}

}  // namespace
}  // namespace quor
