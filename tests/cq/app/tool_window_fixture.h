#pragma once
// Headless windows with test owners of tool windows: owners that want what
// the test says and record what they hear.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cq/app/headless_tool_windows.h"
#include "cq/app/palette_layout.h"
#include "cq/app/tool_windows.h"
#include "dravkit/log.h"
#include "quor/app/tool_window_owners.h"
#include "tests/cq/app/headless_windows.h"

namespace cq::app::testing {

inline std::vector<std::string> linesSince(std::uint64_t since, const std::string& tag) {
    std::vector<std::string> lines;
    for (const auto& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - since)))
        if (e.tag == tag) lines.push_back(e.text);
    return lines;
}

// Owners that want what the test says and record what they hear.
struct TestOwners {
    quor::ToolWindowOwners owners;
    std::set<int> scopes;
    std::vector<quor::EffectPalettes::Listed> palettes;
    std::vector<std::string> heard;
    std::map<std::string, quor::ToolBodySize> sizes;
    std::vector<quor::ToolPointer> pointers;
    std::vector<dravkit::ui::KeyEvent> keys;
    std::string typed;

    TestOwners() {
        owners.scopes.wanted = [this](int n) { return scopes.count(n) > 0; };
        owners.scopes.close = [this](int n, const std::string& why) {
            heard.push_back("close scope " + std::to_string(n) + " " + why);
        };
        owners.scopes.bodySize = [this](int n, const quor::ToolBodySize& s) { sizes["scope:" + std::to_string(n)] = s; };
        owners.effectPalettes.list = [this] { return palettes; };
        owners.effectPalettes.close = [this](const std::string& name, const std::string& why) {
            heard.push_back("close " + name + " " + why);
        };
        owners.effectPalettes.noOwnView = [this](const std::string& name, const std::string&) {
            heard.push_back("no view " + name);
        };
        owners.effectPalettes.bodySize = [this](const std::string& name, const quor::ToolBodySize& s) {
            sizes[name] = s;
        };
        owners.effectPalettes.pointer = [this](const std::string&, const quor::ToolPointer& p) {
            pointers.push_back(p);
        };
        owners.effectPalettes.key = [this](const std::string&, const dravkit::ui::KeyEvent& k) { keys.push_back(k); };
        owners.effectPalettes.typed = [this](const std::string&, const std::string& t) { typed += t; };
    }
    quor::EffectPalettes::Listed& palette(const std::string& name, const std::string& sizeText = {},
                                          const std::string& effect = {}) {
        palettes.push_back({name, name + " title", "", "", sizeText, effect});
        return palettes.back();
    }
};

class ToolWindows : public HeadlessWindows {
protected:
    void SetUp() override {
        HeadlessWindows::SetUp();
        behaviour.toolOwners = &test.owners;
        PaletteLayout fresh;  // nothing remembered, and no file read over it
        fresh.loaded = true;
        paletteLayout() = fresh;
        doc = openWindow("", true);
        ASSERT_NE(doc, nullptr);
        doc->resize(1600, 1000, 1.0f);
    }
    ToolRect frame(ToolWindow* w) { return HeadlessToolWindows::frameOf(*w)->rect; }
    HeadlessToolWindows& platform() { return *static_cast<HeadlessToolWindows*>(shell.toolWindowPlatform()); }
    ToolWindow* palette(const std::string& name) { return findToolWindow(doc, ToolWindowKind::EffectPalette, name); }

    TestOwners test;
    DocWindow* doc = nullptr;
};

}  // namespace cq::app::testing
