// Popup menus: opening, layout at the window edges, input, descriptions and
// label paths.
#include <gtest/gtest.h>

#include <cmath>

#include "dravkit/ui/menu.h"
#include "tests/dravkit/ui/ui_env.h"

namespace uitest {
namespace {

using namespace dravkit::ui;

MenuItem item(const std::string& label, int32_t id, bool enabled = true) {
    MenuItem m;
    m.label = label;
    m.id = id;
    m.enabled = enabled;
    return m;
}

MenuItem separator() {
    MenuItem m;
    m.separator = true;
    return m;
}

Menu sample() {
    Menu menu;
    menu.title = "Clip";
    MenuItem colours = item("Colour", 0);
    colours.submenu = {item("Red", 21), item("Blue", 22)};
    menu.items = {item("Cut", 1), separator(), item("Disabled", 3, false), colours, item("Nothing", 0)};
    return menu;
}

struct PopupTest : ::testing::Test {
    Harness h;
    PopupMenu popup;
    int32_t chosen = -1;
    void SetUp() override { h.ui.beginPanel(h.rec.vg, &h.in, 0); }
    void frame() {
        h.frame([&] {
            chosen = popup.handleInput(h.ui, h.in);
            popup.draw(h.ui);
        });
    }
    // Left (or right) press at the middle of a main-level row.
    void pressRow(int row, bool right = false) {
        const Rect& r = popup.main.rows.at(row).rect;
        h.press(r.x + 20, r.y + r.h / 2);
        if (right) h.in.leftPressed = false, h.in.leftDown = false, h.in.rightPressed = true;
    }
};

TEST_F(PopupTest, AnEmptyMenuDoesNotOpen) {
    popup.open(Menu{}, 10, 10, Rect{0, 0, 800, 600});
    EXPECT_FALSE(popup.isOpen);
}

TEST_F(PopupTest, PressesThatChooseNothingKeepItOpenAndNeverReachThePanels) {
    popup.open(sample(), 10, 10, Rect{0, 0, 800, 600});
    frame();
    for (int row : {1, 2, 3, 4}) {
        pressRow(row);
        bool pressSeen = true;
        h.frame([&] {
            chosen = popup.handleInput(h.ui, h.in);
            pressSeen = h.in.leftPressed;
        });
        EXPECT_EQ(chosen, 0) << row;
        EXPECT_FALSE(pressSeen) << row;
        EXPECT_TRUE(popup.isOpen) << row;
        h.release();
        frame();
    }
    pressRow(0, true);  // a right press closes without choosing
    frame();
    EXPECT_EQ(chosen, 0);
    EXPECT_FALSE(popup.isOpen);
    popup.open(sample(), 10, 10, Rect{0, 0, 800, 600});
    frame();
    pressRow(0);
    frame();
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(popup.isOpen);
}

TEST_F(PopupTest, HoverOpensSubmenusWhoseItemsCanBeChosen) {
    popup.open(sample(), 10, 10, Rect{0, 0, 800, 600});
    frame();
    const Rect row = popup.main.rows[3].rect;
    h.move(row.x + 20, row.y + 5);
    frame();
    ASSERT_EQ(popup.openSubmenu, 3);
    EXPECT_EQ(popup.sub.rect.x, popup.main.rect.x + popup.main.rect.w - 4);
    EXPECT_EQ(popup.sub.rect.y, row.y - 6);
    const Rect blue = popup.sub.rows[1].rect;
    h.press(blue.x + 10, blue.y + 5);
    frame();
    EXPECT_EQ(chosen, 22);
    // Escape closes and is taken out.
    popup.open(sample(), 10, 10, Rect{0, 0, 800, 600});
    h.key(kKeyEscape);
    h.key('A');
    size_t keys = 0;
    h.frame([&] {
        popup.handleInput(h.ui, h.in);
        keys = h.in.keyEvents.size();
    });
    EXPECT_EQ(keys, 1u);
    EXPECT_FALSE(popup.isOpen);
}

TEST_F(PopupTest, MenusFlipAtTheWindowEdges) {
    const Rect bounds{0, 0, 800, 600};
    popup.open(sample(), 750, 590, bounds, 700);
    frame();
    const Rect m = popup.main.rect;
    EXPECT_EQ(m.x, std::floor(700 - m.w));
    EXPECT_EQ(m.y, std::floor(590 - m.h));  // the opening point is higher than the bottom
    EXPECT_EQ(m.h, 12 + 4 * 24 + 9);
    EXPECT_EQ(m.w, 170);
    popup.open(sample(), 790, 700, bounds);  // below the bounds: ends at their bottom
    frame();
    EXPECT_EQ(popup.main.rect.x, 790 - 170);
    EXPECT_EQ(popup.main.rect.y, 600 - popup.main.rect.h);
    popup.open(sample(), 100, 580, bounds);  // ends at the opening point
    frame();
    EXPECT_EQ(popup.main.rect.y, 580 - popup.main.rect.h);
    // The submenu of a flipped menu overlaps its left edge.
    popup.open(sample(), 790, 10, bounds);
    popup.requestedSubmenu = 3;
    frame();
    EXPECT_EQ(popup.sub.rect.x, std::floor(popup.main.rect.x + 4 - popup.sub.rect.w));
    // Without bounds nothing moves.
    popup.open(sample(), 790, 700, Rect{});
    frame();
    EXPECT_EQ(popup.main.rect.x, 790);
}

TEST_F(PopupTest, LongLabelsAreElidedInTheirRow) {
    Menu menu;
    menu.items = {item(std::string(200, 'W'), 1)};
    popup.open(menu, 0, 0, Rect{0, 0, 2000, 2000});
    frame();
    EXPECT_EQ(popup.main.rect.w, 460);
    float right = 0;
    for (const Drawn& d : h.rec.drawn)
        if (d.kind == 't') right = std::max(right, d.bounds[2]);
    EXPECT_LT(right, popup.main.rect.x + 460 - 10);
    EXPECT_GT(right, popup.main.rect.x + 400);
}

TEST(UiMenus, Descriptions) {
    MenuItem blue = item("Blue", 1);
    blue.colorTag = "Blue";
    MenuItem red = item("Urgent", 2);
    red.colorTag = "Red";
    red.checked = true;
    MenuItem off = item("Paste", 3, false);
    off.shortcut = "Ctrl+V";
    MenuItem more = item("More", 0);
    more.submenu = {item("A", 5), separator()};
    Menu m{"Clip", {blue, red, separator(), off, more}};
    EXPECT_EQ(describeMenu(m),
              "Clip: \xE2\x97\x8F Blue, \xE2\x9C\x93 \xE2\x97\x8F Urgent (Red), |, [Paste Ctrl+V], More \xE2\x96\xB8 (A, |)");
}

TEST(UiMenus, LabelPaths) {
    Menu m;
    MenuItem file = item("File", 0);
    MenuItem recent = item("Open Recent", 0);
    recent.submenu = {item("one.cqp", 11), item("two.cqp", 12)};
    file.submenu = {item("Open", 10), recent, item("Export", 13, false)};
    MenuItem edit = item("Edit", 0, false);
    edit.submenu = {item("Undo", 20)};
    m.items = {item("Files list", 1), file, edit};
    struct Case {
        std::string path;
        int32_t id;
        std::string found;
    } cases[] = {
        {"File>Open", 10, "File > Open"},
        {"Fil>Rec>two", 12, "File > Open Recent > two.cqp"},  // "Fil" first matches an item without a submenu
        {"File>Open Recent", 0, "File > Open Recent"},
        {"File>Export", 0, "File"},
        {"Edit>Undo", 0, ""},
        {"Files list", 1, "Files list"},
        {"Nope", 0, ""},
    };
    for (const Case& c : cases) {
        std::string found;
        EXPECT_EQ(findMenuCommand(m, c.path, &found), c.id) << c.path;
        EXPECT_EQ(found, c.found) << c.path;
    }
    EXPECT_EQ(findMenuItem(file.submenu, "Open"), 0);
    EXPECT_EQ(findMenuItem(file.submenu, "Rec"), 1);
    EXPECT_EQ(findMenuItem(file.submenu, "zz"), -1);
}

TEST(UiMenus, ItemsMoveAndReset) {
    MenuItem a = item("A", 4);
    a.shortcut = "S";
    a.submenu = {item("B", 5)};
    MenuItem b;
    b.moveFrom(a);
    EXPECT_EQ(b.label, "A");
    EXPECT_EQ(b.submenu.size(), 1u);
    EXPECT_TRUE(a.label.empty() && a.shortcut.empty() && a.submenu.empty());
    b.init();
    EXPECT_TRUE(b.label.empty() && b.submenu.empty() && b.enabled && b.id == 0);
}

}  // namespace
}  // namespace uitest
