#include <gtest/gtest.h>

#include "quor/app/drags.h"

namespace {

using quor::MediaDrag;

MediaDrag media(const std::string& name, int kind, double seconds, bool sound = false, std::int64_t in = -1,
                std::int64_t out = -1) {
    MediaDrag m;
    m.path = "/m/" + name;
    m.name = name;
    m.kind = kind;
    m.duration = seconds;
    m.hasSound = sound;
    m.in = in;
    m.out = out;
    return m;
}

TEST(MergeDrag, OneRecordStandsForItself) {
    const MediaDrag one = media("a.mov", 1, 3, true, 10, 20);
    const MediaDrag m = quor::mergeDrag({one}, 25, 0);
    EXPECT_EQ(m.name, "a.mov");
    EXPECT_EQ(m.path, one.path);
    EXPECT_EQ(m.in, 10);
}

TEST(MergeDrag, LengthsAndKindsOfSeveral) {
    const std::vector<MediaDrag> stillsAndSound = {media("a.png", 2, 0), media("b.png", 2, 0), media("c.wav", 3, 7.6)};
    struct Case {
        const char* what;
        std::vector<MediaDrag> list;
        unsigned flags;
        double seconds;
        int kind;
        bool sound;
    } cases[] = {
        {"two stills and a sound", stillsAndSound, 0, 17.6, 1, true},
        {"Option leaves the sound out", stillsAndSound, 4, 10, 1, false},
        {"Shift leaves the pictures out", stillsAndSound, 1, 7.6, 3, true},
        {"Shift with Cmd keeps them", stillsAndSound, 9, 17.6, 1, true},
        {"an empty range counts the whole clip", {media("v.mov", 1, 4, false, 10, 10), media("w.mov", 1, 2, false, 0, 25)}, 0, 5, 1, false},
        {"a silent video with Shift counts for nothing", {media("v.mov", 1, 4), media("w.mov", 1, 2)}, 1, 0, 0, false},
        {"at least one frame", {media("v.mov", 1, 0), media("c.wav", 3, 0)}, 0, 2.0 / 25, 1, true},
    };
    for (const Case& c : cases) {
        const MediaDrag m = quor::mergeDrag(c.list, 25, c.flags);
        EXPECT_EQ(m.name, std::to_string(c.list.size()) + " clips") << c.what;
        EXPECT_TRUE(m.path.empty()) << c.what;
        EXPECT_EQ(m.in, -1) << c.what;
        EXPECT_DOUBLE_EQ(m.duration, c.seconds) << c.what;
        EXPECT_EQ(m.kind, c.kind) << c.what;
        EXPECT_EQ(m.hasSound, c.sound) << c.what;
    }
}

TEST(MergeDrag, CountText) {
    EXPECT_EQ(quor::dragCountText({media("a.mov", 1, 1), media("b.mov", 1, 1), media("c.mov", 1, 1)}), "3 clips");
    EXPECT_EQ(quor::dragCountText({media("a.mov", 1, 1)}), "a.mov");
}

}  // namespace
