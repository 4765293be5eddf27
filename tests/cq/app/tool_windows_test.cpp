#include "cq/app/tool_windows.h"

#include "cq/app/headless_tool_windows.h"
#include "cq/app/palette_layout.h"
#include "dravkit/log.h"
#include "quor/app/tool_window_owners.h"
#include "cq/app/video_window.h"
#include "cq/gpu/gpu.h"
#include "tests/cq/app/tool_window_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

namespace {

using namespace cq::app;
using cq::app::testing::ToolWindows;
using cq::app::testing::TestOwners;
using cq::app::testing::linesSince;

TEST_F(ToolWindows, FirstPaletteOpensAtItsStartAndLaterOnesCascade) {
    std::uint64_t since = dravkit::logCount();
    test.palette("a");
    test.palette("b");
    syncToolWindows(*doc);  // two in one sync: cascade indices 0 and 1
    ASSERT_TRUE(palette("a") && palette("b"));
    EXPECT_EQ(frame(palette("a")).x, 16);
    EXPECT_EQ(frame(palette("a")).y, 96);
    EXPECT_EQ(frame(palette("b")).x, 16 + 26);
    EXPECT_EQ(frame(palette("b")).y, 96 + 26);
    EXPECT_EQ(frame(palette("a")).width, 400 + 8);
    EXPECT_EQ(frame(palette("a")).height, 380 + 30);
    auto lines = linesSince(since, "effect-palette");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("placed inside the window, over its library's column"), std::string::npos) << lines[0];

    // With a place remembered and a palette open on it, the next opens one step on.
    paletteLayout().placeX = 16;
    paletteLayout().placeY = 96;
    since = dravkit::logCount();
    test.palette("c");
    syncToolWindows(*doc);
    EXPECT_EQ(frame(palette("c")).x, 16 + 2 * 26);
    lines = linesSince(since, "effect-palette");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("cascaded: the remembered place has a palette open (2 step(s) of 26 pt)"),
              std::string::npos)
        << lines[0];
}

TEST_F(ToolWindows, AllTwentyFourStepsTakenLandsOnTheStartingStep) {
    doc->resize(4000, 4000, 1.0f);
    for (int i = 0; i < 24; ++i)
        ASSERT_TRUE(createToolWindow(*doc, ToolWindowKind::EffectPalette, "p" + std::to_string(i), "t", 400, 380, i));
    ToolWindow* extra = createToolWindow(*doc, ToolWindowKind::EffectPalette, "extra", "t", 400, 380, 0);
    ASSERT_TRUE(extra);
    EXPECT_EQ(frame(extra).x, 16);
    EXPECT_EQ(frame(extra).y, 96);
}

TEST_F(ToolWindows, BodySizesFromOwnTextAndRememberedSizes) {
    struct Case {
        const char* sizeText;
        std::pair<float, float> remembered;  // 0: none
        float width, height;
    } cases[] = {
        {"", {0, 0}, 400, 380},        {"320x90", {0, 0}, 320, 90},      {"320x60", {0, 0}, 400, 380},
        {"320x90", {250, 130}, 250, 130}, {"320x90", {150, 300}, 320, 90},
        {"", {1e9f, 300}, 400, 380},   // too large for any swap chain
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "p" + std::to_string(n);
        const std::string effect = "fx" + std::to_string(n++);
        if (c.remembered.first > 0) paletteLayout().sizes["effect:" + effect] = c.remembered;
        test.palettes.clear();
        test.palette(name, c.sizeText, effect);
        syncToolWindows(*doc);
        ASSERT_TRUE(palette(name)) << name;
        EXPECT_FLOAT_EQ(test.sizes[name].width, c.width) << c.sizeText;
        EXPECT_FLOAT_EQ(test.sizes[name].height, c.height) << c.sizeText;
        EXPECT_TRUE(test.sizes[name].shown);
    }
    // A remembered scope size below 200 wide is ignored.
    paletteLayout().sizes["scope:2"] = {150, 300};
    test.scopes = {2};
    syncToolWindows(*doc);
    EXPECT_FLOAT_EQ(test.sizes["scope:2"].width, 420);
    EXPECT_FLOAT_EQ(test.sizes["scope:2"].height, 260);
}

