// Media kinds by name, the media files of a folder, and the media cache:
// each file probed once, refusals kept, sounds described with their reasons.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "dravkit/log.h"
#include "dravkit/ui/r3d.h"
#include "quor/document/project_file.h"
#include "quor/library/media_cache.h"
#include "quor/library/media_kind.h"
#include "tests/cadrell/media_pool_fakes.h"

namespace quor {
namespace {

TEST(MediaKind, ByName) {
    struct Case {
        const char* path;
        int kind;
    } cases[] = {
        {"/clips/A.JPG", kStillMedia},     {"/clips/movie.MOV", kVideoMedia}, {"/sound/song.FLAC", kAudioMedia},
        {"/x.mkv", kNotMedia},             {"/x.r3d", kVideoMedia},           {"/clips/.png", kNotMedia},
        {"/my.folder/readme", kNotMedia},  {"/a/b.heif", kStillMedia},        {"/a/b.mxf", kVideoMedia},
        {"/a/b.aifc", kAudioMedia},        {"/a/b.ogg", kNotMedia},           {"", kNotMedia},
        {"take.MP4", kVideoMedia},         {".mov", kNotMedia},
    };
    for (const Case& c : cases) EXPECT_EQ(mediaKind(c.path), c.kind) << c.path;
    EXPECT_STREQ(mediaKindName(kAudioMedia), "audio");
    EXPECT_STREQ(mediaKindName(42), "not media");
}

TEST(MediaKind, LowerExtension) {
    struct Case {
        const char* path;
        const char* ext;
    } cases[] = {{"/x/b.tar.GZ", ".gz"}, {"/x/..", ""},          {"/x/b.", "."},       {"/x/song.wav:meta", ".wav"},
                 {"/x/.png", ""},        {"/x/a", ""},           {"/x.y/readme", ""},  {"/x/a:b.wav", ""},
                 {"c.MOV", ".mov"}};
    for (const Case& c : cases) EXPECT_EQ(lowerExtension(c.path), c.ext) << c.path;
}

TEST(MediaKind, MediaFilesInAFolder) {
    pooltest::Folder folder({"j.png", "c.jpg", "a.jpg", "i.png", "b.mov", "h.jpg", "notes.txt", "sub/d.wav",
                             ".hidden/e.jpg", "sub/.deeper/f.mp4", ".g.jpg"});
    const std::string root = folder.path();
    const std::vector<std::string> all = mediaFilesIn(root, 100);
    EXPECT_EQ(all, (std::vector<std::string>{root + "/a.jpg", root + "/b.mov", root + "/c.jpg", root + "/h.jpg",
                                             root + "/i.png", root + "/j.png", root + "/sub/d.wav"}));
    const std::vector<std::string> three = mediaFilesIn(root, 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_TRUE(std::is_sorted(three.begin(), three.end()));
    EXPECT_TRUE(mediaFilesIn(root + "/missing", 10).empty());
}

struct CacheFixture {
    pooltest::FakeMedia media;
    std::map<std::string, SoundFacts> sounds;  // by file name; others throw
    std::unique_ptr<MediaCache> cache;
    CacheFixture() {
        MediaCache::Services s;
        s.pool = media.services();
        s.poolConfig = pooltest::config();
        s.describeSound = [this](const std::string& path) {
            auto it = sounds.find(path.substr(path.rfind('/') + 1));
            if (it == sounds.end()) throw std::runtime_error("cannot open it");
            return it->second;
        };
        cache = std::make_unique<MediaCache>(s);
    }
    bool settle() {
        for (int i = 0; i < 2500; ++i) {
            cache->step(1);
            if (!cache->busy()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

TEST(MediaCache, ProbesEachPictureFileOnce) {
    pooltest::Folder folder({"a.jpg", "b.mov", "bad.mov", "c.r3d", "d.txt"});
    CacheFixture f;
    const std::int32_t still = f.cache->probe(folder.path("a.jpg"));
    const std::int32_t movie = f.cache->probe(folder.path("b.mov"));
    ASSERT_GE(still, 0);
    ASSERT_GE(movie, 0);
    EXPECT_EQ(f.cache->probe(folder.path("a.jpg")), still);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.cache->probe(folder.path("a.jpg")), still);
    // Probes run on the pool's threads: each file once, in either order.
    std::vector<std::string> probed = f.media.callList();
    std::sort(probed.begin(), probed.end());
    EXPECT_EQ(probed, (std::vector<std::string>{"a.jpg", "b.mov"}));

    double seconds = 0;
    std::int32_t w = 0, h = 0;
    bool sound = true;
    ASSERT_TRUE(f.cache->info(folder.path("b.mov"), seconds, w, h, sound));
    EXPECT_EQ(seconds, 10);
    EXPECT_EQ(w, 1920);
    EXPECT_FALSE(sound);
    ASSERT_TRUE(f.cache->info(folder.path("a.jpg"), seconds, w, h, sound));
    EXPECT_EQ(w, 4000);
    EXPECT_EQ(seconds, 0);

    // A failed probe is kept until asked again.
    const std::int32_t bad = f.cache->probe(folder.path("bad.mov"));
    ASSERT_TRUE(f.settle());
    EXPECT_FALSE(f.cache->info(folder.path("bad.mov"), seconds, w, h, sound));
    f.cache->probe(folder.path("bad.mov"));
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.media.callList().size(), 3u);
    EXPECT_TRUE(f.cache->retry(folder.path("bad.mov")));
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.media.callList().size(), 4u);
    EXPECT_EQ(f.cache->probe(folder.path("bad.mov")), bad);

    EXPECT_EQ(f.cache->probe(folder.path("d.txt")), -1);
    EXPECT_EQ(f.cache->probe(""), -1);
}

TEST(MediaCache, R3dIsRefusedAndLoggedOncePerPath) {
    pooltest::Folder folder({"c.r3d"});
    CacheFixture f;
    const std::string path = folder.path("c.r3d");
    auto unreadableLines = [] {
        int n = 0;
        for (const dravkit::LogEntry& e : dravkit::logLinesSince(0))
            if (e.text.find("c.r3d: unreadable: R3D") != std::string::npos) ++n;
        return n;
    };
    const int before = unreadableLines();
    EXPECT_EQ(f.cache->probe(path), -1);
    EXPECT_EQ(f.cache->probe(path), -1);
    EXPECT_EQ(f.cache->refusal(path), dravkit::ui::r3dNotReadMessage(path));
    EXPECT_EQ(unreadableLines(), before + 1);
    EXPECT_TRUE(f.cache->retry(path));
    EXPECT_EQ(f.cache->probe(path), -1);
    EXPECT_EQ(unreadableLines(), before + 2);
    EXPECT_TRUE(f.media.callList().empty());
}

TEST(MediaCache, SoundsAndTheirReasons) {
    pooltest::Folder folder({"song.wav", "empty.wav", "voice.m4a", "gone.mp3", "noext"});
    CacheFixture f;
    f.sounds["song.wav"] = {48000, 2, 96000, "wav lpcm 16-bit integer", "lpcm", "PCM", false, false};
    f.sounds["empty.wav"] = {48000, 2, 0, "wav lpcm 16-bit integer", "lpcm", "PCM", false, false};
    f.sounds["voice.m4a"] = {48000, 2, 0, "m4a opus", "opus", "opus", true, false};

    const SoundEntry* song = f.cache->sound(folder.path("song.wav"));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->reason, "");  // a readable sound has no reason
    EXPECT_EQ(song->duration, 2);
    EXPECT_EQ(f.cache->sound(folder.path("song.wav")), song);

    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"empty.wav", "PCM in an .wav: it holds no sound (0 frames)"},
        {"voice.m4a", "Opus in an .m4a: FFmpeg cannot decode it; convert it to AAC"},
        {"gone.mp3", "cannot open it"},
    };
    for (const Case& c : cases) {
        const SoundEntry* e = f.cache->sound(folder.path(c.name));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->reason, c.reason) << c.name;
    }
    double seconds = 0;
    std::int32_t w = 0, h = 0;
    bool sound = false;
    EXPECT_TRUE(f.cache->info(folder.path("song.wav"), seconds, w, h, sound));
    EXPECT_TRUE(sound);
    EXPECT_FALSE(f.cache->info(folder.path("empty.wav"), seconds, w, h, sound));
    EXPECT_EQ(f.cache->sound(folder.path("a.jpg")), nullptr);

    // A compressed sound without frames, and a file without extension.
    EXPECT_EQ(soundUnreadableReason("/x/a.aac", {44100, 2, 0, "", "aac ", "", true, false}),
              "aac  in an .aac: FFmpeg cannot decode it (no frame of it read, its duration 0); convert it to AAC");
    EXPECT_EQ(soundUnreadableReason("/x/noext", {}), "its sound in this file: it holds no sound (0 frames)");

    // A verdict set by hand replaces the judged one, also for a later entry.
    MusicRights mine{kRightsRoyaltyFree, "Music & Sounds", "", "Music & Sounds: bought"};
    f.cache->setRights(folder.path("song.wav"), mine);
    EXPECT_EQ(f.cache->sound(folder.path("song.wav"))->rights.source, "Music & Sounds");
    EXPECT_TRUE(f.cache->retry(folder.path("empty.wav")));
    EXPECT_FALSE(f.cache->retry(folder.path("song.wav")));
}

}  // namespace
}  // namespace quor
