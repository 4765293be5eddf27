// Movie jobs up to their writer: the codec chosen for the size and the
// output space, the HDR values, the frame budget, a refusing writer and
// cancel.

#include <gtest/gtest.h>

#include "cq/media/movie_writer.h"
#include "quor/audio/play_program.h"
#include "tests/quor/export/export_support.h"

namespace quor {
namespace {

using testing::LogLines;
using testing::ScratchFolder;

// Records how the writer was opened and refuses it, or opens the real one.
struct OpenerSpy {
    std::vector<Exporter::MovieOpen> calls;
    bool open = false;
    OpenerSpy() {
        Exporter::movieOpener() = [this](const Exporter::MovieOpen& o, char* error, int size) {
            calls.push_back(o);
            if (!open) {
                std::snprintf(error, std::size_t(size), "refused by the test");
                return static_cast<cq::media::MovieWriter*>(nullptr);
            }
            return cq::media::openMovieWriterFull(o.path.c_str(), o.width, o.height, o.rateNum, o.rateDen, o.codec,
                                                  o.sound, 48000, 2, o.colour, o.maxCll, 0, o.deep, error, size);
        };
    }
    ~OpenerSpy() { Exporter::movieOpener() = nullptr; }
};

Exporter::Settings movie(const std::string& path, int width, int height) {
    Exporter::Settings s;
    s.path = path;
    s.width = width;
    s.height = height;
    s.frameCount = 50;
    return s;
}

TEST(MovieJob, H264AboveLevel52BecomesHevc) {
    struct Case {
        int width, height;
        int codec;
    };
    const Case cases[] = {{4096, 2304, 4}, {3840, 2160, 4}, {4097, 2160, 3}, {2160, 4097, 3}, {4096, 2320, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        OpenerSpy spy;
        LogLines log;
        Exporter job(nullptr, movie("/tmp/size.mp4", c.width, c.height), {}, nullptr);
        ASSERT_EQ(spy.calls.size(), 1u);
        EXPECT_EQ(spy.calls[0].codec, c.codec);
        EXPECT_FALSE(spy.calls[0].hdr);
        EXPECT_EQ(log.count("is above H.264's 4096 x 2304 (Level 5.2, 36864 macroblocks a frame): HEVC, not H.264"),
                  c.codec == 3 ? 1 : 0);
        EXPECT_EQ(Exporter::fitsH264(c.width, c.height), c.codec == 4);
    }
}

TEST(MovieJob, HdrOpensThroughTheHdrCallWithItsMaxCll) {
    struct Case {
        int space, toneMap;
        int colour;
        long long maxCll;
    };
    const Case cases[] = {{6, 0, 4, 10000}, {6, 1, 4, 1000}, {6, 2, 4, 4000}, {5, 0, 5, 0}, {5, 1, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("space " + std::to_string(c.space) + " tone map " + std::to_string(c.toneMap));
        OpenerSpy spy;
        LogLines log;
        Exporter::Settings s = movie("/tmp/hdr.mp4", 1920, 1080);
        s.outputSpace = c.space;
        s.toneMap = c.toneMap;
        Exporter job(nullptr, s, {}, nullptr);
        ASSERT_EQ(spy.calls.size(), 1u);
        EXPECT_TRUE(spy.calls[0].hdr);
        EXPECT_EQ(spy.calls[0].codec, 3);
        EXPECT_EQ(spy.calls[0].colour, c.colour);
        EXPECT_EQ(spy.calls[0].maxCll, c.maxCll);
        EXPECT_EQ(log.count(": HEVC Main 10, not H.264 (8 bits)"), 1);
    }
}

TEST(MovieJob, ARefusingWriterFailsAtOnceAndStartsNothing) {
    OpenerSpy spy;
    LogLines log;
    auto program = std::make_shared<Mixer::Program>();
    program->clips.resize(1);
    Exporter job(nullptr, movie("/tmp/refused.mp4", 1280, 720), {}, program);
    EXPECT_EQ(job.state(), 2);
    EXPECT_EQ(job.message(), "refused by the test");
    EXPECT_EQ(spy.calls[0].sound, 1) << "the mix holds a sound";
    EXPECT_EQ(job.stage().stage, "decoding");
    EXPECT_EQ(job.stage().total, 50);
    job.fail("later");
    EXPECT_EQ(job.message(), "refused by the test");
    EXPECT_EQ(log.count("codec 4"), 0) << "no summary: the job never ran";
}

TEST(MovieJob, AnEmptyMixGivesNoSoundTrack) {
    OpenerSpy spy;
    Exporter job(nullptr, movie("/tmp/quiet.mp4", 1280, 720), {}, std::make_shared<Mixer::Program>());
    EXPECT_EQ(spy.calls[0].sound, 0);
    EXPECT_EQ(job.soundSamples(), 0);
}

TEST(MovieJob, LargeFramesKeepOneInFlightAndCancelledMoviesLeaveNoFile) {
    struct Case {
        const char* name;
        int width, height, codec;
        bool deep;
        int inFlight;
        int memoryLines;
    };
    // 7680 x 4320 x 8 bytes is 253 MB a frame.
    const Case cases[] = {{"8k.mov", 7680, 4320, 0, true, 1, 1}, {"hd.mp4", 640, 360, 4, false, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenerSpy spy;
        spy.open = true;
        ScratchFolder folder;
        LogLines log;
        Exporter::Settings s = movie(folder / c.name, c.width, c.height);
        s.codec = c.codec;
        s.deep = c.deep;
        {
            Exporter job(nullptr, s, {}, nullptr);
            ASSERT_EQ(job.state(), 0) << job.message();
            EXPECT_EQ(job.framesInFlight(), c.inFlight);
            EXPECT_EQ(log.count("memory: 253 MB a frame: one frame in flight"), c.memoryLines);
            EXPECT_EQ(log.count(std::string(c.name) + ": " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                                " at 25/1, 50 frames (2.000 s) from frame 0, codec " + std::to_string(c.codec) +
                                ", no sound"),
                      1);
            job.setPreview(true, 1000, 10);
            EXPECT_TRUE(job.previewWanted());
            EXPECT_EQ(job.previewMaxWidth(), 480);
            EXPECT_EQ(job.previewMaxHeight(), 64);
            job.cancel();
            EXPECT_EQ(testing::finish(job), 3);
        }
        EXPECT_TRUE(folder.names().empty());
    }
}

TEST(MovieJob, AStillCancelledBeforeItsWriterEndsCancelled) {
    OpenerSpy spy;
    Exporter::Settings s = movie("/tmp/still.png", 1920, 1080);
    s.stillFormat = 1;
    s.spans = {{3, 4}};
    Exporter job(nullptr, s, {}, std::make_shared<Mixer::Program>());
    EXPECT_TRUE(spy.calls.empty()) << "a still opens no movie writer";
    EXPECT_TRUE(job.isStill());
    EXPECT_EQ(job.settings().frameCount, 1);
    EXPECT_TRUE(job.settings().spans.empty());
    EXPECT_EQ(job.soundSamples(), 0);
    job.setPreview(true, 200, 200);
    EXPECT_FALSE(job.previewWanted());
    EXPECT_EQ(job.state(), 0);
    job.cancel();
    EXPECT_EQ(job.state(), 3) << "nothing else would ever end it";
}

TEST(MovieJob, SequenceFramesFollowTheSpans) {
    Exporter::Settings s;
    s.startFrame = 100;
    s.spans = {{40, 10}, {70, 5}};
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 40}, {9, 49}, {10, 70}, {12, 72}, {14, 74}, {20, 120}};
    for (const auto& [index, frame] : cases) EXPECT_EQ(s.sequenceFrame(index), frame) << index;
    s.spans.clear();
    EXPECT_EQ(s.sequenceFrame(7), 107);
}

}  // namespace
}  // namespace quor
