// Which picture each layer shows: the engine's while playing (with lateness,
// the switch to proxies and held cuts), else the best stand-in there is, in
// order, down to the track's last exact picture.
#include <gtest/gtest.h>

#include <map>

#include "cadrell/render_spec.h"
#include "quor/motion/composition.h"
#include "picture_fakes.h"

namespace quor::test {
namespace {

struct PoolAsk {
    FrameRef ref;
    bool thumbnail;
    double priority;
};

// The viewer's decode worker and the media pool, filled by each test.
struct FakeSources {
    std::map<std::int64_t, PictureImage> exact, largest;  // by frame value
    bool failed = false;
    std::optional<PictureImage> nearest;
    double nearestDistance = 0;
    std::int64_t nearestValue = 0;
    using PoolKey = std::pair<std::int32_t, std::int64_t>;  // source, frame value
    std::map<PoolKey, PictureImage> poolFull, poolThumb;
    std::vector<PoolAsk> poolAsks;
    std::vector<std::int32_t> sizesAsked;
    int images = 500;

    void fill(PictureSources& p) {
        p.request = [this](const std::string&, std::int64_t v, std::int32_t, std::int32_t size, bool) {
            sizesAsked.push_back(size);
            return find(exact, v);
        };
        p.failed = [this](const std::string&, std::int64_t, std::int32_t, std::int32_t, bool) { return failed; };
        p.largest = [this](const std::string&, std::int64_t v, std::int32_t, bool) { return find(largest, v); };
        p.nearest = [this](const std::string&, std::int64_t, std::int32_t, bool, double& d, std::int64_t& v) {
            d = nearestDistance;
            v = nearestValue;
            return nearest;
        };
        p.poolRequest = [this](const cadrell::MediaPool*, const FrameRef& r, bool, bool thumb, double priority) {
            poolAsks.push_back({r, thumb, priority});
        };
        p.poolFull = [this](const cadrell::MediaPool*, const FrameRef& r) {
            return find(poolFull, {r.source, r.value});
        };
        p.poolThumb = [this](const cadrell::MediaPool*, const FrameRef& r) {
            return find(poolThumb, {r.source, r.value});
        };
        p.imageFromPixels = [this](int image, std::int32_t, std::int32_t, const std::uint8_t*) {
            return image ? image : ++images;
        };
    }
    template <class Key>
    static std::optional<PictureImage> find(const std::map<Key, PictureImage>& m, const Key& v) {
        auto it = m.find(v);
        return it == m.end() ? std::nullopt : std::optional<PictureImage>(it->second);
    }
};

PictureImage pic(int id) { return {id, 320, 180}; }

Layer clipLayer(const std::string& key, std::int64_t frame, const std::string& track = "T1") {
    Layer l;
    l.key = key;
    l.label = track + " " + key;
    l.trackKey = track;
    l.mediaPath = l.openPath = "/media/" + key + ".mov";
    l.mediaName = key + ".mov";
    l.width = 1920;
    l.height = 1080;
    l.frameDuration = 0.04;
    l.frameRef = FrameRef{0, frame, 25, 0, 0};
    l.proxyFrameRef = FrameRef{1, frame, 25, 0, 0};
    l.firstFrameRef = FrameRef{0, 0, 25, 0, 0};
    l.mediaTime = frame / 25.0 + 0.00005;
    return l;
}

struct LayerPictures : ::testing::Test {
    double clock = 50;
    FakeSources sources;
    DrawLog log;
    std::vector<int> deleted;
    Compositor compositor{servicesWithClock()};
    const FrameRect frame{0, 0, 960, 540};

