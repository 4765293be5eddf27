#include <gtest/gtest.h>

#include <map>

#include "cq/app/doc_input.h"
#include "cq/app/menu_rows.h"
#include "cq/app/menu_states.h"

namespace cq::app {
namespace {

TEST(MenuRows, TheBarHasItsMenusAndRows) {
    const std::vector<MenuRow>& rows = menuBarRows();
    EXPECT_EQ(rows.size(), 300u);
    EXPECT_EQ(layerMenuRows().size(), 12u);
    std::vector<std::string> menus;
    std::map<std::string, int> perMenu;
    for (const MenuRow& row : rows) {
        if (row.level == 0) menus.push_back(row.label);
        else ++perMenu[menus.back()];
    }
    EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&Edit", "&Timeline", "&Clip", "T&rack", "T&ools", "&View",
                                               "&Window", "&Help"}));
    const std::map<std::string, int> expected = {{"&File", 29}, {"&Edit", 20},  {"&Timeline", 50},
                                                 {"&Clip", 58}, {"T&rack", 31}, {"T&ools", 32},
                                                 {"&View", 61}, {"&Window", 5}, {"&Help", 5}};
    EXPECT_EQ(perMenu, expected);
}

TEST(MenuRows, RowsAreWellFormed) {
    for (const std::vector<MenuRow>* table : {&menuBarRows(), &layerMenuRows()}) {
        ASSERT_EQ((*table)[0].level, 0);
        for (std::size_t i = 0; i < table->size(); ++i) {
            const MenuRow& row = (*table)[i];
            ASSERT_TRUE(row.label && row.command && row.shortcut) << i;
            if (i > 0 && row.level > (*table)[i - 1].level) {
                EXPECT_EQ(row.level, (*table)[i - 1].level + 1) << row.label;
                EXPECT_EQ((*table)[i - 1].kind, MenuRowKind::Submenu) << row.label;
            }
            if (row.kind != MenuRowKind::Item) EXPECT_STREQ(row.shortcut, "") << row.label;
            if (row.kind == MenuRowKind::Separator) EXPECT_STREQ(row.label, "");
            if (row.kind == MenuRowKind::Item) EXPECT_STRNE(row.command, "") << row.label;
            // Every shortcut shown names a key the chords know.
            if (*row.shortcut) EXPECT_NE(parseShortcut(row.shortcut).virtualKey, 0) << row.shortcut;
        }
    }
}

TEST(MenuRows, LabelsAndAccessKeys) {
    struct Case {
        const char* text;
        const char* shown;
        const char* key;
    };
    const Case cases[] = {
        {"Music && Sounds", "Music & Sounds", ""},
        {"&File", "File", "F"},
        {"T&rack", "Track", "r"},
        {"Fichier(&F)", "Fichier", "F"},
        {"a (&b) c", "a (b) c", "b"},
        {"&\u00e9t\u00e9", "\u00e9t\u00e9", "\u00e9"},
        {"ends&", "ends", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownTitle(c.text), c.shown) << c.text;
        EXPECT_EQ(accessKeyOfText(c.text), c.key) << c.text;
    }
    EXPECT_EQ(menuLabel("Music && Sounds"), "Music & Sounds");
    EXPECT_EQ(accessKeyOf("T&ools"), "o");
}

TEST(MenuRows, CommandLabelsAndPublicNames) {
    const std::pair<const char*, const char*> labels[] = {
        {"key:cmd+shift+z", "key Ctrl+Shift+Z"},
        {"key:ctrl+lbracket", "key Control+Lbracket"},
        {"key:opt+x", "key Alt+X"},
        {"zoom.in", "zoom.in"},
    };
    for (const auto& [command, label] : labels) EXPECT_EQ(menuCommandLabel(command), label);
    const std::pair<const char*, const char*> names[] = {
        {"app:sample", "sample.open"},
        {"app:videoWindow=toggle", "view.videowindow"},
        {"app:videoWindow=screen:2", "view.videowindow=screen:2"},
        {"app:fullscreen", ""},
        {"dyn:recent", ""},
        {"", ""},
        {"clip.add.text", "clip.add.text"},
    };
    for (const auto& [command, name] : names) EXPECT_EQ(publicCommandName(command), name) << command;
}

TEST(MenuRows, ShortcutsWithCtrlOrAltBecomeAccelerators) {
    installMenuShortcuts();
    auto commandOf = [](const char* text) {
        const KeyChord chord = parseShortcut(text);
        for (const Shortcut& s : menuAccelerators())
            if (s.chord.virtualKey == chord.virtualKey && s.chord.ctrl == chord.ctrl && s.chord.alt == chord.alt &&
                s.chord.shift == chord.shift)
                return s.command;
        return std::string();
    };
    EXPECT_EQ(commandOf("Ctrl+Shift+S"), "app:saveAs");
    EXPECT_EQ(commandOf("Ctrl+Y"), "app:redo");
    EXPECT_EQ(menuAccelerators().back().command, "app:redo");
    EXPECT_EQ(commandOf("Ctrl+Alt+,"), "movie.settings");
    EXPECT_EQ(commandOf("F9"), "");           // no Ctrl or Alt: the panel's key
    EXPECT_EQ(commandOf("Alt+F4"), "");       // Exit is the system's
    EXPECT_EQ(commandOf("Alt+Shift+Z"), "");  // viewer zoom stays with the viewer
    for (char letter : std::string("FETCROVWH")) EXPECT_TRUE(menuAccessKeyCheck()(letter)) << letter;
    EXPECT_FALSE(menuAccessKeyCheck()('X'));
    menuAccelerators().clear();
    menuAccessKeyCheck() = nullptr;
}

}  // namespace
}  // namespace cq::app
