// Whole re-plans of a table of songs, projects and pool listings, as text
// with every slot's source named by path: equal inputs must give the same
// bytes on another run, on another thread and with the pool listed in
// another order.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "media_pool_fakes.h"
#include "replan_steps.h"

namespace {

using namespace cadrell;

const std::vector<std::string> kListing = {
    "b02.jpg", "v01_12s.mov", "a01.jpg",     "v02_1.5s.mp4", "c03.png",     "v03_40s.mov",
    "a02.JPG", "v04_3s.mov",  "v05_0.4s.mov", "d04.heic",    "v06_bad.mov", "v07_8s.m4v",
};

std::vector<dravkit::TrackBeatResult> songs() {
    auto steady = plannertest::steadySong(120, 0.52, 60, 31, 1);
    plannertest::addSwingingEnergy(steady, 6);
    auto waltz = plannertest::steadySong(96, 0.3, 40, 26, 0, 3);
    plannertest::addSwingingEnergy(waltz, 4);
    return {steady, waltz};
}

std::vector<ProjectData> projects(const pooltest::Folder& media) {
    std::vector<ProjectData> out(3);
    ProjectData& edits = out[1];
    edits.hasRegions = true;
    edits.selectedRegion = 1;
    edits.regions.resize(2);
    edits.regions[0].pattern = ProjectData::kBars;
    edits.regions[0].endSec = 12.2;
    edits.regions[1].startSec = 12.2;
    edits.regions[1].maxSec = 2;
    edits.regions[1].subdivisionsBeats = {1, 2, 4};
    edits.forcedCuts = {{5.3, false, NAN}, {9.0, true, NAN}, {17.1, false, 17.5}};
    edits.suppressedCuts = {14.0};
    edits.poolOrder = 1;
    edits.poolStrategy = 1;
    edits.poolSeed = 5;
    edits.again = true;
    edits.skipHeadSec = 1;

    ProjectData& choices = out[2];
    choices.cutPattern = ProjectData::kBeats;
    choices.n = 2;
    choices.poolOrder = 2;
    choices.poolStrategy = 2;
    choices.again = true;
    choices.manual = {{3, 3.0, media.path("v03_40s.mov"), "", 0, 7.5}, {5, 5.0, media.path("a02.JPG"), "", 0, 0}};
    choices.locked = {7.0, 11.0};
    choices.blanks = {9.0};
    choices.rippledSlots = {2};
    choices.clipLooks.resize(2);
    choices.clipLooks[0].clipStartSec = 13.0;
    choices.clipLooks[0].look.skipHeadSec = 2;
    choices.clipLooks[1].clipStartSec = 15.0;
    choices.clipLooks[1].look.skipHeadSec = 9;
    choices.groups.resize(1);
    choices.groups[0].members = {{8, 15.0}};
    return out;
}

std::string tableText(bool reversedListing) {
    const pooltest::Folder media(kListing);
    cadrell::MediaPool pool(replantest::fakeServices(), pooltest::config(), [] {});
    std::vector<std::string> listing = kListing;
    if (reversedListing) std::reverse(listing.begin(), listing.end());
    std::string error;
    cadrell::MediaPool::ScanCounts counts;
    std::vector<int32_t> indices;
    for (const std::string& name : listing)
        if (!pool.addPath(media.path(name), indices, counts, error)) return error;
    pool.setEnabled(pool.indexOf(media.path("c03.png"), error), false);
    if (!pooltest::settle(pool, 1)) return "the pool did not settle";
    std::string out;
    const auto allSongs = songs();
    const auto allProjects = projects(media);
    for (std::size_t s = 0; s < allSongs.size(); ++s)
        for (std::size_t p = 0; p < allProjects.size(); ++p) {
            plannertest::appendf(out, "== song %zu project %zu\n", s, p);
            const replantest::Replan r =
                replantest::replan(allSongs[s], allSongs[s].durationSec, allProjects[p], pool);
            out += replantest::replanText(r, pool);
        }
    return out;
}

TEST(ReplanFixture, SameBytesOnEveryRunThreadAndListing) {
    const std::string first = tableText(false);
    ASSERT_NE(first.find("v03_40s.mov in 188 manual"), std::string::npos) << first;  // 7.5 s at 25 fps, rounded
    ASSERT_NE(first.find(" blank\n"), std::string::npos);
    ASSERT_EQ(first.find("c03.png"), std::string::npos);  // rejected
    ASSERT_EQ(first.find("v06_bad"), std::string::npos);  // failed to open
    EXPECT_EQ(tableText(false), first);
    std::string onThread;
    std::thread([&] { onThread = tableText(false); }).join();
    EXPECT_EQ(onThread, first);
    EXPECT_EQ(tableText(true), first);
}

}  // namespace
