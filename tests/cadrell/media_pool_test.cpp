// The media pool's sources: scans, additions, the opening order on the
// workers, generations and teardown.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/cadrell/media_pool_fakes.h"

namespace pooltest {
namespace {

std::vector<std::string> namesOf(const cadrell::MediaPool& pool, const std::vector<int32_t>& indices) {
    std::vector<std::string> out;
    for (int32_t i : indices) out.push_back(pool.source(i)->name);
    return out;
}

TEST(MediaPoolScan, FoldersAsATable) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        int stills, videos, skipped;
        const char* skippedText;
        std::vector<std::string> order;
    };
    std::vector<std::string> sidecars;
    for (int i = 0; i < 12; ++i) sidecars.push_back("IMG_" + std::to_string(i) + ".XMP");
    for (const char* n : {"LICENSE", "Makefile", "notes"}) sidecars.push_back(n);
    const Case cases[] = {
        {"empty", {}, 0, 0, 0, "", {}},
        {"hidden, subfolders and links to nothing", {".hidden.jpg", ".DS_Store", "sub/a.jpg", "sub/b.mov", "@gone.jpg"},
         0, 0, 0, "", {}},
        {"README and notes.TXT", {"README", "notes.TXT"}, 0, 0, 2, "1 no extension, 1 txt", {}},
        {"sidecars", sidecars, 0, 0, 15, "12 xmp, 3 no extension", {}},
        {"media by name",
         {"b.png", "IMG_0001.JPG", "clip.MOV", "a.tiff", "A.tiff", "clip.avi", "x.r3d", "img_0001.heic"},
         5, 1, 2, "1 avi, 1 r3d",
         {"A.tiff", "a.tiff", "b.png", "clip.MOV", "img_0001.heic", "IMG_0001.JPG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMedia media;
        Folder folder;
        for (const std::string& f : c.files)
            if (f[0] == '@')
                ::symlink("nowhere", folder.path(f.substr(1)).c_str());
            else
                folder.add(f);
        cadrell::MediaPool pool(media.services(), config(), nullptr);
        cadrell::MediaPool::ScanCounts counts;
        counts.skipped = 99;
        std::string error;
        ASSERT_TRUE(pool.scanFolder(folder.path(), counts, error)) << error;
        EXPECT_EQ(counts.stills, c.stills);
        EXPECT_EQ(counts.videos, c.videos);
        EXPECT_EQ(counts.skipped, c.skipped);
        EXPECT_EQ(counts.skippedText, c.skippedText);
        EXPECT_EQ(pool.stillsListed, c.stills);
        EXPECT_EQ(pool.videosListed, c.videos);
        EXPECT_EQ(pool.folder(), folder.path());
        std::vector<std::string> names;
        for (int32_t i = 0; i < pool.sourceCount(); ++i) names.push_back(pool.source(i)->name);
        EXPECT_EQ(names, c.order);
        if (c.order.empty()) {
            EXPECT_GT(pool.scanStartSec, 0);
            EXPECT_EQ(pool.allOpenedSec, pool.scanStartSec);
        }
        ASSERT_TRUE(settle(pool, 1));
        EXPECT_EQ(pool.stillsOpened, c.stills);
        EXPECT_EQ(pool.videosProbed, c.videos);
        EXPECT_GT(pool.allOpenedSec, 0);
        EXPECT_EQ(namesOf(pool, pool.usableSources()), c.order);
        EXPECT_TRUE(pool.allVideosProbed());
        EXPECT_EQ(pool.source(-1), nullptr);
        EXPECT_EQ(pool.source(pool.sourceCount()), nullptr);
    }
}

TEST(MediaPoolScan, RefusedPathsLeaveThePoolAsItWas) {
    FakeMedia media;
    Folder folder({"a.jpg", "b.mov", "notes.txt"});
    Folder other({"c.jpg"});
    // A link to itself cannot be stepped through: an error midway through the listing.
    ::symlink("loop", other.path("loop").c_str());
    cadrell::MediaPool pool(media.services(), config(), nullptr);
    cadrell::MediaPool::ScanCounts counts;
    std::string error;
    ASSERT_TRUE(pool.scanFolder(folder.path(), counts, error));
    ASSERT_TRUE(settle(pool, 1));
    const uint64_t generation = pool.generation();
    const double opened = pool.allOpenedSec;

    struct Case {
        std::string path;
        std::string error;
    };
    ::mkfifo(folder.path("pipe.mov").c_str(), 0600);
    const Case cases[] = {
        {folder.path("gone"), "not found: " + folder.path("gone")},
        {folder.path("pipe.mov"), "pipe.mov is not a file"},
        {other.path(), "cannot read the folder: Too many levels of symbolic links"},
        {folder.path("notes.txt"), "notes.txt is not a still (jpg, png, heic, tif) or a video (mov, mp4, m4v)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<int32_t> indices;
        cadrell::MediaPool::ScanCounts added;
        error.clear();
        EXPECT_FALSE(pool.addPath(c.path, indices, added, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(indices.empty());
        EXPECT_EQ(added.stills + added.videos + added.skipped, 0);
        if (c.error.rfind("cannot read", 0) == 0) {
            error.clear();
            EXPECT_FALSE(pool.scanFolder(c.path, added, error));
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(pool.sourceCount(), 2);
        EXPECT_EQ(pool.folder(), folder.path());
        EXPECT_EQ(pool.generation(), generation);
        EXPECT_EQ(pool.stillsListed + pool.videosListed, 2);
        EXPECT_EQ(pool.allOpenedSec, opened);
    }
    error.clear();
    EXPECT_FALSE(pool.scanFolder(folder.path("gone"), counts, error));
    EXPECT_EQ(error, "cannot read the folder: No such file or directory");
    EXPECT_EQ(pool.sourceCount(), 2);

    EXPECT_EQ(pool.addFile(folder.add("clip.avi"), error), -1);
    EXPECT_EQ(error, "not a still (jpg, png, heic, tif) or a video (mov, mp4, m4v)");

    if (::geteuid() != 0) {  // a user's folder without the right to read it
        Folder locked({"d.jpg"});
        fs::permissions(locked.root, fs::perms::none);
        std::vector<int32_t> indices;
        EXPECT_FALSE(pool.addPath(locked.path(), indices, counts, error));
        EXPECT_EQ(error, "cannot read the folder: Permission denied");
        EXPECT_EQ(pool.sourceCount(), 2);
    }
}

TEST(MediaPoolScan, AddingAgainListsOnlyWhatIsNew) {
    FakeMedia media;
    Folder folder({"b.jpg", "a.mov"});
    cadrell::MediaPool pool(media.services(), config(), nullptr);
    std::vector<int32_t> indices;
    cadrell::MediaPool::ScanCounts counts;
    std::string error;
    ASSERT_TRUE(pool.addPath(folder.path(), indices, counts, error)) << error;
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(pool.folder(), folder.path());  // the first folder of an empty pool
    EXPECT_EQ(counts.stills, 1);
    EXPECT_EQ(counts.videos, 1);
    ASSERT_TRUE(settle(pool, 1));
    EXPECT_EQ(pool.source(0)->gyro.state, 4);  // a listed video's gyro is read

    // The folder again, and one of its files by another spelling of its path.
    indices.clear();
    counts = {};
    ASSERT_TRUE(pool.addPath(folder.path() + "/", indices, counts, error));
    ASSERT_TRUE(pool.addPath(folder.path() + "/./b.jpg", indices, counts, error));
    EXPECT_TRUE(indices.empty());
    EXPECT_EQ(counts.stills + counts.videos, 0);
    EXPECT_EQ(pool.sourceCount(), 2);
    EXPECT_FALSE(pool.isBusy());

    // A removed source keeps its stored facts until it is given again.
    quor::sound::MediaInfo stored;
    stored.durationSeconds = 42;
    const std::string gone = folder.add("c.mov");
    const int32_t removed = pool.addRemoved(gone, true, stored, {});
    EXPECT_EQ(pool.addRemoved(gone, true, {}, {}), removed);
    EXPECT_EQ(pool.source(removed)->status, 1);
    EXPECT_EQ(pool.usableSources().size(), 3u);
    EXPECT_EQ(pool.presentSources().size(), 2u);
    EXPECT_EQ(pool.videosListed, 1);
    EXPECT_FALSE(pool.isBusy());  // never opened
    pool.requestFrame({removed, 0, 25, false, 0}, true, true, 1);
    EXPECT_TRUE(pool.entries().count({removed, 0, 25, false, 0}) == 0);

    indices.clear();
    ASSERT_TRUE(pool.addPath(gone, indices, counts, error));
    EXPECT_EQ(indices, std::vector<int32_t>{removed});
    EXPECT_EQ(counts.videos, 1);
    EXPECT_EQ(pool.videosListed, 2);
    EXPECT_FALSE(pool.source(removed)->removed);
    EXPECT_EQ(pool.allOpenedSec, 0);
    ASSERT_TRUE(settle(pool, 2));
    EXPECT_EQ(pool.source(removed)->info.durationSeconds, 10);  // probed, not stored
    EXPECT_EQ(pool.videosProbed, 2);
    EXPECT_GT(pool.allOpenedSec, 0);
    EXPECT_EQ(media.callList().size(), 3u);
}

TEST(MediaPoolOpening, OnDemandFirstThenVideosByIndexThenStills) {
    FakeMedia media;
    media.shut();
    Folder folder({"s1.jpg", "s2.png", "v1.mov", "v2.mp4", "v3.bad.m4v", "gate.mov", "late.jpg"});
    cadrell::MediaPool pool(media.services(), config(1), nullptr);
    std::string error;
    // The one worker waits in the first opening while the rest is queued.
    const int32_t gate = pool.indexOf(folder.path("gate.mov"), error);
    ASSERT_TRUE(media.waitForWaiting(1));
    std::vector<int32_t> indices;
    cadrell::MediaPool::ScanCounts counts;
    for (const char* name : {"s1.jpg", "v1.mov", "s2.png", "v2.mp4", "v3.bad.m4v"})
        ASSERT_TRUE(pool.addPath(folder.path(name), indices, counts, error));
    const int32_t late = pool.indexOf(folder.path("late.jpg"), error);
    EXPECT_EQ(pool.indexOf(folder.path("late.jpg"), error), late);  // asked twice, opened once
    EXPECT_EQ(pool.pendingCount(), 7);
    media.open();
    ASSERT_TRUE(settle(pool, 1));
    EXPECT_EQ(media.callList(), (std::vector<std::string>{"gate.mov", "late.jpg", "v1.mov", "v2.mp4",
                                                           "v3.bad.m4v", "s1.jpg", "s2.png"}));
    EXPECT_TRUE(pool.source(gate)->onDemand);
    EXPECT_FALSE(pool.source(gate)->listed);
    EXPECT_EQ(pool.source(gate)->gyro.state, 0);  // asked for on demand: no gyro read
    EXPECT_EQ(pool.videosProbed, 2);               // listed only
    EXPECT_EQ(pool.videosFailed, 1);
    EXPECT_EQ(pool.source(5)->status, 2);
    EXPECT_EQ(pool.source(5)->error, "unknown duration");
    EXPECT_EQ(pool.stillsOpened, 2);  // listed only
    EXPECT_GT(pool.allOpenedSec, 0);
    EXPECT_EQ(namesOf(pool, pool.usableSources()), (std::vector<std::string>{"s1.jpg", "s2.png", "v1.mov", "v2.mp4"}));

    // A failed source opens again when asked; a missing one cannot be made canonical.
    EXPECT_FALSE(pool.reopen(1));  // not failed
    EXPECT_FALSE(pool.reopen(99));
    EXPECT_TRUE(pool.reopen(5));
    EXPECT_EQ(pool.source(5)->status, 0);
    ASSERT_TRUE(settle(pool, 2));
    EXPECT_EQ(pool.source(5)->status, 2);
    fs::remove(folder.path("v3.bad.m4v"));
    EXPECT_FALSE(pool.reopen(5));
}

TEST(MediaPoolOpening, OnlyListedSourcesCountTowardsAllOpened) {
    FakeMedia media;
    media.gated = "s.jpg";
    media.shut();
    Folder folder({"v.mov", "s.jpg"});
    Folder other({"od.jpg"});
    cadrell::MediaPool pool(media.services(), config(2), nullptr);
    cadrell::MediaPool::ScanCounts counts;
    std::string error;
    ASSERT_TRUE(pool.scanFolder(folder.path(), counts, error));
    // The listed video is asked for by another spelling of its path; a still
    // outside the pool opens on demand.
    const int32_t video = pool.source(0)->isVideo ? 0 : 1;
    EXPECT_EQ(pool.indexOf(folder.path() + "/./v.mov", error), video);
    EXPECT_TRUE(pool.source(video)->onDemand);
    EXPECT_EQ(pool.indexOf(other.path("od.jpg"), error), 2);
    ASSERT_TRUE(media.waitForWaiting(1));
    for (int i = 0; i < 2500 && pool.pendingCount() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    pool.update(1, 4);
    EXPECT_EQ(pool.source(2)->status, 1);
    EXPECT_EQ(pool.videosProbed, 1);
    EXPECT_EQ(pool.stillsOpened, 0);
    EXPECT_EQ(pool.allOpenedSec, 0);  // s.jpg is still opening
    media.open();
    ASSERT_TRUE(settle(pool, 2));
    EXPECT_EQ(pool.stillsOpened, 1);
    EXPECT_GT(pool.allOpenedSec, 0);
}

TEST(MediaPoolOpening, AFailedSourceOpenedAgainIsUsable) {
    FakeMedia media;
    Folder folder({"od.jpg", "listed.jpg"});
    cadrell::MediaPool pool(media.services(), config(), nullptr);
    std::string error;
    media.failStills = true;
    const int32_t od = pool.indexOf(folder.path("od.jpg"), error);
    const int32_t later = pool.addFile(folder.path("listed.jpg"), error);
    ASSERT_TRUE(settle(pool, 1));
    const cadrell::FrameKey odKey{od, 0, 0, false, 0}, laterKey{later, 0, 0, false, 0};
    EXPECT_TRUE(pool.isUnusable(odKey));
    EXPECT_TRUE(pool.isUnusable(laterKey));
    media.failStills = false;
    // Asked for by path again, and listed: both open afresh.
    EXPECT_EQ(pool.indexOf(pool.source(od)->key, error), od);
    std::vector<int32_t> indices;
    cadrell::MediaPool::ScanCounts counts;
    ASSERT_TRUE(pool.addPath(folder.path("listed.jpg"), indices, counts, error));
    EXPECT_EQ(indices, std::vector<int32_t>{later});
    ASSERT_TRUE(settle(pool, 2));
    for (const cadrell::FrameKey& key : {odKey, laterKey}) {
        EXPECT_EQ(pool.source(key.source)->status, 1);
        EXPECT_FALSE(pool.isUnusable(key));
        EXPECT_NE(pool.frameReady(key), nullptr);
        EXPECT_NE(pool.touchFrame(key), nullptr);
    }
}

TEST(MediaPoolOpening, EqualRequestsDecodeOnce) {
    FakeMedia media;
    Folder folder({"gate.mov", "v.mov"});
    cadrell::MediaPool pool(media.services(), config(1), nullptr);
    std::vector<int32_t> indices;
    cadrell::MediaPool::ScanCounts counts;
    std::string error;
    ASSERT_TRUE(pool.addPath(folder.path("v.mov"), indices, counts, error));
    ASSERT_TRUE(settle(pool, 1));
    media.shut();
    pool.indexOf(folder.path("gate.mov"), error);
    ASSERT_TRUE(media.waitForWaiting(1));
    const cadrell::FrameKey key{0, 50, 25, false, 0};
    pool.requestFrame(key, true, false, 5);
    pool.requestFrame(key, true, true, 3);  // the queued request takes the thumbnail on
    pool.requestFrame(key, true, true, 1);
    EXPECT_EQ(pool.pendingCount(), 2);
    media.open();
    ASSERT_TRUE(settle(pool, 1));
    EXPECT_EQ(media.frameList(), std::vector<std::string>{"v.mov t=50 1600 +thumb"});
    ASSERT_NE(pool.touchFrame(key), nullptr);
    ASSERT_NE(pool.frameReady(key), nullptr);
    EXPECT_EQ(pool.frameReady(key)->width, 128);
    EXPECT_EQ(pool.framesDecoded, 1);
}

TEST(MediaPoolGenerations, NoResultOfAnEarlierGenerationIsApplied) {
    FakeMedia media;
    Folder folder({"gate.jpg", "b.jpg"});
    int wakes = 0;
    std::mutex wakeMutex;
    cadrell::MediaPool pool(media.services(), config(1), [&] {
        std::lock_guard<std::mutex> lock(wakeMutex);
        ++wakes;
    });
    cadrell::MediaPool::ScanCounts counts;
    std::string error;
    media.shut();
    ASSERT_TRUE(pool.scanFolder(folder.path(), counts, error));
    // b.jpg sorts first and opens; the worker then waits in gate.jpg's opening.
    ASSERT_TRUE(media.waitForWaiting(1));
    pool.update(1, 4);
    EXPECT_EQ(pool.stillsOpened, 1);
    const uint64_t before = pool.generation();
    pool.clear();  // while the worker holds gate.jpg's opening
    EXPECT_EQ(pool.generation(), before + 1);
    EXPECT_EQ(pool.sourceCount(), 0);
    EXPECT_EQ(pool.fullCount + pool.thumbCount, 0);
    EXPECT_TRUE(media.liveImages.empty());
    EXPECT_EQ(pool.folder(), "");
    const std::string c = folder.add("c.jpg");
    std::vector<int32_t> indices;
    media.open();
    ASSERT_TRUE(pool.addPath(c, indices, counts, error));
    ASSERT_TRUE(settle(pool, 2));
    // Index 0 is c.jpg now: the old opening of gate.jpg (index 1) was dropped.
    EXPECT_EQ(pool.sourceCount(), 1);
    EXPECT_EQ(pool.stillsOpened, 1);
    EXPECT_EQ(pool.source(0)->status, 1);
    EXPECT_EQ(pool.thumbCount, 1);

    // A result finished but not yet taken in is dropped by update.
    ASSERT_TRUE(pool.addPath(folder.path("b.jpg"), indices, counts, error));
    while (pool.pendingCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pool.clear();
    EXPECT_FALSE(pool.update(3, 4));
    EXPECT_EQ(pool.sourceCount(), 0);
    EXPECT_EQ(pool.stillsOpened, 0);
    EXPECT_TRUE(media.liveImages.empty());
    std::lock_guard<std::mutex> lock(wakeMutex);
    EXPECT_GE(wakes, 3);  // also for dropped results
}

TEST(MediaPoolWorkers, AQuarterOfTheHardwareThreadsTwoToFour) {
    struct Case {
        int32_t configured;
        unsigned hardware;
        int32_t workers;
    };
    for (const Case& c : {Case{0, 8, 2}, Case{0, 32, 4}, Case{0, 0, 2}, Case{-1, 1, 2}, Case{0, 12, 3},
                          Case{0, 256, 4}, Case{3, 64, 3}})
        EXPECT_EQ(cadrell::MediaPool::workerCountFor(c.configured, c.hardware), c.workers)
            << c.configured << " " << c.hardware;
}

TEST(MediaPoolWorkers, TeardownWithDecodesInFlight) {
    FakeMedia media;
    media.decodeMs = 2;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("m" + std::to_string(i) + (i % 2 ? ".jpg" : ".mov"));
    Folder folder(names);
    std::atomic<int> wakes{0};
    for (int round = 0; round < 3; ++round) {
        cadrell::MediaPool pool(media.services(), config(4), [&] { ++wakes; });
        cadrell::MediaPool::ScanCounts counts;
        std::string error;
        ASSERT_TRUE(pool.scanFolder(folder.path(), counts, error));
        for (int i = 0; i < 40; ++i) pool.requestFrame({i, i, 25, false, 64}, true, true, 0.1);
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
        if (round == 1) pool.update(1, 2);
        if (round == 2) pool.clear();
    }
    EXPECT_TRUE(media.liveImages.empty());
}

}  // namespace
}  // namespace pooltest
