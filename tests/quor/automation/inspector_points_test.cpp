#include <gtest/gtest.h>

#include <set>

#include "dravkit/log.h"
#include "quor/automation/inspector_points.h"

namespace {

using Control = quor::InspectorPointContext::Control;

// A test palette owner: open palettes draw their controls by name.
class TestPalettes : public quor::PalettePoints {
public:
    std::map<std::string, std::string> titles;  // key: title
    std::map<std::string, std::map<std::string, std::pair<float, float>>> drawnControls;  // key: controls
    std::set<std::string> openKeys;
    std::string refusal;
    std::vector<std::string> opened;

    bool controlPoint(const std::string& name, float& x, float& y, std::string& key) const override {
        for (const auto& [k, controls] : drawnControls)
            if (const auto it = controls.find(name); openKeys.count(k) && it != controls.end()) {
                x = it->second.first;
                y = it->second.second;
                key = k;
                return true;
            }
        return false;
    }
    bool isOpen(const std::string& key) const override { return openKeys.count(key) > 0; }
    std::string titleOf(const std::string& key) const override { return titles.at(key); }
    std::string open(const std::string& key, const std::string& why) override {
        opened.push_back(key + " (" + why + ")");
        if (refusal.empty()) openKeys.insert(key);
        return refusal;
    }
};

struct Inspector {
    std::map<std::string, Control> controls;
    std::map<std::string, std::vector<float>> edges;
    quor::MovedNameNotes notes;
    TestPalettes palettes;
    quor::InspectorPointContext context;

