#include <gtest/gtest.h>

#include "dravkit/log.h"
#include "layers_fixture.h"
#include "quor/motion/composition.h"

namespace quor::test {
namespace {

struct CompositionLayers : ::testing::Test {
    KnownMedia media;
    CadrellItems items;
    Compositor compositor{media.services()};
    std::vector<std::string> lines;
    double phase = 0;

    void SetUp() override {
        compositor.services.clipComposition = [](const ds::Item& item, std::int64_t, double, std::int32_t,
                                                 std::int32_t) {
            CompositionResult r;
            if (item.name == "broken") {
                r.error = "no frame";
                return r;
            }
            r.composition = std::make_shared<motion::Composition>();
            r.key = item.id;
            return r;
        };
        compositor.services.promptComposition = [this](const ds::Item&, std::int64_t, double, std::int32_t,
                                                       std::int32_t, const std::string&, const std::string&) {
            CompositionResult r;
            r.composition = std::make_shared<motion::Composition>();
            r.time = phase;
            return r;
        };
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool) {
            lines.push_back(std::string(tag) + " " + text);
        });
    }
    void TearDown() override { dravkit::setLogListener({}); }

    static ds::Item itemOf(const std::string& id, ds::ItemKind kind, std::int64_t start = 0) {
        ds::Item item = clipItem(id, start, 50, "");
        item.kind = kind;
        return item;
    }
    std::vector<Layer> frame(const ds::Sequence& s, std::int64_t f) {
        return compositor.compositeFrame(s, "/p", items, f, true, false, true);
    }
};

TEST_F(CompositionLayers, TitlesAndMotionGraphicsDrawOnlyForOneFrame) {
    const ds::Sequence s = timelineOf({trackOf("t1", {itemOf("i1", ds::ItemKind::title), itemOf("i2", ds::ItemKind::lottie)})});
    const auto layers = frame(s, 10);
    ASSERT_EQ(keysOf(layers), (std::vector<std::string>{"i1", "i2"}));
    EXPECT_EQ(layers[0].label, "T1 i1 (text)");
    EXPECT_EQ(layers[1].label, "T1 i2 (motion graphics)");
    EXPECT_TRUE(layers[0].motion && layers[0].composition);
    EXPECT_FALSE(layers[0].cover);
    EXPECT_TRUE(compositor.segments(s, "/p", items, 10, 20).empty());
}

TEST_F(CompositionLayers, ACompositionThatCannotBeMadeIsLoggedOnce) {
    ds::Item broken = itemOf("i1", ds::ItemKind::lottie);
    broken.name = "broken";
    const ds::Sequence s = timelineOf({trackOf("t1", {broken})});
    EXPECT_TRUE(frame(s, 10).empty());
    EXPECT_TRUE(frame(s, 11).empty());
    EXPECT_EQ(lines, (std::vector<std::string>{"motion T1 i1: not drawn: no frame"}));
}

TEST_F(CompositionLayers, PromptClipsLogOncePerClipAndStateAndSpinAFewTimes) {
    ds::Item a = itemOf("i1", ds::ItemKind::generate), b = itemOf("i2", ds::ItemKind::generate, 0);
    a.generate.prompt = b.generate.prompt = "a red\nboat";
    ds::Item done = itemOf("i3", ds::ItemKind::generate);
    done.generate.result.path = "/media/made.mov";
    const ds::Sequence s = timelineOf({trackOf("t2", {b}), trackOf("t1", {a, done})});

    EXPECT_EQ(keysOf(frame(s, 10)), (std::vector<std::string>{"i1", "i2"}));
    frame(s, 11);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "viewer T1 i1: an AI Prompt Clip, its placeholder picture a layer of the composite on T1 (prompt \"a red "
              "boat\"; Not generated yet)");

    lines.clear();
    compositor.scripted = true;
    compositor.promptStatusOf = [](const ds::Item&, std::string& status, std::string& detail) {
        status = "GENERATING";
        detail = "sent";
    };
    for (int i = 0; i < 60; ++i) {
        phase = double(i % 12) / 12;
        frame(s, 10);
    }
    std::size_t spins = 0;
    for (const std::string& l : lines) spins += l.find("GENERATING, its spinner's head") != std::string::npos;
    EXPECT_EQ(spins, 36u);
    EXPECT_GE(compositor.generatingAt, 0);
}

}  // namespace
}  // namespace quor::test