TEST_F(ToolWindows, TitlesCloseBoxAudioUnitsAndUnwantedWindows) {
    test.palette("a");
    test.palettes.push_back({"au1", "AU", "au", "", "", ""});
    test.scopes = {0};
    syncToolWindows(*doc);
    EXPECT_EQ(palette("au1"), nullptr);
    EXPECT_EQ(std::count(test.heard.begin(), test.heard.end(), "no view au1"), 1);

    std::uint64_t since = dravkit::logCount();
    test.palettes[0].title = "New";
    syncToolWindows(*doc);
    syncToolWindows(*doc);
    EXPECT_EQ(linesSince(since, "effect-palette").size(), 1u);
    EXPECT_EQ(HeadlessToolWindows::frameOf(*palette("a"))->title, "New");

    ToolWindow* a = palette("a");
    a->closeByUser("its close box");
    EXPECT_EQ(test.heard.back(), "close a its close box");  // told at once
    EXPECT_FALSE(HeadlessToolWindows::frameOf(*a)->visible);
    test.palettes.erase(test.palettes.begin());  // the owner caught up
    syncToolWindows(*doc);
    EXPECT_EQ(palette("a"), nullptr);

    // A scope no longer wanted goes, its owner told it is not shown.
    test.scopes.clear();
    syncToolWindows(*doc);
    EXPECT_EQ(findToolWindow(doc, ToolWindowKind::Scope, "scope:0"), nullptr);
    EXPECT_FALSE(test.sizes["scope:0"].shown);
}

