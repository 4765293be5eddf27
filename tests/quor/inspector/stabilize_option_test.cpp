// The "--stabilize" step: which source an argument names, the parameters
// it reads, and the arguments refused before the service is asked.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/quor/inspector/fixture.h"

namespace inspectortest {
namespace {

namespace fs = std::filesystem;

struct FakeStabilization : quor::QuorStabilization {
    int asked = 0;
    std::string path, off;
    quor::GyroSettings settings;
    quor::StabilizationStatus status(const std::string&) override { return {5, "", 1}; }
    quor::GyroSettings settingsOf(const std::string&) override {
        ++asked;
        return {};
    }
    bool request(const std::string& p, const quor::GyroSettings& s, std::string&) override {
        ++asked;
        path = p;
        settings = s;
        return true;
    }
    void turnOff(const std::string& p) override { off = p; }
    std::string statusText(const std::string&) override { return "Gyro, ready"; }
};

struct StabilizeTest : AppTest {
    std::shared_ptr<FakeStabilization> service = std::make_shared<FakeStabilization>();
    fs::path here = fs::temp_directory_path() / ("stab_" + std::to_string(::getpid()));
    fs::path before = fs::current_path();
    void SetUp() override {
        app->pageServices.stabilization = service;
        while (app->document.live.tracks.size() < 2) {
            ds::Track t;
            t.id = app->document.live.newTrackId();
            app->document.live.tracks.push_back(t);
        }
        addClip("second", 0, 10, "/a/clip.mp4", 1);
        addClip("first", 0, 10, "/b/clip.mp4", 0);
        fs::create_directories(here);
        fs::current_path(here);
    }
    void TearDown() override {
        fs::current_path(before);
        fs::remove_all(here);
    }
};

TEST_F(StabilizeTest, FindsTheSource) {
    EXPECT_TRUE(app->applyStabilizeOption("clip.mp4=on"));
    EXPECT_EQ(service->path, "/b/clip.mp4");  // the first track's
    EXPECT_FALSE(app->applyStabilizeOption("CLIP.MP4"));
    std::ofstream(here / "clip.mp4") << "x";
    EXPECT_TRUE(app->applyStabilizeOption("clip.mp4"));
    EXPECT_EQ(service->path, (here / "clip.mp4").string());
    apptest::LogTap log("stabilize");
    EXPECT_TRUE(app->applyStabilizeOption("clip.mp4=none"));
    EXPECT_EQ(service->off, (here / "clip.mp4").string());
    EXPECT_EQ(log.lines().back(), "--stabilize clip.mp4: off");
}

TEST_F(StabilizeTest, ReadsTheParameters) {
    struct Case {
        std::string pieces;
        double smooth, zoom, focal, focalY;
        bool cropAuto, horizon;
    } cases[] = {
        {"smooth=150", 1, 1, 0, 0, true, false},
        {"smooth=-5", 0, 1, 0, 0, true, false},
        {"smooth=abc", 0, 1, 0, 0, true, false},
        {"smooth=nan", 0, 1, 0, 0, true, false},
        {"crop=75", 0.5, 2.5, 0, 0, false, false},
        {"crop=75,crop=auto", 0.5, 2.5, 0, 0, true, false},
        {"focal=24:0", 0.5, 1, 24, 0, true, false},
        {"focal=24", 0.5, 1, 24, 0, true, false},
        {"focal=inf", 0.5, 1, 0, 0, true, false},
        {"focal=24:inf", 0.5, 1, 24, 0, true, false},
        {"horizon=yes", 0.5, 1, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(app->applyStabilizeOption("clip.mp4=gyro," + c.pieces)) << c.pieces;
        const quor::GyroSettings& s = service->settings;
        EXPECT_DOUBLE_EQ(s.smoothness, c.smooth) << c.pieces;
        EXPECT_DOUBLE_EQ(s.zoom, c.zoom) << c.pieces;
        EXPECT_DOUBLE_EQ(s.focalMm, c.focal) << c.pieces;
        EXPECT_DOUBLE_EQ(s.focalYMm, c.focalY) << c.pieces;
        EXPECT_EQ(s.cropAuto, c.cropAuto) << c.pieces;
        EXPECT_EQ(s.horizonLock, c.horizon) << c.pieces;
    }
}

TEST_F(StabilizeTest, RefusedPiecesAskNothing) {
    for (const char* arg : {"clip.mp4=on,horizon=maybe", "clip.mp4=on,Smooth=40", "clip.mp4=on,crop=", "clip.mp4=on,zoom=2"}) {
        service->asked = 0;
        EXPECT_FALSE(app->applyStabilizeOption(arg)) << arg;
        EXPECT_EQ(service->asked, 0) << arg;
    }
}

}  // namespace
}  // namespace inspectortest
