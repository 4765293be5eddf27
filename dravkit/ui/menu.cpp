#include "dravkit/ui/menu.h"

#include <algorithm>
#include <cmath>

#include "dravkit/translation.h"
#include "dravkit/ui/theme.h"

namespace dravkit::ui {
namespace {

constexpr float kRowHeight = 24, kSeparatorHeight = 9;
const char* const kCheck = "\xE2\x9C\x93";  // ✓
const char* const kArrow = "\xE2\x96\xB8";  // ▸

bool anyChecked(const std::vector<MenuItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const MenuItem& i) { return i.checked; });
}

bool anyTagged(const std::vector<MenuItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const MenuItem& i) { return !i.colorTag.empty(); });
}

const PopupMenu::Row* rowAt(const PopupMenu::Level& level, float px, float py) {
    for (const PopupMenu::Row& row : level.rows)
        if (row.rect.contains(px, py)) return &row;
    return nullptr;
}

}  // namespace

void MenuItem::init() { *this = MenuItem{}; }

void MenuItem::moveFrom(MenuItem& source) {
    if (&source == this) return;
    *this = std::move(source);
    source.label.clear();
    source.shortcut.clear();
    source.command.clear();
    source.colorTag.clear();
    source.submenu.clear();
}

// --- popup menus ------------------------------------------------------------------------------

void PopupMenu::open(Menu menu, float px, float py, const Rect& area, float altX) {
    title = std::move(menu.title);
    items = std::move(menu.items);
    x = px;
    y = py;
    bounds = area;
    alternativeX = altX < 0 ? px : altX;
    isOpen = !items.empty();
    laidOut = false;
    main = sub = Level{};
    openSubmenu = -1;
}

PopupMenu::Level PopupMenu::layoutLevel(Ui& ui, const std::vector<MenuItem>& levelItems, float px, float py,
                                        float altX) const {
    const float checkColumn = anyChecked(levelItems) ? 18.f : 0.f;
    const float swatchColumn = anyTagged(levelItems) ? 18.f : 0.f;
    float width = 170, height = 12;
    for (const MenuItem& item : levelItems) {
        if (item.separator) {
            height += kSeparatorHeight;
            continue;
        }
        height += kRowHeight;
        float w = ui.textWidth(item.label, 13) + 28 + checkColumn + swatchColumn;
        if (!item.shortcut.empty()) w += ui.textWidth(item.shortcut, 11) + 24;
        if (!item.submenu.empty()) w += 24;
        width = std::max(width, w);
    }
    width = std::min(width, 460.f);
    if (bounds.w > 0) {
        if (px + width > bounds.x + bounds.w) px = std::max(altX - width, bounds.x);
        const float bottom = bounds.y + bounds.h;
        if (py + height > bottom) py = std::max(std::min(bottom, py) - height, bounds.y);
    }
    px = std::floor(px);
    py = std::floor(py);
    Level level;
    level.rect = Rect{px, py, width, height};
    float rowY = py + 6;
    for (size_t i = 0; i < levelItems.size(); ++i) {
        const float h = levelItems[i].separator ? kSeparatorHeight : kRowHeight;
        level.rows.push_back(Row{Rect{px + 4, rowY, width - 8, h}, int(i)});
        rowY += h;
    }
    return level;
}

void PopupMenu::layout(Ui& ui) {
    if (!laidOut) {
        main = layoutLevel(ui, items, x, y, alternativeX);
        sub = Level{};
        laidOut = true;
    }
    if (requestedSubmenu >= 0) {
        const int index = requestedSubmenu;
        if (size_t(index) < items.size() && !items[size_t(index)].submenu.empty() && size_t(index) < main.rows.size()) {
            openSubmenu = index;
            const Rect& row = main.rows[size_t(index)].rect;
            sub = layoutLevel(ui, items[size_t(index)].submenu, main.rect.x + main.rect.w - 4, row.y - 6,
                              main.rect.x + 4);
        }
        requestedSubmenu = -1;
    }
}

