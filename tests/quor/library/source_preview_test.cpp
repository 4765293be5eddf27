// Source previews made with fake decoders and a fake JPEG encoder: which
// frames are asked for, the byte budget and thinning, stopping, the index
// text and the folder that appears whole or not at all.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "dravkit/sequence/json.h"
#include "quor/library/source_preview.h"
#include "tests/quor/library/own_data_folder.h"

namespace quor::preview {
namespace {

namespace fs = std::filesystem;
using dravkit::sequence::Json;


struct Fake {
    quor::sound::MediaInfo info;
    std::vector<double> asked;     // times asked of the movie
    std::vector<double> tolerances;
    std::size_t jpegBytes = 1000;  // each JPEG's size
    double frameStep = 0;          // >0: frames land on multiples of it
    PreviewServices services() {
        PreviewServices s;
        s.probeMovie = [this](const std::string& path, quor::sound::MediaInfo& out, std::string& error) {
            if (path.find("bad") != std::string::npos) {
                error = "unknown duration";
                return false;
            }
            out = info;
            return true;
        };
        struct Movie : PreviewMovie {
            Fake* fake;
            explicit Movie(Fake* f) : fake(f) {}
            bool decodeNear(double time, double tolerance, int side, PreviewPicture& p, double& t,
                            std::string&) override {
                fake->asked.push_back(time);
                fake->tolerances.push_back(tolerance);
                p.width = side;
                p.height = side / 2;
                p.pixels.assign(std::size_t(p.width) * std::size_t(p.height) * 4, 0);
                t = fake->frameStep > 0 ? std::floor(time / fake->frameStep) * fake->frameStep : time;
                return true;
            }
        };
        s.openMovie = [this](const std::string&, std::string&) { return std::make_unique<Movie>(this); };
        s.decodeStill = [](const std::string&, int side, PreviewPicture& p, quor::StillInfo& facts, std::string&) {
            p.width = side;
            p.height = side;
            p.pixels.assign(std::size_t(side) * std::size_t(side) * 4, 0);
            facts.width = 4000;
            facts.height = 3000;
            return true;
        };
        s.encodeJpeg = [this](const PreviewPicture& p, int side, double, int& w, int& h) {
            w = std::min(side, p.width);
            h = std::min(side, p.height);
            return std::string(jpegBytes, 'j');
        };
        return s;
    }
};

FileId sourceNamed(const std::string& name) { return {name, 123456, 1700000000}; }

Json readIndexJson(const std::string& folder) {
    std::ifstream in(folder + "/index.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json json;
    std::string error;
    EXPECT_TRUE(Json::parse(text, json, error)) << error;
    EXPECT_EQ(text.back(), '\n');
    return json;
}

bool onlyFinalFolders() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(cacheFolder(), ec))
        if (e.path().filename().string().starts_with(".making-")) return false;
    return true;
}

TEST(SourcePreview, Keys) {
    const std::string key = keyOf(sourceNamed("Clip.MOV"));
    EXPECT_EQ(key.size(), 16u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(keyOf(sourceNamed("clip.mov")), key);
    EXPECT_NE(keyOf({"clip.mov", 123457, 1700000000}), key);
    EXPECT_EQ(folderOf(key), cacheFolder() + "/" + key);
    EXPECT_TRUE(fileIdOf("/no/such/file").empty());
}

TEST(SourcePreview, TwelveFramesOfATwoSecondMovie) {
    Fake fake;
    fake.info.durationSeconds = 2;
    fake.info.fps = 25;
    fake.info.width = 1920;
    fake.info.height = 1080;
    fake.info.codec = "avc1";
    fake.info.captureSource = "its Sony XML";
    Index index;
    std::string error;
    const FileId id = sourceNamed("two.mov");
    // A folder left from an earlier preview of the same key is replaced whole.
    fs::create_directories(folderOf(keyOf(id)));
    std::ofstream(folderOf(keyOf(id)) + "/stale.jpg") << "x";

    ASSERT_TRUE(makePreview(fake.services(), "/x/two.mov", id, {}, index, error)) << error;
    ASSERT_EQ(fake.asked.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(fake.asked[i], (2 * i + 1) / 12.0, 1e-9);
        EXPECT_NEAR(fake.tolerances[i], 1 / 12.0, 1e-9);
    }
    ASSERT_EQ(index.frames.size(), 12u);
    EXPECT_EQ(index.frames.front().file, "f00.jpg");
    EXPECT_EQ(index.frames.back().file, "f11.jpg");
    EXPECT_EQ(index.bytes, 12000u);
    EXPECT_EQ(index.framesDecoded, 12);
    EXPECT_EQ(index.quality, 0.6);
    EXPECT_EQ(index.folder, folderOf(keyOf(id)));
    EXPECT_FALSE(fs::exists(index.folder + "/stale.jpg"));
    EXPECT_TRUE(fs::exists(index.folder + "/f11.jpg"));
    EXPECT_TRUE(onlyFinalFolders());

    const Json json = readIndexJson(index.folder);
    std::vector<std::string> keys;
    for (const auto& [k, v] : json.members) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "key", "name", "size", "mtime", "kind", "duration",
                                              "fps", "width", "height", "frames", "bytes", "made", "color"}));
    EXPECT_EQ(json.find("format")->string(), "cadrell-quor-source-preview");
    EXPECT_EQ(json.find("kind")->string(), "video");
    EXPECT_EQ(json.find("frames")->elements.size(), 12u);
    EXPECT_EQ(json.find("frames")->elements[0].find("t")->number, 0.083);
    EXPECT_EQ(json.find("color")->find("captureSource")->string(), "its Sony XML");
    EXPECT_EQ(json.find("made")->string().size(), 20u);
}