    CompositorServices servicesWithClock() {
        CompositorServices s;
        s.now = [this] { return clock; };
        return s;
    }
    void SetUp() override {
        sources.fill(compositor.pictures);
        compositor.pictures.deleteImage = [this](int image) { deleted.push_back(image); };
    }
    // Draws one layer; answers the image drawn (0: none) and whether the frame stayed complete.
    std::pair<int, bool> show(const Layer& layer, bool playing = false) {
        bool complete = true;
        log.drawn.clear();
        compositor.drawLayer(layer, frame, 1920, 1, playing, 0, complete, log.draw());
        return {log.drawn.empty() ? 0 : log.drawn.back().image, complete};
    }
    FakeReader& reader(const std::string& key) {
        auto r = std::make_unique<FakeReader>();
        FakeReader& out = *r;
        compositor.segmentReaders[key] = std::move(r);
        return out;
    }
};

TEST(DecodeSize, FollowsTheDrawnSizeCappedAtThePicture) {
    struct Case {
        const char* what;
        double scale;
        float ppp;
        std::int32_t size;
    };
    const Case cases[] = {
        {"fitted to half its width", 1, 1, 960},
        {"a hair over a whole number", 1.0000041666, 1, 960},  // 960.004 px
        {"scaled past its own pixels", 3, 1, 1920},
        {"on a 2x screen", 1, 2, 1920},
        {"scaled to nothing", 0, 1, 0},
        {"no screen scale", 1, 0, 0},
    };
    for (const Case& c : cases) {
        Layer l = clipLayer("a", 0);
        l.scale = c.scale;
        EXPECT_EQ(decodeSize(l, {0, 0, 960, 540}, 1920, c.ppp), c.size) << c.what;
    }
}

TEST_F(LayerPictures, StoppedStandInsComeInOrderWhileTheDecodeRuns) {
    // Each step takes away the best picture left; the frame is complete only
    // with the exact one.
    sources.exact[10] = pic(1);
    sources.largest[10] = pic(2);
    sources.poolFull[{0, 10}] = pic(3);
    Layer l = clipLayer("a", 10);
    l.hasProxy = true;
    struct Step {
        const char* what;
        std::function<void()> takeAway;
        int image;
        bool complete;
    };
    const Step steps[] = {
        {"its exact picture", [] {}, 1, true},
        {"the largest of that time", [&] { sources.exact.clear(); }, 2, false},
        {"the pool's picture of the frame", [&] { sources.largest.clear(); }, 3, false},
        {"its proxy", [&] { sources.poolFull = {{{1, 10}, pic(4)}}; }, 4, false},
        {"the nearest decoded frame", [&] { sources.poolFull.clear(); sources.nearest = pic(5); sources.nearestDistance = 0.2; }, 5, false},
        {"the segment's first frame when nearer", [&] { sources.nearestDistance = 1.0; sources.poolFull[{0, 0}] = pic(6); }, 6, false},
        {"the segment's first frame", [&] { sources.nearest.reset(); }, 6, false},
        {"its thumbnail", [&] { sources.poolFull.clear(); sources.poolThumb[{0, 0}] = pic(7); }, 7, false},
        {"nothing", [&] { sources.poolThumb.clear(); }, 0, false},
    };
    for (const Step& s : steps) {
        s.takeAway();
        clock += 2;  // the track's last exact picture is too old to stand in
        compositor.proxyBadge.clear();
        const auto [image, complete] = show(l);
        EXPECT_EQ(image, s.image) << s.what;
        EXPECT_EQ(complete, s.complete) << s.what;
        EXPECT_EQ(compositor.proxyBadge, s.image == 4 ? "PROXY" : "") << s.what;
    }
    EXPECT_EQ(sources.sizesAsked.front(), 960);
}

TEST_F(LayerPictures, TheTracksLastExactPictureStandsInBriefly) {
    sources.exact[10] = pic(1);
    sources.largest[10] = pic(1);
    ASSERT_EQ(show(clipLayer("a", 10)).first, 1);
    sources.exact.clear();
    struct Case {
        const char* what;
        double wait;
        std::vector<Layer> others;
        FrameRect rect;
        int image;
    };
    const FrameRect other{0, 0, 480, 270};
    const Case cases[] = {
        {"shown 0.2 s ago", 0.2, {}, frame, 1},
        {"shown 0.3 s ago", 0.3, {}, frame, 0},
        {"its clip is another layer of the frame", 0.1, {clipLayer("a", 10, "T2")}, frame, 0},
        {"for another frame rectangle", 0.1, {}, other, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh record of frame 10.
        sources.exact[10] = pic(1);
        show(clipLayer("a", 10));
        sources.exact.clear();
        clock += c.wait;
        std::vector<Layer> layers = c.others;
        layers.push_back(clipLayer("a", 12));
        bool complete = true;
        log.drawn.clear();
        compositor.drawLayer(layers.back(), c.rect, 1920, 1, false, 0, complete, log.draw(), &layers);
        EXPECT_EQ(log.drawn.empty() ? 0 : log.drawn.back().image, c.image) << c.what;
        EXPECT_FALSE(complete) << c.what;
    }
    // Shown again and again, it lasts no longer than 1 s after it was recorded.
    sources.exact[10] = pic(1);
    show(clipLayer("a", 10));
    sources.exact.clear();
    int last = 0;
    for (int i = 0; i < 6; ++i) {
        clock += 0.2;
        last = show(clipLayer("a", 12)).first;
        if (i < 4) EXPECT_EQ(last, 1) << i;
    }
    EXPECT_EQ(last, 0);
}

TEST_F(LayerPictures, ThePictureKeptAtTheStopStandsInForItsOwnTimeOnly) {
    sources.largest[10] = pic(2);
    struct Case {
        const char* what;
        std::string key;
        std::int64_t heldFrame;
        int image;
    };
    const Case cases[] = {
        {"the same clip a frame away", "a", 11, 88},
        {"the same clip two frames away", "a", 12, 2},
        {"another clip", "b", 10, 2},
    };
    for (const Case& c : cases) {
        HeldPicture held;
        held.image = 88;
        held.width = 640;
        held.height = 360;
        held.layer = clipLayer(c.key, c.heldFrame);
        compositor.heldAfterStop["T1"] = held;
        deleted.clear();
        EXPECT_EQ(show(clipLayer("a", 10)), std::make_pair(c.image, false)) << c.what;
        EXPECT_EQ(compositor.heldAfterStop.count("T1"), c.image == 88 ? 1u : 0u) << c.what;
        EXPECT_EQ(deleted, c.image == 88 ? std::vector<int>{} : std::vector<int>{88}) << c.what;
    }
}

TEST_F(LayerPictures, AFailedDecodeIsAnsweredByThePoolFirst) {
    sources.failed = true;
    Layer l = clipLayer("a", 10);
    EXPECT_EQ(show(l), std::make_pair(0, false));
    ASSERT_FALSE(sources.poolAsks.empty());
    EXPECT_EQ(sources.poolAsks.front().ref, l.frameRef);
    EXPECT_DOUBLE_EQ(sources.poolAsks.front().priority, 0.0);
    sources.poolFull[{0, 10}] = pic(3);
    const int exactBefore = compositor.picturesExact;
    EXPECT_EQ(show(l), std::make_pair(3, true));
    EXPECT_EQ(compositor.picturesExact, exactBefore + 1);
}

TEST_F(LayerPictures, FreshFramesTooShortAreIgnoredAndTexturesReused) {
    auto fresh = std::make_shared<cadrell::FreshFrame>();
    fresh->width = 4;
    fresh->height = 2;
    fresh->pixels.assign(4 * 2 * 4 - 1, '\x7f');  // a byte short
    Layer l = clipLayer("a", 10);
    l.freshFrame = fresh;
    l.freshText = "1/3";
    sources.exact[10] = pic(1);
    EXPECT_EQ(show(l).first, 1);  // the layer takes another picture

    auto whole = std::make_shared<cadrell::FreshFrame>(*fresh);
    whole->pixels.push_back('\x7f');
    l.freshFrame = whole;
    const int made = show(l).first;
    EXPECT_GT(made, 500);
    whole->pixels.assign(whole->pixels.size(), '\x10');  // same job/frame text: the same texture
    EXPECT_EQ(show(l).first, made);
    l.freshText = "2/3";
    EXPECT_EQ(show(l).first, made);  // same size: updated in place
    EXPECT_EQ(show(l, true).first, 0) << "playing never shows a fresh frame";
}

TEST_F(LayerPictures, EnginePicturesAndTheirExactness) {
    struct Case {
        double age;
        bool exact;
    };
    for (const Case c : {Case{0.03, true}, Case{0.05, false}}) {
        Layer l = clipLayer("a", 25);
        l.mediaTime = 1.0;
        FakeReader& r = reader("a");
        r.imageNow = 42;
        r.w = 640;
        r.h = 360;
        r.shown = 1.0 - c.age;
        compositor.frameExact = true;
        const auto [image, complete] = show(l, true);
        EXPECT_EQ(image, 42) << c.age;
        EXPECT_TRUE(complete);
        EXPECT_DOUBLE_EQ(r.askedAt, 1.0);
        EXPECT_EQ(compositor.frameExact, c.exact) << c.age;
        EXPECT_EQ(compositor.trackLastClip["T1"], "a");
    }
    // A failed reader is not asked: the layer falls back.
    FakeReader& failed = reader("a");
    failed.stateNow = 3;
    failed.imageNow = 43;
    sources.poolFull[{0, 25}] = pic(3);
    EXPECT_EQ(show(clipLayer("a", 25), true).first, 3);
    EXPECT_LT(failed.askedAt, 0);
}

TEST_F(LayerPictures, SevenLateFramesInASecondSwitchToProxies) {
    Layer l = clipLayer("a", 25);
    l.mediaTime = 1.0;
    l.proxyPath = "/proxies/a.mov";
    FakeReader& r = reader("a");
    r.imageNow = 42;
    r.shown = 0.8;  // 0.2 s late: five frame durations
    const auto since = dravkit::logCount();
    for (int i = 0; i < 6; ++i) {
        clock += 0.1;
        show(l, true);
    }
    EXPECT_FALSE(compositor.playbackProxies);
    clock += 0.1;
    show(l, true);
    EXPECT_TRUE(compositor.playbackProxies);
    EXPECT_EQ(compositor.proxySwitches, 1);
    EXPECT_EQ(logLinesWith(since, "(200 ms late, 7 late frames in a second): the proxies play from now on"), 1u);
    show(l, true);
    EXPECT_EQ(logLinesWith(since, "the proxies play from now on"), 1u);
    EXPECT_EQ(compositor.lateFrames, 8);
}

TEST_F(LayerPictures, LateFramesSpreadOrWithoutProxyDoNotSwitch) {
    struct Case {
        const char* what;
        std::string proxyPath;
        bool onProxy;
        double every;
    };
    const Case cases[] = {
        {"no proxy", "", false, 0.1},
        {"already on its proxy", "/proxies/a.mov", true, 0.1},
        {"more than a second apart in sevens", "/proxies/a.mov", false, 0.2},
    };
    for (const Case& c : cases) {
        Compositor fresh{servicesWithClock()};
        sources.fill(fresh.pictures);
        Layer l = clipLayer("a", 25);
        l.mediaTime = 1.0;
        l.proxyPath = c.proxyPath;
        auto r = std::make_unique<FakeReader>();
        r->imageNow = 42;
        r->shown = 0.8;
        fresh.segmentReaders["a"] = std::move(r);
        fresh.proxyReaders["a"] = c.onProxy;
        for (int i = 0; i < 10; ++i) {
            clock += c.every;
            bool complete = true;
            fresh.drawLayer(l, frame, 1920, 1, true, 0, complete, log.draw());
        }
        EXPECT_FALSE(fresh.playbackProxies) << c.what;
        EXPECT_EQ(fresh.lateFrames, 10) << c.what;
        EXPECT_EQ(fresh.proxyBadge, c.onProxy ? "PROXY" : "") << c.what;
    }
}

TEST_F(LayerPictures, AReaderWithoutFramesIsLateFromWhereItBegan) {
    Layer l = clipLayer("a", 25);
    l.mediaTime = 1.0;
    l.proxyPath = "/proxies/a.mov";
    reader("a");
    compositor.readerStarts["a"] = 0.9;  // 0.1 s: not more than three frames
    show(l, true);
    EXPECT_EQ(compositor.lateFrames, 0);
    compositor.readerStarts["a"] = 0.5;
    show(l, true);
    EXPECT_EQ(compositor.lateFrames, 1);
    compositor.readerStarts.erase("a");
    show(l, true);
    EXPECT_EQ(compositor.lateFrames, 1);
}

TEST_F(LayerPictures, ACutHoldsThePreviousClipsPictureUpToASecond) {
    Layer before = clipLayer("a", 25);
    before.timelineStart = 0;
    HeldPicture held;
    held.image = 77;
    held.width = 640;
    held.height = 360;
    held.layer = before;
    held.heldAt = clock;
    compositor.heldAtCut["T1"] = held;
    Layer next = clipLayer("b", 0);
    next.timelineStart = 2;
    reader("b");  // nothing decoded yet
    clock += 0.9;
    EXPECT_EQ(show(next, true).first, 77);
    EXPECT_EQ(log.drawn.back().key, "a");  // drawn as the held layer
    clock += 0.2;
    EXPECT_EQ(show(next, true).first, 0);
    EXPECT_EQ(compositor.heldShown, 1);
}

TEST_F(LayerPictures, AHoldWantsItsExactPictureWhilePlaying) {
    Layer hold = clipLayer("h", 10);
    hold.speed = 0;
    sources.exact[10] = pic(1);
    compositor.frameExact = true;
    EXPECT_EQ(show(hold, true).first, 1);
    EXPECT_TRUE(compositor.frameExact);
    Layer moving = clipLayer("m", 10);
    sources.poolFull[{0, 10}] = pic(3);
    EXPECT_EQ(show(moving, true).first, 3);  // playing: the pool's picture counts
    EXPECT_FALSE(compositor.frameExact);
}

TEST_F(LayerPictures, MissingPicturesWhilePlayingAreLoggedOncePerClipForTwelveClips) {
    const auto since = dravkit::logCount();
    for (int i = 0; i < 13; ++i)
        for (int again = 0; again < 2; ++again) show(clipLayer("c" + std::to_string(i), 10), true);
    EXPECT_EQ(compositor.noPicturePlaying, 26);
    EXPECT_EQ(logLinesWith(since, "no picture at 0.400 s of its media (no reader; its first picture not decoded yet)"),
              12u);
    FakeReader& r = reader("d");
    r.decoded = 3;
    show(clipLayer("d", 10), true);
    EXPECT_EQ(logLinesWith(since, "its reader has 3 frame(s)"), 0u) << "past twelve clips nothing more is logged";
}

}  // namespace
}  // namespace quor::test

namespace quor::test {
namespace {

TEST(MotionLayerPicture, DrawnFromTheRendererOverThePictureBelowWhenItReadsIt) {
    struct Case {
        const char* what;
        bool composition, readsBelow, renders;
        int below;  // what the renderer was given
        bool drawn;
    };
    const Case cases[] = {
        {"no composition", false, false, true, -1, false},
        {"a plain composition", true, false, true, 0, true},
        {"one that reads below", true, true, true, 33, true},
        {"the renderer gives nothing", true, false, false, 0, false},
    };
    for (const Case& c : cases) {
        Compositor compositor;
        int given = -1;
        std::int32_t size[2] = {0, 0};
        compositor.pictures.readsBelow = [&](const motion::Composition&) { return c.readsBelow; };
        compositor.pictures.pictureBelow = [](std::int32_t, std::int32_t) { return 33; };
        compositor.pictures.motionPicture = [&](const Layer&, std::int32_t, std::int32_t w, std::int32_t h,
                                                int below) {
            given = below;
            size[0] = w;
            size[1] = h;
            return c.renders ? PictureImage{9, w, h} : PictureImage{};
        };
        Layer l;
        l.key = "title";
        l.motion = true;
        if (c.composition) l.composition = std::make_shared<motion::Composition>();
        DrawLog log;
        bool complete = true;
        EXPECT_EQ(compositor.drawLayer(l, {0, 0, 1.5f, 300}, 1920, 1, false, 0, complete, log.draw()), c.drawn)
            << c.what;
        EXPECT_EQ(given, c.below) << c.what;
        EXPECT_EQ(log.drawn.size(), c.drawn ? 1u : 0u) << c.what;
        if (c.composition) EXPECT_EQ(size[0], 2) << "at least 2 pixels: " << c.what;
        EXPECT_TRUE(complete) << c.what;
    }
}

}  // namespace
}  // namespace quor::test