int32_t PopupMenu::hitLevel(const Level& level, const std::vector<MenuItem>& levelItems, float px, float py) const {
    if (!level.rect.contains(px, py)) return -1;
    const Row* row = rowAt(level, px, py);
    if (!row) return 0;
    const MenuItem& item = levelItems[size_t(row->item)];
    if (item.enabled && !item.separator && item.submenu.empty() && item.id > 0) return item.id;
    return 0;
}

int32_t PopupMenu::handleInput(Ui& ui, Input& in) {
    if (!isOpen) return 0;
    layout(ui);
    auto escape = std::find_if(in.keyEvents.begin(), in.keyEvents.end(),
                               [](const KeyEvent& e) { return e.key == kKeyEscape; });
    if (escape != in.keyEvents.end()) {
        in.keyEvents.erase(escape);
        isOpen = false;
        return 0;
    }
    if (const Row* row = rowAt(main, in.pointerX, in.pointerY)) {
        const MenuItem& item = items[size_t(row->item)];
        if (!item.submenu.empty() && item.enabled) {
            if (openSubmenu != row->item) {
                requestedSubmenu = row->item;
                layout(ui);
            }
        } else if (!item.separator) {
            openSubmenu = -1;
            sub = Level{};
        }
    }
    if (!in.leftPressed && !in.rightPressed) return 0;
    const bool left = in.leftPressed;
    const float px = in.pressX >= 0 ? in.pressX : in.pointerX;
    const float py = in.pressY >= 0 ? in.pressY : in.pointerY;
    int32_t hit;
    if (openSubmenu >= 0 && sub.rect.contains(px, py))
        hit = hitLevel(sub, items[size_t(openSubmenu)].submenu, px, py);
    else
        hit = hitLevel(main, items, px, py);
    in.leftPressed = in.rightPressed = false;
    if (hit == 0) return 0;
    isOpen = false;
    return left && hit > 0 ? hit : 0;
}

void PopupMenu::drawLevel(Ui& ui, const Level& level, const std::vector<MenuItem>& levelItems, int hovered,
                          int marked) const {
    NVGcontext* vg = ui.vg;
    if (!vg) return;
    const Theme& t = theme();
    const Rect& r = level.rect;
    nvgBeginPath(vg);
    nvgRoundedRect(vg, r.x, r.y, r.w, r.h, 6);
    nvgFillColor(vg, t[1]);
    nvgFill(vg);
    nvgStrokeColor(vg, t[14]);
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
    const bool checkColumn = anyChecked(levelItems), swatchColumn = anyTagged(levelItems);
    const int leftMiddle = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE, rightMiddle = NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE;
    for (const Row& row : level.rows) {
        const MenuItem& item = levelItems[size_t(row.item)];
        const Rect& rr = row.rect;
        if (item.separator) {
            nvgBeginPath(vg);
            nvgRect(vg, rr.x + 6, std::floor(rr.y + rr.h / 2), rr.w - 12, 1);
            nvgFillColor(vg, t[14]);
            nvgFill(vg);
            continue;
        }
        const bool highlighted = item.enabled && (row.item == hovered || row.item == marked);
        if (highlighted) fillRoundedRect(vg, rr.x, rr.y, rr.w, rr.h, 4, t[9]);
        const NVGcolor labelColor = item.enabled ? t[6] : t[8];
        const NVGcolor shortcutColor = !item.enabled ? t[8] : highlighted ? t[6] : t[7];
        const float mid = rr.y + rr.h / 2;
        float left = rr.x + 10, right = rr.x + rr.w - 10;
        if (checkColumn) {
            if (item.checked) ui.text(left, mid, kCheck, labelColor, 13, leftMiddle);
            left += 18;
        }
        if (swatchColumn) {
            if (const NVGcolor* c = findTagColor(t.groupColors, item.colorTag.c_str())) {
                nvgBeginPath(vg);
                nvgCircle(vg, left + 5, std::round(mid), 5);
                nvgFillColor(vg, item.enabled ? *c : withAlpha(*c, 0.4f));
                nvgFill(vg);
                nvgStrokeColor(vg, nvgRGBA(0, 0, 0, 70));
                nvgStrokeWidth(vg, 1);
                nvgStroke(vg);
            }
            left += 18;
        }
        if (!item.submenu.empty()) {
            ui.text(right, mid, kArrow, labelColor, 13, rightMiddle);
            right -= 16;
        }
        if (!item.shortcut.empty()) {
            ui.text(right, mid, item.shortcut, shortcutColor, 11, rightMiddle);
            right -= ui.textWidth(item.shortcut, 11) + 14;
        }
        const std::string label = ui.elide(item.label, std::max(right - left, 20.f), 13);
        NoTranslate alreadyTranslated;
        ui.text(left, mid, label, labelColor, 13, leftMiddle);
    }
}