    Inspector() {
        context.control = [this](const std::string& n) -> const Control* {
            const auto it = controls.find(n);
            return it == controls.end() ? nullptr : &it->second;
        };
        context.edges = [this](const std::string& n) -> const std::vector<float>* {
            const auto it = edges.find(n);
            return it == edges.end() ? nullptr : &it->second;
        };
        context.notes = &notes;
        context.palettes = &palettes;
    }
    struct Answer {
        bool ok;
        float x, y;
        std::string reason;
        std::vector<std::string> lines;  // the "inspector" lines it logged
    };
    Answer resolve(const std::string& name, bool palette = false) {
        const std::uint64_t before = dravkit::logCount();
        Answer a{false, -1, -1, {}, {}};
        a.ok = palette ? quor::palettePoint(context, name, a.x, a.y, a.reason)
                       : quor::inspectorPoint(context, name, a.x, a.y, a.reason);
        const std::size_t logged = std::size_t(dravkit::logCount() - before);
        if (logged > 0)  // 0 would ask for the whole history
            for (const dravkit::LogEntry& e : dravkit::logLinesSince(logged))
                if (e.tag == "inspector") a.lines.push_back(e.text);
        return a;
    }
};

TEST(InspectorPoints, CellsAndOffsets) {
    Inspector in;
    in.controls["one"] = {{1000, 40, 200, 20}, 1};
    in.controls["three"] = {{1000, 100, 300, 24}, 3};
    in.controls["uneven"] = {{0, 0, 300, 10}, 3};
    in.edges["uneven"] = {0, 50, 200, 300};
    in.controls["wrongEdges"] = {{0, 0, 300, 10}, 3};
    in.edges["wrongEdges"] = {0, 50, 300};  // not cells + 1 of them
    in.controls["gain-3"] = {{0, 0, 100, 10}, 1};  // recorded in full, sign and number
    struct Case {
        const char* name;
        float x, y;
    } cases[] = {
        {"one", 1100, 50},
        {"three#1+30", 1180, 112},
        {"three#2-10", 1240, 112},
        {"three#-1", 1049, 112},  // a sign after "#" is an offset of cell 0
        {"uneven#1", 125, 5},
        {"wrongEdges#1", 150, 5},
        {"gain-3", 50, 5},
    };
    for (const Case& c : cases) {
        const auto a = in.resolve(c.name);
        ASSERT_TRUE(a.ok) << c.name << ": " << a.reason;
        EXPECT_FLOAT_EQ(a.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(a.y, c.y) << c.name;
    }
    for (const char* missing : {"three#3", "gone#3"}) {
        const auto a = in.resolve(missing);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.reason, std::string("no inspector control ") + missing);
    }
    EXPECT_EQ(in.resolve("gone#3+20").reason, "no inspector control gone#3");
}

TEST(InspectorPoints, MovedNamesGoToTheirNewPlaces) {
    struct Case {
        const char* name;
        std::map<std::string, int> drawnCells;  // the controls drawn, with their cells
        const char* resolvedAt;                 // the control and cell pointed at
        const char* line;                       // the once-only line, "" for none
    } cases[] = {
        {"clip.page#0", {{"clipblock", 3}}, "clipblock#0", ""},
        {"clip.page#2", {{"clip.pages", 3}}, "clip.pages#1", ""},
        {"clip.page2#1", {{"clip.page2", 1}, {"clip.page", 3}}, "clip.page#1",
         "clip.page2#1: the Stabilization page is gone, its block at the bottom of Transform: Transform"},
        {"clip.page2#2", {{"clip.page2", 2}, {"clip.page", 3}}, "clip.page2#1",
         "clip.page2#2: the Stabilization page is gone, its block at the bottom of Transform: Generate, the row's "
         "second cell now"},
        {"sound.page#1", {{"clipblock", 3}}, "clipblock#2",
         "sound.page#1: the Sound section's Edit | Audio pages are gone: the Sound cell (its Audio page)"},
        {"proxies#3", {{"timeline.page", 2}}, "timeline.page#0",
         "proxies#3: the Proxies row is gone (the proxies at the timeline's frame): the Timeline block's Video page "
         "cell, nothing changed"},
        {"master.page#1", {{"timeline.page", 2}}, "timeline.page#1",
         "master.page#1: the MASTER block's own Video | Audio is gone (it follows the Timeline block's page): "
         "timeline.page#1"},
        {"track.page#2", {{"track.page", 2}}, "track.page#0",
         "track.page#2: a track's FX page is gone, its effects its Video page's VIDEO EFFECTS: Video"},
        {"track.page#2", {{"track.page", 3}}, "track.page#2", ""},
    };
    for (const Case& c : cases) {
        Inspector in;
        float left = 0;
        for (const auto& [name, cells] : c.drawnCells) {
            in.controls[name] = {{left, 0, 100.f * float(cells), 10}, cells};
            left += 1000;
        }
        // The new names are left as they are.
        const auto want = in.resolve(c.resolvedAt);
        ASSERT_TRUE(want.ok) << c.resolvedAt;
        ASSERT_TRUE(want.lines.empty()) << c.resolvedAt;
        const auto first = in.resolve(c.name);
        ASSERT_TRUE(first.ok) << c.name << ": " << first.reason;
        EXPECT_EQ(first.x, want.x) << c.name;
        EXPECT_EQ(first.lines, std::string(c.line).empty() ? std::vector<std::string>{}
                                                           : std::vector<std::string>{c.line})
            << c.name;
        // Each move's line comes once; the move itself applies every time.
        const auto again = in.resolve(c.name);
        EXPECT_EQ(again.x, want.x) << c.name;
        EXPECT_TRUE(again.lines.empty()) << c.name;
    }
}

TEST(InspectorPoints, BlendNamesSetTheScriptedChoice) {
    struct Case {
        const char* name;
        int choice;
        const char* pointedAt;
    } cases[] = {
        {"track.blend2#1", 4, "track.blend#4"},
        {"track.blend#screen", 2, "track.blend#2"},
        {"group.blend#5", 5, "group.blend#5"},
        {"track.blend2#3", -1, "track.blend2#3"},  // index 6: no choice, the name unchanged
    };
    for (const Case& c : cases) {
        Inspector in;
        in.controls["track.blend"] = {{0, 0, 600, 20}, 6};
        in.controls["track.blend2"] = {{300, 0, 300, 20}, 3};
        in.controls["group.blend"] = {{0, 40, 600, 20}, 6};
        const auto a = in.resolve(c.name);
        EXPECT_EQ(in.context.blendChoice, c.choice) << c.name;
        const auto want = in.resolve(c.pointedAt);
        EXPECT_EQ(a.ok, want.ok) << c.name;
        EXPECT_EQ(a.x, want.x) << c.name;
        EXPECT_EQ(a.reason, want.reason) << c.name;
    }
}

TEST(InspectorPoints, PaletteControls) {
    Inspector in;
    in.palettes.titles = {{"v|clip|i24|fx1", "Glow (i24)"}, {"v|clip|i24|fx2", "Blur (i24)"}};
    in.palettes.drawnControls["v|clip|i24|fx1"] = {{"nfx.glow.radius", {500, 300}}};
    in.palettes.openKeys = {"v|clip|i24|fx1"};
    in.context.pluginRows = {{"fx", "v|clip|i24|fx1"}, {"fx.blur", "v|clip|i24|fx2"}};

    // An open palette's control answers with its key as the window.
    auto a = in.resolve("nfx.glow.radius+10", true);
    ASSERT_TRUE(a.ok) << a.reason;
    EXPECT_EQ(a.x, 510);
    EXPECT_EQ(in.context.window, "v|clip|i24|fx1");
    EXPECT_FALSE(in.context.waiting);

    // The inspector's name of it leads there, with its note once.
    in.context.window.clear();
    a = in.resolve("nfx.glow.radius");
    ASSERT_TRUE(a.ok) << a.reason;
    EXPECT_EQ(in.context.window, "v|clip|i24|fx1");
    EXPECT_EQ(a.lines, std::vector<std::string>{"inspector:nfx.glow.radius: a plugin's parameters are in its palette "
                                                "alone: palette:nfx.glow.radius there"});
    EXPECT_TRUE(in.resolve("nfx.glow.radius").lines.empty());

    // A closed plug-in palette opens (the longest prefix's), and the answer waits for its picture.
    a = in.resolve("fx.blur.amount", true);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.reason, "fx.blur.amount: waiting for its palette's picture (Blur (i24))");
    EXPECT_TRUE(in.context.waiting);
    EXPECT_EQ(in.palettes.opened, std::vector<std::string>{"v|clip|i24|fx2 (a scripted point in it)"});

    // A palette that refuses to open.
    in.context.waiting = false;
    in.palettes.openKeys.erase("v|clip|i24|fx2");
    in.palettes.refusal = "the plug-in is not loaded";
    a = in.resolve("fx.blur.amount", true);
    EXPECT_EQ(a.reason, "fx.blur.amount: the plug-in is not loaded");
    EXPECT_FALSE(in.context.waiting);

    // No plug-in row leads the name.
    a = in.resolve("fxx.amount", true);
    EXPECT_EQ(a.reason, "no inspector control fxx.amount (a plugin's parameter: its palette's, the plugin's row not "
                        "drawn in the inspector)");
}

}  // namespace
