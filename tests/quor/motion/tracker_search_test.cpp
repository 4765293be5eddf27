#include "quor/motion/tracker_search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using dravkit::sequence::Item;
using dravkit::sequence::ItemKind;

namespace {

std::string trackerLayer(int ind, const std::string& clip, int frame) {
    return R"({"ty": 3, "ind": )" + std::to_string(ind) + R"(, "nm": "Tracker", "tracker": {"v": 1, "clip": ")" + clip +
           R"(", "file": "a.mov", "ref": 4, "scale": true, "frames": [[)" + std::to_string(frame) +
           R"(, 1, 2, 3, 4, 0.9], [0, 1, 2, 3, 4, 0.8, 0.1, 0.2, 0.3, 0.4], [5, 1]]}})";
}

std::string composition(const std::string& layers, const std::string& assets = "[]") {
    return R"({"v": "5.7", "fr": 30, "ip": 0, "op": 60, "w": 1920, "h": 1080, "layers": [)" + layers +
           R"(], "assets": )" + assets + "}";
}

Item lottieItem(const std::string& id, const std::string& text) {
    Item item;
    item.id = id;
    item.kind = ItemKind::lottie;
    if (!text.empty()) item.lottie.animation = std::make_shared<const std::string>(text);
    return item;
}

quor::TrackerSearch search(const std::string& clip, int32_t layer) {
    quor::TrackerSearch s;
    s.clipId = clip;
    s.layer = layer;
    return s;
}

}  // namespace

TEST(TrackerSearch, FirstTrackerOfTheClipInOfferingOrder) {
    const std::string two = composition(R"({"ty": 4, "ind": 1}, )" + trackerLayer(2, "i7", 10) + ", " +
                                        trackerLayer(3, "i7", 20) + ", " + trackerLayer(4, "I7", 30));
    Item notLottie = lottieItem("i1", two);
    notLottie.kind = ItemKind::clip;

    quor::TrackerSearch any = search("i7", -1);
    any.visit(notLottie);
    any.visit(lottieItem("i2", ""));  // no composition to be had
    EXPECT_EQ(any.composition, nullptr);
    any.visit(lottieItem("i3", two));
    ASSERT_NE(any.composition, nullptr);
    EXPECT_EQ(any.item.id, "i3");
    EXPECT_EQ(any.layerIndex, 2);
    EXPECT_EQ(any.tracker.clip, "i7");
    EXPECT_TRUE(any.tracker.scale);
    EXPECT_EQ(any.tracker.lost, -1);
    ASSERT_EQ(any.tracker.frames.size(), 2u);  // a row of fewer than six numbers is no frame
    EXPECT_EQ(any.tracker.frames[0][0], 0);
    EXPECT_EQ(any.tracker.frames[0][9], 0.4);
    EXPECT_EQ(any.tracker.frames[1][6], 0);
    // A later hit does not replace the first.
    any.visit(lottieItem("i4", two));
    EXPECT_EQ(any.item.id, "i3");

    struct Case {
        const char* clip;
        int32_t layer;
        int32_t found;  // -1: no hit
    } cases[] = {{"i7", 3, 3}, {"i7", 4, -1}, {"I7", -1, 4}, {"i8", -1, -1}};
    for (const Case& c : cases) {
        quor::TrackerSearch s = search(c.clip, c.layer);
        s.visit(lottieItem("i3", two));
        EXPECT_EQ(s.layerIndex, c.found) << c.clip << " " << c.layer;
        EXPECT_EQ(s.composition != nullptr, c.found >= 0);
    }

    // Layers inside a precomposition are not looked at.
    quor::TrackerSearch nested = search("i7", -1);
    nested.visit(lottieItem("i5", composition(R"({"ty": 0, "ind": 1, "refId": "p"})",
                                              R"([{"id": "p", "layers": [)" + trackerLayer(2, "i7", 0) + "]}]")));
    EXPECT_EQ(nested.composition, nullptr);
}

TEST(TrackerSearch, CompositionFromTheAnimationFile) {
    namespace fs = std::filesystem;
    fs::path file = fs::temp_directory_path() / ("cq_tracker_" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << composition(trackerLayer(9, "i7", 0));
    Item item = lottieItem("i1", "");
    item.lottie.file.path = file.string();
    quor::TrackerSearch s = search("i7", -1);
    s.visit(item);
    EXPECT_EQ(s.layerIndex, 9);
    EXPECT_EQ(s.composition->baseFolder, file.parent_path().string());
    fs::remove(file);

    std::string reason;
    EXPECT_EQ(quor::motion::itemComposition(lottieItem("i1", ""), reason), nullptr);
    EXPECT_EQ(reason, "no animation file");
    EXPECT_EQ(quor::motion::itemComposition(Item(), reason), nullptr);
    EXPECT_EQ(reason, "not a Motion Graphics clip");
    EXPECT_EQ(quor::motion::itemComposition(lottieItem("i1", R"({"fr": 30, "layers": []})"), reason), nullptr);
    EXPECT_EQ(reason, "no frame rate, out point and layers at its top");
}