TEST(SourcePreview, FewFramesStillsAndThinning) {
    {
        // No rate: one frame at half the duration.
        Fake fake;
        fake.info.durationSeconds = 3;
        Index index;
        std::string error;
        ASSERT_TRUE(makePreview(fake.services(), "/x/a.mov", sourceNamed("a.mov"), {}, index, error)) << error;
        EXPECT_EQ(fake.asked, (std::vector<double>{1.5}));
    }
    {
        // 0.1 s at 30 fps: three slots, two of which land on one frame.
        Fake fake;
        fake.info.durationSeconds = 0.1;
        fake.info.fps = 30;
        fake.frameStep = 0.05;
        Index index;
        std::string error;
        ASSERT_TRUE(makePreview(fake.services(), "/x/b.mov", sourceNamed("b.mov"), {}, index, error)) << error;
        EXPECT_EQ(fake.asked.size(), 3u);
        EXPECT_EQ(index.frames.size(), 2u);
    }
    {
        Fake fake;
        Index index;
        std::string error;
        ASSERT_TRUE(makePreview(fake.services(), "/x/c.JPG", sourceNamed("c.JPG"), {}, index, error)) << error;
        EXPECT_TRUE(index.still);
        ASSERT_EQ(index.frames.size(), 1u);
        EXPECT_EQ(index.frames[0].file, "f00.jpg");
        EXPECT_EQ(index.frames[0].t, 0);
        EXPECT_EQ(index.width, 4000);
        const Json json = readIndexJson(index.folder);
        EXPECT_EQ(json.find("kind")->string(), "still");
        EXPECT_EQ(json.find("duration")->number, 0);
        EXPECT_EQ(json.find("color"), nullptr);
    }
    {
        // Twelve JPEGs of 409,600 bytes together at the smallest try: every
        // other one is kept, named by its new place.
        Fake fake;
        fake.info.durationSeconds = 2;
        fake.info.fps = 25;
        fake.jpegBytes = 409600 / 12;
        Index index;
        std::string error;
        ASSERT_TRUE(makePreview(fake.services(), "/x/d.mov", sourceNamed("d.mov"), {}, index, error)) << error;
        ASSERT_EQ(index.frames.size(), 6u);
        EXPECT_EQ(index.frames[5].file, "f05.jpg");
        EXPECT_NEAR(index.frames[1].t, 5 / 12.0, 1e-9);
        EXPECT_EQ(index.quality, 0.35);
        EXPECT_FALSE(fs::exists(index.folder + "/f06.jpg"));
    }
}

TEST(SourcePreview, FailuresLeaveNothingUnderTheKey) {
    Fake fake;
    fake.info.durationSeconds = 2;
    fake.info.fps = 25;
    std::string error;
    Index index;

    int asked = 0;
    const FileId stopped = sourceNamed("stopped.mov");
    EXPECT_FALSE(makePreview(fake.services(), "/x/stopped.mov", stopped, [&] { return ++asked <= 4; }, index, error));
    EXPECT_EQ(error, "stopped");
    EXPECT_EQ(index.framesDecoded, 4);
    EXPECT_TRUE(index.frames.empty());
    EXPECT_FALSE(fs::exists(folderOf(keyOf(stopped))));

    fake.jpegBytes = 307201;
    fake.info.fps = 0;
    EXPECT_FALSE(makePreview(fake.services(), "/x/huge.mov", sourceNamed("huge.mov"), {}, index, error));
    EXPECT_EQ(error, "its one frame is above 300 KB");
    EXPECT_FALSE(fs::exists(folderOf(keyOf(sourceNamed("huge.mov")))));

    EXPECT_FALSE(makePreview(fake.services(), "/x/bad.mov", sourceNamed("bad.mov"), {}, index, error));
    EXPECT_EQ(error, "unknown duration");

    // The previews folder cannot hold folders: a file stands in its place.
    fake.jpegBytes = 10;
    const std::string previews = cacheFolder();
    fs::remove_all(previews);
    fs::create_directories(fs::path(previews).parent_path());
    std::ofstream(previews) << "not a folder";
    EXPECT_FALSE(makePreview(fake.services(), "/x/e.mov", sourceNamed("e.mov"), {}, index, error));
    EXPECT_TRUE(error.starts_with("cannot make " + previews + "/.making-")) << error;
    EXPECT_NE(error.find(": "), std::string::npos);
    fs::remove(previews);
}

}  // namespace
}  // namespace quor::preview