TEST_F(ToolWindows, MovesKeepTheMinimumAndAreRemembered) {
    test.palette("a", "", "blur");
    syncToolWindows(*doc);
    ToolWindow* a = palette("a");
    ASSERT_TRUE(a);
    // A drag past the right edge and too small a size.
    HeadlessToolWindows::frameOf(*a)->rect = ToolRect{1500, 200, 100, 50};
    a->moveEnded();
    const ToolRect r = frame(a);
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(r.height, 186);
    EXPECT_EQ(r.x, 1600 - 300);
    EXPECT_EQ(paletteLayout().placeX, 1300);
    EXPECT_FLOAT_EQ(paletteLayout().sizes["effect:blur"].first, 300 - 8);
    EXPECT_FLOAT_EQ(paletteLayout().sizes["effect:blur"].second, 186 - 30);
    EXPECT_TRUE(std::filesystem::exists(paletteLayoutPath())) << paletteLayoutPath();

    int w = 0, h = 0;
    toolBodySize(ToolWindowKind::EffectPalette, 2, 2, 2.0f, w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
}

TEST_F(ToolWindows, EscClosesTheScopeUsedLastAndPointerFlags) {
    test.scopes = {0, 1};
    test.palette("a");
    syncToolWindows(*doc);
    ToolWindow* s0 = findToolWindow(doc, ToolWindowKind::Scope, "scope:0");
    ToolWindow* s1 = findToolWindow(doc, ToolWindowKind::Scope, "scope:1");
    ASSERT_TRUE(s0 && s1);
    s0->pointerButton(0, true, 10, 10, 1);  // clicked last
    EXPECT_TRUE(closeToolWindowOnEsc(*doc));
    EXPECT_TRUE(s0->closed);
    EXPECT_FALSE(s1->closed);
    EXPECT_TRUE(closeToolWindowOnEsc(*doc));
    EXPECT_FALSE(closeToolWindowOnEsc(*doc));  // none left: the key goes on

    ToolWindow* a = palette("a");
    a->pointerButton(1, true, 20, 30, 1);
    a->pointerButton(0, true, 20, 30, 2);
    ASSERT_EQ(test.pointers.size(), 2u);
    EXPECT_EQ(test.pointers[0].phase, 1);
    EXPECT_EQ(test.pointers[0].flags & 2u, 2u);
    EXPECT_EQ(test.pointers[1].flags & 2u, 0u);
    EXPECT_EQ(test.pointers[1].clicks, 2);
}

TEST_F(ToolWindows, AContextMenuOpensOverThePaletteItBelongsTo) {
    test.palette("a");
    syncToolWindows(*doc);
    std::string owner;
    test.owners.effectPalettes.contextMenuOwner = [&] { return owner; };
    ContextMenu menu;
    menu.items.push_back({"Reset", "", 7, true, false, false, {}});
    struct Case {
        const char* owner;
        bool shownThere;
    } cases[] = {{"a", true}, {"", false}, {"other", false}};
    for (const Case& c : cases) {
        owner = c.owner;
        const int before = HeadlessToolWindows::frameOf(*palette("a"))->menus;
        EXPECT_EQ(showToolWindowContextMenu(*doc, menu, 10, 10), c.shownThere) << c.owner;
        EXPECT_EQ(HeadlessToolWindows::frameOf(*palette("a"))->menus - before, c.shownThere ? 1 : 0) << c.owner;
    }
}

TEST(ToolKeys, RoutingByKindAndChord) {
    std::vector<Shortcut> table = {
        {parseShortcut("Ctrl+C"), "key:cmd+c"},
        {parseShortcut("Ctrl+Shift+M"), "app:exportMovie"},
        {parseShortcut("Ctrl+Z"), "app:undo"},
    };
    const PhysicalKey c = physicalKeyOf(0, 54), m = physicalKeyOf(0, 58), z = physicalKeyOf(0, 52),
                      esc = physicalKeyOf(0, 9), f4 = physicalKeyOf(0, 70);
    const KeyState none, ctrl{true, false, false, false}, ctrlShift{true, false, true, false},
        alt{false, true, false, false};
    using K = ToolKeyDecision;
    struct Case {
        ToolWindowKind kind;
        PhysicalKey key;
        KeyState state;
        bool repeat, editing;
        K::Kind expect;
        const char* command;
    } cases[] = {
        {ToolWindowKind::EffectPalette, c, ctrl, false, false, K::ToOwner, ""},
        {ToolWindowKind::EffectPalette, m, ctrlShift, false, false, K::RunCommand, "app:exportMovie"},
        {ToolWindowKind::EffectPalette, m, ctrlShift, true, false, K::Swallow, ""},
        {ToolWindowKind::MotionEditor, z, ctrl, false, false, K::RunCommand, "app:undo"},
        {ToolWindowKind::MotionEditor, z, ctrl, true, false, K::Swallow, ""},
        {ToolWindowKind::MotionEditor, z, ctrl, false, true, K::ToOwner, ""},  // into the text being edited
        {ToolWindowKind::Scope, esc, none, false, false, K::Close, ""},
        {ToolWindowKind::EffectPalette, esc, none, false, false, K::ToOwner, ""},
        {ToolWindowKind::MotionEditor, esc, none, false, false, K::ToOwner, ""},
        {ToolWindowKind::Scope, c, ctrl, false, false, K::ToDocument, ""},
        {ToolWindowKind::EffectPalette, f4, alt, false, false, K::NotHandled, ""},
    };
    for (const Case& k : cases) {
        const K d = decideToolKey(k.kind, k.key, k.repeat, k.state, table, k.editing);
        EXPECT_EQ(d.kind, k.expect) << toolWindowKindName(k.kind) << " vk " << k.key.virtualKey;
        if (d.kind == K::RunCommand) {
            EXPECT_EQ(d.command, k.command);
        }
    }
}

TEST(ToolKeys, TypedTextKeepsWholeCharactersAndDropsControls) {
    EXPECT_EQ(toolTypedText("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");  // one 4-byte character
    EXPECT_EQ(toolTypedText("a\tb\x7F" "c"), "abc");
    EXPECT_EQ(toolTypedText("\xED\xB0\x80x"), "x");  // a lone low surrogate
}

}  // namespace

namespace {

// Each palette's body shows its owner's picture over all of it: one of the
// body's own size pixel for pixel, a smaller one stretched, and what a
// frame before showed nowhere.
TEST_F(ToolWindows, PresentShowsEachPictureOverTheWholeBody) {
    test.palette("own");
    test.palette("small");
    syncToolWindows(*doc);
    ToolWindow* own = palette("own");
    ToolWindow* small = palette("small");
    ASSERT_TRUE(own && small);
    if (!own->swapChain || !small->swapChain) GTEST_SKIP() << "no GPU: " << cq::gpu::lastError();
    const int w = own->bodyWidth, h = own->bodyHeight;
    std::vector<std::uint8_t> pattern(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = std::uint8_t(i % 4 == 3 ? 255 : (i * 7) % 251);
    const std::vector<std::uint8_t> blue = {20, 40, 220, 255, 20, 40, 220, 255, 20, 40, 220, 255, 20, 40, 220, 255};
    const std::vector<std::uint8_t> red = {230, 10, 10, 255, 230, 10, 10, 255, 230, 10, 10, 255, 230, 10, 10, 255};
    const std::int32_t patternTexture = cq::gpu::createTexture(w, h, cq::gpu::RGBA8, pattern.data(), 0, false);
    const std::int32_t blueTexture = cq::gpu::createTexture(2, 2, cq::gpu::RGBA8, blue.data(), 0, false);
    const std::int32_t redTexture = cq::gpu::createTexture(2, 2, cq::gpu::RGBA8, red.data(), 0, false);
    ASSERT_TRUE(patternTexture && blueTexture && redTexture);
    std::int32_t smallTexture = blueTexture;
    test.owners.effectPalettes.picture = [&](const std::string& name, quor::ToolPicture& p) {
        p = name == "own" ? quor::ToolPicture{patternTexture, w, h} : quor::ToolPicture{smallTexture, 2, 2};
        return true;
    };
    auto shown = [](ToolWindow* window) {
        std::vector<std::uint8_t> px(std::size_t(window->bodyWidth) * window->bodyHeight * 4);
        EXPECT_TRUE(cq::gpu::readTexturePixels(cq::gpu::targetTexture(window->swapChain), 0, 0, window->bodyWidth,
                                               window->bodyHeight, cq::gpu::ReadRGBA8, px.data(),
                                               window->bodyWidth * 4));
        return px;
    };
    auto allOf = [](const std::vector<std::uint8_t>& px, const std::vector<std::uint8_t>& colour) {
        for (std::size_t i = 0; i < px.size(); i += 4)
            if (!std::equal(colour.begin(), colour.begin() + 4, px.begin() + std::ptrdiff_t(i))) return false;
        return true;
    };
    for (std::int32_t picture : {blueTexture, redTexture}) {
        smallTexture = picture;
        presentToolWindows(*doc);
        cq::gpu::present();
        EXPECT_EQ(shown(own), pattern);
        EXPECT_TRUE(allOf(shown(small), picture == blueTexture ? blue : red));
    }
    for (std::int32_t t : {patternTexture, blueTexture, redTexture}) cq::gpu::releaseTexture(t);
}

TEST_F(ToolWindows, ADocumentWindowThatGoesTakesItsToolWindows) {
    test.palette("a");
    syncToolWindows(*doc);
    ASSERT_TRUE(cq::app::setVideoWindow(doc, "window", "test"));
    const cq::app::DocWindow* gone = doc;
    cq::app::shutdownWindows();
    for (const auto& w : cq::app::toolWindows()) EXPECT_NE(w->document, gone) << w->name;
}

}  // namespace