void PopupMenu::draw(Ui& ui) {
    if (!isOpen) return;
    layout(ui);
    const float px = ui.input ? ui.input->pointerX : -1, py = ui.input ? ui.input->pointerY : -1;
    const Row* overMain = rowAt(main, px, py);
    drawLevel(ui, main, items, overMain ? overMain->item : -1, openSubmenu);
    if (openSubmenu >= 0 && !sub.rows.empty()) {
        const Row* overSub = rowAt(sub, px, py);
        drawLevel(ui, sub, items[size_t(openSubmenu)].submenu, overSub ? overSub->item : -1, -1);
    }
}

// --- plain words and label paths --------------------------------------------------------------

std::string describeMenuItems(const std::vector<MenuItem>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        if (i > 0) out += ", ";
        if (item.separator) {
            out += "|";
            continue;
        }
        std::string d;
        if (item.checked) d += "\xE2\x9C\x93 ";
        if (!item.colorTag.empty()) d += "\xE2\x97\x8F ";
        d += item.label;
        if (!item.colorTag.empty() && item.colorTag != item.label) d += " (" + item.colorTag + ")";
        if (!item.shortcut.empty()) d += " " + item.shortcut;
        if (!item.submenu.empty()) d += " \xE2\x96\xB8 (" + describeMenuItems(item.submenu) + ")";
        out += item.enabled ? d : "[" + d + "]";
    }
    return out;
}

std::string describeMenu(const Menu& menu) { return menu.title + ": " + describeMenuItems(menu.items); }

int findMenuItem(const std::vector<MenuItem>& items, const std::string& text) {
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].separator && items[i].label == text) return int(i);
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].separator && items[i].label.find(text) != std::string::npos) return int(i);
    return -1;
}

int32_t findMenuCommand(const Menu& menu, const std::string& path, std::string* found) {
    if (found) found->clear();
    const std::vector<MenuItem>* level = &menu.items;
    std::string rest = path;
    while (true) {
        const size_t gt = rest.find('>');
        const bool more = gt != std::string::npos;
        const std::string head = rest.substr(0, gt);
        int index = findMenuItem(*level, head);
        if (index < 0) return 0;
        if (more && (*level)[size_t(index)].submenu.empty()) {
            for (size_t i = 0; i < level->size(); ++i) {
                const MenuItem& m = (*level)[i];
                if (!m.separator && !m.submenu.empty() && m.label.find(head) != std::string::npos) {
                    index = int(i);
                    break;
                }
            }
        }
        const MenuItem& item = (*level)[size_t(index)];
        if (!item.enabled) return 0;
        if (found) *found += (found->empty() ? "" : " > ") + item.label;
        if (!more) return item.submenu.empty() ? item.id : 0;
        if (item.submenu.empty()) return 0;
        level = &item.submenu;
        rest = rest.substr(gt + 1);
    }
}

}  // namespace dravkit::ui
